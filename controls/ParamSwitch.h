#pragma once

#include "controls/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cmn
{

/** An on/off button bound to one parameter through the parameter tree's button attachment:
    each click toggles the parameter as one gesture. Draws frame 1 of its strip when on, frame 0
    when off, at 90 % opacity under the mouse; without a picture it draws nothing but still
    works. Message thread only. */
class ParamSwitch : public ParamControlBase
{
public:
    class SwitchButton : public juce::Button
    {
    public:
        explicit SwitchButton (ParamSwitch& owner, const juce::String& parameterId);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        ParamSwitch& owner;
    };

    /** Takes ownership of strip. */
    ParamSwitch (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamSwitch() override;

    void resized() override;

    std::unique_ptr<SwitchButton> button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSwitch)
};

} // namespace cmn
