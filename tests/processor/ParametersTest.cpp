/*
 * Tests the common processor's parameter handling through the negating test processor: tree order
 * with the three common parameters first, the processor name and bypass parameter, the level law,
 * bypass text parsing, and the asynchronous update that coalesces changes and sets smoothed
 * targets. Tests run pending updates synchronously with a helper, so no message loop is needed.
 */
#include "NegatingProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the asynchronous parameter update the message loop would run next.
void deliverAsyncUpdate (cmn::PluginProcessor& processor)
{
    // Delivers a pending asynchronous update at once, or does nothing when none is pending.
    processor.handleUpdateNowIfNeeded();
}

void setParameter (cmn::PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // Converts the plain value through the parameter's own range to the normalised value the host
    // would send.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

TEST (PluginProcessorParameters, TreeHoldsCommonParametersFirst)
{
    NegatingProcessor processor;
    const juce::StringArray expected { "in_level", "bypass", "out_level", "mode", "threshold", "decay" };
    ASSERT_EQ (processor.valueTreeState.state.getType().toString(), "params");
    ASSERT_EQ (processor.valueTreeState.state.getNumChildren(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (processor.valueTreeState.state.getChild (i).getProperty ("id").toString(), expected[i]) << i;
        // The processor's parameter list uses the same order as the tree's children.
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[i])->paramID,
            expected[i]);
    }
    EXPECT_EQ (processor.getName(), "Zandrel-Hushwave");
    ASSERT_NE (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBypassParameter(), processor.valueTreeState.getParameter ("bypass"));
}

TEST (PluginProcessorParameters, LevelLaw)
{
    struct Case
    {
        float value;
        float decibels;
        float gain;
    };
    // dB = 20 ln(v) + 6; gain 0 at or below -100 dB.
    const Case cases[] = {
        { 0.7408182f, 0.0f, 1.0f },
        { 1.0f, 6.0f, 1.9952623f },
        { 0.5f, -7.8629436f, 0.4044085f },
        { 0.006f, -96.31991f, 1.527581e-5f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (cmn::PluginProcessor::levelToDecibels (c.value), c.decibels, 1e-3f) << c.value;
        EXPECT_NEAR (cmn::PluginProcessor::levelToGain (c.value), c.gain, c.gain * 1e-4f) << c.value;
    }
    // 0.004 gives about -104.4 dB, below -100 dB, so its gain is 0; negative values and NaN are
    // silent as well.
    for (const float silent : { 0.0f, 0.004f, -0.5f, std::nanf ("") })
        EXPECT_EQ (cmn::PluginProcessor::levelToGain (silent), 0.0f) << silent;
}

TEST (PluginProcessorParameters, BypassTexts)
{
    NegatingProcessor processor;
    auto* bypass = processor.valueTreeState.getParameter ("bypass");
    EXPECT_EQ (bypass->getText (1.0f, 10), "On");
    EXPECT_EQ (bypass->getText (0.0f, 10), "Off");
    // Only "On" and "on" mean on; any other text, including "ON", "true" and "1", reads as off.
    const std::pair<const char*, float> fromText[] = { { "On", 1.0f }, { "on", 1.0f }, { "ON", 0.0f },
        { "true", 0.0f }, { "1", 0.0f }, { "Off", 0.0f } };
    for (const auto& [text, expected] : fromText)
        EXPECT_EQ (bypass->getValueForText (text), expected) << text;
}

TEST (PluginProcessorParameters, FirstUpdateSetsTargetsWithoutRamp)
{
    NegatingProcessor processor;
    deliverAsyncUpdate (processor);

    // For the level parameter the target is the gain, not the level: the default level maps to
    // gain 1.
    const auto& inLevel = processor.smoothedParameters.at ("in_level");
    EXPECT_NEAR (inLevel.getTarget(), 1.0f, 1e-6f);
    EXPECT_NEAR (inLevel.ramp.getCurrentValue(), 1.0f, 1e-6f);
    EXPECT_FALSE (inLevel.ramp.isSmoothing());
    EXPECT_EQ (processor.findSmoothedParameter ("decay")->getTarget(), 250.0f);
    EXPECT_EQ (processor.findSmoothedParameter ("threshold")->getTarget(), 50.0f);
    EXPECT_EQ (processor.findSmoothedParameter ("unknown"), nullptr);
    // The first update reports every one of the six parameters.
    EXPECT_EQ (processor.updatedIds.size(), 6);
}

TEST (PluginProcessorParameters, ChangesAreCoalescedIntoOneUpdate)
{
    NegatingProcessor processor;
    deliverAsyncUpdate (processor);
    processor.updatedIds.clear();

    setParameter (processor, "decay", 100.0f);
    setParameter (processor, "decay", 700.0f);
    // An ID the tree does not hold triggers no update.
    processor.parameterChanged ("not_a_parameter", 1.0f); // ignored
    deliverAsyncUpdate (processor);

    // Two changes of decay before delivery give a single update with the last value.
    EXPECT_EQ (processor.updatedIds, juce::StringArray { "decay" });
    EXPECT_EQ (processor.findSmoothedParameter ("decay")->getTarget(), 700.0f);
}

TEST (PluginProcessorParameters, SameTargetStartsNoRampAndNewTargetRestartsFullRamp)
{
    NegatingProcessor processor;
    // At 48 kHz, a 50 ms ramp is 2400 samples.
    processor.prepareToPlay (48000.0, 256);
    auto& entry = processor.smoothedParameters.at ("in_level");

    setParameter (processor, "in_level", 0.7408182f); // the present value: same target
    deliverAsyncUpdate (processor);
    // The test moves the ramp to the new target itself; an unchanged target starts no smoothing.
    entry.ramp.setTargetValue (entry.getTarget());
    EXPECT_FALSE (entry.ramp.isSmoothing());

    setParameter (processor, "in_level", 0.5f);
    deliverAsyncUpdate (processor);
    entry.ramp.setTargetValue (entry.getTarget());
    // 1000 of the 2400 steps leave the ramp part of the way to its target.
    entry.ramp.skip (1000);
    const auto midway = entry.ramp.getCurrentValue();

    setParameter (processor, "in_level", 1.0f);
    deliverAsyncUpdate (processor);
    entry.ramp.setTargetValue (entry.getTarget());
    // A full 50 ms again, from where the first ramp was.
    EXPECT_EQ (entry.ramp.getCurrentValue(), midway);
    // A new target starts a full 2400-step ramp from the current value, so 2399 steps leave it
    // still smoothing and the next step ends at gain 1.9952623, the gain for 6 dB.
    entry.ramp.skip (2399);
    EXPECT_TRUE (entry.ramp.isSmoothing());
    entry.ramp.getNextValue();
    EXPECT_FALSE (entry.ramp.isSmoothing());
    EXPECT_NEAR (entry.ramp.getCurrentValue(), 1.9952623f, 1e-5f);
}
