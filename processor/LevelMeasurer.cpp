#include "processor/LevelMeasurer.h"

#include <cmath>

namespace cmn
{

void LevelMeasurer::Client::reset() noexcept
{
    for (int channel = 0; channel < maxChannels; ++channel)
    {
        highestPeaks[channel].store(0.0f, std::memory_order_relaxed);
        silentBlocks[channel].store(false, std::memory_order_relaxed);
    }
}

float LevelMeasurer::Client::takeLevel(int channel) noexcept
{
    if (channel < 0 || channel >= maxChannels)
        return nothingMeasured;

    // The dB law is monotonic, so the level of the highest peak is the highest level;
    // it is computed here, on the reader's thread, rather than once per block.
    const auto peak = highestPeaks[channel].exchange(0.0f, std::memory_order_relaxed);
    const auto silent = silentBlocks[channel].exchange(false, std::memory_order_relaxed);
    auto level = silent ? silence : nothingMeasured;
    if (peak > 0.0f)
        level = juce::jmax(level, 20.0f * std::log10(peak));
    return level;
}

LevelMeasurer::LevelMeasurer()
{
    reset();
}

void LevelMeasurer::measure(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // The audio thread must not wait for a registration on the message thread:
    // a block that finds the list busy is simply not measured.
    const juce::SpinLock::ScopedTryLockType sl(lock);
    if (! sl.isLocked() || clients.isEmpty())
        return;

    startSample = juce::jlimit(0, buffer.getNumSamples(), startSample);
    numSamples = juce::jlimit(0, buffer.getNumSamples() - startSample, numSamples);
    const auto numChannels = juce::jmin(buffer.getNumChannels(), maxChannels);

    for (int channel = numChannels; --channel >= 0;)
    {
        // getMagnitude gives 0 for a buffer marked as cleared without reading it.
        const auto peak = numSamples > 0 ? buffer.getMagnitude(channel, startSample, numSamples) : 0.0f;
        const auto sounding = peak > 0.0f; // not for 0 or NaN: those count as silence

        for (auto* client : clients)
        {
            if (sounding)
            {
                auto& highest = client->highestPeaks[channel];
                auto previous = highest.load(std::memory_order_relaxed);
                while (peak > previous && ! highest.compare_exchange_weak(previous, peak, std::memory_order_relaxed))
                {
                }
            }
            else if (! client->silentBlocks[channel].load(std::memory_order_relaxed))
            {
                client->silentBlocks[channel].store(true, std::memory_order_relaxed);
            }
            client->numChannels.store(numChannels, std::memory_order_relaxed);
        }
    }
}

void LevelMeasurer::addClient(Client* client)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    clients.add(client);
}

void LevelMeasurer::removeClient(Client* client)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    clients.removeFirstMatchingValue(client);
}

void LevelMeasurer::reset()
{
    const juce::SpinLock::ScopedLockType sl(lock);
    for (auto* client : clients)
        client->reset();
}

} // namespace cmn
