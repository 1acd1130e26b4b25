#include "processor/AnalyserPair.h"

#include "analysis/FftAnalyser.h"

namespace cmn
{

namespace
{
constexpr int stopTimeoutMs = 1000;
} // namespace

AnalyserPair::AnalyserPair() = default;

AnalyserPair::~AnalyserPair()
{
    release();
}

void AnalyserPair::update (int flags, bool create, double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (lock);
    const juce::SpinLock::ScopedLockType feeding (feedLock);

    if (create)
    {
        if ((flags & FftAnalyser::analyseInput) != 0)
            inputAnalyser = std::make_unique<FftAnalyser> (flags, sampleRate);
        if ((flags & FftAnalyser::analyseOutput) != 0)
            outputAnalyser = std::make_unique<FftAnalyser> (flags, sampleRate);
    }

    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
        if (analyser != nullptr)
            analyser->prepare (blockSize, sampleRate);

    anyAnalyser.store (inputAnalyser != nullptr || outputAnalyser != nullptr);
}

void AnalyserPair::release()
{
    const juce::ScopedLock sl (lock);
    const juce::SpinLock::ScopedLockType feeding (feedLock);
    anyAnalyser.store (false);
    for (auto* analyser : { &inputAnalyser, &outputAnalyser })
    {
        if (*analyser != nullptr)
        {
            (*analyser)->stopThread (stopTimeoutMs);
            analyser->reset();
        }
    }
}

void AnalyserPair::prepareFeed (int maxBlockSize)
{
    // A block is gathered only while fewer than handOverSamples wait, so this always fits.
    gatherCapacity = handOverSamples - 1 + juce::jmax (1, maxBlockSize);
    gatheredInput.setSize (1, gatherCapacity, false, true, false);
    gatheredOutput.setSize (1, gatherCapacity, false, true, false);
    gathered = 0;
}

void AnalyserPair::feed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept
{
    if (! anyAnalyser.load (std::memory_order_relaxed))
    {
        gathered = 0;
        return;
    }

    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    if (gathered == 0 && numSamples >= handOverSamples && input.getNumSamples() == output.getNumSamples())
    {
        handOver (input, output);
        return;
    }
    if (numSamples <= 0 || gathered + numSamples > gatherCapacity)
        return;

    gather (gatheredInput, gathered, input, numSamples);
    gather (gatheredOutput, gathered, output, numSamples);
    gathered += numSamples;
    if (gathered >= handOverSamples)
    {
        // The analysers take whole buffers: shrink both to what was gathered and back.
        // Within the memory set in prepareFeed, so neither allocates, and one channel keeps
        // its samples where they are.
        gatheredInput.setSize (1, gathered, false, false, true);
        gatheredOutput.setSize (1, gathered, false, false, true);
        handOver (gatheredInput, gatheredOutput);
        gatheredInput.setSize (1, gatherCapacity, false, false, true);
        gatheredOutput.setSize (1, gatherCapacity, false, false, true);
        gathered = 0;
    }
}

void AnalyserPair::gather (juce::AudioBuffer<float>& into, int at, const juce::AudioBuffer<float>& from, int numSamples) noexcept
{
    auto* dest = into.getWritePointer (0, at);
    const auto numChannels = from.getNumChannels();
    if (numChannels == 0 || from.hasBeenCleared())
    {
        juce::FloatVectorOperations::clear (dest, numSamples);
        return;
    }
    // Summed, not averaged, as the analysers sum the channels they are given. Stereo, the
    // usual case, in one pass: the blocks gathered here are short, so each call counts.
    const auto* first = from.getReadPointer (0);
    if (numChannels == 1)
    {
        juce::FloatVectorOperations::copy (dest, first, numSamples);
        return;
    }
    juce::FloatVectorOperations::add (dest, first, from.getReadPointer (1), numSamples);
    for (int channel = 2; channel < numChannels; ++channel)
        juce::FloatVectorOperations::add (dest, from.getReadPointer (channel), numSamples);
}

void AnalyserPair::handOver (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept
{
    // The message thread holds this lock while it makes, prepares or deletes an analyser:
    // drop these samples then instead of waiting. A spin lock, because releasing a mutex is
    // a system call that may block.
    const juce::SpinLock::ScopedTryLockType feeding (feedLock);
    if (! feeding.isLocked())
        return;
    if (inputAnalyser != nullptr)
        inputAnalyser->pushSamples (input, 0, input.getNumChannels());
    if (outputAnalyser != nullptr)
        outputAnalyser->pushSamples (output, 0, output.getNumChannels());
}

void AnalyserPair::getSpectrumPath (juce::Path& path, juce::Rectangle<int> bounds, bool input, float cornerRadius,
    float fMin, float fMax, double dbMin, double dbMax)
{
    path.clear();
    const juce::ScopedLock sl (lock);
    if (auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get())
        analyser->createPath (path, bounds.toFloat(), cornerRadius, fMin, fMax, dbMin, dbMax);
}

bool AnalyserPair::hasNewData()
{
    const juce::ScopedLock sl (lock);
    if (inputAnalyser != nullptr && inputAnalyser->testAndClearNewData())
        return true;
    if (outputAnalyser != nullptr)
        return outputAnalyser->testAndClearNewData();
    return false;
}

bool AnalyserPair::peekNewData()
{
    const juce::ScopedLock sl (lock);
    return (inputAnalyser != nullptr && inputAnalyser->hasNewData()) || (outputAnalyser != nullptr && outputAnalyser->hasNewData());
}

bool AnalyserPair::exists (bool input)
{
    const juce::ScopedLock sl (lock);
    return (input ? inputAnalyser : outputAnalyser) != nullptr;
}

} // namespace cmn
