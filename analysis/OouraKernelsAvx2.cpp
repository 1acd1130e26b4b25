// Built with -mavx2 -mfma (analysis/CMakeLists.txt): reached only through forwardAvx2Fma,
// which OouraFFT calls when the processor has both.
#include "analysis/OouraKernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace cmn
{

namespace
{
// Two complex values (re, im, re, im) in one AVX register.
struct Avx2
{
    static constexpr int width = 2;
    __m256d v;

    static HW_FFT_INLINE Avx2 load (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }

    static HW_FFT_INLINE Avx2 loadLanes (const double* p, int stride) noexcept
    {
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (p)), _mm_loadu_pd (p + stride), 1) };
    }

    HW_FFT_INLINE void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }

    HW_FFT_INLINE void storeLanes (double* p, int stride) const noexcept
    {
        _mm_storeu_pd (p, _mm256_castpd256_pd128 (v));
        _mm_storeu_pd (p + stride, _mm256_extractf128_pd (v, 1));
    }

    friend HW_FFT_INLINE Avx2 operator+ (Avx2 x, Avx2 y) noexcept { return { _mm256_add_pd (x.v, y.v) }; }
    friend HW_FFT_INLINE Avx2 operator- (Avx2 x, Avx2 y) noexcept { return { _mm256_sub_pd (x.v, y.v) }; }

    // i·x = (−im, re) in each lane
    HW_FFT_INLINE Avx2 timesI() const noexcept
    {
        return { _mm256_xor_pd (_mm256_permute_pd (v, 0x5), _mm256_setr_pd (-0.0, 0.0, -0.0, 0.0)) };
    }

    HW_FFT_INLINE Avx2 conj() const noexcept { return { _mm256_xor_pd (v, _mm256_setr_pd (0.0, -0.0, 0.0, -0.0)) }; }
    HW_FFT_INLINE Avx2 reversed() const noexcept { return { _mm256_permute2f128_pd (v, v, 1) }; }

    HW_FFT_INLINE void storeSplit (float* re, float* im) const noexcept
    {
        const __m128 f = _mm256_cvtpd_ps (v); // re0 im0 re1 im1
        const __m128 g = _mm_shuffle_ps (f, f, _MM_SHUFFLE (3, 1, 2, 0)); // re0 re1 im0 im1
        _mm_storel_pi (reinterpret_cast<__m64*> (re), g);
        _mm_storeh_pi (reinterpret_cast<__m64*> (im), g);
    }

    static HW_FFT_INLINE Avx2 loadInput (const float* p, const int* offset) noexcept
    {
        __m128 f = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p + offset[0]));
        f = _mm_loadh_pi (f, reinterpret_cast<const __m64*> (p + offset[1]));
        return { _mm256_cvtps_pd (f) };
    }

    // A twiddle factor per lane: (wr, wr) and (wi, wi); x·w = x·wr ∓ swap(x)·wi in one
    // fused multiply with alternating subtract and add.
    struct Twiddle
    {
        __m256d r, i;

        static HW_FFT_INLINE Twiddle broadcast (double wr, double wi) noexcept
        {
            return { _mm256_set1_pd (wr), _mm256_set1_pd (wi) };
        }

        static HW_FFT_INLINE Twiddle lanes (const double* wr, const double* wi) noexcept
        {
            return { _mm256_setr_pd (wr[0], wr[0], wr[1], wr[1]), _mm256_setr_pd (wi[0], wi[0], wi[1], wi[1]) };
        }

        static HW_FFT_INLINE Twiddle halfCosines (const double* up, const double* down) noexcept
        {
            const __m256d u = _mm256_castpd128_pd256 (_mm_loadu_pd (up)); // up[0] up[1]
            const __m256d d = _mm256_castpd128_pd256 (_mm_loadu_pd (down - 1)); // down[-1] down[0]
            return { _mm256_sub_pd (_mm256_set1_pd (0.5), _mm256_permute4x64_pd (d, 0x05)), // down[0] ×2, down[-1] ×2
                _mm256_permute4x64_pd (u, 0x50) }; // up[0] ×2, up[1] ×2
        }

        // Groups g (even) and g + 1 share wk2 = w[g], w[g + 1]; their wk1 are w[2g .. 2g + 3].
        // w1 = wk1; w2 = wk2 and i·wk2; w3 = conj(w1) + 2·im(w2)·i·w1.
        static HW_FFT_INLINE void groups (const double* w, int g, Twiddle& w1, Twiddle& w2, Twiddle& w3) noexcept
        {
            const __m256d wk1 = _mm256_loadu_pd (w + 2 * g);
            const __m256d wk2 = _mm256_castpd128_pd256 (_mm_loadu_pd (w + g));
            w1 = of (wk1);
            w2 = { _mm256_xor_pd (_mm256_permute4x64_pd (wk2, 0x50), _mm256_setr_pd (0.0, 0.0, -0.0, -0.0)),
                _mm256_permute4x64_pd (wk2, 0x05) };
            const Avx2 x { wk1 };
            w3 = of (_mm256_fmadd_pd (_mm256_add_pd (w2.i, w2.i), x.timesI().v, x.conj().v));
        }

        // The twiddle of each lane of a complex vector.
        static HW_FFT_INLINE Twiddle of (__m256d v) noexcept { return { _mm256_movedup_pd (v), _mm256_permute_pd (v, 0xF) }; }

        HW_FFT_INLINE Avx2 operator* (Avx2 x) const noexcept
        {
            return { _mm256_fmaddsub_pd (x.v, r, _mm256_mul_pd (_mm256_permute_pd (x.v, 0x5), i)) };
        }
    };
};
} // namespace

void forwardAvx2Fma (int n, const float* input, double* a, const double* w, int nw, int nc, float* real,
    float* imag) noexcept
{
    OouraKernels<Avx2>::forward (n, input, a, w, nw, nc, real, imag);
}

} // namespace cmn
#endif
