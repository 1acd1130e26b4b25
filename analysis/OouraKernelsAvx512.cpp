// Built with -mavx512f -mfma (analysis/CMakeLists.txt): reached only through forwardAvx512,
// which OouraFFT calls when the processor has both.
#include "analysis/OouraKernels.h"

#if defined(__AVX512F__) && defined(__FMA__)
// GCC 12's AVX-512 intrinsics hand an "undefined" vector to their builtins, which its
// -Wmaybe-uninitialized takes for the use of an uninitialised value (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace cmn
{

namespace
{
// Sign masks of the real parts (even elements) and of the imaginary parts (odd elements).
HW_FFT_INLINE __m512d flipSigns (__m512d v, bool realParts) noexcept
{
    const __m512i mask = realParts ? _mm512_set4_epi64 (0, (long long) 0x8000000000000000ULL, 0, (long long) 0x8000000000000000ULL)
                                   : _mm512_set4_epi64 ((long long) 0x8000000000000000ULL, 0, (long long) 0x8000000000000000ULL, 0);
    return _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (v), mask));
}

// Four complex values (re, im, ...) in one AVX-512 register.
struct Avx512
{
    static constexpr int width = 4;
    __m512d v;

    static HW_FFT_INLINE Avx512 load (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }

    static HW_FFT_INLINE __m256d pairOf (const double* p0, const double* p1) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p0)), _mm_loadu_pd (p1), 1);
    }

    static HW_FFT_INLINE Avx512 loadLanes (const double* p, int stride) noexcept
    {
        return { _mm512_insertf64x4 (_mm512_castpd256_pd512 (pairOf (p, p + stride)), pairOf (p + 2 * stride, p + 3 * stride), 1) };
    }

    HW_FFT_INLINE void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }

    HW_FFT_INLINE void storeLanes (double* p, int stride) const noexcept
    {
        const __m256d lo = _mm512_castpd512_pd256 (v), hi = _mm512_extractf64x4_pd (v, 1);
        _mm_storeu_pd (p, _mm256_castpd256_pd128 (lo));
        _mm_storeu_pd (p + stride, _mm256_extractf128_pd (lo, 1));
        _mm_storeu_pd (p + 2 * stride, _mm256_castpd256_pd128 (hi));
        _mm_storeu_pd (p + 3 * stride, _mm256_extractf128_pd (hi, 1));
    }

    friend HW_FFT_INLINE Avx512 operator+ (Avx512 x, Avx512 y) noexcept { return { _mm512_add_pd (x.v, y.v) }; }
    friend HW_FFT_INLINE Avx512 operator- (Avx512 x, Avx512 y) noexcept { return { _mm512_sub_pd (x.v, y.v) }; }

    // i·x = (−im, re) in each lane
    HW_FFT_INLINE Avx512 timesI() const noexcept { return { flipSigns (_mm512_permute_pd (v, 0x55), true) }; }
    HW_FFT_INLINE Avx512 conj() const noexcept { return { flipSigns (v, false) }; }
    HW_FFT_INLINE Avx512 reversed() const noexcept { return { _mm512_shuffle_f64x2 (v, v, _MM_SHUFFLE (0, 1, 2, 3)) }; }

    HW_FFT_INLINE void storeSplit (float* re, float* im) const noexcept
    {
        const __m256 f = _mm512_cvtpd_ps (v); // re0 im0 re1 im1 ...
        const __m256 g = _mm256_permutevar8x32_ps (f, _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7));
        _mm_storeu_ps (re, _mm256_castps256_ps128 (g));
        _mm_storeu_ps (im, _mm256_extractf128_ps (g, 1));
    }

    static HW_FFT_INLINE __m128 floatPairsOf (const float* p0, const float* p1) noexcept
    {
        const __m128 f = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p0));
        return _mm_loadh_pi (f, reinterpret_cast<const __m64*> (p1));
    }

    static HW_FFT_INLINE Avx512 loadInput (const float* p, const int* offset) noexcept
    {
        const __m128 lo = floatPairsOf (p + offset[0], p + offset[1]);
        const __m128 hi = floatPairsOf (p + offset[2], p + offset[3]);
        return { _mm512_cvtps_pd (_mm256_insertf128_ps (_mm256_castps128_ps256 (lo), hi, 1)) };
    }

    // A twiddle factor per lane: (wr, wr) and (wi, wi); x·w = x·wr ∓ swap(x)·wi in one
    // fused multiply with alternating subtract and add.
    struct Twiddle
    {
        __m512d r, i;

        static HW_FFT_INLINE Twiddle broadcast (double wr, double wi) noexcept
        {
            return { _mm512_set1_pd (wr), _mm512_set1_pd (wi) };
        }

        static HW_FFT_INLINE Twiddle lanes (const double* wr, const double* wi) noexcept
        {
            return { _mm512_setr_pd (wr[0], wr[0], wr[1], wr[1], wr[2], wr[2], wr[3], wr[3]),
                _mm512_setr_pd (wi[0], wi[0], wi[1], wi[1], wi[2], wi[2], wi[3], wi[3]) };
        }

        static HW_FFT_INLINE Twiddle halfCosines (const double* up, const double* down) noexcept
        {
            const __m512d u = _mm512_castpd256_pd512 (_mm256_loadu_pd (up)); // up[0 .. 3]
            const __m512d d = _mm512_castpd256_pd512 (_mm256_loadu_pd (down - 3)); // down[-3 .. 0]
            return { _mm512_sub_pd (_mm512_set1_pd (0.5), _mm512_permutexvar_pd (_mm512_setr_epi64 (3, 3, 2, 2, 1, 1, 0, 0), d)),
                _mm512_permutexvar_pd (_mm512_setr_epi64 (0, 0, 1, 1, 2, 2, 3, 3), u) };
        }

        // Groups g, g + 1 share wk2 = w[g], w[g + 1], and groups g + 2, g + 3 share
        // w[g + 2], w[g + 3]; their wk1 are w[2g .. 2g + 7].
        // w1 = wk1; w2 = wk2 and i·wk2; w3 = conj(w1) + 2·im(w2)·i·w1.
        static HW_FFT_INLINE void groups (const double* w, int g, Twiddle& w1, Twiddle& w2, Twiddle& w3) noexcept
        {
            const __m512d wk1 = _mm512_loadu_pd (w + 2 * g);
            const __m512d wk2 = _mm512_castpd256_pd512 (_mm256_loadu_pd (w + g));
            w1 = of (wk1);
            const __m512d r2 = _mm512_permutexvar_pd (_mm512_setr_epi64 (0, 0, 1, 1, 2, 2, 3, 3), wk2);
            w2 = { _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (r2),
                       _mm512_setr_epi64 (0, 0, (long long) 0x8000000000000000ULL,
                           (long long) 0x8000000000000000ULL, 0, 0,
                           (long long) 0x8000000000000000ULL,
                           (long long) 0x8000000000000000ULL))),
                _mm512_permutexvar_pd (_mm512_setr_epi64 (1, 1, 0, 0, 3, 3, 2, 2), wk2) };
            const Avx512 x { wk1 };
            w3 = of (_mm512_fmadd_pd (_mm512_add_pd (w2.i, w2.i), x.timesI().v, x.conj().v));
        }

        // The twiddle of each lane of a complex vector.
        static HW_FFT_INLINE Twiddle of (__m512d v) noexcept { return { _mm512_movedup_pd (v), _mm512_permute_pd (v, 0xFF) }; }

        HW_FFT_INLINE Avx512 operator* (Avx512 x) const noexcept
        {
            return { _mm512_fmaddsub_pd (x.v, r, _mm512_mul_pd (_mm512_permute_pd (x.v, 0x55), i)) };
        }
    };
};
} // namespace

void forwardAvx512 (int n, const float* input, double* a, const double* w, int nw, int nc, float* real,
    float* imag) noexcept
{
    OouraKernels<Avx512>::forward (n, input, a, w, nw, nc, real, imag);
}

} // namespace cmn
#endif
