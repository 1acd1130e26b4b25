/*
 * Implements the library's editor. A toolbar sits on top, a status bar and optional promo bar at
 * the bottom, and a product's main panel fills the middle with its draggable control panel over
 * it; a sliding side panel holds the main menu. The constructor builds the fixed parts.
 * initialize(), called once the editor is sized, creates the two panels through the virtual
 * factories, applies size limits and turns on size saving. The editor is also the menu's list
 * model: a chosen row closes the panel and runs its item's action on a later message-loop turn.
 */
#include "editor/PluginEditor.h"

#include "editor/AudioSettingsOwner.h"
#include "editor/DesktopOpener.h"
#include "editor/FullClientDialog.h"
#include "editor/PluginAboutBox.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "online/PluginIdentity.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/PluginPromoBar.h"
#include "online/VersionIsAppOfDateDialog.h"
#include "presets/PluginPresetManager.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginStateFormat.h"
#include "resources/ProductVersion.h"

namespace cmn
{
namespace
{
constexpr int tooltipDelayMs = 700;
constexpr float menuFontScale = 1.1f;
constexpr float menuRowHeightPerFontHeight = 2.5f;
// Minimum size without a control panel, and the stand-alone minimum height with one (pixels).
constexpr int minimumWidthWithoutPanel = 1024;
constexpr int minimumHeightStandalone = 600;
// Room the editor keeps around its control panel (pixels).
constexpr int controlPanelSpareWidth = 120;
constexpr int controlPanelSpareHeight = 200;
constexpr int menuTextIndent = 12;
constexpr int sideMenuWidth = 250; // pixels
constexpr int menuHeaderHeight = 60; // pixels
constexpr int sidePanelHiddenLayoutDelayMs = 250;
constexpr int headerLogoMargin = 15; // pixels around the logo in the menu header
constexpr int headerLogoSize = 30; // pixels
constexpr int footerLineHeight = 22; // pixels per footer line
constexpr int footerIndent = 20; // pixels
constexpr float footerTitleScale = 1.15f; // title font height relative to the look's font

// The shared look instance every part of the editor draws with.
PluginLookAndFeel& look()
{
    return *PluginLookAndFeel::getInstance();
}
} // namespace

//==============================================================================
PluginPanel::PluginPanel (PluginEditor& owner)
    : editor (owner)
{
    setOpaque (true);
    setSize (250, 250);
}

void PluginPanel::paint (juce::Graphics& g)
{
    g.fillAll (look().panelColour);
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    // Paired with releaseAnalysers() in the destructor.
    processor.updateAnalysers (false);

    render3DManager = std::make_unique<juce::Render3DManager> (*this);
    render3DManager->setFramesOnDemand (true);
    // The spectrum's background: where no display draws, the editor's opaque panels cover the frame.
    render3DManager->setClearColour (look().backgroundColour);

    // Made the default look, so every component without a look of its own, the side panel and
    // dialogs included, draws with it.
    juce::LookAndFeel::setDefaultLookAndFeel (PluginLookAndFeel::getInstance());

    // With no parent component the tooltip window lives on the desktop; it is given the editor's
    // look explicitly and detached from it before deletion.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, tooltipDelayMs);
    tooltipWindow->setLookAndFeel (&getLookAndFeel());

    buildMainMenuItems();

    // The menu font and row height must exist before buildSideMenu(), because the menu's list
    // reads the row height in its constructor and takes its rows from the editor.
    menuFont = look().font.withHeight (look().font.getHeight() * menuFontScale);
    menuRowHeight = juce::roundToInt (menuFont.getHeight() * menuRowHeightPerFontHeight);

    buildSideMenu();

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (toolbar.get());

    statusBar = std::make_unique<PluginStatusBar> (*this);
    addAndMakeVisible (statusBar.get());

    // Needs the toolbar's preset combo box, so it is created after the toolbar.
    presetManager = std::make_unique<PluginPresetManager> (processor, &toolbar->getPresetCombo());

    // The promo bar appears only when settings exist and claimShowing agrees for the current time;
    // its close callback removes it again.
    if (processor.pluginSettings != nullptr && PluginPromoBar::claimShowing (*processor.pluginSettings, (double) juce::Time::currentTimeMillis()))
    {
        promoBar = std::make_unique<PluginPromoBar> ([this] { closePromoBar(); });
        addAndMakeVisible (promoBar.get());
    }

    processor.addActionListener (this);
}

PluginEditor::~PluginEditor()
{
    // Removed first, so no action message reaches a half-destroyed editor.
    processor.removeActionListener (this);

    // An open overlay's content may use what the host deletes right after the editor (the audio
    // settings use the device manager): it must not wait for JUCE's modal manager.
    FullClientDialog::closeAllNow (*this);

    tooltipWindow->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);

    processor.releaseAnalysers();

    // Reverse declaration order, as the members would go; the render manager last, after every
    // display that registered with it. The checker cancels a request still running.
    updateChecker.reset();
    promoBar.reset();
    statusBar.reset();
    controlPanel.reset();
    mainPanel.reset();
    menuItems.clear();
    toolbar.reset();
    sidePanel.reset();
    presetManager.reset();
    render3DManager.reset();
}

bool PluginEditor::isStandalone()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}

void PluginEditor::buildMainMenuItems()
{
    // Actions that run after a further callAsync, or that open a dialog, hold a SafePointer
    // because the editor may be gone by then. The others run only through runMenuItemLater, which
    // checks the editor first.
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    // Rows appear in push order: six in the stand-alone app, four in a plugin.
    if (isStandalone())
    {
        menuItems.push_back ({ "Audio/MIDI Settings...", [safeThis] {
                                  juce::MessageManager::callAsync ([safeThis] {
                                      if (safeThis == nullptr)
                                          return;
                                      // The audio settings belong to the stand-alone window
                                      // holding the editor; nothing opens when no ancestor is one.
                                      if (auto* owner = safeThis->findParentComponentOfClass<AudioSettingsOwner>())
                                          owner->showAudioSettingsDialog (safeThis.getComponent());
                                  });
                              } });
    }

    menuItems.push_back ({ "Reset to defaults", [this] {
                              if (presetManager != nullptr)
                                  presetManager->selectPresetWithPrompt (1);
                          } });
    menuItems.push_back ({ "Open preset folder...", [this] {
                              openPresetsFolder();
                          } });
    menuItems.push_back ({ "Check for latest update...", [safeThis] {
                              if (safeThis != nullptr)
                                  safeThis->checkForUpdateLater();
                          } });
    menuItems.push_back ({ "About...", [safeThis] {
                              if (safeThis != nullptr)
                                  FullClientDialog::show (safeThis.getComponent(), "About",
                                      new PluginAboutBox (*safeThis), true, true, 0.25f);
                          } });

    if (isStandalone())
    {
        menuItems.push_back ({ "Quit", [] {
                                  // Quits through the application's own quit handling.
                                  if (auto* app = juce::JUCEApplicationBase::getInstance())
                                      app->systemRequestedQuit();
                              } });
    }
}

void PluginEditor::buildSideMenu()
{
    sidePanel = std::make_unique<PluginSidePanel> ("Panel", sideMenuWidth, true, nullptr, true);
    sidePanel->shadowWidth = 0;
    sidePanel->setShowDismissComponent (true);

    auto header = std::make_unique<MainMenuHeader> (*this, processor.getLogoImageId());
    header->setSize (sideMenuWidth, menuHeaderHeight);
    // The side panel's title bar takes the header's 60 px height.
    sidePanel->titleBarHeight = header->getHeight();
    sidePanel->setTitleBarComponent (header.release(), true, true);

    sidePanel->setContent (new MainMenuContent (*this), true);
    addAndMakeVisible (sidePanel.get());

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // Each movement of the panel triggers a full relayout of the editor.
    sidePanel->onPanelMove = [this] {
        resized();
    };
    sidePanel->onPanelShowHide = [this, safeThis] (bool shown) {
        if (shown)
        {
            resized();
            // Focus moves into the panel for accessibility clients.
            if (auto* handler = sidePanel->getAccessibilityHandler())
                handler->grabFocus();
            return;
        }

        // Once the slide is over and the panel has left the editor.
        juce::Timer::callAfterDelay (sidePanelHiddenLayoutDelayMs, [safeThis] {
            if (safeThis != nullptr)
                safeThis->resized();
        });
    };
}

PluginEditor::MainMenuContent* PluginEditor::getMainMenuContent() const
{
    // Null when there is no side panel or its content is of another class.
    return sidePanel != nullptr ? dynamic_cast<MainMenuContent*> (sidePanel->getContent()) : nullptr;
}

void PluginEditor::initialize()
{
    // initialize() may run again, so an earlier panel is taken off before it is replaced.
    if (mainPanel != nullptr)
        removeChildComponent (mainPanel.get());
    mainPanel = createMainPanel();
    if (mainPanel != nullptr)
    {
        mainPanel->initialize();
        addAndMakeVisible (mainPanel.get());
    }

    if (controlPanel != nullptr)
        removeChildComponent (controlPanel.get());
    controlPanel = createControlPanel();
    if (controlPanel != nullptr)
    {
        controlPanel->initialize();
        addAndMakeVisible (controlPanel.get()); // added after the main panel, so above it
    }

    // The limits depend on the new control panel's size, so they are read only now. A plugin with
    // an 856 x 212 panel gets a 976 x 412 minimum; the stand-alone app gets 976 x 600.
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // Growing calls resized() through setSize; otherwise it is called directly, so the new panels
    // are laid out either way.
    if (getWidth() < minWidth || getHeight() < minHeight)
        setSize (juce::jmax (getWidth(), minWidth), juce::jmax (getHeight(), minHeight));
    else
        resized();

    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    updateChecker = createUpdateChecker();

    // From here on resized() records every size in the processor, so sizes set while the editor
    // was being built never overwrite the stored one.
    initialised = true;
}

void PluginEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    // The same bound the stored state clamps a size to, so a stored size always fits.
    maxWidth = PluginStateFormat::maxEditorDimension;
    maxHeight = PluginStateFormat::maxEditorDimension;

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
    return std::make_unique<PluginLatestVersionChecker> (
        PluginLatestVersionChecker::makeVersionFileUrl (PluginLatestVersionChecker::defaultUpdateRoot,
            PluginIdentity::applicationName));
}

std::unique_ptr<PluginPanel> PluginEditor::createMainPanel()
{
    return std::make_unique<PluginPanel> (*this);
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    auto& lf = look();
    g.fillAll (lf.backgroundColour);
    g.setColour (lf.barColour);
    // The toolbar band, clipped when the editor is shorter than the toolbar.
    g.fillRect (0, 0, getWidth(), juce::jmin (toolbarHeight, getHeight()));
}

void PluginEditor::resized()
{
    if (initialised)
        processor.editorSize = { getWidth(), getHeight() };

    // Bands are taken from the edges in this order: the toolbar at the top, the promo bar at the
    // very bottom, then the status bar just above it. The rest goes to the main panel.
    auto area = getLocalBounds();
    const auto top = area.removeFromTop (toolbarHeight);
    if (promoBar != nullptr)
        promoBar->setBounds (area.removeFromBottom (promoBar->getHeight()));
    const auto bottom = area.removeFromBottom (statusBarHeight);

    if (toolbar != nullptr)
        toolbar->setBounds (top);
    if (statusBar != nullptr)
        statusBar->setBounds (bottom);

    layoutMainPanel (area);
    // The control panel is placed last because it is positioned inside the main panel's new
    // bounds.
    layoutControlPanel();
}

void PluginEditor::layoutMainPanel (juce::Rectangle<int> area)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (area);
}

void PluginEditor::layoutControlPanel()
{
    if (controlPanel == nullptr)
        return;

    // Falls back to the whole editor when there is no main panel.
    const auto r = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const auto position = processor.controlPanelPosition;
    const int w = controlPanel->getWidth();
    const int h = controlPanel->getHeight();

    // Centre at the stored fractions; the right and bottom edges are kept inside last, so they win
    // when the panel is larger than the main panel.
    int x = juce::jmax (r.getX(), r.getX() + juce::roundToInt ((float) r.getWidth() * position.x) - w / 2);
    // Example: main panel (0, 40, 1000, 500), fractions (0.5, 0.5), panel 856 x 212. x = max(0,
    // 500 - 428) = 72, within the limit of 144; y = max(40, 184) = 184. In an 800-wide main panel
    // x becomes min(0, -56) = -56.
    x = juce::jmin (x, r.getRight() - w);
    int y = juce::jmax (r.getY(), r.getY() + juce::roundToInt ((float) r.getHeight() * position.y) - h / 2);
    y = juce::jmin (y, r.getBottom() - h);

    controlPanel->setBounds (x, y, w, h);
}

void PluginEditor::moveControlPanelTo (juce::Point<int> screenPosition)
{
    juce::Component* panel = mainPanel != nullptr ? static_cast<juce::Component*> (mainPanel.get()) : this;
    const auto local = panel->getLocalPoint (nullptr, screenPosition);

    juce::Point<float> fractions;
    if (controlPanel != nullptr)
    {
        // The point is the panel's intended centre in screen coordinates, stored as fractions of
        // the main panel clamped to 0..1. For example, (300, 100) in a 1000 x 500 panel becomes
        // (0.3, 0.2); a zero-sized panel divides by 1.
        fractions.x = juce::jlimit (0.0f, 1.0f, (float) local.x / (float) juce::jmax (1, panel->getWidth()));
        fractions.y = juce::jlimit (0.0f, 1.0f, (float) local.y / (float) juce::jmax (1, panel->getHeight()));
    }

    processor.controlPanelPosition = fractions;
    layoutControlPanel();
}

//==============================================================================
void PluginEditor::actionListenerCallback (const juce::String&) {}

int PluginEditor::getNumRows()
{
    // The editor is the menu list's model; its rows are the menu items.
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lf = look();

    // The highlight fills the row before the range check, so even a row without an item shows it.
    if (selected)
        g.fillAll (lf.menuOverColour);

    const auto& items = getMainMenuItems();
    if (row < 0 || row >= (int) items.size())
        return;

    g.setFont (menuFont);
    g.setColour (lf.textColour);
    // The text is inset 12 px on both sides and ends with an ellipsis when too long.
    g.drawText (items[(size_t) row].text, menuTextIndent, 0, juce::jmax (0, width - 2 * menuTextIndent),
        juce::jmax (0, height), juce::Justification::centredLeft, true);
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

void PluginEditor::selectedRowsChanged (int row)
{
    // The panel starts to slide away before the row's action runs; deselecting calls this
    // again with -1, which only hides and deselects.
    if (sidePanel != nullptr)
        sidePanel->showOrHide (false);

    if (auto* content = getMainMenuContent())
        content->getList().deselectAllRows();

    // The action is queued rather than run here, so it starts after the panel has begun hiding and
    // after this list callback has returned.
    if (row >= 0 && row < getNumRows())
        runMenuItemLater (row);
}

void PluginEditor::runMenuItemLater (int row)
{
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, row] {
        if (safeThis == nullptr)
            return;

        auto& items = safeThis->getMainMenuItems();
        // The row is checked again when the call runs, and an item without an action does nothing.
        if (row < (int) items.size() && items[(size_t) row].action)
            items[(size_t) row].action();
    });
}

//==============================================================================
void PluginEditor::checkForUpdateLater()
{
    // The connectivity test blocks for up to a few seconds: it runs on a later loop turn, after
    // the side panel has started to slide away.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PluginEditor> (this)] {
        if (safeThis == nullptr || safeThis->updateChecker == nullptr)
            return;

        // Only an offline result gets a dialog here.
        if (safeThis->updateChecker->checkIfOnline (safeThis.getComponent()) == PluginLatestVersionChecker::Start::offline)
            VersionIsAppOfDateDialog::show (safeThis.getComponent(), VersionIsAppOfDateDialog::noInternetMessage);
    });
}

void PluginEditor::versionCheckFinished (PluginLatestVersionChecker* checker)
{
    if (checker == nullptr)
        return;

    // A finished check with an update available opens the update dialog with its release notes.
    // Any other state shows the up-to-date message, with _APP_ replaced by the application name.
    if (checker->isFinished() && checker->isUpdateAvailable())
        PluginLatestVersionUserDialog::show (checker, checker->getLatestVersion(), PluginIdentity::applicationName,
            checker->getReleaseNotes(), nullptr);
    else
        VersionIsAppOfDateDialog::show (this, juce::String (VersionIsAppOfDateDialog::upToDateMessage).replace ("_APP_", PluginIdentity::applicationName));
}

void PluginEditor::closePromoBar()
{
    if (promoBar == nullptr)
        return;

    // Removed and deleted, then the relayout gives the bar's band back to the main panel.
    removeChildComponent (promoBar.get());
    promoBar.reset();
    resized();
}

//==============================================================================
bool PluginEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Dragged files are taken only when the preset manager accepts them.
    return presetManager != nullptr && presetManager->isInterestedInFileDrag (files);
}

void PluginEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (presetManager != nullptr)
        presetManager->filesDropped (files, x, y);
}

void PluginEditor::openPresetsFolder()
{
    // Nothing opens when the preset manager can't provide its folder or the path is not a
    // directory.
    if (presetManager == nullptr || ! presetManager->ensurePresetsFolder())
        return;

    const auto& folder = presetManager->getStore().getFolder();
    if (! folder.isDirectory())
        return;

    DesktopOpener::open (folder.getFullPathName());
}

//==============================================================================
PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& ed, int logoImageId)
    : editor (ed),
      logo (BinResManager::getImage (logoImageId))
{
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    g.fillAll (look().headerColour);

    if (! logo.isValid())
        return;

    // The logo box keeps its 15-pixel margins down to a 45-pixel header, then shrinks.
    const int h = getHeight();
    juce::Rectangle<int> box;

    // A 60 px header (15 + 30 + 15) gets the box (15, 15, 30, 30), and a 40 px one gets (12, 15,
    // 30, 25). At 15 px or less nothing is drawn.
    if (h >= 2 * headerLogoMargin + headerLogoSize)
        box = { headerLogoMargin, headerLogoMargin, headerLogoSize, headerLogoSize };
    else if (h >= headerLogoMargin)
        box = { (h - headerLogoMargin) / 2, headerLogoMargin, headerLogoSize, h - headerLogoMargin };

    if (! box.isEmpty())
        g.drawImage (logo, box.toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& ed)
    : editor (ed)
{
    list = std::make_unique<MainMenuList> (*this, editor);
    footer = std::make_unique<MainMenuFooter> (editor);
    addAndMakeVisible (list.get());
    addAndMakeVisible (footer.get());

    setOpaque (true);
    setWantsKeyboardFocus (false);
    setSize (sideMenuWidth, menuHeaderHeight);
}

PluginEditor::MainMenuContent::~MainMenuContent() = default;

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (look().menuColour);
}

void PluginEditor::MainMenuContent::resized()
{
    auto area = getLocalBounds();
    // The footer keeps its fixed height at the bottom, cut to the content's height when that is
    // smaller; the list gets the rest.
    footer->setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), footer->height)));
    list->setBounds (area);
}

PluginEditor::MainMenuContent::MainMenuList::MainMenuList (MainMenuContent& owner, PluginEditor& editor)
    : juce::ListBox ({}, &editor),
      content (owner)
{
    setMenuColours();
    setWantsKeyboardFocus (false);
    // Rows are counted and drawn by the editor, the model passed to the ListBox base, at the
    // editor's menu row height.
    setRowHeight (editor.getMenuRowHeight());
}

void PluginEditor::MainMenuContent::MainMenuList::setMenuColours()
{
    setColour (juce::ListBox::backgroundColourId, look().menuColour);
    setColour (juce::ListBox::outlineColourId, look().menuColour);
    setColour (juce::ListBox::textColourId, look().textColour);
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    juce::ListBox::lookAndFeelChanged();
    // The base class handles the look change first, then the menu colours are set again.
    setMenuColours();
}

void PluginEditor::MainMenuContent::MainMenuList::paint (juce::Graphics& g)
{
    // The row count is read from the editor once, at the first paint, when the items are in place;
    // later changes to the items are not picked up.
    if (! contentUpdated)
    {
        contentUpdated = true;
        updateContent();
    }

    juce::ListBox::paint (g);
}

PluginEditor::MainMenuContent::MainMenuFooter::MainMenuFooter (PluginEditor& ed)
    : editor (ed)
{
    setWantsKeyboardFocus (false);
}

void PluginEditor::MainMenuContent::MainMenuFooter::paint (juce::Graphics& g)
{
    auto& lf = look();
    g.fillAll (lf.menuColour);
    g.setColour (lf.dimTextColour);

    // Two 22 px lines indented 20 px: the product title in a slightly larger font, then the
    // version and the renderer name.
    const int width = getWidth() - footerIndent;
    g.setFont (lf.font.withHeight (lf.font.getHeight() * footerTitleScale));
    g.drawText ("Zandrel Hushwave", footerIndent, 0, width, footerLineHeight, juce::Justification::centredLeft, true);

    g.setFont (lf.font);
    // The second line is cut to whatever height is left below the first.
    g.drawText (juce::String ("Version ") + productVersionText + ", " + editor.rendererName, footerIndent,
        footerLineHeight, width, juce::jmin (footerLineHeight, getHeight() - footerLineHeight),
        juce::Justification::centredLeft, true);
}

} // namespace cmn
