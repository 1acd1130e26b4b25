#include "analysis/FftImpl.h"

namespace cmn
{
FftImpl::FftImpl() = default;
FftImpl::~FftImpl() = default;
void FftImpl::init (size_t n) { size = n; bins = n / 2 + 1; }
void FftImpl::getMagnitudes (const float*, float*) noexcept {}
} // namespace cmn
