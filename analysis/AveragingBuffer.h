#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmn
{

/** Running mean of the last (rows − 1) inputs of a fixed length, each scaled by
    1 / ((rows − 1) × length).

    Row 0 holds the mean; rows 1 .. rows − 1 hold the scaled inputs in ring order.
    Inputs that have not arrived yet count as zero. Not locked: the owner guards it.
*/
class AveragingBuffer
{
public:
    /** Allocates rows × numSamples zeros; rows must be at least 2. */
    void setSize (int rows, int numSamples);

    /** Adds the first numSamples samples of channel 0 of input and drops the oldest
        one. No allocation. */
    void push (const juce::AudioBuffer<float>& input) noexcept;

    /** The mean, numSamples values. */
    const float* getMean() const noexcept { return buffer.getReadPointer (0); }

    int getNumSamples() const noexcept { return buffer.getNumSamples(); }

private:
    juce::AudioBuffer<float> buffer;
    int writeRow = 1;
};

} // namespace cmn
