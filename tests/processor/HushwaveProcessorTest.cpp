// The product processor: its nine parameters, its hooks, and the two modes
// played through the library's audio path at 48 kHz.
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

struct Processor
{
    // Each Processor gets its own instance, prepared at 48 kHz with 480-sample blocks.
    HushwaveProcessor p;

    Processor()
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
    }
    ~Processor() { p.releaseResources(); }

    // Sets a parameter from its plain value and applies it to the parameter table.
    void set (const juce::String& id, float value)
    {
        // No null check: the id must name an existing parameter.
        auto* parameter = p.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        // Applied at once, so the next block uses the value without waiting for an asynchronous
        // update.
        p.updateParameterTable();
    }

    // Plays a stereo signal through processBlock in blocks of blockSize.
    void play (std::vector<float>& left, std::vector<float>& right)
    {
        juce::MidiBuffer midi;
        const int total = static_cast<int> (left.size());
        for (int start = 0; start < total; start += blockSize)
        {
            float* channels[] = { left.data() + start, right.data() + start };
            // The buffer refers to the vectors' memory, so processBlock changes the samples in
            // place; the last block may be shorter.
            juce::AudioBuffer<float> buffer (channels, 2, std::min (blockSize, total - start));
            p.processBlock (buffer, midi);
        }
    }
};

// Stereo noise of the given peak, with bursts of a 1 kHz sine of burstPeak from
// 0.5 s to 1 s, 1.5 s to 2 s, ... (independent noise per channel).
struct Signal
{
    std::vector<float> left, right;
    std::vector<bool> burst;
};

Signal noiseWithBursts (int numSamples, float noisePeak, float burstPeak, unsigned seed = 2)
{
    Signal s;
    s.left.resize (static_cast<size_t> (numSamples));
    s.right.resize (static_cast<size_t> (numSamples));
    s.burst.resize (static_cast<size_t> (numSamples));
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-noisePeak, noisePeak);
    for (int i = 0; i < numSamples; ++i)
    {
        // Odd half-seconds, i / 24000 being 1, 3, ..., carry the burst.
        const bool on = (i / 24000) % 2 == 1;
        const double sine = on ? burstPeak * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate) : 0.0;
        const auto k = static_cast<size_t> (i);
        s.left[k] = dist (rng) + static_cast<float> (sine);
        s.right[k] = dist (rng) + static_cast<float> (sine);
        s.burst[k] = on;
    }
    return s;
}

double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    // Needs to above from; the range is [from, to).
    return std::sqrt (sum / (to - from));
}

double dB (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace

TEST (HushwaveProcessor, ParametersFollowTheCommonOnesWithTheirRangesAndTexts)
{
    HushwaveProcessor processor;
    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        bool isBool;
        float end, defaultValue;
        const char* defaultText;
    };
    // end and defaultValue are plain values; defaultText is the text at the default.
    const Row rows[] = {
        { "mode", "Mode", "Mode", true, 1, 0, "Adv" },
        { "threshold", "Threshold", "Threshold dB", false, 100, 50, "50" },
        { "auto", "Auto", "Auto", true, 1, 0, "Manual" },
        { "depth", "Depth", "Depth", false, 100, 50, "50" },
        { "attack", "Attack", "Attack ms", false, 500, 1, "1 ms" },
        { "hold", "Hold", "Hold ms", false, 2000, 5, "5 ms" },
        { "decay", "Decay", "Decay ms", false, 2000, 250, "250 ms" },
        { "e_sens", "Sensitivity", "Sensitivity", false, 100, 50, "50" },
        { "e_type", "Type", "Type", true, 1, 0, "Soft" },
    };
    const auto& params = processor.getParameters();
    // The three common parameters plus the nine of this product.
    ASSERT_EQ (params.size(), 12);
    const char* common[] = { "in_level", "bypass", "out_level" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[i])->paramID, common[i]);

    for (int i = 0; i < 9; ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i + 3]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Bool parameters are the switches; every other one steps in whole units.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, row.isBool);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.skew, 1.0f);
        if (! row.isBool)
        {
            EXPECT_EQ (range.interval, 1.0f);
        }
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        // The second argument asks for 2 characters, yet the full text comes back.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 2), row.defaultText); // the length is ignored
    }
}

TEST (HushwaveProcessor, TextsTurnIntoValuesByTheParametersRules)
{
    HushwaveProcessor processor;
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
    };
    // Choice texts match only with the exact case, anywhere in the text: "the Easy one" selects
    // Easy, "easy" does not. Numbers are plain values over the range: "250 ms" of decay is 250 /
    // 2000 = 0.125.
    const Case cases[] = {
        { "mode", "Easy", 1 },
        { "mode", "the Easy one", 1 },
        { "mode", "easy", 0 },
        { "mode", "EASY", 0 },
        { "mode", "Adv", 0 },
        { "auto", "Auto", 1 },
        { "auto", "auto", 0 },
        { "auto", "Manual", 0 },
        { "e_type", "Hard", 1 },
        { "e_type", "so Hard", 1 },
        { "e_type", "hard", 0 },
        { "e_type", "Soft", 0 },
        { "decay", "250 ms", 0.125f },
        { "decay", "1000", 0.5f },
        { "decay", "abc", 0 },
        { "threshold", "75", 0.75f },
        { "threshold", "50 dB", 0.5f },
        { "attack", "500 ms", 1 },
        { "hold", "12.4", 0.006f } /* whole ms */,
        { "e_sens", "100", 1 },
        { "depth", "", 0 },
    };
    for (const auto& c : cases)
    {
        auto* p = processor.valueTreeState.getParameter (c.id);
        EXPECT_FLOAT_EQ (p->getValueForText (c.text), c.normalised) << c.id << " \"" << c.text << "\"";
    }
    auto* mode = processor.valueTreeState.getParameter ("mode");
    EXPECT_EQ (mode->getText (1.0f, 0), "Easy");
    EXPECT_EQ (processor.valueTreeState.getParameter ("auto")->getText (1.0f, 0), "Auto");
    EXPECT_EQ (processor.valueTreeState.getParameter ("e_type")->getText (1.0f, 0), "Hard");
    // The top of the hold range reads as whole milliseconds with its unit.
    EXPECT_EQ (processor.valueTreeState.getParameter ("hold")->getText (1.0f, 0), "2000 ms");
}

TEST (HushwaveProcessor, HooksOfTheProduct)
{
    HushwaveProcessor processor;
    EXPECT_EQ (processor.getLogoImageId(), 2);
    EXPECT_EQ (processor.getPresetExtension(), ".hw_preset");
    EXPECT_EQ (processor.getAnalyserFlags(), 7);
    EXPECT_EQ (processor.getName(), "Zandrel-Hushwave");
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // TemporaryFile only names a path; the folder is created here so the call has somewhere to
    // write.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    processor.createFactoryPresets (folder.getFile());
    // The folder stays empty: no factory presets are written.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.getFile().deleteRecursively();

    // The plugin's factory function must build this processor.
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    EXPECT_NE (dynamic_cast<HushwaveProcessor*> (made.get()), nullptr);
}

TEST (HushwaveProcessor, DefaultsTurnNoiseDown55dBAndPassBursts)
{
    Processor proc;
    // 4 s of ±0.001 noise with 0.25 bursts in the odd half-seconds.
    Signal in = noiseWithBursts (static_cast<int> (4 * rate), 0.001f, 0.25f);
    Signal out = in;
    proc.play (out.left, out.right);

    // Noise alone, from 300 ms after a burst (5 ms hold + 250 ms decay) to the next burst.
    for (const auto& [from, to] : { std::pair { 6000, 24000 }, std::pair { 62400, 72000 }, std::pair { 110400, 120000 } })
    {
        for (const auto* ch : { &in.left, &in.right })
        {
            const auto& o = ch == &in.left ? out.left : out.right;
            // -55 dB is the floor at the default depth of 50.
            EXPECT_NEAR (dB (rms (o, from, to) / rms (*ch, from, to)), -55.0, 0.1) << from;
        }
    }
    // Bursts after their 1 ms attack (and a few samples to reach the first peak).
    for (int start : { 24000, 72000 })
    {
        const int from = start + 100, to = start + 24000;
        EXPECT_NEAR (dB (rms (out.left, from, to) / rms (in.left, from, to)), 0.0, 0.01) << start;
        EXPECT_NEAR (dB (rms (out.right, from, to) / rms (in.right, from, to)), 0.0, 0.01) << start;
    }
}

TEST (HushwaveProcessor, EasyModeReadsSensitivityAndTypeAsNormalisedValues)
{
    struct Case
    {
        float sensitivity;
        bool hard;
    };
    // Plain parameter values: 100, 50 and 20 are scaled by 1/100 into the reducer's sensitivity.
    for (const Case c : { Case { 100.0f, false }, Case { 50.0f, true }, Case { 20.0f, false } })
    {
        SCOPED_TRACE (testing::Message() << c.sensitivity << (c.hard ? " Hard" : " Soft"));
        Processor proc;
        proc.set ("mode", 1.0f);
        proc.set ("e_sens", c.sensitivity);
        proc.set ("e_type", c.hard ? 1.0f : 0.0f);

        Signal in = noiseWithBursts (static_cast<int> (2 * rate), 0.001f, 0.25f, 9);
        Signal out = in;
        proc.play (out.left, out.right);

        // The same samples through the mode alone; the audio path skips the first
        // block after prepareToPlay (its bypass mix starts at 0) and fades in over 75 ms.
        cmn::HushwaveReducer reference;
        Signal expected = in;
        const cmn::HushwaveReducer::EasySettings settings { c.sensitivity / 100.0f, c.hard };
        // Starts at the second block to match the block the audio path skips.
        for (int start = blockSize; start < static_cast<int> (in.left.size()); start += blockSize)
        {
            cmn::HushwaveReducer::ChannelPair pair { expected.left.data() + start, expected.right.data() + start };
            reference.processEasy (settings, pair, pair, blockSize);
        }
        // 3600 + 960 = 4560 is past the fade-in and the skipped block, so both paths should agree
        // there.
        for (int i = 3600 + 2 * blockSize; i < static_cast<int> (in.left.size()); ++i)
        {
            const auto k = static_cast<size_t> (i);
            // Relative tolerance, plus a tiny absolute one for samples at 0.
            ASSERT_NEAR (out.left[k], expected.left[k], 1e-6f * std::fabs (expected.left[k]) + 1e-12f) << i;
            ASSERT_NEAR (out.right[k], expected.right[k], 1e-6f * std::fabs (expected.right[k]) + 1e-12f) << i;
        }
    }
}

TEST (HushwaveProcessor, ModeSwitchResumesTheOtherModeWhereItWas)
{
    Processor proc;
    // 2000 ms of hold is 96000 samples, far longer than the 4800 quiet samples that follow, so the
    // gate stays in hold.
    proc.set ("hold", 2000.0f);
    // Zero noise and burst peaks give silence, which the fills turn into a steady 0.1.
    Signal loud = noiseWithBursts (4800, 0.0f, 0.0f);
    std::fill (loud.left.begin(), loud.left.end(), 0.1f);
    std::fill (loud.right.begin(), loud.right.end(), 0.1f);
    proc.play (loud.left, loud.right);
    Signal quiet = noiseWithBursts (4800, 1.0e-4f, 0.0f);
    proc.play (quiet.left, quiet.right);
    const cmn::HushwaveReducer adv = proc.p.getReducer();
    ASSERT_EQ (adv.gateState, cmn::HushwaveReducer::hold);

    proc.set ("mode", 1.0f); // Easy for a while
    Signal easy = noiseWithBursts (9600, 1.0e-3f, 0.25f);
    proc.play (easy.left, easy.right);
    const cmn::HushwaveReducer afterEasy = proc.p.getReducer();
    // Adv's gate state must not move while Easy runs, while Easy's own gain does.
    EXPECT_EQ (afterEasy.gateState, adv.gateState);
    EXPECT_EQ (afterEasy.gateLevel, adv.gateLevel);
    EXPECT_EQ (afterEasy.gateHoldCounter, adv.gateHoldCounter);
    EXPECT_NE (afterEasy.easyGain, adv.easyGain);

    proc.set ("mode", 0.0f); // back to Adv: still holding, so the quiet noise passes
    Signal again = noiseWithBursts (blockSize, 1.0e-4f, 0.0f, 5);
    const Signal before = again;
    proc.play (again.left, again.right);
    // One 480-sample block in Adv counts the hold down by exactly that much, and Easy's gain stays
    // where Easy left it.
    EXPECT_EQ (proc.p.getReducer().gateHoldCounter, adv.gateHoldCounter - blockSize);
    EXPECT_EQ (proc.p.getReducer().easyGain, afterEasy.easyGain);
    for (size_t i = 0; i < before.left.size(); ++i)
        ASSERT_NEAR (again.left[i], before.left[i], 1e-6f * std::fabs (before.left[i])) << i;
}

TEST (HushwaveProcessor, AutoReadsTheTableAndKeepsOnlyTheThreshold)
{
    const Signal in = noiseWithBursts (static_cast<int> (1.5 * rate), 0.001f, 0.25f, 3);
    // A fresh processor per run, so earlier settings do not carry over.
    auto run = [&] (std::initializer_list<std::pair<const char*, float>> settings) {
        Processor proc;
        for (const auto& [id, value] : settings)
            proc.set (id, value);
        Signal out = in;
        proc.play (out.left, out.right);
        return out.left;
    };
    const auto reference = run ({ { "auto", 1.0f } });
    // Under auto, attack, hold, decay and depth change nothing.
    EXPECT_EQ (run ({ { "auto", 1.0f }, { "attack", 400.0f }, { "hold", 0.0f }, { "decay", 5.0f }, { "depth", 0.0f } }),
        reference);
    EXPECT_EQ (run ({}), reference); // the manual defaults are the auto values
    // The same decay in manual changes the output.
    EXPECT_NE (run ({ { "auto", 0.0f }, { "decay", 5.0f } }), reference);
    // Auto keeps the threshold.
    EXPECT_NE (run ({ { "auto", 1.0f }, { "threshold", 80.0f } }), reference);
}

TEST (HushwaveProcessor, OnlyTheFirstTwoChannelsAreProcessed)
{
    HushwaveProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    // Called directly, as the processor has not been through prepareToPlay here.
    processor.updateParameterTable();
    juce::MidiBuffer midi;

    // Mono: the gate measures channel 0 alone; T/2 does not open it.
    const float T = static_cast<float> (std::pow (10.0, -48.0 / 20.0));
    juce::AudioBuffer<float> mono (1, 64);
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, 0.5f * T);
    processor.processAudio (mono, midi);
    EXPECT_EQ (processor.getReducer().gateState, cmn::HushwaveReducer::closed);

    // Three channels: the third stays as it was.
    juce::AudioBuffer<float> three (3, 64);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 64; ++i)
            three.setSample (ch, i, 0.4f * T);
    processor.processAudio (three, midi);
    EXPECT_EQ (processor.getReducer().gateState, cmn::HushwaveReducer::closed);
    // A closed gate at depth 50 scales channel 0 by the -55 dB floor, well under 0.01.
    EXPECT_LT (three.getSample (0, 10), 0.01f * T);
    EXPECT_EQ (three.getSample (2, 10), 0.4f * T);

    // No channels and no samples: nothing happens.
    const cmn::HushwaveReducer before = processor.getReducer();
    // Zero channels, and two channels of zero samples.
    juce::AudioBuffer<float> none (0, 64), empty (2, 0);
    processor.processAudio (none, midi);
    processor.processAudio (empty, midi);
    EXPECT_EQ (processor.getReducer().gateLevel, before.gateLevel);
    EXPECT_EQ (processor.getReducer().gateState, before.gateState);
    EXPECT_EQ (processor.getReducer().easyGain, before.easyGain);
}

TEST (HushwaveProcessor, PrepareAndReleaseKeepTheModesState)
{
    Processor proc;
    // 28800 samples end 4800 into the first burst, so the gate is open then.
    Signal s = noiseWithBursts (24000 + 4800, 0.001f, 0.25f);
    proc.play (s.left, s.right);
    const cmn::HushwaveReducer before = proc.p.getReducer();
    ASSERT_NE (before.gateState, cmn::HushwaveReducer::closed);

    proc.p.releaseResources();
    // A different rate and block size, which must not reset the modes' state.
    proc.p.setRateAndBufferSizeDetails (44100.0, 256);
    proc.p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (proc.p.getReducer().gateState, before.gateState);
    EXPECT_EQ (proc.p.getReducer().gateLevel, before.gateLevel);
    EXPECT_EQ (proc.p.getReducer().gateHoldCounter, before.gateHoldCounter);
    EXPECT_EQ (proc.p.getReducer().easyFastPeak, before.easyFastPeak);
}

TEST (HushwaveProcessor, AnImpulseComesOutAtTheSameSample)
{
    // With bypass on, and with the gate running at settings that pass the impulse
    // (lowest threshold, instant attack): the output peak is at the input's index.
    for (bool bypass : { true, false })
    {
        Processor proc;
        proc.set ("bypass", bypass ? 1.0f : 0.0f);
        // Threshold 0 is -90 dB and attack 0 opens at once, so the impulse's own sample passes at
        // full gain.
        proc.set ("threshold", 0.0f);
        proc.set ("attack", 0.0f);
        // 10123 lies 43 samples into block 21, away from a block edge and past the fade-in.
        const int at = 10000 + 123;
        std::vector<float> left (20000, 0.0f), right (20000, 0.0f);
        left[at] = right[at] = 0.5f;
        proc.play (left, right);
        const auto peak = std::max_element (left.begin(), left.end(),
            [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
        EXPECT_EQ (peak - left.begin(), at) << "bypass " << bypass;
        EXPECT_NEAR (*peak, 0.5f, 1e-5f);
        // Both neighbours exactly 0: the output neither shifts the impulse nor spreads it.
        EXPECT_EQ (left[at - 1], 0.0f);
        EXPECT_EQ (left[at + 1], 0.0f);
    }
}

TEST (HushwaveProcessor, WithoutARateTheGateAssumes44100Hz)
{
    // JUCE reports a rate of 0 until a host sets one; the times must not turn instant.
    HushwaveProcessor processor;
    processor.updateParameterTable(); // attack 1 ms, as the first asynchronous update sets it
    ASSERT_EQ (processor.getSampleRate(), 0.0);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);
    juce::MidiBuffer midi;
    processor.processAudio (buffer, midi);
    EXPECT_EQ (processor.getReducer().gateState, cmn::HushwaveReducer::attack);
    // One attack step of 1 ms at 44100 Hz is 1000 / 44100 of the opening.
    EXPECT_FLOAT_EQ (processor.getReducer().gateLevel, 1000.0f / 44100.0f);
}
