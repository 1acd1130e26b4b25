#include "analysis/FftImpl.h"

#include "analysis/OouraFFT.h"

#include <cmath>

namespace cmn
{

FftImpl::FftImpl() : calc (std::make_unique<OouraFFT>()) {}

FftImpl::~FftImpl() = default;

void FftImpl::init (size_t n)
{
    size = n;
    calc->init (n);
    bins = n / 2 + 1;
    real.resize (n);
    imag.resize (n);
}

void FftImpl::getMagnitudes (const float* input, float* magnitudes) noexcept
{
    calc->forward (input, real.data(), imag.data());

    for (size_t k = 0; k < bins; ++k)
        magnitudes[k] = std::sqrt (real[k] * real[k] + imag[k] * imag[k]);
}

} // namespace cmn
