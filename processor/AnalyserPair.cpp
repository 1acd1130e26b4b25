/*
 * Owns the input and output spectrum analysers behind two locks. The message thread takes the
 * critical section and then the spin lock to make, prepare or delete analysers. The audio thread
 * only tries the spin lock in feed, and the render thread takes the critical section to read paths
 * and new-data flags.
 */
#include "processor/AnalyserPair.h"

#include "analysis/FftAnalyser.h"

namespace cmn
{

namespace
{
// The time in milliseconds that release gives each analyser's thread to stop.
constexpr int stopTimeoutMs = 1000;
} // namespace

AnalyserPair::AnalyserPair() = default;

AnalyserPair::~AnalyserPair()
{
    // Stops the analysers' threads before the unique pointers delete their objects.
    release();
}

void AnalyserPair::update (int flags, bool create, double sampleRate, int blockSize)
{
    // Both locks are held so that neither the render thread nor the audio thread can reach an
    // analyser while it is replaced.
    const juce::ScopedLock sl (lock);
    const juce::SpinLock::ScopedLockType feeding (feedLock);

    if (create)
    {
        // A flag that is not set leaves the existing analyser in place, neither made nor deleted.
        if ((flags & FftAnalyser::analyseInput) != 0)
            inputAnalyser = std::make_unique<FftAnalyser> (flags, sampleRate);
        if ((flags & FftAnalyser::analyseOutput) != 0)
            outputAnalyser = std::make_unique<FftAnalyser> (flags, sampleRate);
    }

    // Runs even when create is false, so that analysers already made are prepared again for a new
    // rate or block size.
    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
        if (analyser != nullptr)
            analyser->prepare (blockSize, sampleRate);
}

void AnalyserPair::release()
{
    const juce::ScopedLock sl (lock);
    const juce::SpinLock::ScopedLockType feeding (feedLock);
    // Takes the pointers' addresses so that reset deletes the owned analysers. Each thread is
    // stopped before its object is deleted.
    for (auto* analyser : { &inputAnalyser, &outputAnalyser })
    {
        if (*analyser != nullptr)
        {
            (*analyser)->stopThread (stopTimeoutMs);
            analyser->reset();
        }
    }
}

void AnalyserPair::feed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept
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
    // Cleared before the lock is taken, so the path comes back empty when the analyser is missing.
    path.clear();
    const juce::ScopedLock sl (lock);
    if (auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get())
        analyser->createPath (path, bounds.toFloat(), cornerRadius, fMin, fMax, dbMin, dbMax);
}

bool AnalyserPair::hasNewData()
{
    const juce::ScopedLock sl (lock);
    // Short-circuits: if the input analyser has new data, the output analyser's flag stays set for
    // the next call.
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
