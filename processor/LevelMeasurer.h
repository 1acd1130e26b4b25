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
    static constexpr float silence = -96.0f; // dB: a block of digital silence

    // The record a display embeds. The measurer raises each channel's highest peak of the
    // blocks since the last read; the display takes each level (in dB) and so starts the
    // next period. Lock-free on both sides: plain atomics, no waiting.
    // numChannels is written by the audio thread and read by any thread.
    struct Client
    {
        std::atomic<int> numChannels { 0 };

        void reset() noexcept;
        // Reader side: the highest level of a channel since the last read, at least
        // nothingMeasured (silence when only digital silence came), and marks it as read.
        float takeLevel (int channel) noexcept;

    private:
        friend class LevelMeasurer;
        // Linear, above 0; 0 while no block with a sound came.
        std::atomic<float> highestPeaks[maxChannels] {};
        // Whether a block of digital silence came.
        std::atomic<bool> silentBlocks[maxChannels] {};
    };

    LevelMeasurer();

    // Audio thread. Never blocks: while another thread holds the client list
    // (registration), the block is not measured.
    void measure (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    // Audio thread: measures the block like measure(), but a result the clients cannot take
    // (the client list is busy) is kept and handed over with the next call rather than lost.
    // The processor calls it with its blocks gathered (SignalGatherer), so a hand-over
    // covers at least a few milliseconds however short the device's blocks are.
    void accumulate (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Message thread.
    void addClient (Client* client);
    void removeClient (Client* client);
    void reset();

    // The display's choice of measurement; per-channel peaks are the only one.
    int mode = 0;

    // Guards the client list and every measurement; public so that a test can hold it.
    // A spin lock: the audio thread only tries it, and releasing a mutex is a system call
    // that may block.
    juce::SpinLock& getLock() noexcept { return lock; }

private:
    // Audio thread: the blocks measured since the last hand-over.
    struct Pending
    {
        float highestPeaks[maxChannels] {}; // 0: no sounding block
        bool silentBlocks[maxChannels] {};
        int numChannels = 0;
        int mostChannels = 0; // the most channels of any block since the hand-over
    };

    static void add (Pending& pending, const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    // Audio thread: hands pending to the clients; false when the client list is busy.
    bool publish (const Pending& pending) noexcept;

    Pending pending;
    juce::Array<Client*> clients;
    juce::SpinLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeasurer)
};

} // namespace cmn
