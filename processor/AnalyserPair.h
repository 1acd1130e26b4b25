#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace cmn
{

class FftAnalyser;

/**
    The processor's two spectrum analysers, one for its input and one for its output, and
    the audio thread's feed to them.

    Thread roles:
    - message thread: update(), release();
    - audio thread:   feed() (never waits: a spin lock it only tries, no system call);
    - render thread:  getSpectrumPath(), hasNewData(); any thread: peekNewData(), exists().
*/
class AnalyserPair
{
public:
    AnalyserPair();
    ~AnalyserPair(); // stops and deletes both analysers

    // Message thread: makes the analysers the flags ask for (FftAnalyser::analyseInput,
    // analyseOutput) when create is true, then prepares those that exist for the rate (Hz)
    // and block size (samples). Waits for a running path build.
    void update (int flags, bool create, double sampleRate, int blockSize);
    // Message thread: stops and deletes both analysers.
    void release();

    // Audio thread: the input and the output signal to their analysers, each summed over its
    // channels. Dropped rather than waited for while the message thread changes the analysers.
    void feed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept;

    // Render thread: path of an analyser's mean spectrum in bounds (see
    // FftAnalyser::createPath), from fMin to fMax (Hz) and dbMin to dbMax; clears the path
    // and leaves it empty when the analyser does not exist.
    void getSpectrumPath (juce::Path& path, juce::Rectangle<int> bounds, bool input, float cornerRadius,
        float fMin, float fMax, double dbMin, double dbMax);
    // Render thread: test-and-clear of the input analyser's new-data flag, else of the output's.
    bool hasNewData();
    // Any thread: whether either analyser has new data, without consuming it.
    bool peekNewData();
    // Any thread: whether the input (or output) analyser exists right now.
    bool exists (bool input);

    // Guards the analyser pointers for the message and render threads.
    juce::CriticalSection& getLock() noexcept { return lock; }
    // Held by the message thread, besides the lock, while it makes, prepares or deletes an
    // analyser; the audio thread only tries it and drops the hand-over when it is held.
    juce::SpinLock& getFeedLock() noexcept { return feedLock; }

private:
    std::unique_ptr<FftAnalyser> inputAnalyser;
    std::unique_ptr<FftAnalyser> outputAnalyser;
    juce::CriticalSection lock;
    juce::SpinLock feedLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserPair)
};

} // namespace cmn
