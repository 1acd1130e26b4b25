#pragma once

namespace cmn
{

/**
    The two noise-reduction modes of the product and the state they keep.

    "Easy" is a one-knob broadband downward expander driven by a sensitivity and
    a soft/hard curve; "Adv" is a gate with threshold, depth, attack, hold and
    decay. Both work on one or two channels in place and carry their state from
    block to block: nothing resets it after construction, and running one mode
    leaves the other's state as it was.

    Audio thread only: process calls are noexcept, allocation-free and
    lock-free. The settings are plain values that the owner reads once per block.
    Use this class for the sample work; the processor owns one and feeds it.
*/
class HushwaveReducer
{
public:
    /** Two sample pointers, left then right; right may be null (mono), both may
        be null (no channel). Input and output may point at the same memory. */
    struct ChannelPair
    {
        float* left = nullptr;
        float* right = nullptr;
    };

    /** "Easy" settings for one block. */
    struct EasySettings
    {
        float sensitivity = 0.5f; // normalised "e_sens", 0..1
        bool hard = false; // "e_type": true for the steep "Hard" curve
    };

    /** "Adv" settings for one block. */
    struct AdvSettings
    {
        float threshold = 0.5f; // normalised "threshold", 0..1 (maps to -90..-6 dB)
        float depth = 0.5f; // normalised "depth", 0..1 (maps to -90..-20 dB, -90 = mute)
        bool automatic = false; // "auto": fixed 1/5/250 ms and -55 dB replace the four below
        float attackMs = 1.0f; // 0..500 ms; 0 opens within one sample
        float holdMs = 5.0f; // 0..2000 ms
        float decayMs = 250.0f; // 0..2000 ms; 0 closes within one sample
        float sampleRate = 44100.0f; // Hz
    };

    /** States of the "Adv" gate, stored as an int. */
    enum GateState : int
    {
        closed = 0,
        attack = 1,
        hold = 2,
        decay = 3
    };

    /** Per-block constants of "Adv", derived from its settings (two pow calls). */
    struct AdvCoefficients
    {
        float threshold; // linear level T at or above which the gate opens
        float floorGain; // gain F while closed, 0..1
        float attackStep; // opening added per sample during the attack (may be +inf)
        float decayStep; // opening removed per sample during the decay (may be +inf)
        int holdSamples; // samples the gate stays open after the last sample >= T
    };

    /** Per-block constants of "Easy". */
    struct EasyCoefficients
    {
        double k; // target gain per unit of fast peak, divided by 4096
        double floorOffset; // lowest applied gain, 0..0.9999696
        bool hard;
    };

    static AdvCoefficients makeAdvCoefficients (const AdvSettings& settings) noexcept;
    static EasyCoefficients makeEasyCoefficients (const EasySettings& settings) noexcept;

    /** "Easy" on numSamples samples (audio thread). A block of 0 or fewer
        samples changes nothing. */
    void processEasy (const EasySettings& settings, ChannelPair in, ChannelPair out, int numSamples) noexcept;

    /** "Adv" on numSamples samples (audio thread). A block of 0 or fewer
        samples changes nothing. */
    void processAdv (const AdvSettings& settings, ChannelPair in, ChannelPair out, int numSamples) noexcept;

    /** Magnitudes below this (2^-31) count as silence; so does NaN. */
    static constexpr float silenceLimit = 4.656613e-10f;

    // State, read by tests and never reset. "Adv" gate:
    int gateState = closed;
    float gateLevel = 0.0f; // opening e, 0 (closed) .. 1 (open)
    int gateHoldCounter = 0; // samples of hold left
    // "Easy" expander:
    float easyFastPeak = 0.0f; // fast peak follower of |left + right|
    float easySlowPeak = 0.0f; // slow peak follower of |left + right|
    double easyGain = 0.0; // smoothed gain, 0..1

private:
    // The last block's "Adv" settings and their coefficients: the settings change
    // rarely, and the two pow calls would otherwise run for every block.
    AdvSettings lastAdvSettings;
    AdvCoefficients lastAdvCoefficients = makeAdvCoefficients (lastAdvSettings);

    template <bool hard, bool stereo>
    void runEasy (const EasyCoefficients& c, ChannelPair in, ChannelPair out, int numSamples) noexcept;

    template <bool stereo>
    void runAdv (const AdvCoefficients& c, ChannelPair in, ChannelPair out, int numSamples) noexcept;
};

} // namespace cmn
