#include "processor/HushwaveReducer.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace cmn
{

namespace
{
// "Easy" per-sample coefficients. They are fixed per sample, not per second:
// the mode behaves the same at every sample rate.
constexpr float fastDecay = 0.99932873f; // about 1490 samples time constant
constexpr float slowDecay = 0.999756f; // about 4100 samples time constant
constexpr double targetScale = 4096.0; // full target gain at a fast peak of 1 / (4096 k)
constexpr double rateScale = 16.0; // the gain follows at once from a slow peak of 1/16
constexpr double hardMinRate = 0.00011337868;
constexpr double hardMinRateComplement = 0.99988663;
// Adding and removing this rounds the gain to the double spacing near 0.01, so a
// vanishing gain becomes exactly 0 instead of sinking into denormals.
constexpr double snapConstant = 0.00999999978;
// Sensitivity curve: k = kScale c + kOffset, floor offset = floorScale c.
constexpr float kScale = 0.9749757f;
constexpr float kOffset = 0.0249939f;
constexpr float floorScale = 0.9999696f;

// "Adv": threshold -90..-6 dB, depth -90..-20 dB over the normalised range.
constexpr double thresholdRangeDb = 84.0;
constexpr double depthRangeDb = 70.0;
constexpr double lowestDb = -90.0;
// Fixed values while "auto" is on; they equal the parameters' defaults.
constexpr float autoAttackMs = 1.0f;
constexpr float autoHoldMs = 5.0f;
constexpr float autoDecayMs = 250.0f;
constexpr double autoFloorDb = -55.0;

// Returns x, or 0 when |x| is below the silence limit or x is not a number: a
// NaN would otherwise enter the followers and the gate and stay there.
inline float gateSilence (float x) noexcept
{
    return std::fabs (x) >= HushwaveReducer::silenceLimit ? x : 0.0f;
}
inline bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
} // namespace

HushwaveReducer::EasyCoefficients HushwaveReducer::makeEasyCoefficients (const EasySettings& settings) noexcept
{
    const float rest = 1.0f - settings.sensitivity;
    float c = rest * rest;
    if (settings.hard)
        c = c * c;

    const float k = kScale * c + kOffset;
    const float floorOffset = floorScale * c;
    return { static_cast<double> (k), static_cast<double> (floorOffset), settings.hard };
}

HushwaveReducer::AdvCoefficients HushwaveReducer::makeAdvCoefficients (const AdvSettings& s) noexcept
{
    const float sr = s.sampleRate;
    AdvCoefficients c {};

    const double thresholdDb = thresholdRangeDb * static_cast<double> (s.threshold) + lowestDb;
    c.threshold = static_cast<float> (std::pow (10.0, thresholdDb / 20.0));

    if (s.automatic)
    {
        c.attackStep = 1000.0f / (autoAttackMs * sr);
        c.holdSamples = juce::roundToInt (autoHoldMs * sr * 0.001);
        c.decayStep = 1000.0f / (sr * autoDecayMs);
        c.floorGain = static_cast<float> (std::pow (10.0, autoFloorDb / 20.0));
    }
    else
    {
        // A time of 0 ms gives an infinite step: that phase ends within one sample.
        c.attackStep = 1000.0f / (s.attackMs * sr);
        c.holdSamples = juce::roundToInt (static_cast<double> (s.holdMs * sr) * 0.001);
        c.decayStep = 1000.0f / (s.decayMs * sr);

        const double depthDb = depthRangeDb * static_cast<double> (s.depth) + lowestDb;
        c.floorGain = depthDb > lowestDb ? static_cast<float> (std::pow (10.0, depthDb / 20.0)) : 0.0f;
    }
    return c;
}

void HushwaveReducer::processEasy (const EasySettings& settings, ChannelPair in, ChannelPair out,
    int numSamples) noexcept
{
    const auto c = makeEasyCoefficients (settings);
    if (numSamples <= 0 || in.left == nullptr || out.left == nullptr)
        return;

    const bool stereo = in.right != nullptr;
    if (c.hard)
        stereo ? runEasy<true, true> (c, in, out, numSamples) : runEasy<true, false> (c, in, out, numSamples);
    else
        stereo ? runEasy<false, true> (c, in, out, numSamples) : runEasy<false, false> (c, in, out, numSamples);
}

template <bool hard, bool stereo>
void HushwaveReducer::runEasy (const EasyCoefficients& c, ChannelPair in, ChannelPair out,
    int numSamples) noexcept
{
    float fastPeak = easyFastPeak;
    float slowPeak = easySlowPeak;
    double g = easyGain;
    float* const outRight = out.right;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x0 = gateSilence (in.left[i]);
        const float x1 = stereo ? gateSilence (in.right[i]) : 0.0f;

        // The channels are summed before the magnitude: opposite samples cancel.
        const float sum = std::fabs (x0 + x1);
        const float a = sum < 1.0f ? sum : 1.0f; // also maps inf - inf to 1

        const float decayedFast = fastDecay * fastPeak;
        fastPeak = decayedFast < a ? a : decayedFast;

        double t = targetScale * static_cast<double> (fastPeak) * c.k;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        if constexpr (hard)
        {
            const double t2 = t * t;
            t = t2 * t2;
        }

        const float decayedSlow = slowDecay * slowPeak;
        slowPeak = decayedSlow < a ? a : decayedSlow;

        const double rate = rateScale * static_cast<double> (slowPeak);
        if constexpr (hard)
        {
            if (rate > 1.0)
            {
                g = t;
            }
            else
            {
                const double r2 = rate * rate;
                const double u = r2 * r2;
                if (u < hardMinRate)
                    g = hardMinRate * t + hardMinRateComplement * g;
                else
                    g = u * t + (1.0 - u) * g;
            }
        }
        else
        {
            const double u = rate < 1.0 ? rate : 1.0;
            g = u * t + (1.0 - u) * g;
        }

        g = (g + snapConstant) - snapConstant;
        const double w = g + c.floorOffset;

        if (w < 0.0)
        {
            out.left[i] = 0.0f;
            if (outRight != nullptr)
                outRight[i] = 0.0f;
        }
        else if (w > 1.0)
        {
            out.left[i] = x0;
            if (outRight != nullptr)
                outRight[i] = x1;
        }
        else
        {
            out.left[i] = static_cast<float> (static_cast<double> (x0) * w);
            if (outRight != nullptr)
                outRight[i] = static_cast<float> (static_cast<double> (x1) * w);
        }
    }

    easyFastPeak = fastPeak;
    easySlowPeak = slowPeak;
    easyGain = g;
}

void HushwaveReducer::processAdv (const AdvSettings& settings, ChannelPair in, ChannelPair out,
    int numSamples) noexcept
{
    // makeAdvCoefficients is a pure function: settings equal bit for bit (so 0 and -0
    // stay apart) give the same coefficients.
    const auto& last = lastAdvSettings;
    if (! (sameBits (settings.threshold, last.threshold) && sameBits (settings.depth, last.depth) && settings.automatic == last.automatic && sameBits (settings.attackMs, last.attackMs) && sameBits (settings.holdMs, last.holdMs) && sameBits (settings.decayMs, last.decayMs) && sameBits (settings.sampleRate, last.sampleRate)))
    {
        lastAdvSettings = settings;
        lastAdvCoefficients = makeAdvCoefficients (settings);
    }
    const auto c = lastAdvCoefficients;
    if (numSamples <= 0 || in.left == nullptr || out.left == nullptr)
        return;

    if (in.right != nullptr)
        runAdv<true> (c, in, out, numSamples);
    else
        runAdv<false> (c, in, out, numSamples);
}

template <bool stereo>
void HushwaveReducer::runAdv (const AdvCoefficients& c, ChannelPair in, ChannelPair out,
    int numSamples) noexcept
{
    int state = gateState;
    float e = gateLevel;
    int holdCounter = gateHoldCounter;
    const float T = c.threshold;
    const float F = c.floorGain;
    float* const outRight = out.right;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x0 = gateSilence (in.left[i]);
        const float x1 = stereo ? gateSilence (in.right[i]) : 0.0f;

        // The sum of the magnitudes: two channels at T/2 each open the gate.
        const float level = static_cast<float> (static_cast<double> (std::fabs (x0)) + static_cast<double> (std::fabs (x1)));
        const bool above = level >= T;

        // Which ramp this sample takes, if any.
        enum
        {
            none,
            up,
            down
        } step = none;
        float gain = 1.0f;

        switch (state)
        {
            case closed:
                if (above)
                    step = up;
                else
                    gain = F;
                break;
            case attack:
                step = up; // an attack, once begun, runs to its end
                break;
            case hold:
                if (above)
                    holdCounter = c.holdSamples;
                else if (holdCounter > 0)
                    --holdCounter;
                else
                    step = down;
                break;
            default: // decay
                step = above ? up : down;
                break;
        }

        if (step == up)
        {
            e = e + c.attackStep;
            if (e >= 1.0f)
            {
                e = 1.0f;
                state = hold;
                holdCounter = c.holdSamples;
                gain = 1.0f;
            }
            else
            {
                state = attack;
                gain = e + (1.0f - e) * F;
            }
        }
        else if (step == down)
        {
            e = e - c.decayStep;
            if (e <= 0.0f)
            {
                e = 0.0f;
                state = closed;
                gain = F;
            }
            else
            {
                state = decay;
                gain = e + (1.0f - e) * F;
            }
        }

        out.left[i] = x0 * gain;
        if (outRight != nullptr)
            outRight[i] = x1 * gain;
    }

    gateState = state;
    gateLevel = e;
    gateHoldCounter = holdCounter;
}

} // namespace cmn
