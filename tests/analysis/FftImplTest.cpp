// The transform against the defining sum X[k] = Σ x[j]·e^(−2πi·jk/n).
#include "analysis/FftImpl.h"
#include "analysis/OouraFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Spectrum
{
    std::vector<float> real, imag;
};

Spectrum transform (cmn::OouraFFT& fft, const std::vector<float>& input)
{
    const size_t n = input.size();
    Spectrum s { std::vector<float> (n / 2 + 1, -1.0f), std::vector<float> (n / 2 + 1, -1.0f) };
    fft.init (n);
    fft.forward (input.data(), s.real.data(), s.imag.data());
    return s;
}

// Plain double-precision DFT of bins 0 .. n / 2 with exact twiddles from one table.
std::vector<std::complex<double>> referenceDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<double> cosTable (n), sinTable (n);

    for (size_t i = 0; i < n; ++i)
    {
        cosTable[i] = std::cos (twoPi * (double) i / (double) n);
        sinTable[i] = std::sin (twoPi * (double) i / (double) n);
    }

    std::vector<std::complex<double>> out (n / 2 + 1);

    for (size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        size_t idx = 0;

        for (size_t j = 0; j < n; ++j)
        {
            re += x[j] * cosTable[idx];
            im -= x[j] * sinTable[idx];
            idx += k;
            if (idx >= n)
                idx -= n;
        }

        out[k] = { re, im };
    }

    return out;
}

std::vector<float> randomFrame (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Largest deviation from the reference, relative to the largest reference magnitude.
double relativeError (const Spectrum& s, const std::vector<std::complex<double>>& ref)
{
    double maxErr = 0.0, maxMag = 0.0;

    for (size_t k = 0; k < ref.size(); ++k)
    {
        maxErr = std::max (maxErr, std::abs (std::complex<double> (s.real[k], s.imag[k]) - ref[k]));
        maxMag = std::max (maxMag, std::abs (ref[k]));
    }

    return maxErr / maxMag;
}

// Outputs are stored as float, so the floor is float rounding of the largest bin
// (half an ulp, 2^-24 ≈ 6e-8 of it); the double-precision transform itself adds
// orders of magnitude less. Measured: 3e-8 .. 4.5e-8 at every size.
constexpr double dftTolerance = 1.0e-7;

class FftSizes : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FftSizes, ConstantGoesToBinZeroOnly)
{
    const size_t n = GetParam();
    const float v = 0.75f;
    cmn::OouraFFT fft;
    const auto s = transform (fft, std::vector<float> (n, v));

    EXPECT_NEAR (s.real[0], (double) n * v, 1e-6 * (double) n);
    for (size_t k = 1; k <= n / 2; ++k)
    {
        ASSERT_NEAR (s.real[k], 0.0, 1e-9 * (double) n + 1e-5) << "bin " << k;
        ASSERT_NEAR (s.imag[k], 0.0, 1e-9 * (double) n + 1e-5) << "bin " << k;
    }
}

TEST_P (FftSizes, CosineAndSineAtOneBin)
{
    const size_t n = GetParam();
    cmn::OouraFFT fft;

    for (size_t k0 : { size_t (1), n / 8, n / 2 - 1 })
    {
        std::vector<float> c (n), s (n);
        for (size_t j = 0; j < n; ++j)
        {
            const double phase = twoPi * (double) ((j * k0) % n) / (double) n;
            c[j] = (float) std::cos (phase);
            s[j] = (float) std::sin (phase);
        }

        const auto cs = transform (fft, c);
        const auto ss = transform (fft, s);
        const double half = (double) n / 2.0;
        const double tol = 1e-5 * (double) n;

        EXPECT_NEAR (cs.real[k0], half, tol) << "n " << n << " k0 " << k0;
        EXPECT_NEAR (cs.imag[k0], 0.0, tol);
        EXPECT_NEAR (ss.real[k0], 0.0, tol);
        EXPECT_NEAR (ss.imag[k0], -half, tol) << "n " << n << " k0 " << k0;

        for (size_t k = 0; k <= n / 2; ++k)
        {
            if (k == k0)
                continue;
            ASSERT_NEAR (std::hypot (cs.real[k], cs.imag[k]), 0.0, tol) << "cos n " << n << " bin " << k;
            ASSERT_NEAR (std::hypot (ss.real[k], ss.imag[k]), 0.0, tol) << "sin n " << n << " bin " << k;
        }
    }
}

TEST_P (FftSizes, NyquistPatternGoesToLastBin)
{
    const size_t n = GetParam();
    std::vector<float> x (n);
    for (size_t j = 0; j < n; ++j)
        x[j] = (j % 2 == 0) ? 1.0f : -1.0f;

    cmn::OouraFFT fft;
    const auto s = transform (fft, x);

    EXPECT_NEAR (s.real[n / 2], (double) n, 1e-6 * (double) n);
    EXPECT_EQ (s.imag[n / 2], 0.0f);
    EXPECT_EQ (s.imag[0], 0.0f);
    EXPECT_NEAR (s.real[0], 0.0, 1e-6 * (double) n);
}

TEST_P (FftSizes, AgreesWithPlainDft)
{
    const size_t n = GetParam();
    const auto x = randomFrame (n, 1234u + (unsigned) n);
    cmn::OouraFFT fft;
    EXPECT_LT (relativeError (transform (fft, x), referenceDft (x)), dftTolerance) << "n " << n;
}

// Every power of two from 8 up: the bit reversal takes a different branch for odd
// and even powers, and the first/middle/last stages change with the size.
INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FftSizes,
    ::testing::Values (8, 16, 32, 64, 128, 256, 512, 1024, 2048, 8192));

// The analyser's two frame lengths, against the plain sum.
TEST (FftAnalyserSizes, AgreeWithPlainDftAt4096And16384)
{
    for (size_t n : { size_t (4096), size_t (16384) })
    {
        const auto x = randomFrame (n, 99u);
        cmn::OouraFFT fft;
        const auto ref = referenceDft (x);
        EXPECT_LT (relativeError (transform (fft, x), ref), dftTolerance) << "n " << n;

        // The magnitudes of the wrapper are those of the same transform.
        cmn::FftImpl impl;
        impl.init (n);
        std::vector<float> mags (n, -7.0f);
        impl.getMagnitudes (x.data(), mags.data());
        double maxMag = 0.0;
        for (auto& c : ref)
            maxMag = std::max (maxMag, std::abs (c));
        for (size_t k = 0; k <= n / 2; ++k)
            ASSERT_NEAR (mags[k], std::abs (ref[k]), dftTolerance * maxMag) << "bin " << k;
        EXPECT_EQ (mags[n / 2 + 1], -7.0f) << "entries beyond n / 2 are not written";
        EXPECT_EQ (mags[n - 1], -7.0f);
    }
}

// Every kernel this processor runs (the product uses only the widest) against the plain
// sum, at every length the wide kernels take: the first stage's lanes, the last radix-2 or
// radix-4 stage and the post-processing's lane order all change with the length.
TEST (FftKernels, EachAvailableKernelAgreesWithPlainDft)
{
    const auto names = cmn::OouraFFT::getAvailableKernels();
    ASSERT_FALSE (names.empty());
    EXPECT_STREQ (names.front(), "baseline");

    for (size_t n : { size_t (64), size_t (128), size_t (256), size_t (512), size_t (1024), size_t (2048), size_t (4096),
             size_t (16384) })
    {
        const auto x = randomFrame (n, 7u + (unsigned) n);
        const auto ref = referenceDft (x);

        for (const char* name : names)
        {
            cmn::OouraFFT fft;
            ASSERT_TRUE (fft.useKernel (name)) << name;
            EXPECT_LT (relativeError (transform (fft, x), ref), dftTolerance) << name << " n " << n;
        }
    }

    cmn::OouraFFT fft;
    EXPECT_FALSE (fft.useKernel ("no such kernel"));
}

// A length the transform cannot index is refused instead of corrupting memory.
TEST (FftInit, UnusableLengthsWriteNothing)
{
    for (size_t n : { size_t (0), size_t (4), size_t (1000), size_t (4097) })
    {
        cmn::FftImpl impl;
        impl.init (n);
        std::vector<float> input (4097, 1.0f), mags (4097, -3.0f);
        impl.getMagnitudes (input.data(), mags.data());
        EXPECT_EQ (mags[0], -3.0f) << "n " << n;
        EXPECT_EQ (impl.getNumBins(), 0u);
    }
}

TEST (FftInit, SameSizeKeepsResultsAndOtherSizeRebuilds)
{
    const auto x512 = randomFrame (512, 5u);
    const auto x2048 = randomFrame (2048, 6u);
    cmn::OouraFFT fft;

    const auto first = transform (fft, x512);
    fft.init (512);
    const auto again = transform (fft, x512);
    EXPECT_EQ (first.real, again.real);
    EXPECT_EQ (first.imag, again.imag);

    EXPECT_LT (relativeError (transform (fft, x2048), referenceDft (x2048)), dftTolerance);
    const auto back = transform (fft, x512);
    EXPECT_EQ (first.real, back.real);
    EXPECT_EQ (first.imag, back.imag);
}
} // namespace
