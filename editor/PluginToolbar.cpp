/*
 * Builds the editor's top bar of icon buttons around a centred preset combo box and keeps the
 * buttons' enablement in step with the processor's undo manager and the editor's preset manager.
 * Each button comes from makeButton. Preset actions come from presetCommand, which looks the
 * preset manager up only when clicked, so a toolbar built before the manager exists still works.
 * Actions that open prompts or overlays go through postToSelf. Change messages from the undo
 * manager and the combo box both lead to updateEnablement.
 */
#include "editor/PluginToolbar.h"

#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "editor/AudioSettingsOwner.h"
#include "look/BinResManager.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PluginPresetManager.h"
#include "processor/PluginProcessor.h"

namespace cmn
{

namespace
{
enum IconId
{
    deletePresetIcon = 64017,
    inputMutedIcon = 64019,
    menuIcon = 64020,
    previousPresetIcon = 64022,
    nextPresetIcon = 64023,
    redoIcon = 64027,
    savePresetIcon = 64028,
    savePresetAsIcon = 64029,
    undoIcon = 64030
};

constexpr int sideMargin = 6; // pixels left and right of the buttons
constexpr int verticalMargin = 2; // pixels above and below every button
constexpr int stepButtonWidth = 30; // menu, previous and next buttons
constexpr int comboGap = 4; // pixels between the combo box and its neighbours
constexpr int menuIconInset = 7;
constexpr float groupWidthInButtons = 6.5f; // save, gap, save as, gap, undo, half gap, redo
} // namespace

PluginToolbar::PluginToolbar (PluginEditor& ed)
    : editor (ed)
{
    setOpaque (true);

    // With no side panel the click does nothing.
    menuButton = makeButton (menuIcon, {}, [this] {
        if (auto* panel = editor.getSidePanel())
            panel->showOrHide (true);
    });
    menuButton->setEdgeIndent (menuIconInset);

    undoButton = makeButton (undoIcon, "Undo", [this] { editor.getPluginProcessor().undoManager.undo(); });
    redoButton = makeButton (redoIcon, "Redo", [this] { editor.getPluginProcessor().undoManager.redo(); });
    // Saving and deleting open prompts over the editor: posted, so the click has ended first.
    // A save that fails says why.
    savePresetButton = makeButton (savePresetIcon, "Save preset",
        presetCommand ([] (PluginPresetManager& m) { m.saveCurrentPreset(); }, true));
    savePresetAsButton = makeButton (savePresetAsIcon, "Save preset as",
        presetCommand ([] (PluginPresetManager& m) { m.askSaveAs (nullptr); }, true));
    // Stepping opens no prompt, so it runs inside the click.
    previousPresetButton = makeButton (previousPresetIcon, "Previous preset",
        presetCommand ([] (PluginPresetManager& m) { m.selectPreviousPreset(); }, false));
    nextPresetButton = makeButton (nextPresetIcon, "Next preset",
        presetCommand ([] (PluginPresetManager& m) { m.selectNextPreset(); }, false));
    deletePresetButton = makeButton (deletePresetIcon, "Delete preset",
        presetCommand ([] (PluginPresetManager& m) { m.askDelete(); }, true));

    const auto white = juce::Colours::white;
    // All five state colours are white, so the icon looks the same in every state; the face colour
    // comes from InputMutedButtonLF.
    inputMutedButton.reset (BinResManager::createDrawableButton (inputMutedIcon, white, white, white, white, white));
    inputMutedButton->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedLF = std::make_unique<InputMutedButtonLF>();
    // The button only points at this look-and-feel; the destructor clears the pointer.
    inputMutedButton->setLookAndFeel (inputMutedLF.get());
    inputMutedButton->onClick = [this] {
        // Posted: the audio setup opens an overlay over the editor that holds this button.
        postToSelf ([] (PluginToolbar& toolbar) {
            if (auto* owner = toolbar.findParentComponentOfClass<AudioSettingsOwner>())
                owner->showAudioSettingsDialog (&toolbar.editor);
        });
    };
    // Added hidden; resized sets its bounds only while it is visible.
    addChildComponent (inputMutedButton.get());

    presetCombo = std::make_unique<PluginPresetCombo> (editor);
    addAndMakeVisible (presetCombo.get());

    presetCombo->addChangeListener (this);
    editor.getPluginProcessor().undoManager.addChangeListener (this);

    // The enablement follows on the next turn of the message loop, when the editor has its
    // preset manager.
    presetCombo->sendChangeMessage();
}

PluginToolbar::~PluginToolbar()
{
    // The undo manager is the processor's; removing the listener stops it calling into a destroyed
    // toolbar.
    editor.getPluginProcessor().undoManager.removeChangeListener (this);
    presetCombo->removeChangeListener (this);
    presetCombo.reset();
    inputMutedButton->setLookAndFeel (nullptr);
}

// run takes the toolbar by reference, so the same lambda serves both the direct handler and the
// posted one. A null manager at run time means the click is ignored.
std::function<void()> PluginToolbar::presetCommand (std::function<void (PluginPresetManager&)> command, bool posted)
{
    const auto run = [command] (PluginToolbar& toolbar) {
        if (auto* manager = toolbar.editor.getPresetManager())
            command (*manager);
    };

    if (posted)
        return [this, run] {
            postToSelf (run);
        };

    return [this, run] {
        run (*this);
    };
}

std::unique_ptr<juce::DrawableButton> PluginToolbar::makeButton (int iconId, const juce::String& tooltip,
    std::function<void()> action)
{
    std::unique_ptr<juce::DrawableButton> button (BinResManager::createIconButton (iconId));
    button->setTooltip (tooltip);
    button->onClick = std::move (action);
    addAndMakeVisible (button.get());
    return button;
}

// SafePointer becomes null when the toolbar is deleted, so a step still queued by callAsync is
// then skipped.
void PluginToolbar::postToSelf (std::function<void (PluginToolbar&)> step)
{
    juce::Component::SafePointer<PluginToolbar> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, step = std::move (step)] {
        if (safeThis != nullptr)
            step (*safeThis);
    });
}

void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Any other broadcaster is ignored; both accepted sources trigger the same full refresh.
    if (source == &editor.getPluginProcessor().undoManager || source == presetCombo.get())
        updateEnablement();
}

void PluginToolbar::updateEnablement()
{
    auto& undoManager = editor.getPluginProcessor().undoManager;
    undoButton->setEnabled (undoManager.canUndo());
    redoButton->setEnabled (undoManager.canRedo());

    auto* manager = editor.getPresetManager();
    // Delete and Save need a user preset, and Save also needs undo or redo history. Without a
    // preset manager, all four preset buttons are disabled.
    const bool userPreset = manager != nullptr && manager->isUserPreset (0);
    deletePresetButton->setEnabled (userPreset);
    savePresetButton->setEnabled (userPreset && (undoManager.canUndo() || undoManager.canRedo()));
    previousPresetButton->setEnabled (manager != nullptr && manager->hasPreviousPreset());
    nextPresetButton->setEnabled (manager != nullptr && manager->hasNextPreset());
}

void PluginToolbar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->barColour);
}

void PluginToolbar::resized()
{
    // Example at 800 × 30: h = 26, the inner area spans x 6..794, the combo sits at 270..530, the
    // menu at 6..36, previous at 236..266 and next at 534..564. The 169 px group is centred in
    // 36..236: save at 51, save-as 103, undo 155 and redo 194, each 26 wide. Delete sits at 590,
    // and the indicator is centred in 642..794.
    const int h = juce::jmax (0, getHeight() - 2 * verticalMargin);
    const auto row = [h] (int x, int width) {
        return juce::Rectangle<int> (x, verticalMargin, width, h);
    };
    // Takes min(n, what is left) from the left or right of a part.
    const auto takeLeft = [] (juce::Rectangle<int>& part, int n) {
        return part.removeFromLeft (juce::jmin (n, part.getWidth()));
    };
    const auto takeRight = [] (juce::Rectangle<int>& part, int n) {
        return part.removeFromRight (juce::jmin (n, part.getWidth()));
    };

    auto area = getLocalBounds().reduced (sideMargin, verticalMargin);
    // The combo is centred on the whole inner area first, and the buttons are fitted around it
    // afterwards, so it stays centred whatever the buttons need.
    const auto presetComboBounds = row (area.getX() + (area.getWidth() - presetComboWidth) / 2, presetComboWidth);
    presetCombo->setBounds (presetComboBounds);

    menuButton->setBounds (takeLeft (area, stepButtonWidth));

    const int leftEnd = presetComboBounds.getX() - comboGap;
    const int rightStart = presetComboBounds.getRight() + comboGap;
    // When the combo reaches the margin, the side part gets zero width rather than a negative one.
    auto left = leftEnd > area.getX() ? row (area.getX(), leftEnd - area.getX()) : row (area.getX(), 0);
    auto right = rightStart < area.getRight() ? row (rightStart, area.getRight() - rightStart) : row (area.getRight(), 0);

    previousPresetButton->setBounds (takeRight (left, stepButtonWidth));

    const int groupWidth = juce::roundToInt (static_cast<float> (h) * groupWidthInButtons);
    auto group = row (left.getX() + (left.getWidth() - groupWidth) / 2, groupWidth);
    // Redo is pinned to the group's right end before the others are taken from the left; the
    // leftover, 13 px at h = 26, is the half gap before redo.
    redoButton->setBounds (group.withTrimmedLeft (groupWidth - h));
    savePresetButton->setBounds (takeLeft (group, h));
    takeLeft (group, h);
    savePresetAsButton->setBounds (takeLeft (group, h));
    takeLeft (group, h);
    undoButton->setBounds (takeLeft (group, h));

    nextPresetButton->setBounds (takeLeft (right, stepButtonWidth));
    takeLeft (right, h);
    deletePresetButton->setBounds (takeLeft (right, h));
    takeLeft (right, h);

    if (inputMutedButton->isVisible())
        inputMutedButton->setBounds (right.withSizeKeepingCentre (h, h));
}

//==============================================================================
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
    bool isMouseOverButton, bool isButtonDown)
{
    // A pressed button is darkened even while the mouse is over it; hover alone brightens the
    // face.
    auto face = juce::Colour (0xffff0000);

    if (isButtonDown)
        face = face.darker (0.4f);
    else if (isMouseOverButton)
        face = face.brighter (0.4f);

    fillButtonFace (g, button, face);
}

} // namespace cmn
