#pragma once

#include "analysis/FftImpl.h"

#include <vector>

namespace cmn
{

/** Real forward DFT in double precision: Ooura's radix-4 split of a real transform
    into a half-length complex transform plus a post-processing step.

    Tables are built once per length in init(); forward() allocates nothing.
    Not thread-safe (the work array is shared by all calls).

    The butterflies run in the widest vectors the processor offers (AVX-512, AVX2 or
    the SSE2 baseline, chosen at run time); every kernel computes the same sums from the
    same tables, and lengths below 64 always run on the baseline.
*/
class OouraFFT : public FftImpl::FFTCalc
{
public:
    ~OouraFFT() override = default;

    /** n: a power of two, at least 8. Nothing happens when n is the current size. */
    void init (size_t n) override;

    /** Forward transform of the n input samples; real and imag receive n / 2 + 1 values
        with the e^(−2πi·jk/n) sign (imag[0] = imag[n / 2] = 0). */
    void forward (const float* input, float* real, float* imag) override;

    /** A transform kernel: (n, input, work array, twiddle table, nw, nc, real, imag). */
    using Kernel = void (*) (int, const float*, double*, const double*, int, int, float*, float*) noexcept;

    /** Names of the kernels this processor runs, baseline first, widest last. */
    static std::vector<const char*> getAvailableKernels();

    /** Makes forward() use the named kernel instead of the widest (for tests that check
        each kernel). False, and nothing changes, for a name not available here. */
    bool useKernel (const char* name);

private:
    size_t size = 0;
    std::vector<int> ip; // ip[0] = table length nw, ip[1] = cosine-table length nc, then bit-reversal work area
    std::vector<double> w; // twiddle table w[0 .. nw − 1], then cosine table w[nw .. nw + nc − 1]
    std::vector<double> a; // the transform runs in place on n values from its first 64-byte boundary
    Kernel kernel = nullptr; // the widest available until useKernel(); set by the first forward()
};

} // namespace cmn
