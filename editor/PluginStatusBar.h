#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace cmn
{

class PluginEditor;
class VUMeter;

/** The bar along the bottom of the editor: the input level meter with its gain slider at the
    left, the bypass switch after it, the output meter at the right. The controls are attached
    to the processor's "in_level", "bypass" and "out_level" parameters. Lives as long as the
    editor. Message thread only.
*/
class PluginStatusBar : public juce::Component
{
public:
    explicit PluginStatusBar (PluginEditor& editor);
    ~PluginStatusBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** An on/off switch drawn as its text followed by a frame of a two-frame film strip
        (upper half off, lower half on); JUCE's toggle drawing without a picture.
    */
    class StatusBarSwitch : public juce::ToggleButton
    {
    public:
        StatusBarSwitch (const juce::String& text, const juce::Image& picture);

        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    private:
        juce::Image picture;
    };

    class BypassSwitch : public StatusBarSwitch
    {
    public:
        using StatusBarSwitch::StatusBarSwitch;
    };

    BypassSwitch& getBypassSwitch() noexcept { return *bypassSwitch; }
    VUMeter& getInputMeter() noexcept { return *inputMeter; }
    VUMeter& getOutputMeter() noexcept { return *outputMeter; }

private:
    PluginEditor& editor;
    std::unique_ptr<VUMeter> inputMeter;
    std::unique_ptr<VUMeter> outputMeter;
    std::unique_ptr<BypassSwitch> bypassSwitch;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};

} // namespace cmn
