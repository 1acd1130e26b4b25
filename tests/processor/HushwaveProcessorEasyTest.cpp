// "Easy" mode of the noise reducer: exact first samples from the mode's
// formulas, follower time constants, pass/mute limits and state keeping.
#include "processor/HushwaveReducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Pair = cmn::HushwaveReducer::ChannelPair;

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0)
        : left (n, 0.0f),
          right (n, 0.0f)
    {
    }
    // The pointers stay valid only while the vectors are not resized.
    Pair pair() { return { left.data(), right.data() }; }
    int size() const { return static_cast<int> (left.size()); }
};

// Runs "Easy" in place over the whole signal in blocks of blockSize samples.
void runEasy (cmn::HushwaveReducer& r, float sensitivity, bool hard, Stereo& s, int blockSize = 480)
{
    const cmn::HushwaveReducer::EasySettings settings { sensitivity, hard };
    for (int start = 0; start < s.size(); start += blockSize)
    {
        // The last block takes what is left, so any block size covers the signal.
        const int n = std::min (blockSize, s.size() - start);
        Pair p { s.left.data() + start, s.right.data() + start };
        r.processEasy (settings, p, p, n);
    }
}

Stereo noiseWithBursts (int n, float noisePeak, float burstPeak, unsigned seed)
{
    Stereo s (static_cast<size_t> (n));
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        // Bursts play on samples 4000 to 7999, 16000 to 19999 and so on; the sine is the same on
        // both channels, the noise independent.
        const bool burst = (i / 4000) % 3 == 1;
        const float sine = burstPeak * std::sin (2.0f * 3.14159265f * 1000.0f * static_cast<float> (i) / 48000.0f);
        s.left[static_cast<size_t> (i)] = noisePeak * dist (rng) + (burst ? sine : 0.0f);
        s.right[static_cast<size_t> (i)] = noisePeak * dist (rng) + (burst ? sine : 0.0f);
    }
    return s;
}

// The first sample from a fresh reducer, written from the mode's formulas in double.
double expectedFirstGain (double s, bool hard, double x0, double x1)
{
    // c shrinks as sensitivity rises: s = 0.5 gives 0.25, and 0.0625 when hard.
    double c = (1.0 - s) * (1.0 - s);
    if (hard)
        c = c * c;
    // At s = 1, c = 0, so k = 0.0249939 and the floor offset is 0; at s = 0, the offset is
    // 0.9999696.
    const double k = 0.9749757 * c + 0.0249939;
    const double floorOffset = 0.9999696 * c;
    // The level is the magnitude of the channels' sum, capped at 1, so opposite samples cancel.
    const double a = std::min (std::fabs (x0 + x1), 1.0);
    // First case traced: c = 0.25 gives k ≈ 0.2687, so 4096 * 0.01 * 0.2687 ≈ 11 clamps to t = 1;
    // u = 0.16, g = 0.16, w ≈ 0.16 + 0.25 = 0.41.
    double t = std::clamp (4096.0 * a * k, 0.0, 1.0);
    double g = 0.0;
    if (! hard)
    {
        g = std::min (16.0 * a, 1.0) * t;
    }
    else
    {
        t = std::pow (t, 4.0);
        const double u4 = std::pow (std::min (16.0 * a, 1.0), 4.0);
        // Hard: above full scale of u the gain is t; otherwise u^4, raised to at least
        // 0.00011337868, times t.
        g = 16.0 * a > 1.0 ? t : (u4 < 0.00011337868 ? 0.00011337868 * t : u4 * t);
    }
    return g + floorOffset; // w; a value above 1 passes the sample unchanged
}
} // namespace

TEST (HushwaveProcessorEasy, FirstSampleFollowsTheGainFormula)
{
    struct Case
    {
        float s;
        bool hard;
        float x0, x1;
    };
    const Case cases[] = {
        { 0.5f, false, 0.01f, 0.0f }, // loud enough: u = 0.16, t = 1
        { 0.5f, false, 1.0e-4f, 2.0e-4f }, // quiet: t < 1, u < 1
        { 0.5f, true, 1.0e-3f, 0.0f }, // hard, u^4 below the minimum rate
        { 0.5f, true, 0.05f, 0.0f }, // hard, 16 a = 0.8: u^4 = 0.41
        { 0.5f, true, 0.1f, 0.0f }, // hard, 16 a > 1: gain = target
        { 1.0f, false, 3.0e-3f, -1.0e-3f }, // floor offset 0
        { 0.2f, false, 0.3f, 0.4f }, // w above 1: passes unchanged
        { 0.75f, true, -0.02f, -0.01f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "s=" << c.s << " hard=" << c.hard << " x0=" << c.x0 << " x1=" << c.x1);
        cmn::HushwaveReducer r;
        Stereo sig (1);
        sig.left[0] = c.x0;
        sig.right[0] = c.x1;
        runEasy (r, c.s, c.hard, sig);

        // A w above 1 leaves the sample as it was; otherwise both channels are scaled by the same
        // w.
        const double w = expectedFirstGain (c.s, c.hard, c.x0, c.x1);
        if (w > 1.0)
        {
            EXPECT_EQ (sig.left[0], c.x0);
            EXPECT_EQ (sig.right[0], c.x1);
        }
        else
        {
            // Float coefficients (k, floor offset) differ from the double formula by ~1e-7.
            EXPECT_NEAR (sig.left[0], c.x0 * w, std::fabs (c.x0) * 1e-6);
            EXPECT_NEAR (sig.right[0], c.x1 * w, std::fabs (c.x1) * 1e-6);
        }
    }
}

TEST (HushwaveProcessorEasy, FollowersFallWithTheirTimeConstants)
{
    // After a single peak, each follower falls to 1/e of it after its time
    // constant: about 1490 samples (fast) and 4100 samples (slow).
    cmn::HushwaveReducer r;
    Stereo peak (1);
    // Left 0.5 and right 0 sum to 0.5, and both followers take that first peak at once.
    peak.left[0] = 0.5f;
    runEasy (r, 0.5f, false, peak);
    EXPECT_EQ (r.easyFastPeak, 0.5f);
    EXPECT_EQ (r.easySlowPeak, 0.5f);

    Stereo silence (1490);
    // 1490 zero samples after the peak bring the fast follower to 1/e.
    runEasy (r, 0.5f, false, silence);
    EXPECT_NEAR (r.easyFastPeak / 0.5f, std::exp (-1.0), 0.002);

    // Together with the 1490 already played, 4100 samples for the slow follower.
    Stereo more (4100 - 1490);
    runEasy (r, 0.5f, false, more);
    EXPECT_NEAR (r.easySlowPeak / 0.5f, std::exp (-1.0), 0.002);
}

class HushwaveProcessorEasyType : public testing::TestWithParam<bool>
{
};

TEST_P (HushwaveProcessorEasyType, SensitivityZeroPassesEverySampleNearlyUnchanged)
{
    cmn::HushwaveReducer r;
    Stereo sig = noiseWithBursts (48000, 1.0e-4f, 0.25f, 7);
    const Stereo in = sig;
    // Blocks of 333 cross the 480-sample grid, so block edges land at odd places.
    runEasy (r, 0.0f, GetParam(), sig, 333);
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        for (const auto& [x, y] : { std::pair { in.left[i], sig.left[i] }, std::pair { in.right[i], sig.right[i] } })
        {
            // Samples below the silence limit become zero, tested on their own below.
            if (std::fabs (x) < cmn::HushwaveReducer::silenceLimit)
                continue;
            const double gain = static_cast<double> (y) / static_cast<double> (x);
            // At sensitivity 0 the floor offset is 0.9999696, so the gain stays between it and 1,
            // minus float rounding.
            ASSERT_GE (gain, 0.99997 - 1e-7) << "sample " << i;
            ASSERT_LE (gain, 1.0) << "sample " << i;
        }
    }
}

TEST_P (HushwaveProcessorEasyType, FullScalePassesUnchangedAtEverySensitivity)
{
    for (float s : { 0.0f, 0.5f, 1.0f })
    {
        cmn::HushwaveReducer r;
        Stereo sig (2000);
        for (int i = 0; i < sig.size(); ++i)
            sig.left[static_cast<size_t> (i)] = sig.right[static_cast<size_t> (i)] = (i / 100) % 2 ? 1.0f : -1.0f;
        const Stereo in = sig;
        runEasy (r, s, GetParam(), sig);
        EXPECT_EQ (sig.left, in.left) << "s=" << s;
        EXPECT_EQ (sig.right, in.right) << "s=" << s;
    }
}

TEST_P (HushwaveProcessorEasyType, SensitivityHundredMutesAfterALongSilence)
{
    cmn::HushwaveReducer r;
    Stereo loud (4800);
    std::fill (loud.left.begin(), loud.left.end(), 0.5f);
    // 0.1 s at 0.5 fills the followers before the long silence.
    runEasy (r, 1.0f, GetParam(), loud);

    // About 10.4 s of silence lets the gain fall far enough that every sample rounds to 0.
    Stereo silence (500000);
    runEasy (r, 1.0f, GetParam(), silence);
    EXPECT_LT (r.easyGain, 1.0e-9); // below -180 dB
    for (float y : silence.left)
        ASSERT_EQ (y, 0.0f);

    // A faint signal stays at least 60 dB down while the gain starts to rise.
    Stereo faint = noiseWithBursts (200, 1.0e-5f, 0.0f, 3);
    const Stereo in = faint;
    runEasy (r, 1.0f, GetParam(), faint);
    for (size_t i = 0; i < in.left.size(); ++i)
        EXPECT_LE (std::fabs (faint.left[i]), std::fabs (in.left[i]) * 1e-3f) << i;
}

INSTANTIATE_TEST_SUITE_P (SoftAndHard, HushwaveProcessorEasyType, testing::Values (false, true),
    [] (const testing::TestParamInfo<bool>& p) { return p.param ? "Hard" : "Soft"; });

TEST (HushwaveProcessorEasy, SilenceLimitAndNonNumbersGiveExactZeros)
{
    // 2^-31; the value just below it must be zeroed, the limit itself kept.
    const float limit = std::ldexp (1.0f, -31);
    const float below = std::nextafter (limit, 0.0f);
    struct Case
    {
        float x;
        bool zero;
    };
    const Case cases[] = {
        { below, true },
        { -below, true },
        { limit, false },
        { -limit, false },
        { std::numeric_limits<float>::quiet_NaN(), true },
        { 1.0e-12f, true },
    };
    for (const auto& c : cases)
    {
        cmn::HushwaveReducer r;
        Stereo sig (64);
        std::fill (sig.left.begin(), sig.left.end(), c.x);
        std::fill (sig.right.begin(), sig.right.end(), c.x);
        runEasy (r, 0.0f, false, sig);
        for (int i = 0; i < sig.size(); ++i)
        {
            if (c.zero)
                ASSERT_EQ (sig.left[static_cast<size_t> (i)], 0.0f) << c.x;
            else
                ASSERT_NE (sig.left[static_cast<size_t> (i)], 0.0f) << c.x;
        }
        EXPECT_FALSE (std::isnan (r.easyGain));
        EXPECT_FALSE (std::isnan (r.easyFastPeak));
    }
}

TEST (HushwaveProcessorEasy, OppositeChannelsCancelBeforeTheMagnitude)
{
    // At sensitivity 100 the floor is 0, so a fresh reducer mutes whatever the
    // followers do not see: equal and opposite channels sum to a = 0.
    cmn::HushwaveReducer r;
    Stereo sig (1000);
    for (int i = 0; i < sig.size(); ++i)
    {
        sig.left[static_cast<size_t> (i)] = 0.3f * std::sin (0.05f * static_cast<float> (i));
        // Equal and opposite channels, so each summed sample is 0.
        sig.right[static_cast<size_t> (i)] = -sig.left[static_cast<size_t> (i)];
    }
    runEasy (r, 1.0f, false, sig);
    EXPECT_EQ (r.easyFastPeak, 0.0f);
    EXPECT_EQ (r.easySlowPeak, 0.0f);
    for (int i = 0; i < sig.size(); ++i)
        ASSERT_EQ (sig.left[static_cast<size_t> (i)], 0.0f);

    // The same samples in phase are heard.
    cmn::HushwaveReducer inPhase;
    Stereo same (1000);
    for (int i = 0; i < same.size(); ++i)
        same.left[static_cast<size_t> (i)] = same.right[static_cast<size_t> (i)] = 0.3f * std::sin (0.05f * static_cast<float> (i));
    runEasy (inPhase, 1.0f, false, same);
    // In phase the summed level reaches 2 * 0.3 = 0.6, above 0.5.
    EXPECT_GT (inPhase.easyFastPeak, 0.5f);
    EXPECT_GT (*std::max_element (same.left.begin(), same.left.end()), 0.25f);
}

TEST (HushwaveProcessorEasy, MonoMeasuresTheLeftChannelAlone)
{
    cmn::HushwaveReducer mono, stereo;
    Stereo a = noiseWithBursts (5000, 1.0e-3f, 0.25f, 11);
    // With the right channel zero the stereo sum equals the left alone, so both reducers must
    // measure the same level.
    std::fill (a.right.begin(), a.right.end(), 0.0f);
    Stereo b = a;
    const cmn::HushwaveReducer::EasySettings settings { 0.8f, false };
    // Null right channel: processed as mono.
    Pair monoPair { a.left.data(), nullptr };
    mono.processEasy (settings, monoPair, monoPair, a.size());
    stereo.processEasy (settings, b.pair(), b.pair(), b.size());
    EXPECT_EQ (a.left, b.left);
}

TEST (HushwaveProcessorEasy, BlockSizeDoesNotChangeTheResult)
{
    const Stereo in = noiseWithBursts (20000, 2.0e-3f, 0.25f, 5);
    for (bool hard : { false, true })
    {
        cmn::HushwaveReducer whole;
        Stereo ref = in;
        // The whole signal as one block gives the reference for every split.
        runEasy (whole, 0.6f, hard, ref, ref.size());
        for (int blockSize : { 1, 7, 480, 4096 })
        {
            cmn::HushwaveReducer split;
            Stereo sig = in;
            runEasy (split, 0.6f, hard, sig, blockSize);
            EXPECT_EQ (sig.left, ref.left) << blockSize;
            EXPECT_EQ (sig.right, ref.right) << blockSize;
            // The gain left at the end must match as well, not only the samples.
            EXPECT_EQ (split.easyGain, whole.easyGain);
        }
    }
}

TEST (HushwaveProcessorEasy, EmptyBlockChangesNothing)
{
    cmn::HushwaveReducer r;
    Stereo sig = noiseWithBursts (3000, 1.0e-3f, 0.25f, 9);
    runEasy (r, 0.7f, true, sig);
    const cmn::HushwaveReducer before = r;
    float x = 0.5f;
    // A negative count is handled as empty: the sample and all three state values stay.
    for (int n : { 0, -1 })
    {
        Pair p { &x, &x };
        r.processEasy ({ 0.1f, false }, p, p, n);
        EXPECT_EQ (x, 0.5f);
        EXPECT_EQ (r.easyFastPeak, before.easyFastPeak);
        EXPECT_EQ (r.easySlowPeak, before.easySlowPeak);
        EXPECT_EQ (r.easyGain, before.easyGain);
    }
}
