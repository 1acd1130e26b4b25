#include "NegatingProcessor.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int parameterRamp = 2400; // 50 ms at 48 kHz
constexpr int bypassRamp = 3600; // 75 ms at 48 kHz

void setParameter (cmn::PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    processor.handleUpdateNowIfNeeded();
}

// Runs `total` samples of a constant input through the processor in blocks and
// returns channel 0 of the output.
std::vector<float> runConstant (cmn::PluginProcessor& processor, float input, int total, int block = blockSize)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += block)
    {
        const auto n = std::min (block, total - done);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, n);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

struct AudioPath : ::testing::Test
{
    void SetUp() override
    {
        processor.prepareToPlay (rate, blockSize);
        processor.handleUpdateNowIfNeeded();
    }

    NegatingProcessor processor;
};
} // namespace

TEST_F (AudioPath, InputGainRampsLinearlyPerSampleOver50ms)
{
    setParameter (processor, "bypass", 1.0f); // output = gained input
    const auto from = 1.0f;
    const auto to = cmn::PluginProcessor::levelToGain (0.5f);
    setParameter (processor, "in_level", 0.5f);

    const auto out = runConstant (processor, 1.0f, parameterRamp + 2 * blockSize);
    for (int i = 0; i < static_cast<int> (out.size()); ++i)
    {
        const auto expected = i < parameterRamp ? from + (to - from) * static_cast<float> (i + 1) / parameterRamp : to;
        ASSERT_NEAR (out[static_cast<size_t> (i)], expected, 1e-4f) << "sample " << i;
    }
    EXPECT_NEAR (to, 0.4044f, 1e-4f);
}

TEST_F (AudioPath, BypassCrossfadesOver75msSampleBySample)
{
    // After preparation the mix starts at 0: the first block is the dry input and
    // the product is not called for it; the fade to the processed (negated) signal
    // ends 3600 samples after the first block began.
    const auto fadeIn = runConstant (processor, 1.0f, bypassRamp + 2 * blockSize);
    for (int i = 0; i < static_cast<int> (fadeIn.size()); ++i)
    {
        const auto w = i < bypassRamp ? static_cast<float> (i + 1) / bypassRamp : 1.0f;
        const auto processed = i < blockSize ? 1.0f : -1.0f;
        ASSERT_NEAR (fadeIn[static_cast<size_t> (i)], (1.0f - w) + processed * w, 1e-4f) << "sample " << i;
    }
    const auto callsAfterFadeIn = processor.processAudioCalls.load();
    const auto blocks = (static_cast<int> (fadeIn.size()) + blockSize - 1) / blockSize;
    EXPECT_EQ (callsAfterFadeIn, blocks - 1);

    // Bypass on: back to the dry signal over 75 ms, then the product is no longer called.
    setParameter (processor, "bypass", 1.0f);
    const auto fadeOut = runConstant (processor, 1.0f, bypassRamp);
    for (int i = 0; i < bypassRamp; ++i)
    {
        const auto w = 1.0f - static_cast<float> (i + 1) / bypassRamp;
        ASSERT_NEAR (fadeOut[static_cast<size_t> (i)], (1.0f - w) - w, 1e-4f) << "sample " << i;
    }
    const auto callsWhileFading = processor.processAudioCalls.load();
    const auto settled = runConstant (processor, 1.0f, 4 * blockSize);
    EXPECT_EQ (processor.processAudioCalls.load(), callsWhileFading);
    for (const auto sample : settled)
        ASSERT_EQ (sample, 1.0f);
}

TEST (AudioPathBlockSizes, CrossfadeAndMetersSeeEachSampleInAnyBlockSize)
{
    // The dry signal and the meters' input are gathered across blocks: every sample of the
    // crossfade must meet its own dry sample whatever the block size, and the meters must
    // see the input's peak. The input differs from sample to sample, so a dry sample taken
    // from the wrong place shows.
    const auto inputAt = [] (int i) {
        return 0.1f + 0.8f * static_cast<float> ((i * 37) % 101) / 100.0f;
    };
    for (const int size : { 32, 100, 256, 1000 })
    {
        NegatingProcessor processor;
        processor.prepareToPlay (rate, size);
        cmn::LevelMeasurer::Client input;
        processor.inputLevelMeasurer->addClient (&input);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, size);
        for (int start = 0; start < bypassRamp + size; start += size)
        {
            for (int i = 0; i < size; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, inputAt (start + i));
            processor.processBlock (buffer, midi);
            for (int i = 0; i < size; ++i)
            {
                const auto n = start + i;
                // The first block is dry (the product is not called while the mix is 0).
                const auto w = n < bypassRamp ? static_cast<float> (n + 1) / bypassRamp : 1.0f;
                const auto processed = n < size ? 1.0f : -1.0f;
                ASSERT_NEAR (buffer.getSample (1, i), inputAt (n) * ((1.0f - w) + processed * w), 1e-4f)
                    << "block size " << size << ", sample " << n;
            }
        }
        EXPECT_NEAR (input.takeLevel (1), 20.0f * std::log10 (0.9f), 1e-3f) << size;
        processor.inputLevelMeasurer->removeClient (&input);
    }
}

TEST (AudioPathBlockSizes, ShortBlocksReachTheMetersTogether)
{
    // 32-sample blocks: nothing reaches the display before a hand-over's worth has come,
    // then the highest of those blocks on every channel.
    NegatingProcessor processor;
    processor.prepareToPlay (rate, 32);
    cmn::LevelMeasurer::Client input;
    processor.inputLevelMeasurer->addClient (&input);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 32);
    int fed = 0;
    for (; fed + 32 < cmn::SignalGatherer::handOverSamples; fed += 32)
    {
        block.clear();
        if (fed == 64)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, 5, 0.5f);
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (input.takeLevel (0), -100.0f);
    block.clear();
    processor.processBlock (block, midi);
    EXPECT_NEAR (input.takeLevel (0), -6.0206f, 2e-3f);
    EXPECT_NEAR (input.takeLevel (1), -6.0206f, 2e-3f);
    processor.inputLevelMeasurer->removeClient (&input);
}

TEST_F (AudioPath, BypassToggledBackRestartsFromThePresentMix)
{
    runConstant (processor, 1.0f, bypassRamp + blockSize); // fully processed: -1
    setParameter (processor, "bypass", 1.0f);
    const auto half = runConstant (processor, 1.0f, 1800); // mix 1 -> 0.5
    EXPECT_NEAR (half.back(), 0.0f, 1e-4f);
    setParameter (processor, "bypass", 0.0f);
    const auto back = runConstant (processor, 1.0f, 1800 + blockSize);
    // A full-length ramp from 0.5 back to 1: 1800 samples reach w = 0.75.
    EXPECT_NEAR (back[1799], 1.0f - 2.0f * 0.75f, 1e-4f);
    EXPECT_NEAR (back.back(), 1.0f - 2.0f * (0.5f + 0.5f * (1800.0f + blockSize) / bypassRamp), 1e-4f);
}

TEST_F (AudioPath, OutputGainAndSilentInputLevel)
{
    setParameter (processor, "bypass", 1.0f);
    setParameter (processor, "out_level", 1.0f); // +6 dB
    runConstant (processor, 0.25f, parameterRamp + blockSize);
    EXPECT_NEAR (runConstant (processor, 0.25f, blockSize).back(), 0.25f * 1.9952623f, 1e-5f);

    cmn::LevelMeasurer::Client input;
    processor.inputLevelMeasurer->addClient (&input);
    setParameter (processor, "in_level", 0.0f);
    runConstant (processor, 0.25f, parameterRamp + blockSize);
    input.reset();
    const auto out = runConstant (processor, 0.25f, blockSize);
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_EQ (input.takeLevel (0), cmn::LevelMeasurer::silence);
    processor.inputLevelMeasurer->removeClient (&input);
}

// A meter attached before any device runs must come alive when one starts, and stay
// attached when the device is restarted.
TEST (AudioPathMeters, MeasurersLiveFromConstructionAcrossRestarts)
{
    NegatingProcessor processor;
    const cmn::LevelMeasurer* const measurers[] = { processor.inputLevelMeasurer.get(),
        processor.outputLevelMeasurer.get() };
    ASSERT_NE (measurers[0], nullptr);
    ASSERT_NE (measurers[1], nullptr);

    cmn::LevelMeasurer::Client output;
    processor.outputLevelMeasurer->addClient (&output);
    for (int start = 0; start < 2; ++start)
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        EXPECT_EQ (processor.inputLevelMeasurer.get(), measurers[0]);
        EXPECT_EQ (processor.outputLevelMeasurer.get(), measurers[1]);
        runConstant (processor, 0.5f, blockSize);
        EXPECT_NEAR (output.takeLevel (0), -6.0206f, 1e-3f) << "start " << start;
        processor.releaseResources();
    }
    processor.outputLevelMeasurer->removeClient (&output);
}

TEST (AudioPathChannels, DryChannelsWithoutInputAreSilent)
{
    // One input, two outputs: the second output channel and the second dry channel
    // hold no input and must stay silent through a crossfade and in the meters.
    NegatingProcessor processor;
    processor.acceptAnyLayout = true;
    processor.setPlayConfigDetails (1, 2, rate, blockSize);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (rate, blockSize);
    cmn::LevelMeasurer::Client input;
    processor.inputLevelMeasurer->addClient (&input);

    juce::MidiBuffer midi;
    for (int block = 0; block < bypassRamp / blockSize + 2; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.9f, blockSize); // left-over garbage
        processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (1, i), 0.0f) << block << ":" << i;
    }
    EXPECT_EQ (input.numChannels.load(), 2);
    EXPECT_EQ (input.takeLevel (1), cmn::LevelMeasurer::silence);
    EXPECT_NEAR (input.takeLevel (0), -6.0206f, 1e-3f);
    processor.inputLevelMeasurer->removeClient (&input);
}

TEST_F (AudioPath, BlockLongerThanPreparedIsProcessedWhole)
{
    setParameter (processor, "bypass", 1.0f);
    const auto out = runConstant (processor, 0.5f, 1000, 1000);
    ASSERT_EQ (out.size(), 1000u);
    for (const auto sample : out)
        ASSERT_NEAR (sample, 0.5f, 1e-6f);
}

TEST (AudioPathUnprepared, BlockBeforePreparationReturnsUnchanged)
{
    NegatingProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 63), 0.5f);
    EXPECT_EQ (processor.processAudioCalls.load(), 0);
}

TEST_F (AudioPath, DenormalsAreOffOnlyInsideProcessBlock)
{
    const auto before = _mm_getcsr();
    _mm_setcsr (before & ~0x8040u);
    runConstant (processor, 1.0f, 2 * blockSize);
    EXPECT_TRUE (processor.denormalsOffInside.load());
    EXPECT_EQ (_mm_getcsr() & 0x8040u, 0u);
    _mm_setcsr (before);
}

TEST (AudioPathLayouts, MonoOrStereoWithMatchingInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    NegatingProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (AudioPathAnalysers, FlagsChooseWhichAnalysersExist)
{
    NegatingProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const juce::Rectangle<int> bounds { 0, 0, 200, 100 };
    auto exists = [&] (bool input) {
        juce::Path path;
        EXPECT_TRUE (processor.getSpectrumPath (path, bounds, input, 10.0f));
        return ! path.isEmpty();
    };

    processor.analyserFlags = 6;
    processor.updateAnalysers (false);
    EXPECT_FALSE (exists (true));
    EXPECT_TRUE (exists (false));

    processor.analyserFlags = 7;
    processor.updateAnalysers (false);
    processor.updateAnalysers (false);
    EXPECT_TRUE (exists (true));
    EXPECT_TRUE (exists (false));

    // A device restart keeps them; closing the editor releases them.
    processor.releaseResources();
    processor.prepareToPlay (44100.0, 512);
    EXPECT_TRUE (exists (true));
    processor.releaseAnalysers();
    EXPECT_FALSE (exists (true));
    EXPECT_FALSE (exists (false));
    EXPECT_FALSE (processor.hasNewAnalyserData());
}

TEST (AudioPathAnalysers, FedAnalysersReportNewData)
{
    NegatingProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    processor.updateAnalysers (false);
    bool seen = false;
    for (int block = 0; block < 1000 && ! seen; ++block) // up to about 2 s on a loaded machine
    {
        runConstant (processor, 0.5f, blockSize);
        seen = processor.hasNewAnalyserData();
        if (! seen)
            juce::Thread::sleep (2);
    }
    EXPECT_TRUE (seen);
}

TEST (AudioPathAnalysers, ToneFedInAnyBlockSizeShowsAtItsFrequencyAlone)
{
    // The analysers get the blocks gathered: a sample lost or out of order would spread the
    // tone over the whole spectrum. A 1 kHz sine, a quarter of a second of it, in each block
    // size; then the input curve's highest point must lie at 1 kHz and 5 kHz 60 dB below it.
    constexpr int width = 1000, height = 1080; // 10 px per dB from -96 to +12 dB
    const auto xOf = [] (double hz) {
        return std::log (hz / 20.0) / std::log (1000.0) * width;
    };
    for (const int size : { 32, 100, 480 })
    {
        NegatingProcessor processor;
        processor.analyserFlags = 7;
        processor.prepareToPlay (rate, size);
        processor.updateAnalysers (false);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, size);
        for (int done = 0; done + size <= 12000; done += size)
        {
            for (int i = 0; i < size; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (done + i) / rate)));
            processor.processBlock (buffer, midi);
        }
        bool seen = false;
        for (int wait = 0; wait < 1000 && ! seen; ++wait)
        {
            juce::Thread::sleep (2);
            seen = processor.hasNewAnalyserData();
        }
        ASSERT_TRUE (seen) << size;
        juce::Thread::sleep (100); // the frames still queued

        juce::Path path;
        processor.getSpectrumPath (path, { 0, 0, width, height }, true, 0.0f);
        float peakX = 0.0f, peakY = static_cast<float> (height), yAt5k = 0.0f;
        for (juce::Path::Iterator it (path); it.next();)
        {
            if (it.y1 < peakY)
                std::tie (peakX, peakY) = std::make_pair (it.x1, it.y1);
            if (std::abs (it.x1 - static_cast<float> (xOf (5000.0))) < 0.5f)
                yAt5k = it.y1;
        }
        EXPECT_NEAR (peakX, xOf (1000.0), 3.0) << size;
        EXPECT_GT (yAt5k - peakY, 600.0f) << size << ": 5 kHz is less than 60 dB below the tone";
    }
}
