#include "processor/LevelMeasurer.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace cmn
{

void LevelMeasurer::Client::reset() noexcept
{
    for (int channel = 0; channel < maxChannels; ++channel)
    {
        highestPeaks[channel].store (0.0f, std::memory_order_relaxed);
        silentBlocks[channel].store (false, std::memory_order_relaxed);
    }
}

float LevelMeasurer::Client::takeLevel (int channel) noexcept
{
    if (channel < 0 || channel >= maxChannels)
        return nothingMeasured;

    // The dB law is monotonic, so the level of the highest peak is the highest level;
    // it is computed here, on the reader's thread, rather than once per block.
    const auto peak = highestPeaks[channel].exchange (0.0f, std::memory_order_relaxed);
    const auto silent = silentBlocks[channel].exchange (false, std::memory_order_relaxed);
    auto level = silent ? silence : nothingMeasured;
    if (peak > 0.0f)
        level = juce::jmax (level, 20.0f * std::log10 (peak));
    return level;
}

namespace
{
// The largest magnitude; NaN samples are skipped (a comparison with NaN keeps the maximum).
// Eight running maxima, in two SSE registers where JUCE uses SSE, so that no step waits for
// the one before.
float peakOf (const float* samples, int numSamples) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    const auto magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto low = _mm_setzero_ps();
    auto high = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        // _mm_max_ps (a, b) gives b when a is NaN.
        low = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + i), magnitudeMask), low);
        high = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + i + 4), magnitudeMask), high);
    }
    for (; i < numSamples; ++i)
        low = _mm_max_ps (_mm_and_ps (_mm_load_ss (samples + i), magnitudeMask), low); // the other lanes meet 0

    auto m = _mm_max_ps (low, high);
    m = _mm_max_ps (m, _mm_movehl_ps (m, m));
    m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
    return _mm_cvtss_f32 (m);
#else
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
        for (int lane = 0; lane < 8; ++lane)
        {
            const auto magnitude = std::fabs (samples[i + lane]);
            lanes[lane] = magnitude > lanes[lane] ? magnitude : lanes[lane];
        }
    for (; i < numSamples; ++i)
    {
        const auto magnitude = std::fabs (samples[i]);
        lanes[0] = magnitude > lanes[0] ? magnitude : lanes[0];
    }
    float peak = 0.0f;
    for (const auto lane : lanes)
        peak = lane > peak ? lane : peak;
    return peak;
#endif
}
} // namespace

LevelMeasurer::LevelMeasurer()
{
    reset();
}

void LevelMeasurer::measure (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    Pending block;
    add (block, buffer, startSample, numSamples);
    publish (block);
}

void LevelMeasurer::accumulate (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    add (pending, buffer, 0, numSamples);
    if (publish (pending))
        pending = {};
}

void LevelMeasurer::add (Pending& p, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    startSample = juce::jlimit (0, buffer.getNumSamples(), startSample);
    numSamples = juce::jlimit (0, buffer.getNumSamples() - startSample, numSamples);
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
    if (numChannels > 0) // a block without channels leaves the count as it was
        p.numChannels = numChannels;
    p.mostChannels = juce::jmax (p.mostChannels, numChannels);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // A buffer marked as cleared holds silence whatever its memory says.
        const auto peak = buffer.hasBeenCleared() ? 0.0f : peakOf (buffer.getReadPointer (channel, startSample), numSamples);
        if (peak > 0.0f) // not for 0 or NaN: those count as silence
            p.highestPeaks[channel] = juce::jmax (p.highestPeaks[channel], peak);
        else
            p.silentBlocks[channel] = true;
    }
}

bool LevelMeasurer::publish (const Pending& p) noexcept
{
    // The audio thread must not wait for a registration on the message thread.
    const juce::SpinLock::ScopedTryLockType sl (lock);
    if (! sl.isLocked())
        return false;

    for (auto* client : clients)
    {
        // Every channel any block of the period had, not just the last block's.
        for (int channel = 0; channel < p.mostChannels; ++channel)
        {
            if (const auto peak = p.highestPeaks[channel]; peak > 0.0f)
            {
                auto& highest = client->highestPeaks[channel];
                auto previous = highest.load (std::memory_order_relaxed);
                while (peak > previous && ! highest.compare_exchange_weak (previous, peak, std::memory_order_relaxed))
                {
                }
            }
            if (p.silentBlocks[channel] && ! client->silentBlocks[channel].load (std::memory_order_relaxed))
                client->silentBlocks[channel].store (true, std::memory_order_relaxed);
        }
        if (p.numChannels > 0)
            client->numChannels.store (p.numChannels, std::memory_order_relaxed);
    }
    return true;
}

void LevelMeasurer::addClient (Client* client)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    clients.add (client);
}

void LevelMeasurer::removeClient (Client* client)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    clients.removeFirstMatchingValue (client);
}

void LevelMeasurer::reset()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto* client : clients)
        client->reset();
}

} // namespace cmn
