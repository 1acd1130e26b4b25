#pragma once

#include "analysis/FftImpl.h"

#include <vector>

namespace cmn
{

/** Real forward DFT in double precision: Ooura's radix-4 split of a real transform
    into a half-length complex transform plus a post-processing step.

    Tables are built once per length in init(); forward() allocates nothing.
    Not thread-safe (the work array is shared by all calls).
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

private:
    size_t size = 0;
    std::vector<int> ip;    // ip[0] = table length nw, ip[1] = cosine-table length nc, then bit-reversal work area
    std::vector<double> w;  // twiddle table w[0 .. nw − 1], then cosine table w[nw .. nw + nc − 1]
    std::vector<double> a;  // the transform runs in place on n values from its first 64-byte boundary
};

} // namespace cmn
