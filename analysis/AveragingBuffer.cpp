/*
 * Keeps row 0 as a running sum of the scaled inputs held in rows 1 onward; push() swaps the oldest
 * row's share of the sum for the new input's, then advances the ring index.
 */
#include "analysis/AveragingBuffer.h"

namespace cmn
{

void AveragingBuffer::setSize (int rows, int numSamples)
{
    jassert (rows >= 2);
    buffer.setSize (rows, numSamples);
    buffer.clear();
    writeRow = 1;
}

void AveragingBuffer::push (const juce::AudioBuffer<float>& input) noexcept
{
    const int rows = buffer.getNumChannels();
    const int n = juce::jmin (buffer.getNumSamples(), input.getNumSamples());

    if (rows >= 2 && n > 0 && input.getNumChannels() > 0)
    {
        auto* mean = buffer.getWritePointer (0);
        auto* row = buffer.getWritePointer (writeRow);

        // Row 0 is a running sum: take the oldest row out and the new one in.
        juce::FloatVectorOperations::subtract (mean, row, n);
        // With 6 rows and 4096 samples the factor is 1/20480, so row 0 becomes the mean of five
        // inputs divided by the length.
        juce::FloatVectorOperations::multiply (row, input.getReadPointer (0),
            1.0f / ((float) (rows - 1) * (float) buffer.getNumSamples()), n);
        juce::FloatVectorOperations::add (mean, row, n);
    }

    if (++writeRow >= rows)
        writeRow = 1;
}

} // namespace cmn
