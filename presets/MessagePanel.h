#pragma once

#include "presets/PluginPresetManager.h"

namespace cmn
{

/** A message with an "Ok" button (500 x 180) in the look of the preset prompts: what a drop
    could not import, or why the "User" presets are not listed. Message thread only.
*/
class PluginPresetManager::MessagePanel : public juce::Component
{
public:
    explicit MessagePanel (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getText() const noexcept { return text; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    juce::String text;
    juce::TextButton okButton { "Ok" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessagePanel)
};

} // namespace cmn
