#include "processor/SignalGatherer.h"

#include <cstring>

namespace cmn
{

namespace
{
// Channels 0 .. numChannels - 1 of from (a buffer marked as cleared gives silence) into
// into, numSamples of each, from sample at on; channels up to into's count get silence.
// Straight to memcpy: at 32-sample blocks JUCE's checked copies cost as much as the copying.
void copyInto (juce::AudioBuffer<float>& into, int at, const juce::AudioBuffer<float>& from, int numChannels, int numSamples) noexcept
{
    auto* const* dest = into.getArrayOfWritePointers();
    const auto bytes = static_cast<size_t> (numSamples) * sizeof (float);
    int channel = 0;
    if (! from.hasBeenCleared())
        for (const auto* const* source = from.getArrayOfReadPointers(); channel < numChannels; ++channel)
            std::memcpy (dest[channel] + at, source[channel], bytes);
    for (; channel < into.getNumChannels(); ++channel)
        std::memset (dest[channel] + at, 0, bytes);
}
} // namespace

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
    copyInto (dry, gathered, block, inputs, pending);

    for (int channel = 0; channel < numChannels; ++channel)
        dryOfBlock[channel] = dry.getReadPointer (channel, gathered);
    return dryOfBlock.get();
}

bool SignalGatherer::gatherProcessed (const juce::AudioBuffer<float>& block) noexcept
{
    copyInto (processed, gathered, block, juce::jmin (block.getNumChannels(), numChannels), pending);
    gathered += pending;
    pending = 0;
    return gathered >= handOverSamples;
}

juce::AudioBuffer<float> SignalGatherer::viewOf (juce::AudioBuffer<float>& signal) noexcept
{
    return juce::AudioBuffer<float> (signal.getArrayOfWritePointers(), numChannels, 0, gathered);
}

} // namespace cmn
