// The analyser thread end to end: real thread, real FIFO, real time-outs.
#include "analysis/FftAnalyser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float fMin = 20.0f, fMax = 20000.0f;
constexpr double dbMin = -96.0, dbMax = 12.0;

// Polls until pred holds; generous time-out because CI runs many tests at once.
bool waitFor (const std::function<bool()>& pred, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return pred();
}

// Continuous sine at the centre of bin k0 of the analyser's frame, in blocks.
struct SineSource
{
    int fftSize;
    int k0;
    float amplitude;
    long long position = 0;

    juce::AudioBuffer<float> next (int numSamples, int numChannels)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const float v = amplitude * (float) std::sin (twoPi * (double) ((position * k0) % fftSize) / fftSize);
            for (int ch = 0; ch < numChannels; ++ch)
                b.setSample (ch, i, v);
        }
        return b;
    }
};

void pushSine (cmn::FftAnalyser& a, SineSource& src, int numSamples, int blockSize, int numChannels = 1)
{
    for (int done = 0; done < numSamples; done += blockSize)
        a.pushSamples (src.next (juce::jmin (blockSize, numSamples - done), numChannels), 0, numChannels);
}

struct Point
{
    float x, y;
};

// The lineTo points of a path without curves.
std::vector<Point> linePoints (const juce::Path& p)
{
    std::vector<Point> pts;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            pts.push_back ({ it.x1, it.y1 });
    return pts;
}

int columnOf (float f, float width)
{
    return juce::roundToInt (width * std::log ((double) f / fMin) / std::log ((double) fMax / fMin));
}

double dbFromY (float y, const juce::Rectangle<float>& r)
{
    return dbMin + (r.getBottom() - y) / r.getHeight() * (dbMax - dbMin);
}

constexpr int allFlags = cmn::FftAnalyser::analyseInput | cmn::FftAnalyser::analyseOutput | cmn::FftAnalyser::spectrum;

// A block size whose stale time (block length in ms) is far longer than any test step,
// so the analyser never feeds itself silence in tests that count frames.
constexpr int noStaleBlock (double rate) { return (int) (rate * 30.0); }

TEST (FftAnalyser, FrameLengthFollowsSampleRate)
{
    const struct
    {
        double rate;
        int fftSize;
    } cases[] = {
        { 22050.0, 4096 }, { 44100.0, 4096 }, { 48000.0, 4096 }, { 88200.0, 16384 }, { 96000.0, 16384 }, { 192000.0, 16384 }
    };

    for (auto c : cases)
    {
        cmn::FftAnalyser a (allFlags, c.rate);
        EXPECT_EQ (a.getFftSize(), c.fftSize) << c.rate;
        EXPECT_FALSE (a.isThreadRunning()) << "the constructor does not start the thread";
    }
}

// The first frame after prepare() is dropped and later frames come every half frame:
// each analysed frame of the sine adds 0.5 / 5 to the mean at its bin.
class FrameTiming : public ::testing::TestWithParam<double>
{
};

TEST_P (FrameTiming, FirstSpectrumAfterOneAndAHalfFramesThenEveryHop)
{
    const double rate = GetParam();
    cmn::FftAnalyser a (allFlags, rate);
    a.prepare (noStaleBlock (rate), rate);
    const int n = a.getFftSize();
    const int hop = n / 2;
    const int k0 = n / 16;
    const int block = 256;
    SineSource src { n, k0, 1.0f };

    pushSine (a, src, n + hop - block, block);
    ASSERT_TRUE (waitFor ([&] { return a.getNumQueuedSamples() < n; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (a.testAndClearNewData()) << "the first frame must be dropped";
    EXPECT_EQ (a.getMeanMagnitude (k0), 0.0f);
    EXPECT_EQ (a.getNumQueuedSamples(), n - block) << "one hop consumed by the dropped frame";

    pushSine (a, src, block, block);
    ASSERT_TRUE (waitFor ([&] { return a.testAndClearNewData(); }));
    EXPECT_NEAR (a.getMeanMagnitude (k0), 0.1, 0.002);

    pushSine (a, src, hop - block, block);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (a.testAndClearNewData()) << "no frame before a full hop";

    pushSine (a, src, block, block);
    ASSERT_TRUE (waitFor ([&] { return a.testAndClearNewData(); }));
    ASSERT_TRUE (waitFor ([&] { return std::abs (a.getMeanMagnitude (k0) - 0.2f) < 0.004f; }));
}

INSTANTIATE_TEST_SUITE_P (Rates, FrameTiming, ::testing::Values (48000.0, 96000.0));

// A steady bin-centred sine settles at half its amplitude per channel (channels add up),
// and the path draws that level at the sine's column.
TEST (FftAnalyser, SteadySineLevelsInThePath)
{
    const struct
    {
        int channels;
        float amplitude;
        double expectedDb;
    } cases[] = {
        { 1, 1.0f, -6.02 }, // full scale in one channel
        { 2, 1.0f, 0.0 }, // the same in both channels: summed, not averaged
        { 1, 10.0f, 13.98 }, // above dbMax: drawn above the top edge, not clipped
    };
    const double rate = 48000.0;

    for (auto c : cases)
    {
        cmn::FftAnalyser a (allFlags, rate);
        a.prepare (noStaleBlock (rate), rate);
        const int n = a.getFftSize();
        const int k0 = 128; // 1500 Hz
        SineSource src { n, k0, c.amplitude };
        pushSine (a, src, n + 6 * (n / 2), 512, c.channels);

        const float expectedMean = 0.5f * c.amplitude * (float) c.channels;
        ASSERT_TRUE (waitFor ([&] { return std::abs (a.getMeanMagnitude (k0) - expectedMean) < 0.01f * expectedMean; }))
            << "channels " << c.channels << " mean " << a.getMeanMagnitude (k0);

        const juce::Rectangle<float> r (10.0f, 20.0f, 1000.0f, 300.0f);
        juce::Path p;
        a.createPath (p, r, 0.0f, fMin, fMax, dbMin, dbMax);

        const float f0 = (float) (k0 * rate / n);
        const float wantX = r.getX() + (float) columnOf (f0, r.getWidth());
        bool found = false;
        for (auto pt : linePoints (p))
        {
            if (pt.x == wantX)
            {
                found = true;
                EXPECT_NEAR (dbFromY (pt.y, r), c.expectedDb, 0.1) << "channels " << c.channels;
                if (c.expectedDb > dbMax)
                {
                    EXPECT_LT (pt.y, r.getY());
                }
            }
        }
        EXPECT_TRUE (found) << "no point at the sine's column";
    }
}

TEST (FftAnalyser, SilenceAfterStaleTimeBringsCurveToDbMin)
{
    const double rate = 48000.0;
    cmn::FftAnalyser a (allFlags, rate);
    a.prepare (256, rate); // stale time: 100 ms
    const int n = a.getFftSize();
    SineSource src { n, 64, 1.0f };
    pushSine (a, src, 3 * n, 256);
    ASSERT_TRUE (waitFor ([&] { return a.getMeanMagnitude (64) > 0.2f; }));

    // Nothing more arrives: the analyser feeds itself silence until five silent frames
    // have replaced the sine in the mean.
    const juce::Rectangle<float> r (0.0f, 0.0f, 500.0f, 200.0f);
    ASSERT_TRUE (waitFor ([&] {
        juce::Path p;
        a.createPath (p, r, 0.0f, fMin, fMax, dbMin, dbMax);
        for (auto pt : linePoints (p))
            if (pt.y != r.getBottom())
                return false;
        return true;
    })) << "mean left: "
        << a.getMeanMagnitude (64);

    // Once the mean is silent the silence frames change nothing: no new data to draw.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    a.testAndClearNewData();
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // about six more frames
    EXPECT_FALSE (a.testAndClearNewData());
}

TEST (FftAnalyser, FullFifoDropsWholeBlocks)
{
    const double rate = 48000.0;
    cmn::FftAnalyser a (allFlags, rate);
    a.prepare (noStaleBlock (rate), rate);
    a.stopThread (1000); // nothing consumes the queue from here on

    juce::AudioBuffer<float> block (1, 1000);
    block.clear();
    for (int i = 0; i < 47; ++i)
        a.pushSamples (block, 0, 1);
    ASSERT_EQ (a.getNumQueuedSamples(), 47000);

    const int room = (int) rate - 1 - 47000; // one second of storage
    ASSERT_LT (room, block.getNumSamples());
    a.pushSamples (block, 0, 1);
    EXPECT_EQ (a.getNumQueuedSamples(), 47000) << "a block that does not fit is dropped whole";

    juce::AudioBuffer<float> fits (1, room);
    fits.clear();
    a.pushSamples (fits, 0, 1);
    EXPECT_EQ (a.getNumQueuedSamples(), 47000 + room);
}

TEST (FftAnalyser, PrepareRestartsARunningAnalyserAndKeepsTheMean)
{
    const double rate = 44100.0;
    cmn::FftAnalyser a (allFlags, rate);
    a.prepare (noStaleBlock (rate), rate);
    const int n = a.getFftSize();
    SineSource src { n, 100, 1.0f };
    pushSine (a, src, n + 6 * (n / 2), 512);
    ASSERT_TRUE (waitFor ([&] { return std::abs (a.getMeanMagnitude (100) - 0.5f) < 0.005f; }));

    pushSine (a, src, n / 4, 512); // left in the queue, to be thrown away
    a.prepare (noStaleBlock (rate), rate);
    EXPECT_TRUE (a.isThreadRunning());
    EXPECT_EQ (a.getNumQueuedSamples(), 0) << "prepare empties the queue";
    EXPECT_NEAR (a.getMeanMagnitude (100), 0.5f, 0.005f) << "the mean carries over";
}

TEST (FftAnalyser, WithoutSpectrumFlagThePathIsLeftAlone)
{
    cmn::FftAnalyser a (cmn::FftAnalyser::analyseInput, 48000.0);
    a.prepare (512, 48000.0);
    juce::Path p;
    p.addRectangle (1.0f, 2.0f, 3.0f, 4.0f);
    const juce::Path before (p);
    a.createPath (p, { 0.0f, 0.0f, 100.0f, 100.0f }, 10.0f, fMin, fMax, dbMin, dbMax);
    EXPECT_TRUE (p == before);
}
} // namespace
