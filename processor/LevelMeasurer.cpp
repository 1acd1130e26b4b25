#include "processor/LevelMeasurer.h"

#include <cmath>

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
// The largest magnitude; NaN samples are skipped. Eight running maxima, so that the
// compiler can keep them in one vector register.
float peakOf (const float* samples, int numSamples) noexcept
{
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
    // Pairwise: a running maximum over the lanes would be a chain of eight dependent
    // steps, which at 32-sample blocks costs as much as the loop above.
    const auto larger = [] (float a, float b) {
        return a > b ? a : b;
    };
    const auto half0 = larger (larger (lanes[0], lanes[4]), larger (lanes[1], lanes[5]));
    const auto half1 = larger (larger (lanes[2], lanes[6]), larger (lanes[3], lanes[7]));
    return larger (half0, half1);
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
