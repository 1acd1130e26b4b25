#pragma once

#include "presets/PluginPresetManager.h"

namespace cmn
{

/** "Save Preset As" (400 x 180): a name editor with Ok and Cancel; Ok saves the processor's
    values as a new preset of that name. Message thread only.
*/
class PluginPresetManager::AskUserAboutPresetName : public juce::Component
{
public:
    /** Takes over the callback (may be null); deletes it uncalled unless Ok hands it on. */
    AskUserAboutPresetName (PluginPresetManager* manager, const juce::String& name,
        juce::ModalComponentManager::Callback* callback);
    ~AskUserAboutPresetName() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::Label& getLabel() noexcept { return label; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void ok();

    bool answered = false; // Ok was clicked; the overlay closes on a later turn
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String name;
    juce::Label label { {}, "Enter name of the preset:" };
    juce::TextEditor nameEditor;
    juce::TextButton okButton { "Ok" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutPresetName)
};

} // namespace cmn
