#include "analysis/FftImpl.h"

#include "analysis/OouraFFT.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace cmn
{

namespace
{
using MagnitudesFunction = void (*) (const float*, const float*, float*, size_t) noexcept;

// |re + i·im| of each bin.
inline __attribute__ ((always_inline)) void magnitudesLoop (const float* re, const float* im, float* out,
    size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
        out[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
}

void magnitudesBaseline (const float* re, const float* im, float* out, size_t count) noexcept
{
    magnitudesLoop (re, im, out, count);
}

// The same loop built for AVX2: eight bins per square root. Chosen by a check of the
// processor at the first call, not by an ifunc resolver, which would run before a
// sanitizer's runtime is ready.
#if defined(__x86_64__)
__attribute__ ((target ("avx2"))) void magnitudesAvx2 (const float* re, const float* im, float* out,
    size_t count) noexcept
{
    magnitudesLoop (re, im, out, count);
}
#endif

MagnitudesFunction chooseMagnitudes() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return magnitudesAvx2;
#endif
    return magnitudesBaseline;
}
} // namespace

FftImpl::FftImpl()
    : calc (std::make_unique<OouraFFT>())
{
}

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

    static const MagnitudesFunction magnitudesOf = chooseMagnitudes();
    magnitudesOf (real.data(), imag.data(), magnitudes, bins);
}

} // namespace cmn
