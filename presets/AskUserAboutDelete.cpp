/*
 * Asks before deleting one preset. The constructor looks up the preset's name for the question and
 * wires the buttons. Ok closes the overlay and then posts the deletion to the manager.
 */
#include "presets/AskUserAboutDelete.h"

#include "editor/FullClientDialog.h"

namespace cmn
{

PluginPresetManager::AskUserAboutDelete::AskUserAboutDelete (juce::Component* parentToUse, PluginPresetManager* managerToUse,
    const juce::String& uidToUse)
    : parent (parentToUse),
      manager (managerToUse),
      uid (uidToUse)
{
    PresetInfo info;
    // With no manager, an empty uid or a uid not in the list, presetName stays empty and the
    // question shows ''.
    if (managerToUse != nullptr && uid.isNotEmpty() && managerToUse->findPresetByUid (uid, info))
        presetName = info.presetName;

    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
        // The lambda holds copies of the weak reference and the uid, not this, because closing the
        // overlay deletes the dialog. A manager deleted in the meantime makes it do nothing.
        juce::MessageManager::callAsync ([manager = manager, uid = uid] {
            if (auto* m = manager.get())
                m->deletePreset (uid);
        });
    };
    cancelButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    setSize (500, 180);
}

void PluginPresetManager::AskUserAboutDelete::paint (juce::Graphics& g)
{
    FullClientDialog::paintMessagePanel (g, getLocalBounds(), juce::String ("Do you want to delete preset 'PRS'?").replace ("PRS", presetName),
        2, 1.0f);
}

void PluginPresetManager::AskUserAboutDelete::resized()
{
    // With 11 units: a 2-unit gap, Ok over 3 units, a 1-unit gap, then Cancel over 3.
    layoutButtonRow (getLocalBounds(), 11, { &okButton, &cancelButton });
}

} // namespace cmn
