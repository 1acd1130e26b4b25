#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmn
{

/**
    The dry and the processed signal of consecutive blocks, gathered so that the meters and
    the analysers take them once per handOverSamples rather than once per block: a hand-over
    costs as much for 32 samples as for 480, while a display that draws at most 60 frames
    a second (16.7 ms each) cannot tell 5.3 ms of delay.

    Each block: gatherDry() copies the block's input, which serves as the dry signal of the
    bypass crossfade; gatherProcessed() copies the finished block and says when a hand-over's
    worth is there; the owner then reads getDry() and getProcessed() and calls startOver().

    Message thread: prepare(), while no audio runs. Audio thread: everything else; nothing
    here allocates, locks or waits.
*/
class SignalGatherer
{
public:
    static constexpr int handOverSamples = 256; // 5.3 ms at 48 kHz

    SignalGatherer() = default;

    // Room for blocks of up to maxBlockSize samples with numChannels channels (at least 1).
    void prepare (int numChannels, int maxBlockSize);
    // Whether prepare() ran: until then no block can be gathered.
    bool isPrepared() const noexcept { return capacity > 0; }
    // The most samples one block may have.
    int getMaxBlockSize() const noexcept { return maxBlock; }

    // Gathers the block's dry signal: its first numInputs channels, silence on the others.
    // The block must not be longer than getMaxBlockSize(). Returns the block's dry channels
    // (getNumChannels() of them; valid until the next call) in the gathered memory.
    const float* const* gatherDry (const juce::AudioBuffer<float>& block, int numInputs) noexcept;
    int getNumChannels() const noexcept { return numChannels; }
    // The same block processed (same length); true when a hand-over's worth is gathered.
    bool gatherProcessed (const juce::AudioBuffer<float>& block) noexcept;

    // What was gathered since the last startOver(), as buffers of exactly that length that
    // refer to the gathered memory.
    juce::AudioBuffer<float> getDry() noexcept { return viewOf (dry); }
    juce::AudioBuffer<float> getProcessed() noexcept { return viewOf (processed); }
    void startOver() noexcept { gathered = 0; }

private:
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& signal) noexcept;

    juce::AudioBuffer<float> dry, processed; // numChannels × capacity
    juce::HeapBlock<const float*> dryOfBlock; // numChannels pointers into dry
    int numChannels = 1;
    int maxBlock = 0;
    int capacity = 0;
    int gathered = 0; // samples of both since startOver()
    int pending = 0; // samples of the block whose dry signal came, waiting for its processed one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalGatherer)
};

} // namespace cmn
