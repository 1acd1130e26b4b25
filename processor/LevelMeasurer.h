#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace cmn
{

// Per-channel peak levels in dB, measured on the audio thread after every block
// and handed to any number of displays. Reference counted, so a display keeps
// the measurer it is attached to alive even after the processor dropped it.
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 8;
    static constexpr float nothingMeasured = -100.0f; // dB: no block since the last read
    static constexpr float silence = -96.0f;          // dB: a block of digital silence

    // The record a display embeds. The measurer raises `levels` under `lock`;
    // the display takes each level and puts nothingMeasured back under the same lock.
    // numChannels is written by the audio thread and read by any thread without the lock.
    struct Client
    {
        float levels[maxChannels] = { nothingMeasured, nothingMeasured, nothingMeasured, nothingMeasured,
                                      nothingMeasured, nothingMeasured, nothingMeasured, nothingMeasured };
        std::atomic<int> numChannels { 0 };
        juce::SpinLock lock;

        void reset() noexcept;
        // Reader side: returns the level of a channel and marks it as read.
        float takeLevel(int channel) noexcept;
    };

    LevelMeasurer();

    // Audio thread. Never blocks: while another thread holds the client list
    // (registration), or a record's lock, that part of the block is not measured.
    void measure(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    // Message thread.
    void addClient(Client* client);
    void removeClient(Client* client);
    void reset();

    // Per-channel peak measurement, the only one in use.
    int mode = 0;

    // Guards the client list and every measurement; public so that a test can hold it.
    // A spin lock: the audio thread only tries it, and releasing a mutex is a system call
    // that may block.
    juce::SpinLock& getLock() noexcept { return lock; }

private:
    juce::Array<Client*> clients;
    juce::SpinLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LevelMeasurer)
};

} // namespace cmn
