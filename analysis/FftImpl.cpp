#include "analysis/FftImpl.h"

#include "analysis/OouraFFT.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace cmn
{

namespace
{
// |re + i·im| of each bin. Built twice, for AVX2 (eight bins per square root) and for the
// baseline, and chosen by the processor when the program loads.
#if defined(__x86_64__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void magnitudesOf (const float* re, const float* im, float* out, size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
        out[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
}
} // namespace

FftImpl::FftImpl() : calc (std::make_unique<OouraFFT>()) {}

FftImpl::~FftImpl() = default;

void FftImpl::init (size_t n)
{
    // The transform indexes its tables by halving n down to 8: any other length would
    // read and write outside them. Refuse it and leave the engine unusable (no output).
    if (n < 8 || (n & (n - 1)) != 0)
    {
        jassertfalse;
        size = bins = 0;
        return;
    }

    size = n;
    calc->init (n);
    bins = n / 2 + 1;
    real.resize (n);
    imag.resize (n);
}

void FftImpl::getMagnitudes (const float* input, float* magnitudes) noexcept
{
    if (bins == 0)
        return; // not initialised with a usable length

    calc->forward (input, real.data(), imag.data());

    magnitudesOf (real.data(), imag.data(), magnitudes, bins);
}

} // namespace cmn
