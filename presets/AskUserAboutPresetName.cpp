/*
 * Asks for a preset name in a single-line editor filled with the proposed name. Return and Ok both
 * go through ok(), which closes the overlay and posts the save to the manager. The owned callback
 * is handed on to receive the save's result, and is deleted uncalled on Cancel.
 */
#include "presets/AskUserAboutPresetName.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{

PluginPresetManager::AskUserAboutPresetName::AskUserAboutPresetName (PluginPresetManager* managerToUse,
    const juce::String& nameToUse,
    juce::ModalComponentManager::Callback* callbackToUse)
    : callback (callbackToUse),
      manager (managerToUse),
      name (nameToUse)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    label.setFont (lf.font);
    label.setColour (juce::Label::textColourId, lf.textColour);
    label.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (label);

    nameEditor.setMultiLine (false);
    nameEditor.setBorder (juce::BorderSize<int> (0));
    nameEditor.setFont (lf.font);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, lf.panelColour);
    nameEditor.setColour (juce::TextEditor::textColourId, lf.textColour);
    // Fully transparent outline colours hide the editor's outline whether or not it has focus.
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setText (name, false);
    // Return and the Ok button share ok(), so the answered guard covers both ways of confirming.
    nameEditor.onReturnKey = [this] {
        ok();
    };
    addAndMakeVisible (nameEditor);

    okButton.onClick = [this] {
        ok();
    };
    cancelButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setSize (400, 180);
}

PluginPresetManager::AskUserAboutPresetName::~AskUserAboutPresetName() = default;

void PluginPresetManager::AskUserAboutPresetName::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
}

void PluginPresetManager::AskUserAboutPresetName::resized()
{
    // The label and editor share the space above the buttons. r is one row of about 1.7 font
    // heights, and o is a quarter of what two rows leave free. For example, at 400 x 180 with a
    // 16-pixel font: d = 136, r = 27, o = 20, rest = 96. The label sits at y 30 with height 27,
    // the gap is 13, and the editor sits at y 70 with height 27.
    const auto above = layoutButtonRow (getLocalBounds(), 10, { &okButton, &cancelButton });
    const int d = above.getHeight();
    const int r = juce::roundToInt (PluginLookAndFeel::getInstance()->font.getHeight() * 1.7f);
    const int o = (d - 2 * r) / 4;
    // When the rows do not fit, o goes negative; jmax keeps rest at zero or above, and the
    // jmin/jmax calls below keep the heights from going negative.
    int rest = juce::jmax (0, d - 2 * o);
    const int x = getLocalBounds().getX() + 10;
    const int w = above.getWidth();

    label.setBounds (x, getLocalBounds().getY() + 10 + o, w, juce::jmin (rest, r));
    rest -= label.getHeight();
    const int gap = juce::jmin (rest, r / 2);
    nameEditor.setBounds (x, label.getBottom() + gap, w, juce::jmax (0, juce::jmin (r, rest - gap)));
}

void PluginPresetManager::AskUserAboutPresetName::ok()
{
    if (answered)
        return; // a second click before the overlay closed must not save twice
    answered = true;

    const auto text = nameEditor.getText();
    // The callback moves into a shared_ptr so the posted lambda can own it after closing the
    // overlay deletes this dialog and its unique_ptr.
    std::shared_ptr<juce::ModalComponentManager::Callback> afterSave (callback.release());
    FullClientDialog::closeEnclosingDialog (this);

    // If the manager is gone by then, the lambda returns and the shared callback is destroyed
    // without being called.
    juce::MessageManager::callAsync ([manager = manager, text, afterSave] {
        auto* m = manager.get();
        if (m == nullptr)
            return;
        const bool saved = m->saveAsNewPreset (text);
        // Only a saved preset lets the caller move on (to the preset the user was heading for).
        if (afterSave != nullptr)
            afterSave->modalStateFinished (saved ? 1 : 0);
    });
}

} // namespace cmn
