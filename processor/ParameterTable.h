#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <vector>

namespace cmn
{

/**
    The processor's parameter table: one linear ramp per parameter identifier, fixed
    after the processor is built.

    The message thread publishes each parameter's target (publish()); the audio thread
    takes the published targets over into the ramps at the start of a block
    (takeOverTargets()) and is the only one to step the ramps while audio plays. While
    no audio plays (before prepare() and after stop()), the message thread owns the ramps.

    Use it for values that a block reads once or ramps over; it is not a parameter store:
    the values themselves live in the parameters.
*/
class ParameterTable
{
public:
    // One entry: the latest target and the ramp towards it.
    class Entry
    {
    public:
        // Latest target: a linear gain for the level parameters, the plain parameter
        // value otherwise (0 or 1 for on/off parameters, milliseconds for times).
        // Lock-free; safe on any thread.
        float getTarget() const noexcept { return target.load (std::memory_order_acquire); }
        // The same value as the parameter's normalised 0..1 value (what getValue() gives),
        // published with the target. Lock-free; safe on any thread.
        float getNormalisedTarget() const noexcept { return normalised.load (std::memory_order_acquire); }
        // Any thread: the parameter's present plain value (0 without a parameter).
        float getRawValue() const noexcept { return rawValue != nullptr ? rawValue->load() : 0.0f; }

        // Set by any thread when the parameter changed since the last update.
        std::atomic<bool> changed { false };
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;

    private:
        friend class ParameterTable;
        std::atomic<float> target { 0.0f };
        std::atomic<float> normalised { 0.0f };
        std::atomic<float>* rawValue = nullptr;
        const juce::RangedAudioParameter* parameter = nullptr;
    };

    ParameterTable() = default;

    // Message thread, while the processor is built: the entry of a parameter, in parameter
    // order. rawValue is the parameter's plain value as the value tree keeps it.
    Entry& add (const juce::String& parameterID, std::atomic<float>* rawValue, const juce::RangedAudioParameter* parameter);

    // Any thread: the entry of an identifier, or nullptr. Compares strings: look entries
    // up once and keep the pointer rather than look up on the audio thread.
    const Entry* find (const juce::String& parameterID) const;
    Entry* find (const juce::String& parameterID);
    // The entry of a known identifier; throws std::out_of_range otherwise (tests).
    Entry& at (const juce::String& parameterID) { return entries.at (parameterID); }

    // Any thread: marks the entry as changed; false for an unknown identifier.
    bool flag (const juce::String& parameterID);

    // Message thread: calls update (identifier, entry) for every flagged entry (every
    // entry when all is true) after clearing its flag.
    template <typename Update>
    void forEachChanged (bool all, Update&& update)
    {
        for (auto& [id, entry] : entries)
            if (entry.changed.exchange (false) || all)
                update (id, entry);
    }

    // Message thread: publishes the entry's new target for the parameter's plain value,
    // together with that value normalised. While no audio plays the ramp heads for it at once.
    void publish (Entry& entry, float value, float target);

    // Message thread, before audio starts: every ramp takes rampSeconds at sampleRate (Hz)
    // and starts at its target; the audio thread owns the ramps from now on.
    void prepare (double sampleRate, double rampSeconds);
    // Message thread, after audio stopped: the ramps go back to the message thread.
    void stop() noexcept { playing.store (false); }

    // Audio thread: the ramps head for the targets published since the last call. Costs one
    // atomic read when nothing was published.
    void takeOverTargets() noexcept;

    // Any thread: the identifiers in the table, sorted.
    juce::StringArray getIdentifiers() const;

private:
    std::map<juce::String, Entry> entries;
    // The same entries in parameter order, walked when targets are taken over
    // (a map walk chases one pointer per node).
    std::vector<Entry*> entriesInOrder;
    std::atomic<bool> playing { false };
    // Counts the targets published; the audio thread walks the entries only when it moved.
    std::atomic<juce::uint32> publishedCount { 0 };
    juce::uint32 takenOverCount = 0; // audio thread while playing
};

} // namespace cmn
