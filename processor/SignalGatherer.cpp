#include "processor/SignalGatherer.h"

namespace cmn
{

void SignalGatherer::prepare (int channels, int maxBlockSize)
{
    numChannels = juce::jmax (1, channels);
    maxBlock = juce::jmax (1, maxBlockSize);
    // A block is gathered only while fewer than handOverSamples wait, so one always fits.
    capacity = handOverSamples - 1 + maxBlock;
    dry.setSize (numChannels, capacity, false, true, false);
    processed.setSize (numChannels, capacity, false, true, false);
    dryOfBlock.calloc (static_cast<size_t> (numChannels));
    gathered = 0;
    pending = 0;
}

const float* const* SignalGatherer::gatherDry (const juce::AudioBuffer<float>& block, int numInputs) noexcept
{
    jassert (block.getNumSamples() <= maxBlock && gathered + block.getNumSamples() <= capacity);
    pending = juce::jmin (block.getNumSamples(), capacity - gathered);
    const auto inputs = juce::jlimit (0, juce::jmin (block.getNumChannels(), numChannels), numInputs);
    for (int channel = 0; channel < inputs; ++channel)
        dry.copyFrom (channel, gathered, block, channel, 0, pending);
    for (int channel = inputs; channel < numChannels; ++channel)
        dry.clear (channel, gathered, pending);

    for (int channel = 0; channel < numChannels; ++channel)
        dryOfBlock[channel] = dry.getReadPointer (channel, gathered);
    return dryOfBlock.get();
}

bool SignalGatherer::gatherProcessed (const juce::AudioBuffer<float>& block) noexcept
{
    const auto channels = juce::jmin (block.getNumChannels(), numChannels);
    for (int channel = 0; channel < channels; ++channel)
        processed.copyFrom (channel, gathered, block, channel, 0, pending);
    for (int channel = channels; channel < numChannels; ++channel)
        processed.clear (channel, gathered, pending);
    gathered += pending;
    pending = 0;
    return gathered >= handOverSamples;
}

juce::AudioBuffer<float> SignalGatherer::viewOf (juce::AudioBuffer<float>& signal) noexcept
{
    return juce::AudioBuffer<float> (signal.getArrayOfWritePointers(), numChannels, 0, gathered);
}

} // namespace cmn
