#include "editor/PluginEditor.h"

#include "editor/AudioSettingsOwner.h"
#include "editor/DesktopOpener.h"
#include "editor/FullClientDialog.h"
#include "editor/PluginControlPanel.h"
#include "look/PluginLookAndFeel.h"
#include "online/PluginIdentity.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/PluginPromoBar.h"
#include "online/VersionIsAppOfDateDialog.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PluginPresetManager.h"
#include "processor/PluginProcessor.h"

namespace cmn
{
namespace
{
constexpr int tooltipDelayMs = 700;
constexpr float menuFontScale = 1.1f;
constexpr float menuRowHeightPerFontHeight = 2.5f;
constexpr int maximumEditorSize = 10000;
// Minimum size without a control panel, and the stand-alone minimum height with one (pixels).
constexpr int minimumWidthWithoutPanel = 1024;
constexpr int minimumHeightStandalone = 600;
// Room the editor keeps around its control panel (pixels).
constexpr int controlPanelSpareWidth = 120;
constexpr int controlPanelSpareHeight = 200;
constexpr int menuTextIndent = 12;
// The preset combo box in the toolbar's band (pixels).
constexpr int presetComboWidth = 260;
constexpr int presetComboMargin = 3;

PluginLookAndFeel& look()
{
    return *PluginLookAndFeel::getInstance();
}
} // namespace

//==============================================================================
PluginPanel::PluginPanel(PluginEditor& owner)
    : editor(owner)
{
    setOpaque(true);
    setSize(250, 250);
}

void PluginPanel::paint(juce::Graphics& g)
{
    g.fillAll(look().panelColour);
}

//==============================================================================
PluginEditor::PluginEditor(PluginProcessor& p)
    : juce::AudioProcessorEditor(p),
      processor(p)
{
    processor.updateAnalysers(false);

    render3DManager = std::make_unique<juce::Render3DManager>(*this);

    juce::LookAndFeel::setDefaultLookAndFeel(PluginLookAndFeel::getInstance());

    tooltipWindow = std::make_unique<juce::TooltipWindow>(nullptr, tooltipDelayMs);
    tooltipWindow->setLookAndFeel(&getLookAndFeel());

    buildMainMenuItems();

    menuFont = look().font.withHeight(look().font.getHeight() * menuFontScale);
    menuRowHeight = juce::roundToInt(menuFont.getHeight() * menuRowHeightPerFontHeight);

    presetCombo = std::make_unique<PluginPresetCombo>(*this);
    addAndMakeVisible(presetCombo.get());
    presetManager = std::make_unique<PluginPresetManager>(processor, presetCombo.get());

    if (processor.pluginSettings != nullptr
        && PluginPromoBar::claimShowing(*processor.pluginSettings, (double) juce::Time::currentTimeMillis()))
    {
        promoBar = std::make_unique<PluginPromoBar>([this] { closePromoBar(); });
        addAndMakeVisible(promoBar.get());
    }

    processor.addActionListener(this);
}

PluginEditor::~PluginEditor()
{
    processor.removeActionListener(this);

    // An open overlay's content may use what the host deletes right after the editor (the audio
    // settings use the device manager): it must not wait for JUCE's modal manager.
    FullClientDialog::closeAllNow(*this);

    tooltipWindow->setLookAndFeel(nullptr);
    tooltipWindow.reset();
    setLookAndFeel(nullptr);

    processor.releaseAnalysers();

    // Reverse declaration order, as the members would go; the render manager last, after every
    // display that registered with it. The checker cancels a request still running.
    updateChecker.reset();
    promoBar.reset();
    controlPanel.reset();
    mainPanel.reset();
    menuItems.clear();
    render3DManager.reset();
}

bool PluginEditor::isStandalone()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}

void PluginEditor::buildMainMenuItems()
{
    juce::Component::SafePointer<PluginEditor> safeThis(this);

    if (isStandalone())
    {
        menuItems.push_back({ "Audio/MIDI Settings...", [safeThis] {
                                 juce::MessageManager::callAsync([safeThis] {
                                     if (safeThis == nullptr)
                                         return;
                                     if (auto* owner = safeThis->findParentComponentOfClass<AudioSettingsOwner>())
                                         owner->showAudioSettingsDialog(safeThis.getComponent());
                                 });
                             } });
    }

    menuItems.push_back({ "Reset to defaults", [this] {
                             if (presetManager != nullptr)
                                 presetManager->selectPresetWithPrompt(1);
                         } });
    menuItems.push_back({ "Open preset folder...", [this] { openPresetsFolder(); } });
    menuItems.push_back({ "Check for latest update...", [safeThis] {
                             if (safeThis != nullptr)
                                 safeThis->checkForUpdateLater();
                         } });
    menuItems.push_back({ "About...", [] {} });

    if (isStandalone())
    {
        menuItems.push_back({ "Quit", [] {
                                 if (auto* app = juce::JUCEApplicationBase::getInstance())
                                     app->systemRequestedQuit();
                             } });
    }
}

void PluginEditor::initialize()
{
    if (mainPanel != nullptr)
        removeChildComponent(mainPanel.get());
    mainPanel = createMainPanel();
    if (mainPanel != nullptr)
    {
        mainPanel->initialize();
        addAndMakeVisible(mainPanel.get());
    }

    if (controlPanel != nullptr)
        removeChildComponent(controlPanel.get());
    controlPanel = createControlPanel();
    if (controlPanel != nullptr)
    {
        controlPanel->initialize();
        addAndMakeVisible(controlPanel.get()); // added after the main panel, so above it
    }

    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    getSizeLimits(minWidth, minHeight, maxWidth, maxHeight);

    if (getWidth() < minWidth || getHeight() < minHeight)
        setSize(juce::jmax(getWidth(), minWidth), juce::jmax(getHeight(), minHeight));
    else
        resized();

    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);

    updateChecker = createUpdateChecker();

    initialised = true;
}

void PluginEditor::getSizeLimits(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    maxWidth = maximumEditorSize;
    maxHeight = maximumEditorSize;

    if (controlPanel != nullptr)
    {
        minWidth = controlPanel->getWidth() + controlPanelSpareWidth;
        minHeight = isStandalone() ? minimumHeightStandalone : controlPanel->getHeight() + controlPanelSpareHeight;
    }
    else
    {
        minWidth = minimumWidthWithoutPanel;
        minHeight = minimumHeightStandalone;
    }
}

int PluginEditor::getLogoImageId()
{
    return processor.getLogoImageId();
}

std::unique_ptr<PluginLatestVersionChecker> PluginEditor::createUpdateChecker()
{
    return std::make_unique<PluginLatestVersionChecker>(
        PluginLatestVersionChecker::makeVersionFileUrl(PluginLatestVersionChecker::defaultUpdateRoot,
                                                       PluginIdentity::applicationName));
}

std::unique_ptr<PluginPanel> PluginEditor::createMainPanel()
{
    return std::make_unique<PluginPanel>(*this);
}

//==============================================================================
void PluginEditor::paint(juce::Graphics& g)
{
    auto& lf = look();
    g.fillAll(lf.backgroundColour);
    g.setColour(lf.barColour);
    g.fillRect(0, 0, getWidth(), juce::jmin(toolbarHeight, getHeight()));
}

void PluginEditor::resized()
{
    if (initialised)
        processor.editorSize = { getWidth(), getHeight() };

    auto area = getLocalBounds();
    const auto toolbarArea = area.removeFromTop(toolbarHeight);
    if (presetCombo != nullptr)
        presetCombo->setBounds(toolbarArea.withSizeKeepingCentre(presetComboWidth, toolbarArea.getHeight())
                                   .reduced(0, presetComboMargin));
    if (promoBar != nullptr)
        promoBar->setBounds(area.removeFromBottom(promoBar->getHeight()));
    area.removeFromBottom(statusBarHeight);

    layoutMainPanel(area);
    layoutControlPanel();
}

void PluginEditor::layoutMainPanel(juce::Rectangle<int> area)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds(area);
}

void PluginEditor::layoutControlPanel()
{
    if (controlPanel == nullptr)
        return;

    const auto r = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const auto position = processor.controlPanelPosition;
    const int w = controlPanel->getWidth();
    const int h = controlPanel->getHeight();

    // Centre at the stored fractions; the right and bottom edges are kept inside last, so they win
    // when the panel is larger than the main panel.
    int x = juce::jmax(r.getX(), r.getX() + juce::roundToInt((float) r.getWidth() * position.x) - w / 2);
    x = juce::jmin(x, r.getRight() - w);
    int y = juce::jmax(r.getY(), r.getY() + juce::roundToInt((float) r.getHeight() * position.y) - h / 2);
    y = juce::jmin(y, r.getBottom() - h);

    controlPanel->setBounds(x, y, w, h);
}

void PluginEditor::moveControlPanelTo(juce::Point<int> screenPosition)
{
    juce::Component* panel = mainPanel != nullptr ? static_cast<juce::Component*>(mainPanel.get()) : this;
    const auto local = panel->getLocalPoint(nullptr, screenPosition);

    juce::Point<float> fractions;
    if (controlPanel != nullptr)
    {
        fractions.x = juce::jlimit(0.0f, 1.0f, (float) local.x / (float) juce::jmax(1, panel->getWidth()));
        fractions.y = juce::jlimit(0.0f, 1.0f, (float) local.y / (float) juce::jmax(1, panel->getHeight()));
    }

    processor.controlPanelPosition = fractions;
    layoutControlPanel();
}

//==============================================================================
void PluginEditor::actionListenerCallback(const juce::String&) {}

int PluginEditor::getNumRows()
{
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lf = look();

    if (selected)
        g.fillAll(lf.menuOverColour);

    const auto& items = getMainMenuItems();
    if (row < 0 || row >= (int) items.size())
        return;

    g.setFont(menuFont);
    g.setColour(lf.textColour);
    g.drawText(items[(size_t) row].text, menuTextIndent, 0, juce::jmax(0, width - 2 * menuTextIndent),
               juce::jmax(0, height), juce::Justification::centredLeft, true);
}

juce::MouseCursor PluginEditor::getMouseCursorForRow(int)
{
    return juce::MouseCursor::PointingHandCursor;
}

void PluginEditor::selectedRowsChanged(int row)
{
    if (row >= 0 && row < getNumRows())
        runMenuItemLater(row);
}

void PluginEditor::runMenuItemLater(int row)
{
    juce::Component::SafePointer<PluginEditor> safeThis(this);
    juce::MessageManager::callAsync([safeThis, row] {
        if (safeThis == nullptr)
            return;

        auto& items = safeThis->getMainMenuItems();
        if (row < (int) items.size() && items[(size_t) row].action)
            items[(size_t) row].action();
    });
}

//==============================================================================
void PluginEditor::checkForUpdateLater()
{
    // The connectivity test blocks for up to a few seconds: it runs on a later loop turn, after
    // the side panel has started to slide away.
    juce::MessageManager::callAsync([safeThis = juce::Component::SafePointer<PluginEditor>(this)] {
        if (safeThis == nullptr || safeThis->updateChecker == nullptr)
            return;

        if (safeThis->updateChecker->checkIfOnline(safeThis.getComponent())
            == PluginLatestVersionChecker::Start::offline)
            VersionIsAppOfDateDialog::show(safeThis.getComponent(), VersionIsAppOfDateDialog::noInternetMessage);
    });
}

void PluginEditor::versionCheckFinished(PluginLatestVersionChecker* checker)
{
    if (checker == nullptr)
        return;

    if (checker->isFinished() && checker->isUpdateAvailable())
        PluginLatestVersionUserDialog::show(checker, checker->getLatestVersion(), PluginIdentity::applicationName,
                                            checker->getReleaseNotes(), nullptr);
    else
        VersionIsAppOfDateDialog::show(this, juce::String(VersionIsAppOfDateDialog::upToDateMessage)
                                                 .replace("_APP_", PluginIdentity::applicationName));
}

void PluginEditor::closePromoBar()
{
    if (promoBar == nullptr)
        return;

    removeChildComponent(promoBar.get());
    promoBar.reset();
    resized();
}

//==============================================================================
bool PluginEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return presetManager != nullptr && presetManager->isInterestedInFileDrag(files);
}

void PluginEditor::filesDropped(const juce::StringArray& files, int x, int y)
{
    if (presetManager != nullptr)
        presetManager->filesDropped(files, x, y);
}

void PluginEditor::openPresetsFolder()
{
    if (presetManager == nullptr || ! presetManager->ensurePresetsFolder())
        return;

    const auto folder = PluginPresetManager::getPresetsFolder();
    if (! folder.isDirectory())
        return;

    DesktopOpener::open(folder.getFullPathName());
}

} // namespace cmn
