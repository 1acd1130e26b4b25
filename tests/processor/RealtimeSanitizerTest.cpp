// The product processor under the real-time sanitizer's runtime (built only with
// HW_SANITIZE=realtime): every block runs inside a real-time context, and the first call
// there that may block, lock or allocate (malloc, pthread_mutex_lock/unlock, condition
// variables, sleeps, file and socket I/O, thread creation) prints its stack and ends the
// process, failing the run. Everything the message thread does between blocks (parameter
// changes, state restore, re-preparing, the analysers' life cycle) runs outside it.
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

// The runtime's interface (libclang_rt.rtsan ships no header for it).
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace
{
constexpr double rate = 48000.0;

// The calling thread is a real-time thread while this exists.
struct RealtimeContext
{
    RealtimeContext() { __rtsan_realtime_enter(); }
    ~RealtimeContext() { __rtsan_realtime_exit(); }
    RealtimeContext (const RealtimeContext&) = delete;
    RealtimeContext& operator= (const RealtimeContext&) = delete;
};

// The processor as the program makes it, fed a noisy sine in blocks.
class RealtimeSanitizer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin.reset (createPluginFilter());
        processor = dynamic_cast<HushwaveProcessor*> (plugin.get());
        ASSERT_NE (processor, nullptr);
        prepare (256);
        // Meters attached, as while the editor is open.
        processor->inputLevelMeasurer->addClient (&inputMeter);
        processor->outputLevelMeasurer->addClient (&outputMeter);
    }

    void TearDown() override
    {
        processor->inputLevelMeasurer->removeClient (&inputMeter);
        processor->outputLevelMeasurer->removeClient (&outputMeter);
        processor->releaseAnalysers();
        processor->releaseResources();
    }

    // Message thread: prepares for blocks of up to blockSize samples and sizes the test signal.
    void prepare (int blockSize)
    {
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    // Audio thread, as a host runs it: numBlocks blocks of numSamples (the prepared size when 0),
    // each inside the real-time context; the signal is written before the context is entered.
    void runBlocks (int numBlocks, int numSamples = 0)
    {
        const int samples = numSamples > 0 ? numSamples : buffer.getNumSamples();
        juce::AudioBuffer<float> block (2, samples);

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < samples; ++i, ++position)
            {
                const auto t = (double) position / rate;
                const auto v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t) + 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 7919.0 * t));
                block.setSample (0, i, v);
                block.setSample (1, i, -v);
            }

            const RealtimeContext realtime;
            processor->processBlock (block, midi);
        }
    }

    // Message thread: a host's parameter change, then what the message loop does with it.
    void setParameter (const juce::String& id, float normalised)
    {
        auto* parameter = processor->valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
        processor->handleUpdateNowIfNeeded();
    }

    std::unique_ptr<juce::AudioProcessor> plugin;
    HushwaveProcessor* processor = nullptr;
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long long position = 0;
};

// The runtime is really in this binary and really watching: a lock in the real-time
// context ends the process with its report.
TEST (RealtimeSanitizerRuntime, ReportsALockInTheRealtimeContext)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            std::mutex mutex;
            const RealtimeContext realtime;
            const std::lock_guard<std::mutex> lock (mutex);
        },
        "Real-time violation");
}

TEST_F (RealtimeSanitizer, EveryModeWithBypassOnAndOffWhileTheAnalysersRun)
{
    processor->updateAnalysers (false);

    for (const float mode : { 0.0f, 1.0f }) // "Adv", "Easy"
    {
        setParameter ("mode", mode);
        for (const float bypass : { 0.0f, 1.0f, 0.0f })
        {
            setParameter ("bypass", bypass);
            runBlocks (40); // longer than the bypass crossfade
        }
    }
}

TEST_F (RealtimeSanitizer, EveryParameterSweptBetweenBlocksInBothModes)
{
    processor->updateAnalysers (false);

    for (const float mode : { 0.0f, 1.0f })
    {
        setParameter ("mode", mode);
        for (auto* parameter : processor->getParameters())
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
            for (const float v : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 0.3f })
            {
                setParameter (id, v);
                runBlocks (3);
            }
        }
    }
}

TEST_F (RealtimeSanitizer, StateRestoreBetweenBlocks)
{
    processor->updateAnalysers (false);
    runBlocks (10);

    juce::MemoryBlock defaults;
    processor->getStateInformation (defaults);
    setParameter ("mode", 1.0f);
    setParameter ("e_sens", 0.9f);
    setParameter ("out_level", 0.2f);
    juce::MemoryBlock changed;
    processor->getStateInformation (changed);
    runBlocks (10);

    for (const auto* state : { &defaults, &changed, &defaults })
    {
        processor->setStateInformation (state->getData(), (int) state->getSize());
        processor->handleUpdateNowIfNeeded();
        runBlocks (20);
    }
}

TEST_F (RealtimeSanitizer, NewBlockSizesAndAnalyserLifeCycleBetweenBlocks)
{
    processor->updateAnalysers (false);
    runBlocks (10);

    // A new block size re-prepares the running analysers too.
    prepare (512);
    runBlocks (10);
    runBlocks (10, 32); // shorter blocks than announced
    runBlocks (4, 2048); // longer: processed in pieces of the prepared size

    prepare (64);
    runBlocks (50);

    // The editor closing and opening again, and a device restart.
    processor->releaseAnalysers();
    runBlocks (10);
    processor->updateAnalysers (false);
    runBlocks (10);
    processor->releaseResources();
    prepare (128);
    runBlocks (30);
}
} // namespace
