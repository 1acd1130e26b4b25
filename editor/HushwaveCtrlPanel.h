#pragma once

#include "editor/PluginControlPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
class ParamRotaryKnob;
class PluginEditor;
} // namespace cmn

/** The noise reducer's control panel: the mode switch with its two lamps, the "Adv" gate's
    threshold fader, auto switch and four knobs, and the "Easy" sensitivity knob and type switch,
    drawn from the product's film strips over background picture 1 at scale 0.4 (856 x 212).

    Only the controls of the current mode are enabled (the gate's times and depth only while
    "auto" is off); the rule is applied again after every change of "mode" or "auto", whatever
    made it (a click, undo, a preset or a restored state). Message thread only.
*/
class HushwaveCtrlPanel : public cmn::PluginControlPanel,
                          public juce::Slider::Listener,
                          public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit HushwaveCtrlPanel (cmn::PluginEditor& editor);
    ~HushwaveCtrlPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Creates every control of the table, applies the enablement and lays them out. */
    bool initialize() override;
    void showPopupMenu() override {} // the panel has no context menu

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    // Any thread that changes a parameter; in this program always the message thread.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Enables the controls of the current "mode" and "auto" values, then repaints. */
    void updateEnablement();

    static constexpr int backgroundImageId = 1;
    static constexpr float panelScale = 0.4f;

private:
    cmn::ParamRotaryKnob* autoKnob = nullptr;
    cmn::ParamRotaryKnob* depthKnob = nullptr;
    cmn::ParamRotaryKnob* thresholdKnob = nullptr;
    cmn::ParamRotaryKnob* attackKnob = nullptr;
    cmn::ParamRotaryKnob* holdKnob = nullptr;
    cmn::ParamRotaryKnob* decayKnob = nullptr;
    cmn::ParamRotaryKnob* sensitivityKnob = nullptr;
    cmn::ParamRotaryKnob* typeKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HushwaveCtrlPanel)
};
