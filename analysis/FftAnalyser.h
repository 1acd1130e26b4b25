#pragma once

#include "analysis/AveragingBuffer.h"
#include "analysis/FftImpl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace cmn
{

/** Background spectrum analyser of one audio stream (thread "Oscilloscope").

    The audio thread hands every block to pushSamples(); the analyser thread cuts the
    stream into Hann-windowed frames of getFftSize() samples with a hop of half a frame
    and keeps the mean of the last five magnitude spectra. The render thread turns that
    mean into a path with createPath().

    Thread roles:
    - message thread: construction, prepare(), destruction;
    - audio thread:   pushSamples() (never waits and makes no system call: lock-free
                      FIFO, no wake-up signal, a block is dropped when the FIFO is full or
                      while the analyser itself writes silence);
    - render thread:  createPath(), testAndClearNewData().

    The owner must keep the analyser alive while the audio or render thread uses it
    (delete it only when no pushSamples()/createPath() call can be running).
*/
class FftAnalyser : public juce::Thread,
                    private juce::Thread::Listener
{
public:
    /** Analysis flags; the owner passes its whole flag value to each analyser. */
    enum Flags
    {
        analyseInput = 1, ///< read by the owner only: make an input analyser
        analyseOutput = 2, ///< read by the owner only: make an output analyser
        spectrum = 4, ///< compute the mean spectrum and build paths
        peakHold = 8, ///< reserved, no work is done for it
        rmsLevel = 0x10, ///< reserved, no work is done for it
        peakLevel = 0x20 ///< reserved, no work is done for it
    };

    /** Message thread. fftSize is 4096 for sampleRate ≤ 48000 Hz, 16384 above, for the
        analyser's whole life. The thread is not started here. */
    FftAnalyser (int flags, double sampleRate);

    /** Message thread. Stops the thread (1000 ms time-out). */
    ~FftAnalyser() override;

    /** Message thread. Sizes the one-second FIFO for sampleRate (Hz) and the silence
        block for blockSize (samples), arranges for the next frame to be dropped and
        starts the thread. A running thread is stopped first and started again, so this
        may be called at any time; the mean spectrum carries over. */
    void prepare (int blockSize, double sampleRate);

    /** Audio thread. Queues the sum of channels startChannel .. startChannel +
        numChannels − 1 of buffer. The whole block is dropped when the FIFO lacks room.
        No allocation, no waiting. */
    void pushSamples (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels) noexcept;

    /** Any thread. True when a frame changed the mean spectrum since the last call (a long
        silence stops changing it); clears the flag. */
    bool testAndClearNewData() noexcept { return newData.exchange (false); }

    /** Any thread. True when a frame was analysed since the last testAndClearNewData(). */
    bool hasNewData() const noexcept { return newData.load(); }

    /** Render thread. Replaces path by the mean spectrum inside bounds: frequency on a
        logarithmic axis from fMin to fMax (Hz) across the width, level in dB from dbMin
        (bottom) to dbMax (top). One point per pixel column, starting at the bottom-left
        corner; the path is left open. Levels above dbMax lie above the bounds. Corners
        are rounded when cornerRadius ≥ 1. Without the spectrum flag the path is left
        unchanged. */
    void createPath (juce::Path& path, const juce::Rectangle<float>& bounds, float cornerRadius,
        float fMin, float fMax, double dbMin, double dbMax) const;

    /** Frame length in samples (4096 or 16384). */
    int getFftSize() const noexcept { return fftSize; }

    /** Any thread but not during prepare(). Samples queued for the analyser thread (a snapshot). */
    int getNumQueuedSamples() const noexcept { return fifo.getNumReady(); }

    /** Any thread. Row 0 of the averaging buffer at bin: the mean magnitude of the last five
        spectra divided by fftSize (0.5 for a steady full-scale sine at a bin centre). */
    float getMeanMagnitude (int bin) const;

private:
    void run() override;
    void exitSignalSent() override;
    bool writeToFifo (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels) noexcept;
    // Analyser thread: adds a frame to the mean; true when the mean changed.
    bool analyseFrame();
    int waitTimeMs() const noexcept;

    std::atomic<bool> skipNextFrame { true };
    const int flags;
    juce::WaitableEvent wakeUp; // signalled only to stop the thread: the thread polls the FIFO
    juce::CriticalSection lock;
    float sampleRate = 0.0f;
    const int fftSize;
    juce::AudioBuffer<float> frame;
    FftImpl fft;
    juce::AudioBuffer<float> magnitudes;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    AveragingBuffer average;
    juce::AudioBuffer<float> publishedMean; // the mean as it was at the last new-data flag
    juce::AbstractFifo fifo { 1 };
    juce::AudioBuffer<float> fifoStorage;
    std::atomic<bool> newData { false };
    juce::int64 lastFrameTime = 0;
    int staleTimeMs = 100;
    juce::AudioBuffer<float> silence;

    // Only one thread writes the FIFO at a time: the audio thread's blocks, the
    // analyser's own silence and prepare()'s re-sizing all write under this lock, and
    // the audio thread only ever tries it (it drops its block rather than wait).
    juce::SpinLock writerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyser)
};

} // namespace cmn
