// The analysers under their three threads at once, for several seconds each. Meant for
// the thread-sanitizer build (any data race fails the run); in the normal build it
// checks that nothing crashes, deadlocks or stops producing spectra.
#include "analysis/FftAnalyser.h"
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto runTime = std::chrono::seconds (4);

juce::AudioBuffer<float> noiseBlock (int channels, int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

// Audio that plays in bursts with pauses around the stale time (100 ms at this block
// size), so the analysers' own silence often starts just as the next block arrives.
template <typename PushBlock>
void playInBursts (std::atomic<bool>& stop, std::atomic<long>& blocks, PushBlock&& pushBlock)
{
    std::mt19937 rng (5u);
    std::uniform_int_distribution<int> pauseMs (85, 125), burstBlocks (5, 60);

    while (! stop)
    {
        for (int i = burstBlocks (rng); i > 0 && ! stop; --i)
        {
            pushBlock();
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs (rng)));
    }
}

TEST (AnalyserStress, ProcessorFeedsRendersAndReplacesAnalysers)
{
    HushwaveProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.updateAnalysers (false);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, paths { 0 }, nonEmptyPaths { 0 }, newData { 0 };

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        auto source = noiseBlock (2, blockSize, 1u);
        juce::AudioBuffer<float> buffer (2, blockSize);
        playInBursts (stop, blocks, [&] {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        });
    });

    std::thread render ([&] {
        juce::Path input, output;
        while (! stop)
        {
            if (processor.hasNewAnalyserData())
                ++newData;
            processor.getSpectrumPath (input, { 0, 0, 800, 300 }, true, 10.0f);
            processor.getSpectrumPath (output, { 0, 0, 800, 300 }, false, 10.0f);
            paths += 2;
            nonEmptyPaths += (input.isEmpty() ? 0 : 1) + (output.isEmpty() ? 0 : 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Message thread: re-create, re-prepare while running, and release, in random order.
    std::mt19937 rng (9u);
    std::uniform_int_distribution<int> action (0, 9), waitMs (5, 60);
    const auto end = std::chrono::steady_clock::now() + runTime;
    while (std::chrono::steady_clock::now() < end)
    {
        switch (action (rng))
        {
            case 0:
            case 1:
                processor.updateAnalysers (false);
                break;
            case 2:
            case 3:
                processor.updateAnalysers (true);
                break;
            case 4:
                processor.releaseAnalysers();
                break;
            default:
                break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs (rng)));
    }

    stop = true;
    audio.join();
    render.join();
    processor.releaseAnalysers();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (paths.load(), 100);
    EXPECT_GT (nonEmptyPaths.load(), 0) << "the analysers never produced a curve";
    EXPECT_GT (newData.load(), 0);
}

// The analyser alone, without the processor's lock around it: blocks from the audio
// thread, the analyser's silence, re-preparation and path building all overlap.
TEST (AnalyserStress, AnalyserAloneUnderPrepareAndSilence)
{
    cmn::FftAnalyser analyser (7, rate);
    analyser.prepare (blockSize, rate);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, frames { 0 };

    std::thread audio ([&] {
        const auto block = noiseBlock (2, blockSize, 2u);
        playInBursts (stop, blocks, [&] { analyser.pushSamples (block, 0, 2); });
    });

    std::thread render ([&] {
        juce::Path path;
        while (! stop)
        {
            if (analyser.testAndClearNewData())
                ++frames;
            analyser.createPath (path, { 0.0f, 0.0f, 640.0f, 240.0f }, 10.0f, 20.0f, 20000.0f, -96.0, 12.0);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::mt19937 rng (3u);
    std::uniform_int_distribution<int> waitMs (20, 150), block (64, 2048);
    const auto end = std::chrono::steady_clock::now() + runTime;
    while (std::chrono::steady_clock::now() < end)
    {
        analyser.prepare (block (rng), rate);
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs (rng)));
    }

    stop = true;
    audio.join();
    render.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (frames.load(), 0);
}
} // namespace
