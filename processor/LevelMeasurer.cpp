#include "processor/LevelMeasurer.h"

#include <cmath>

namespace cmn
{

void LevelMeasurer::Client::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);
    for (auto& level : levels)
        level = nothingMeasured;
}

float LevelMeasurer::Client::takeLevel(int channel) noexcept
{
    if (channel < 0 || channel >= maxChannels)
        return nothingMeasured;

    const juce::SpinLock::ScopedLockType sl(lock);
    const auto level = levels[channel];
    levels[channel] = nothingMeasured;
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
        const auto level = peak > 0.0f ? 20.0f * std::log10(peak) : silence;

        for (auto* client : clients)
        {
            // Held by the display's timer for a few field accesses only; if it is held
            // right now this channel's level for this block is dropped, never waited for.
            if (! client->lock.tryEnter())
                continue;

            if (level >= client->levels[channel])
                client->levels[channel] = level;
            client->numChannels.store(numChannels, std::memory_order_relaxed);
            client->lock.exit();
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
