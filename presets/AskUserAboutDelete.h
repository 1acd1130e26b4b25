#pragma once

#include "presets/PluginPresetManager.h"

namespace cmn
{

/** "Delete Preset" (500 x 180): Ok deletes the preset with the uid (the manager may still ask
    when another program changed its file), Cancel does nothing. Message thread only.
*/
class PluginPresetManager::AskUserAboutDelete : public juce::Component
{
public:
    AskUserAboutDelete (juce::Component* parent, PluginPresetManager* manager, const juce::String& uid);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String uid;
    juce::String presetName;
    juce::TextButton okButton { "Ok" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutDelete)
};

} // namespace cmn
