/*
 * Keeps one entry per parameter identifier in a map, plus pointers to the same entries in a vector
 * in the order they were added. The message thread flags changes and publishes targets. Each
 * publish() bumps a counter that takeOverTargets() on the audio thread compares with its own copy,
 * so the ramps are walked only after something was published. prepare() and stop() switch playing,
 * which decides whether publish() sets the ramp target itself.
 */
#include "processor/ParameterTable.h"

namespace cmn
{

ParameterTable::Entry& ParameterTable::add (const juce::String& parameterID, std::atomic<float>* rawValue,
    const juce::RangedAudioParameter* parameter)
{
    // operator[] creates a default entry for a new identifier; map nodes never move, so the
    // pointer kept in entriesInOrder stays valid. An identifier added twice reuses its entry and
    // is listed twice in entriesInOrder.
    auto& entry = entries[parameterID];
    entry.rawValue = rawValue;
    entry.parameter = parameter;
    entriesInOrder.push_back (&entry);
    return entry;
}

const ParameterTable::Entry* ParameterTable::find (const juce::String& parameterID) const
{
    const auto it = entries.find (parameterID);
    return it != entries.end() ? &it->second : nullptr;
}

ParameterTable::Entry* ParameterTable::find (const juce::String& parameterID)
{
    const auto it = entries.find (parameterID);
    return it != entries.end() ? &it->second : nullptr;
}

bool ParameterTable::flag (const juce::String& parameterID)
{
    auto* entry = find (parameterID);
    if (entry == nullptr)
        return false;
    entry->changed.store (true);
    return true;
}

void ParameterTable::publish (Entry& entry, float value, float target)
{
    entry.normalised.store (entry.parameter != nullptr ? entry.parameter->convertTo0to1 (value) : 0.0f,
        std::memory_order_release);
    entry.target.store (target, std::memory_order_release);

    if (! playing.load())
        entry.ramp.setTargetValue (target);

    // After the target: an audio thread that sees the new count also sees the target.
    publishedCount.fetch_add (1, std::memory_order_release);
}

void ParameterTable::prepare (double sampleRate, double rampSeconds)
{
    playing.store (false);
    for (auto* entry : entriesInOrder)
    {
        entry->ramp.reset (sampleRate, rampSeconds);
        entry->ramp.setCurrentAndTargetValue (entry->getTarget());
    }
    // Counts published up to here count as taken over, since each ramp was just set to its target.
    takenOverCount = publishedCount.load (std::memory_order_acquire);
    playing.store (true);
}

void ParameterTable::takeOverTargets() noexcept
{
    const auto count = publishedCount.load (std::memory_order_acquire);
    if (count == takenOverCount)
        return;
    takenOverCount = count;
    for (auto* entry : entriesInOrder)
        entry->ramp.setTargetValue (entry->getTarget());
}

juce::StringArray ParameterTable::getIdentifiers() const
{
    juce::StringArray ids;
    for (const auto& entry : entries)
        ids.add (entry.first);
    return ids;
}

} // namespace cmn
