#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace cmn
{

/** Magnitude spectra of real frames of one fixed power-of-two length.

    Owns one transform object and its float output arrays; after init() nothing
    is allocated. Not thread-safe: each analyser owns one and calls it only from
    its own thread.
*/
class FftImpl
{
public:
    /** A real forward transform of n samples into n / 2 + 1 complex bins. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;

        /** Prepares for transforms of n real samples (a power of two, at least 8).
            Calling it again with the same n keeps the tables. */
        virtual void init (size_t n) = 0;

        /** real[k] + i·imag[k] = Σ input[j]·e^(−2πi·jk/n), unscaled, for k = 0 .. n / 2.
            Both outputs must hold n / 2 + 1 floats. */
        virtual void forward (const float* input, float* real, float* imag) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    /** Sizes the engine for frames of n samples (a power of two, at least 8). Any other n
        is refused (asserts in debug builds) and getMagnitudes() then writes nothing. */
    void init (size_t n);

    /** magnitudes[k] = |X[k]| for k = 0 .. n / 2 of the n input samples (unscaled, so a
        constant v gives n·v at bin 0). Entries of magnitudes beyond n / 2 are not written;
        before a successful init() nothing is written. */
    void getMagnitudes (const float* input, float* magnitudes) noexcept;

    size_t getSize() const noexcept { return size; }
    size_t getNumBins() const noexcept { return bins; }

private:
    std::unique_ptr<FFTCalc> calc;
    size_t size = 0;
    size_t bins = 0;
    std::vector<float> real;
    std::vector<float> imag;
};

} // namespace cmn
