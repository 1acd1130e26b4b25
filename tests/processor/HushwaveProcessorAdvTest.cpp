// "Adv" mode of the noise reducer: the gate's states, ramps and levels on
// short fixtures with exact samples, and its state kept across blocks.
#include "processor/HushwaveReducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Settings = cmn::HushwaveReducer::AdvSettings;

// Every time in milliseconds below converts to samples at this rate: 1 ms is 48 samples.
constexpr float sampleRate = 48000.0f;

// Manual mode, so the given times and depth apply; threshold and depth are on a 0 to 1 scale.
Settings manual (float attackMs, float holdMs, float decayMs, float depth = 0.5f, float threshold = 0.5f)
{
    Settings s;
    s.threshold = threshold;
    s.depth = depth;
    s.automatic = false;
    s.attackMs = attackMs;
    s.holdMs = holdMs;
    s.decayMs = decayMs;
    s.sampleRate = sampleRate;
    return s;
}

float thresholdOf (const Settings& s)
{
    // Maps threshold 0..1 onto -90..-6 dB as linear amplitude: 0.5 gives 84 * 0.5 - 90 = -48 dB.
    return static_cast<float> (std::pow (10.0, (84.0 * s.threshold - 90.0) / 20.0));
}

float floorOf (const Settings& s)
{
    // Maps depth onto -90..-20 dB: 0.5 gives 70 * 0.5 - 90 = -55 dB; depth 0 is an exact 0 rather
    // than -90 dB.
    return s.depth <= 0.0f ? 0.0f : static_cast<float> (std::pow (10.0, (70.0 * s.depth - 90.0) / 20.0));
}

// Runs the gate over a mono signal in one block and returns the gain of each sample.
std::vector<float> gains (cmn::HushwaveReducer& r, const Settings& s, const std::vector<float>& in)
{
    std::vector<float> out = in;
    // A null right channel makes it mono, and the same pair as input and output processes in
    // place.
    cmn::HushwaveReducer::ChannelPair p { out.data(), nullptr };
    r.processAdv (s, p, p, static_cast<int> (out.size()));
    std::vector<float> g (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        g[i] = out[i] / in[i];
    return g;
}
} // namespace

TEST (HushwaveProcessorAdv, DefaultsOpenInOneMillisecondAndCloseToMinus55dB)
{
    // Defaults at 48 kHz: T = -48 dB, F = -55 dB, 48 samples of attack, 240 of hold,
    // 12000 of decay. The opening after n samples of attack is n / 48.
    const Settings s = manual (1.0f, 5.0f, 250.0f);
    const float T = thresholdOf (s);
    const float F = floorOf (s);
    EXPECT_NEAR (20.0 * std::log10 (F), -55.0, 1e-4);

    cmn::HushwaveReducer r;
    // 148 samples at T (48 of attack plus 100), then 240 of hold, 12000 of decay and 200 at the
    // floor, all at T/2.
    std::vector<float> in (148 + 240 + 12000 + 200, T * 0.5f);
    for (int i = 0; i < 48 + 100; ++i)
        in[static_cast<size_t> (i)] = T; // at the threshold opens

    const auto g = gains (r, s, in);
    const float step = 1000.0f / (1.0f * sampleRate);
    float e = 0.0f;
    int n = 0;
    while ((e += step) < 1.0f)
    {
        // The expected gain mixes the opening e between the floor and 1, so e = 0 gives F and e =
        // 1 gives 1.
        EXPECT_FLOAT_EQ (g[static_cast<size_t> (n)], e + (1.0f - e) * F) << n;
        ++n;
    }
    // 48 float steps of 1/48 stay just below 1: fully open on the 49th sample.
    EXPECT_EQ (n, 48);
    EXPECT_EQ (g[48], 1.0f);
    // Fully open while at the threshold and for 240 samples after the last one.
    for (int i = 48; i < 148 + 240; ++i)
        ASSERT_EQ (g[static_cast<size_t> (i)], 1.0f) << i;
    // The last sample at T is at index 147, so indices 148 to 387 are held and 388 is the first
    // decay sample.
    EXPECT_LT (g[148 + 240], 1.0f);
    // Linear decay over 12000 samples, then the floor.
    EXPECT_NEAR (g[148 + 240 + 5999], 0.5f + 0.5f * F, 1e-3f);
    EXPECT_EQ (g[148 + 240 + 12000 + 100], F);
    EXPECT_EQ (g.back(), F);
    EXPECT_EQ (r.gateState, cmn::HushwaveReducer::closed);
    EXPECT_EQ (r.gateLevel, 0.0f);
}

TEST (HushwaveProcessorAdv, EdgeCasesOnShortFixtures)
{
    const Settings defaults = manual (1.0f, 5.0f, 250.0f);
    const float T = thresholdOf (defaults);
    const float F = floorOf (defaults);
    const float lo = 0.5f * T;

    struct Case
    {
        const char* what;
        Settings settings;
        std::vector<float> in;
        std::vector<float> expectedGain; // per sample
    };
    const float e1 = 1.0f / 48.0f; // one attack step of 1 ms at 48 kHz
    // One decay step of 250 ms at 48 kHz, 1/12000 of the range per sample.
    const float stepDecay = 1000.0f / (250.0f * sampleRate);
    const Case cases[] = {
        { "depth 0 mutes while closed", manual (1.0f, 5.0f, 250.0f, 0.0f), { lo, -lo, lo }, { 0.0f, 0.0f, 0.0f } },
        { "attack 0 opens on the first sample at the threshold", manual (0.0f, 5.0f, 250.0f), { lo, T, lo, lo },
            { F, 1.0f, 1.0f, 1.0f } },
        { "hold 0 decays on the first sample below", manual (0.0f, 0.0f, 250.0f), { T, lo, lo },
            { 1.0f, (1.0f - stepDecay) + stepDecay * F, (1.0f - 2 * stepDecay) + 2 * stepDecay * F } },
        { "decay 0 closes within one sample once the hold ran out", manual (0.0f, 0.0f, 0.0f), { T, lo, lo },
            { 1.0f, F, F } },
        { "a level falling during the attack does not stop it", defaults, { T, lo, 0.1f * lo, lo },
            { e1 + (1 - e1) * F, 2 * e1 + (1 - 2 * e1) * F, 3 * e1 + (1 - 3 * e1) * F, 4 * e1 + (1 - 4 * e1) * F } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cmn::HushwaveReducer r;
        const auto g = gains (r, c.settings, c.in);
        for (size_t i = 0; i < g.size(); ++i)
            EXPECT_NEAR (g[i], c.expectedGain[i], 2e-6f) << "sample " << i;
    }
}

TEST (HushwaveProcessorAdv, DepthZeroGivesExactZerosWhileClosed)
{
    cmn::HushwaveReducer r;
    std::vector<float> sig (1000);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0e-3f, 1.0e-3f);
    for (auto& x : sig)
        x = dist (rng);
    cmn::HushwaveReducer::ChannelPair p { sig.data(), nullptr };
    r.processAdv (manual (1.0f, 5.0f, 250.0f, 0.0f), p, p, static_cast<int> (sig.size()));
    for (float y : sig)
        ASSERT_EQ (y, 0.0f);
}

TEST (HushwaveProcessorAdv, ThresholdDuringTheDecayRestartsTheAttackWithoutAJump)
{
    // Instant attack puts one sample at T straight into hold; with hold 0 the next sample below
    // starts the decay.
    const Settings s = manual (0.0f, 0.0f, 10.0f); // instant attack, no hold, 480-sample decay
    const float T = thresholdOf (s);
    const float F = floorOf (s);
    cmn::HushwaveReducer r;
    gains (r, s, { T });
    ASSERT_EQ (r.gateState, cmn::HushwaveReducer::hold);
    const auto down = gains (r, s, std::vector<float> (200, 0.5f * T));
    ASSERT_EQ (r.gateState, cmn::HushwaveReducer::decay);
    // 200 of 480 decay steps gone leaves an opening of about 0.583.
    EXPECT_NEAR (r.gateLevel, 1.0f - 200.0f / 480.0f, 1e-5f);

    // With a 1 ms attack, the gate reopens from where the decay left it.
    Settings slowAttack = s;
    slowAttack.attackMs = 1.0f;
    const float e = r.gateLevel + 1.0f / 48.0f;
    const auto up = gains (r, slowAttack, { T });
    EXPECT_EQ (r.gateState, cmn::HushwaveReducer::attack);
    EXPECT_FLOAT_EQ (r.gateLevel, e);
    EXPECT_FLOAT_EQ (up[0], e + (1.0f - e) * F);
    // The step up stays within one attack step plus one decay step, so reopening does not jump to
    // full gain.
    EXPECT_LT (up[0] - down.back(), 1.0f / 48.0f + 1.0f / 480.0f);
}

TEST (HushwaveProcessorAdv, LevelIsTheSumOfTheChannelMagnitudes)
{
    const Settings s = manual (0.0f, 5.0f, 250.0f);
    const float T = thresholdOf (s);
    struct Case
    {
        float left, right;
        bool opens;
    };
    const Case cases[] = {
        { T / 2, T / 2, true }, // the halves add up to T
        { T / 2, -T / 2, true }, // magnitudes, not the magnitude of the sum
        { T / 2, 0.0f, false }, // one channel alone
        { 0.0f, T / 2, false },
        { T, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        cmn::HushwaveReducer r;
        float l = c.left, rt = c.right;
        cmn::HushwaveReducer::ChannelPair p { &l, &rt };
        // One sample with attack 0 is enough: a level at or above T moves the gate straight into
        // hold.
        r.processAdv (s, p, p, 1);
        EXPECT_EQ (r.gateState == cmn::HushwaveReducer::hold, c.opens) << c.left << " " << c.right;
    }
}

TEST (HushwaveProcessorAdv, AutoIgnoresTimesAndDepthButNotThreshold)
{
    std::vector<float> in (60 * 480);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> dist (-1.0e-3f, 1.0e-3f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = dist (rng) + ((i / 5000) % 2 ? 0.25f * std::sin (0.13f * static_cast<float> (i)) : 0.0f);

    auto run = [&] (Settings s) {
        // Forced on for every run, so only the other settings vary.
        s.automatic = true;
        cmn::HushwaveReducer r;
        std::vector<float> out = in;
        for (int start = 0; start < static_cast<int> (out.size()); start += 480)
        {
            cmn::HushwaveReducer::ChannelPair block { out.data() + start, nullptr };
            r.processAdv (s, block, block, 480);
        }
        return out;
    };
    const auto reference = run (manual (1.0f, 5.0f, 250.0f, 0.5f));
    // Each of these changes attack, hold, decay or depth; equal output shows auto ignores them.
    EXPECT_EQ (run (manual (300.0f, 5.0f, 250.0f)), reference);
    EXPECT_EQ (run (manual (1.0f, 1500.0f, 250.0f)), reference);
    EXPECT_EQ (run (manual (1.0f, 5.0f, 0.0f)), reference);
    EXPECT_EQ (run (manual (0.0f, 0.0f, 2000.0f, 0.0f)), reference);
    // A different threshold changes the output, so auto keeps it.
    EXPECT_NE (run (manual (1.0f, 5.0f, 250.0f, 0.5f, 0.9f)), reference);
    // And auto matches the manual defaults.
    cmn::HushwaveReducer r;
    std::vector<float> out = in;
    for (int start = 0; start < static_cast<int> (out.size()); start += 480)
    {
        cmn::HushwaveReducer::ChannelPair block { out.data() + start, nullptr };
        // Same settings with auto off; equality shows auto uses exactly these manual defaults.
        r.processAdv (manual (1.0f, 5.0f, 250.0f), block, block, 480);
    }
    EXPECT_EQ (out, reference);
}

TEST (HushwaveProcessorAdv, HoldCountsSamplesBelowTheThreshold)
{
    // Hold 1 ms at 48 kHz = 48 samples at gain 1 after the last sample at T.
    const Settings s = manual (0.0f, 1.0f, 250.0f);
    const float T = thresholdOf (s);
    cmn::HushwaveReducer r;
    // One sample at T, 48 held below it, and one more that must have started the decay.
    std::vector<float> in (1 + 48 + 1, 0.25f * T);
    in[0] = T;
    const auto g = gains (r, s, in);
    for (size_t i = 0; i <= 48; ++i)
        EXPECT_EQ (g[i], 1.0f) << i;
    EXPECT_LT (g[49], 1.0f);
    EXPECT_EQ (r.gateState, cmn::HushwaveReducer::decay);
}

TEST (HushwaveProcessorAdv, StateSurvivesBlocksAndEmptyBlocks)
{
    std::vector<float> in (20000);
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> dist (-2.0e-3f, 2.0e-3f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = dist (rng) * ((i / 3000) % 2 ? 50.0f : 1.0f);
    const Settings s = manual (3.0f, 20.0f, 40.0f, 0.3f, 0.45f);

    cmn::HushwaveReducer whole;
    std::vector<float> ref = in;
    cmn::HushwaveReducer::ChannelPair all { ref.data(), nullptr };
    whole.processAdv (s, all, all, static_cast<int> (ref.size()));

    for (int blockSize : { 1, 13, 480 })
    {
        cmn::HushwaveReducer split;
        std::vector<float> out = in;
        for (int start = 0; start < static_cast<int> (out.size()); start += blockSize)
        {
            cmn::HushwaveReducer::ChannelPair block { out.data() + start, nullptr };
            // 20000 is not a multiple of 13 or 480, so the last block is shorter.
            const int n = std::min (blockSize, static_cast<int> (out.size()) - start);
            split.processAdv (s, block, block, n);

            // Snapshot taken before an empty call with very different settings, which must leave
            // the state as it was.
            const cmn::HushwaveReducer before = split;
            split.processAdv (manual (0.0f, 0.0f, 0.0f, 1.0f, 0.0f), block, block, 0);
            ASSERT_EQ (split.gateState, before.gateState);
            ASSERT_EQ (split.gateLevel, before.gateLevel);
            ASSERT_EQ (split.gateHoldCounter, before.gateHoldCounter);
        }
        EXPECT_EQ (out, ref) << blockSize;
    }
}

TEST (HushwaveProcessorAdv, HoldSamplesRoundToTheNearestInteger)
{
    struct Case
    {
        float holdMs, rate;
        int samples;
    };
    // Hold samples are holdMs * rate / 1000 rounded: 5 ms at 44100 Hz is 220.5, rounded to 220.
    const Case cases[] = {
        { 5.0f, 44100.0f, 220 }, // 220.5: ties go to even
        { 5.0f, 48000.0f, 240 },
        { 0.0f, 48000.0f, 0 },
        { 2000.0f, 96000.0f, 192000 },
        { 1.0f, 22050.0f, 22 }, // 22.05
    };
    for (const auto& c : cases)
    {
        Settings s = manual (1.0f, c.holdMs, 250.0f);
        s.sampleRate = c.rate;
        EXPECT_EQ (cmn::HushwaveReducer::makeAdvCoefficients (s).holdSamples, c.samples) << c.holdMs << " " << c.rate;
    }
}
