#include "analysis/FftImpl.h"

#include "analysis/OouraFFT.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace cmn
{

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

    for (size_t k = 0; k < bins; ++k)
        magnitudes[k] = std::sqrt (real[k] * real[k] + imag[k] * imag[k]);
}

} // namespace cmn
