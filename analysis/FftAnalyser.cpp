#include "analysis/FftAnalyser.h"

#include "analysis/RoundedPath.h"

#include <algorithm>
#include <cmath>

namespace cmn
{

namespace
{
constexpr int smallFftSize = 4096; // up to 48 kHz: about 10.8 Hz per bin
constexpr int largeFftSize = 16384; // above: keeps the bins narrow at 88.2/96 kHz
constexpr double largeFftAboveRate = 48000.0;
constexpr int averagingRows = 6; // the mean plus the last five spectra
constexpr int minStaleTimeMs = 100;
constexpr int maxWaitMs = 100; // longest sleep between checks for the stale time
// Shortest sleep while a frame is due. The audio thread never wakes the analyser (a
// signal takes a mutex), so the thread sleeps until the sample clock says the next frame
// is complete and then polls at this period: at most this much extra delay per frame,
// under a third of a 60 Hz display frame, and at most 200 wake-ups a second (a few
// microseconds each) even when the host delivers audio in blocks longer than a hop.
constexpr int minWaitMs = 5;
constexpr int stopTimeoutMs = 1000;
} // namespace

FftAnalyser::FftAnalyser (int analysisFlags, double rate)
    : juce::Thread ("Oscilloscope"),
      flags (analysisFlags),
      fftSize (rate > largeFftAboveRate ? largeFftSize : smallFftSize)
{
    frame.setSize (1, fftSize);
    frame.clear();

    if ((flags & spectrum) != 0)
    {
        fft.init ((size_t) fftSize);
        magnitudes.setSize (1, fftSize);
        magnitudes.clear();
        average.setSize (averagingRows, fftSize);
        publishedMean.setSize (1, average.getNumSamples());
        publishedMean.clear();
        window = std::make_unique<juce::dsp::WindowingFunction<float>> (
            (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
    }

    addListener (this);
}

FftAnalyser::~FftAnalyser()
{
    stopThread (stopTimeoutMs);
    removeListener (this);
}

void FftAnalyser::exitSignalSent()
{
    // Wake the thread at once instead of after its current wait.
    wakeUp.signal();
}

void FftAnalyser::prepare (int blockSize, double rate)
{
    // The thread reads the FIFO without a lock, so it must not run while the FIFO is re-made.
    const bool wasRunning = isThreadRunning();
    if (wasRunning)
        stopThread (stopTimeoutMs);

    {
        const juce::ScopedLock sl (lock);
        sampleRate = (float) rate;
    }

    lastFrameTime = juce::Time::currentTimeMillis();
    staleTimeMs = rate > 0.0 ? juce::jmax (minStaleTimeMs, juce::roundToInt (blockSize * 1000.0 / rate))
                             : minStaleTimeMs;

    // One second of samples, but always room for a frame plus a hop, or the thread could
    // never complete a frame (and would feed itself silence without pause).
    const int fifoSize = juce::jmax ((int) rate, 2 * fftSize);

    {
        const juce::SpinLock::ScopedLockType writer (writerLock);
        fifoStorage.setSize (1, fifoSize);
        fifoStorage.clear();
        fifo.setTotalSize (fifoSize);
    }

    skipNextFrame = true;

    // A zero block size would make the silence feed a no-op; use a hop instead.
    const int silenceSize = blockSize > 0 ? blockSize : fftSize / 2;
    silence.setSize (1, silenceSize);
    silence.clear();

    startThread (juce::Thread::Priority::normal);
}

void FftAnalyser::pushSamples (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels) noexcept
{
    writeToFifo (buffer, startChannel, numChannels);
}

bool FftAnalyser::writeToFifo (const juce::AudioBuffer<float>& buffer, int startChannel, int numChannels) noexcept
{
    const juce::SpinLock::ScopedTryLockType writer (writerLock);

    // Another writer is busy (the analyser's own silence, or prepare()): drop the block
    // rather than wait on the audio thread.
    if (! writer.isLocked())
        return false;

    const int numSamples = buffer.getNumSamples();
    const int firstChannel = juce::jmax (0, startChannel);
    const int endChannel = juce::jmin (buffer.getNumChannels(), startChannel + numChannels);

    if (numSamples <= 0 || firstChannel >= endChannel || fifo.getFreeSpace() < numSamples)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    auto* dest = fifoStorage.getWritePointer (0);
    const auto* src = buffer.getReadPointer (firstChannel);
    juce::FloatVectorOperations::copy (dest + start1, src, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy (dest + start2, src + size1, size2);

    // The channels are summed, not averaged.
    for (int ch = firstChannel + 1; ch < endChannel; ++ch)
    {
        src = buffer.getReadPointer (ch);
        juce::FloatVectorOperations::add (dest + start1, src, size1);
        if (size2 > 0)
            juce::FloatVectorOperations::add (dest + start2, src + size1, size2);
    }

    // No wake-up here: the analyser thread finds the samples when it next looks.
    fifo.finishedWrite (size1 + size2);
    return true;
}

bool FftAnalyser::analyseFrame()
{
    auto* samples = frame.getWritePointer (0);
    window->multiplyWithWindowingTable (samples, (size_t) fftSize);
    fft.getMagnitudes (samples, magnitudes.getWritePointer (0));

    const juce::ScopedLock sl (lock);
    average.push (magnitudes);

    // Long silence (or a signal that repeats exactly) leaves the mean as it was: nothing to draw.
    const auto* mean = average.getMean();
    auto* published = publishedMean.getWritePointer (0);
    const auto n = publishedMean.getNumSamples();

    if (std::equal (mean, mean + n, published))
        return false;

    std::copy (mean, mean + n, published);
    return true;
}

void FftAnalyser::run()
{
    const int hop = fftSize / 2;

    while (! threadShouldExit())
    {
        if (fifo.getNumReady() >= fftSize)
        {
            // Read a whole frame but consume only a hop: frames overlap by half.
            int start1, size1, start2, size2;
            fifo.prepareToRead (fftSize, start1, size1, start2, size2);
            const auto* src = fifoStorage.getReadPointer (0);
            auto* dest = frame.getWritePointer (0);
            juce::FloatVectorOperations::copy (dest, src + start1, size1);
            if (size2 > 0)
                juce::FloatVectorOperations::copy (dest + size1, src + start2, size2);
            fifo.finishedRead (hop);

            // The first frame after prepare() may straddle old and new audio.
            if (skipNextFrame.exchange (false))
            {
                lastFrameTime = juce::Time::currentTimeMillis();
                continue;
            }

            const auto changed = (flags & spectrum) == 0 || analyseFrame();

            if (flags != 0 && changed)
                newData = true;

            lastFrameTime = juce::Time::currentTimeMillis();
            continue;
        }

        // No audio for longer than the stale time: feed silence so the curve decays.
        // When the write is refused (a block just arrived, or no room) fall through to
        // the wait, so a refused write never turns into a busy loop.
        if (juce::Time::currentTimeMillis() - lastFrameTime > staleTimeMs && writeToFifo (silence, 0, 1))
            continue;

        wakeUp.wait (waitTimeMs());
    }
}

int FftAnalyser::waitTimeMs() const noexcept
{
    // prepare() sets the rate only while this thread is stopped, so it is read without the lock.
    if (sampleRate <= 0.0f)
        return maxWaitMs;

    const int missing = fftSize - fifo.getNumReady();
    const int dueMs = (int) std::ceil (missing * 1000.0 / sampleRate);
    return juce::jlimit (minWaitMs, maxWaitMs, dueMs);
}

void FftAnalyser::createPath (juce::Path& path, const juce::Rectangle<float>& bounds, float cornerRadius,
    float fMin, float fMax, double dbMin, double dbMax) const
{
    if ((flags & spectrum) == 0)
        return;

    const float x = bounds.getX();
    const float width = bounds.getWidth();
    const float height = bounds.getHeight();
    const float bottom = bounds.getBottom();
    const int numBins = average.getNumSamples();
    int count = 0;

    {
        const juce::ScopedLock sl (lock);

        path.clear();
        path.preallocateSpace (3 * numBins + 12);
        path.startNewSubPath (x, bottom);

        // Without a usable axis there is nothing to place: only the start point.
        if (fMin > 0.0f && fMax > fMin && dbMax > dbMin)
        {
            const float* mean = average.getMean();
            const double logRange = std::log ((double) fMax / (double) fMin);
            const float dbMinF = (float) dbMin;
            const float dbRange = (float) (dbMax - dbMin);
            int lastColumn = -1;

            for (int i = 0; i < numBins; ++i)
            {
                const float f = (float) i * sampleRate / (float) fftSize;

                if (f < fMin)
                    continue;
                if (f > fMax)
                    break;

                // Each pixel column takes the first bin that falls into it.
                const int column = juce::roundToInt (width * std::log ((double) f / (double) fMin) / logRange);
                if (column <= lastColumn)
                    continue;

                const float m = mean[i];
                const float db = m > 0.0f ? juce::jmax (20.0f * std::log10 (m), dbMinF) : dbMinF;
                const float py = bottom - height * (db - dbMinF) / dbRange;

                if (count == 0)
                {
                    path.lineTo (x, py);
                    ++count;
                }

                path.lineTo (x + (float) column, py);
                ++count;
                lastColumn = column;
            }
        }
    }

    if (cornerRadius >= 1.0f)
        createRoundedPath (path, count, cornerRadius);
}

float FftAnalyser::getMeanMagnitude (int bin) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (bin, average.getNumSamples()) ? average.getMean()[bin] : 0.0f;
}

} // namespace cmn
