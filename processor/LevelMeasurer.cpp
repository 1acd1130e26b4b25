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
using Lanes = float[LevelMeasurer::peakLanes];

// Raises the eight running maxima by the magnitudes of the samples (NaN samples are
// skipped: a comparison with NaN keeps the maximum); true when a sample above 0 came.
// The maxima are reduced to one peak only at the hand-over: reducing them after every
// block costs, at 32-sample blocks, as much as the search itself.
bool raisePeaks (Lanes& lanes, const float* samples, int numSamples) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    static_assert (LevelMeasurer::peakLanes == 8);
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

    const auto sound = _mm_movemask_ps (_mm_cmpgt_ps (_mm_max_ps (low, high), _mm_setzero_ps())) != 0;
    _mm_storeu_ps (lanes, _mm_max_ps (low, _mm_loadu_ps (lanes)));
    _mm_storeu_ps (lanes + 4, _mm_max_ps (high, _mm_loadu_ps (lanes + 4)));
    return sound;
#else
    float block[LevelMeasurer::peakLanes] = {};
    int i = 0;
    for (; i + LevelMeasurer::peakLanes <= numSamples; i += LevelMeasurer::peakLanes)
        for (int lane = 0; lane < LevelMeasurer::peakLanes; ++lane)
        {
            const auto magnitude = std::fabs (samples[i + lane]);
            block[lane] = magnitude > block[lane] ? magnitude : block[lane];
        }
    for (; i < numSamples; ++i)
    {
        const auto magnitude = std::fabs (samples[i]);
        block[0] = magnitude > block[0] ? magnitude : block[0];
    }
    bool sound = false;
    for (int lane = 0; lane < LevelMeasurer::peakLanes; ++lane)
    {
        sound = sound || block[lane] > 0.0f;
        lanes[lane] = block[lane] > lanes[lane] ? block[lane] : lanes[lane];
    }
    return sound;
#endif
}

float highestOf (const Lanes& lanes) noexcept
{
    float peak = 0.0f;
    for (const auto lane : lanes)
        peak = lane > peak ? lane : peak;
    return peak;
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
    if (pending.numSamples >= publishSamples && publish (pending))
        pending = {};
}

void LevelMeasurer::add (Pending& p, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    startSample = juce::jlimit (0, buffer.getNumSamples(), startSample);
    numSamples = juce::jlimit (0, buffer.getNumSamples() - startSample, numSamples);
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
    p.numSamples += numSamples;
    if (numChannels > 0) // a block without channels leaves the count as it was
        p.numChannels = numChannels;
    p.mostChannels = juce::jmax (p.mostChannels, numChannels);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // A buffer marked as cleared holds silence whatever its memory says; a block of
        // only 0 or NaN counts as silence too.
        if (buffer.hasBeenCleared() || ! raisePeaks (p.peaks[channel], buffer.getReadPointer (channel, startSample), numSamples))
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
            if (const auto peak = highestOf (p.peaks[channel]); peak > 0.0f)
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
