// The audio thread's contract: no heap allocation, no waiting for locks that other
// threads hold, no data race with parameter changes on the message thread.
#include "NegatingProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HW_COUNT_ALLOCATIONS 0
#else
#define HW_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool countAllocations = false; // constant-initialised: touching it never allocates
std::atomic<long> allocationCount { 0 };
std::vector<double>* volatile allocationProbe = nullptr;

void noteAllocation() noexcept
{
    if (countAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

// Counts allocations of the calling thread while it exists.
struct ScopedAllocationCount
{
    ScopedAllocationCount() { countAllocations = true; }
    ~ScopedAllocationCount() { countAllocations = false; }
};
} // namespace

#if HW_COUNT_ALLOCATIONS
// Every heap allocation of this binary (operator new included) goes through these.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

namespace
{
constexpr double rate = 48000.0;

struct Realtime : ::testing::Test
{
    void SetUp() override
    {
        processor.prepareToPlay (rate, 256);
        processor.updateAnalysers (false);
        processor.inputLevelMeasurer->addClient (&inputMeter);
        processor.outputLevelMeasurer->addClient (&outputMeter);
        processor.handleUpdateNowIfNeeded();
        for (auto* buffer : { &longBlock, &shortBlock })
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                    buffer->setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (i + c)));
    }

    void TearDown() override
    {
        processor.inputLevelMeasurer->removeClient (&inputMeter);
        processor.outputLevelMeasurer->removeClient (&outputMeter);
        processor.releaseAnalysers();
    }

    // Moves every parameter to a new random value and delivers the update, as the
    // message thread does between blocks.
    void moveEveryParameter (std::mt19937& random, bool bypass)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));
        processor.valueTreeState.getParameter ("bypass")->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
        processor.handleUpdateNowIfNeeded();
    }

    NegatingProcessor processor;
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    juce::AudioBuffer<float> longBlock { 2, 256 };
    juce::AudioBuffer<float> shortBlock { 2, 232 };
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (Realtime, NoAllocationOnTheAudioThread)
{
#if ! HW_COUNT_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns malloc in this build";
#else
    std::mt19937 random (7);
    allocationCount = 0;
    {
        // Self-check: the counter sees an allocation.
        ScopedAllocationCount counting;
        auto* probe = new std::vector<double> (100, 1.0); // through operator new and malloc
        allocationProbe = probe;
        delete allocationProbe;
    }
    ASSERT_GE (allocationCount.load(), 1);
    allocationCount = 0;

    for (int block = 0; block < 10000; ++block)
    {
        if (block % 8 == 0)
            moveEveryParameter (random, (block / 400) % 2 == 1);
        auto& buffer = block % 2 == 0 ? longBlock : shortBlock;
        ScopedAllocationCount counting;
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_GT (processor.processAudioCalls.load(), 1000);

    // The analyser threads poll their queues (the audio thread never wakes them): give
    // them time to find what the blocks fed them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    bool analysed = processor.hasNewAnalyserData();
    while (! analysed && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        analysed = processor.hasNewAnalyserData();
    }
    EXPECT_TRUE (analysed);
#endif
}

TEST_F (Realtime, BlocksDoNotWaitForLocksHeldElsewhere)
{
    // Another thread holds a lock for 50 ms while blocks run. Were a block waiting for
    // it, that block would take about 50 ms; the bound of 1 ms leaves room for the
    // block's own work on a loaded machine. A single run may still see one block
    // pre-empted by the scheduler, so each case gets up to five tries.
    struct Case
    {
        const char* name;
        std::function<void()> enter, exit;
    };
    auto caseOf = [] (const char* name, auto& lock) {
        return Case { name, [&lock] { lock.enter(); }, [&lock] {
                         lock.exit();
                     } };
    };
    const Case cases[] = {
        caseOf ("analyser lock", processor.getAnalyserLock()),
        caseOf ("analyser feed lock", processor.getAnalyserFeedLock()),
        caseOf ("input measurer lock", processor.inputLevelMeasurer->getLock()),
        caseOf ("output measurer lock", processor.outputLevelMeasurer->getLock()),
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double limitMs = 5.0; // instrumented code runs several times slower
#else
    constexpr double limitMs = 1.0;
#endif

    for (const auto& c : cases)
    {
        double bestWorstMs = 1.0e9;
        int blocksWhileHeld = 0;
        for (int attempt = 0; attempt < 5 && bestWorstMs >= limitMs; ++attempt)
        {
            std::atomic<bool> held { false }, release { false };
            std::thread holder ([&] {
                c.enter();
                held = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                release = true;
                c.exit();
            });
            while (! held)
                std::this_thread::yield();

            double worstMs = 0.0;
            blocksWhileHeld = 0;
            while (! release)
            {
                const auto start = std::chrono::steady_clock::now();
                processor.processBlock (blocksWhileHeld % 2 == 0 ? longBlock : shortBlock, midi);
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                worstMs = std::max (worstMs, took.count());
                ++blocksWhileHeld;
                // Paced like a device callback (faster than real time), so the
                // measurement covers tens of blocks, not tens of thousands.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            holder.join();
            bestWorstMs = std::min (bestWorstMs, worstMs);
            std::printf ("%s: attempt %d, %d blocks, worst %.3f ms\n", c.name, attempt, blocksWhileHeld, worstMs);
        }
        EXPECT_LT (bestWorstMs, limitMs) << c.name;
        EXPECT_GT (blocksWhileHeld, 10) << c.name;
    }
}

TEST_F (Realtime, ParameterChangesDuringProcessingAreRaceFree)
{
    // Audio, render and message threads at once, as in the running program; the
    // thread-sanitizer build reports any data race between them.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        while (! stop)
        {
            processor.processBlock (blocks % 2 == 0 ? longBlock : shortBlock, midi);
            ++blocks;
        }
    });
    std::thread render ([&] {
        juce::Path path;
        while (! stop)
        {
            processor.hasNewAnalyserData();
            processor.getSpectrumPath (path, { 0, 0, 400, 200 }, true, 10.0f);
            processor.getSpectrumPath (path, { 0, 0, 400, 200 }, false, 10.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::mt19937 random (11);
    juce::MemoryBlock state;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (unit (random));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        for (int c = 0; c < 2; ++c)
        {
            inputMeter.takeLevel (c);
            outputMeter.takeLevel (c);
        }
        if (round % 50 == 0)
        {
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }
        if (round % 100 == 0)
            processor.updateAnalysers (false);
        if (round % 100 == 50)
            processor.releaseAnalysers();
    }
    stop = true;
    audio.join();
    render.join();
    EXPECT_GT (blocks.load(), 100);
}
