#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace cmn
{

class FftAnalyser;

/**
    The processor's two spectrum analysers, one for its input and one for its output, and
    the audio thread's feed to them.

    Thread roles:
    - message thread: update(), release(), prepareFeed();
    - audio thread:   feed() (never waits: a spin lock it only tries, no system call);
    - render thread:  getSpectrumPath(), hasNewData(); any thread: peekNewData(), exists().

    The audio thread gathers the two signals and hands them to the analysers once at least
    handOverSamples have come: a hand-over costs the same for 32 samples as for 480, and a
    display that draws 60 frames a second (16.7 ms each) cannot tell 5.3 ms of delay.
*/
class AnalyserPair
{
public:
    // Samples gathered before a hand-over (5.3 ms at 48 kHz).
    static constexpr int handOverSamples = 256;

    AnalyserPair();
    ~AnalyserPair(); // stops and deletes both analysers

    // Message thread: makes the analysers the flags ask for (FftAnalyser::analyseInput,
    // analyseOutput) when create is true, then prepares those that exist for the rate (Hz)
    // and block size (samples). Waits for a running path build.
    void update (int flags, bool create, double sampleRate, int blockSize);
    // Message thread: stops and deletes both analysers.
    void release();

    // Message thread, while no audio runs: room for blocks of up to maxBlockSize samples.
    void prepareFeed (int maxBlockSize);
    // Audio thread: one block of each signal (two buffers of the same length), each summed
    // over its channels. A block longer than prepareFeed's size, or a hand-over that meets
    // the message thread changing the analysers, is dropped rather than waited for.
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
    // Audio thread: sums the buffer's channels into the gathered signal at gathered.
    static void gather (juce::AudioBuffer<float>& into, int at, const juce::AudioBuffer<float>& from, int numSamples) noexcept;
    // Audio thread: hands both signals to the analysers, if the feed lock is free.
    void handOver (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept;

    std::unique_ptr<FftAnalyser> inputAnalyser;
    std::unique_ptr<FftAnalyser> outputAnalyser;
    juce::CriticalSection lock;
    juce::SpinLock feedLock;
    // Whether an analyser exists: lets the audio thread skip gathering without the lock.
    std::atomic<bool> anyAnalyser { false };

    // Audio thread (sized on the message thread while no audio runs): the signals since the
    // last hand-over, one channel each.
    juce::AudioBuffer<float> gatheredInput, gatheredOutput;
    int gathered = 0;
    int gatherCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserPair)
};

} // namespace cmn
