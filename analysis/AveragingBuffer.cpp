#include "analysis/AveragingBuffer.h"

namespace cmn
{
void AveragingBuffer::setSize (int rows, int numSamples) { buffer.setSize (rows, numSamples); buffer.clear(); writeRow = 1; }
void AveragingBuffer::push (const juce::AudioBuffer<float>&) noexcept {}
} // namespace cmn
