#pragma once

#include "presets/PluginPresetManager.h"

namespace cmn
{

/** "Preset has changes" (600 x 180), shown when the user leaves a preset with unsaved changes:
    Yes saves (or asks for a new name) and then goes to the target preset, No goes there dropping
    the changes, Cancel changes nothing. Message thread only.
*/
class PluginPresetManager::AskUserAboutSaveChanges : public juce::Component
{
public:
    AskUserAboutSaveChanges (juce::Component* parent, PluginPresetManager* manager, int targetItemId, bool saveAsNew);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    void yes();
    void no();

    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<PluginPresetManager> manager;
    juce::Component::SafePointer<PluginPresetCombo> comboBox;
    int targetItemId = 0;
    bool saveAsNew = false;
    juce::TextButton yesButton { "Yes" };
    juce::TextButton noButton { "No" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutSaveChanges)
};

} // namespace cmn
