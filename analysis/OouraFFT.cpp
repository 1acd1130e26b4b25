/*
 * Builds a bit-reversed twiddle table and a halved cosine table for one transform length, then
 * hands each forward transform to a vectorised kernel picked once from the widest instruction set
 * the processor supports. init() must run before forward(): it fills ip, w and the padded work
 * array a, and stores the two table lengths in ip[0] and ip[1], which forward() passes on to the
 * kernel. The Sse2 or Scalar type supplies the complex arithmetic the baseline kernel is built
 * from. Each call realigns a to a 64-byte boundary and the kernel works in place there.
 */
#include "analysis/OouraFFT.h"

#include "analysis/OouraKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmn
{

namespace
{
// π/4, the angle step base of both tables.
constexpr double quarterPi = 0.7853981633974483;

// Bit-reversal permutation of the n / 2 complex values in a (interleaved re, im), in place;
// used for the twiddle table (the transform's own reversal is fused with its input copy).
// ip receives the bit-reversal offsets and must hold about √n entries.
void bitrv2 (int n, int* ip, double* a) noexcept
{
    // Each pass doubles the offset list, ip[m + j] = ip[j] + l, while halving l: for n = 16 the
    // loop stops with m = 2, l = 8 and ip = {0, 8}.
    ip[0] = 0;
    int l = n;
    int m = 1;

    while ((m << 3) < l)
    {
        l >>= 1;

        for (int j = 0; j < m; ++j)
            ip[m + j] = ip[j] + l;

        m <<= 1;
    }

    const int m2 = 2 * m;

    // Exchanges two interleaved complex values at double offsets j1 and k1, real part then
    // imaginary part.
    auto swap = [a] (int j1, int k1) noexcept {
        const double xr = a[j1], xi = a[j1 + 1];
        a[j1] = a[k1];
        a[j1 + 1] = a[k1 + 1];
        a[k1] = xr;
        a[k1 + 1] = xi;
    };

    // The loop can end with l = 8·m (n = 8 gives m = 1, l = 8) or not (n = 16 gives m = 2, l = 8);
    // the two branches cover these cases.
    if ((m << 3) == l)
    {
        for (int k = 0; k < m; ++k)
        {
            // j < k visits each pair once, so no value is swapped back; in this branch the
            // diagonal j == k still needs the one swap below.
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + ip[k];
                int k1 = 2 * k + ip[j];
                swap (j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap (j1, k1);
                j1 += m2;
                k1 -= m2;
                swap (j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap (j1, k1);
            }

            const int j1 = 2 * k + m2 + ip[k];
            swap (j1, j1 + m2);
        }
    }
    else
    {
        for (int k = 1; k < m; ++k)
        {
            for (int j = 0; j < k; ++j)
            {
                int j1 = 2 * j + ip[k];
                int k1 = 2 * k + ip[j];
                swap (j1, k1);
                j1 += m2;
                k1 += m2;
                swap (j1, k1);
            }
        }
    }
}

// Twiddle table of nw entries (cos/sin pairs of multiples of π/(2·nw)), stored in
// bit-reversed order.
void makewt (int nw, int* ip, double* w) noexcept
{
    if (nw <= 2)
        return;

    const int nwh = nw >> 1;
    // Entry pair j holds cos and sin of j·delta; with nw = 8, nwh = 4 and delta = π/16, so j = 2
    // gives the angle π/8.
    const double delta = quarterPi / nwh;
    w[0] = 1.0;
    w[1] = 0.0;
    // At the midpoint the angle is π/4, where cosine and sine are equal, so one call fills both.
    w[nwh] = std::cos (delta * nwh);
    w[nwh + 1] = w[nwh];

    if (nwh > 2)
    {
        for (int j = 2; j < nwh; j += 2)
        {
            const double x = std::cos (delta * j);
            const double y = std::sin (delta * j);
            w[j] = x;
            w[j + 1] = y;
            // delta·nw is π/2, so the mirrored index nw − j needs cos(π/2 − θ) = sin θ and sin(π/2
            // − θ) = cos θ, and no further trigonometric calls.
            w[nw - j] = y;
            w[nw - j + 1] = x;
        }

        // ip + 2 skips the two table lengths that init() keeps in ip[0] and ip[1].
        bitrv2 (nw, ip + 2, w);
    }
}

// Cosine table of nc entries for the real-transform post-processing, pre-scaled by 0.5.
void makect (int nc, double* c) noexcept
{
    if (nc <= 1)
        return;

    const int nch = nc >> 1;
    const double delta = quarterPi / nch;
    // With nc = 4: nch = 2 and delta = π/8, so c[0] = cos(π/4), c[2] = 0.5·cos(π/4), c[1] =
    // 0.5·cos(π/8), c[3] = 0.5·sin(π/8).
    c[0] = std::cos (delta * nch);
    c[nch] = 0.5 * c[0];

    for (int j = 1; j < nch; ++j)
    {
        c[j] = 0.5 * std::cos (delta * j);
        c[nc - j] = 0.5 * std::sin (delta * j);
    }
}

// One complex value (re, im) per vector: on x86-64 one SSE2 register, elsewhere two doubles.
#if defined(__SSE2__)
struct Sse2
{
    // With one complex value per vector, the lane counts passed to loadLanes and storeLanes are
    // ignored and reversed() returns the value unchanged.
    static constexpr int width = 1;
    __m128d v;

    static HW_FFT_INLINE Sse2 load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    static HW_FFT_INLINE Sse2 loadLanes (const double* p, int) noexcept { return load (p); }
    HW_FFT_INLINE void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    HW_FFT_INLINE void storeLanes (double* p, int) const noexcept { store (p); }
    friend HW_FFT_INLINE Sse2 operator+ (Sse2 x, Sse2 y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    friend HW_FFT_INLINE Sse2 operator- (Sse2 x, Sse2 y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }

    // i·x = (−im, re)
    HW_FFT_INLINE Sse2 timesI() const noexcept
    {
        // The shuffle swaps the lanes to (im, re), then the xor flips the sign bit of the low lane
        // only.
        return { _mm_xor_pd (_mm_shuffle_pd (v, v, 1), _mm_set_pd (0.0, -0.0)) };
    }

    // -0.0 sits in the high lane, so only the imaginary part changes sign.
    HW_FFT_INLINE Sse2 conj() const noexcept { return { _mm_xor_pd (v, _mm_set_pd (-0.0, 0.0)) }; }
    HW_FFT_INLINE Sse2 reversed() const noexcept { return *this; }

    HW_FFT_INLINE void storeSplit (float* re, float* im) const noexcept
    {
        const __m128 f = _mm_cvtpd_ps (v);
        _mm_store_ss (re, f);
        _mm_store_ss (im, _mm_shuffle_ps (f, f, 1));
    }

    static HW_FFT_INLINE Sse2 loadInput (const float* p, const int*) noexcept
    {
        // Loads one float pair into the low half and widens it to two doubles; the index pointer
        // is not used.
        return { _mm_cvtps_pd (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p))) };
    }

    // A twiddle factor prepared for multiplication: (wr, wr) and (−wi, wi).
    struct Twiddle
    {
        __m128d r, i;

        static HW_FFT_INLINE Twiddle broadcast (double wr, double wi) noexcept
        {
            // _mm_set_pd takes the high lane first, so i holds −wi in the low lane and wi in the
            // high lane.
            return { _mm_set1_pd (wr), _mm_set_pd (wi, -wi) };
        }

        static HW_FFT_INLINE Twiddle lanes (const double* wr, const double* wi) noexcept { return broadcast (*wr, *wi); }

        static HW_FFT_INLINE Twiddle halfCosines (const double* up, const double* down) noexcept
        {
            return broadcast (0.5 - *down, *up);
        }

        HW_FFT_INLINE Sse2 operator* (Sse2 x) const noexcept
        {
            // (re, im)·(wr, wr) + (im, re)·(−wi, wi) = (re·wr − im·wi, im·wr + re·wi), the complex
            // product.
            return { _mm_add_pd (_mm_mul_pd (x.v, r), _mm_mul_pd (_mm_shuffle_pd (x.v, x.v, 1), i)) };
        }
    };
};

using Baseline = Sse2;
#else
struct Scalar
{
    static constexpr int width = 1;
    double re, im;

    static HW_FFT_INLINE Scalar load (const double* p) noexcept { return { p[0], p[1] }; }
    static HW_FFT_INLINE Scalar loadLanes (const double* p, int) noexcept { return load (p); }
    HW_FFT_INLINE void store (double* p) const noexcept
    {
        p[0] = re;
        p[1] = im;
    }
    HW_FFT_INLINE void storeLanes (double* p, int) const noexcept { store (p); }
    friend HW_FFT_INLINE Scalar operator+ (Scalar x, Scalar y) noexcept { return { x.re + y.re, x.im + y.im }; }
    friend HW_FFT_INLINE Scalar operator- (Scalar x, Scalar y) noexcept { return { x.re - y.re, x.im - y.im }; }
    HW_FFT_INLINE Scalar timesI() const noexcept { return { -im, re }; }
    HW_FFT_INLINE Scalar conj() const noexcept { return { re, -im }; }
    HW_FFT_INLINE Scalar reversed() const noexcept { return *this; }
    HW_FFT_INLINE void storeSplit (float* r, float* i) const noexcept
    {
        *r = (float) re;
        *i = (float) im;
    }

    static HW_FFT_INLINE Scalar loadInput (const float* p, const int*) noexcept { return { p[0], p[1] }; }

    struct Twiddle
    {
        double wr, wi;

        static HW_FFT_INLINE Twiddle broadcast (double r, double i) noexcept { return { r, i }; }
        static HW_FFT_INLINE Twiddle lanes (const double* r, const double* i) noexcept { return { *r, *i }; }
        static HW_FFT_INLINE Twiddle halfCosines (const double* up, const double* down) noexcept { return { 0.5 - *down, *up }; }
        HW_FFT_INLINE Scalar operator* (Scalar x) const noexcept { return { wr * x.re - wi * x.im, wr * x.im + wi * x.re }; }
    };
};

using Baseline = Scalar;
#endif

// The transform runs in a on a cache-line boundary: wide loads that straddle two lines
// made the transform about a fifth slower.
constexpr size_t workAlignment = 64;

double* alignedWork (std::vector<double>& a) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (a.data());
    // Rounds the address up to the next multiple of 64: 0x1008 becomes 0x1040, and an already
    // aligned address stays as it is.
    return reinterpret_cast<double*> ((address + workAlignment - 1) & ~(std::uintptr_t) (workAlignment - 1));
}

// The kernels by name, baseline first and widest last, each with its processor check.
struct KernelEntry
{
    const char* name;
    OouraFFT::Kernel forward;
    bool (*supported)() noexcept;
};

bool always() noexcept { return true; }

#if defined(__x86_64__) || defined(__i386__)
bool hasAvx2Fma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

bool hasAvx512Fma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
}
#endif

// Order matters: widestKernel() keeps the last supported entry, and forward() uses entry 0 for
// short lengths.
const KernelEntry kernels[] = {
    { "baseline", OouraKernels<Baseline>::forward, always },
#if defined(__x86_64__) || defined(__i386__)
    { "avx2", forwardAvx2Fma, hasAvx2Fma },
    { "avx512", forwardAvx512, hasAvx512Fma },
#endif
};

// The widest kernel this processor runs, chosen once.
OouraFFT::Kernel widestKernel() noexcept
{
    // A function-local static, so the processor checks run only on the first call.
    static const OouraFFT::Kernel widest = [] {
        OouraFFT::Kernel chosen = nullptr;
        // The baseline entry is always supported, so the result is never null.
        for (const auto& k : kernels)
            if (k.supported())
                chosen = k.forward;
        return chosen;
    }();
    return widest;
}
} // namespace

void OouraFFT::init (size_t n)
{
    // Repeating the current length keeps the tables; size starts at 0, so the first call always
    // builds them.
    if (n == size)
        return;

    // Two header entries plus room for the bit-reversal offsets.
    ip.assign ((size_t) std::sqrt ((double) n) + 2, 0);
    w.assign (n / 2, 0.0);
    // The workAlignment / sizeof (double) extra doubles leave n values after alignedWork() moves
    // the start forward by up to 56 bytes.
    a.assign (n + workAlignment / sizeof (double), 0.0);
    size = n;

    const int nw = (int) (n / 4);
    const int nc = (int) (n / 4);
    ip[0] = nw;
    ip[1] = nc;

    // For a power of two, n > 11 means n ≥ 16; with n = 8, nw is 2, for which makewt() would write
    // nothing anyway.
    if (n > 11)
    {
        makewt (nw, ip.data(), w.data());
        makect (nc, w.data() + nw);
    }
    else if (n >= 8)
    {
        makect (nc, w.data() + nw);
    }
}

void OouraFFT::forward (const float* input, float* real, float* imag)
{
    // A kernel set earlier by useKernel() is kept.
    if (kernel == nullptr)
        kernel = widestKernel();

    // Below the wide kernels' smallest length only the baseline runs.
    const int n = (int) size;
    const auto run = n >= wideKernelMinSize ? kernel : kernels[0].forward;
    run (n, input, alignedWork (a), w.data(), ip[0], ip[1], real, imag);
}

std::vector<const char*> OouraFFT::getAvailableKernels()
{
    std::vector<const char*> names;
    for (const auto& k : kernels)
        if (k.supported())
            names.push_back (k.name);
    return names;
}

bool OouraFFT::useKernel (const char* name)
{
    for (const auto& k : kernels)
    {
        // The name must match exactly and the processor must pass that entry's check; otherwise
        // the current kernel stays.
        if (std::strcmp (k.name, name) == 0 && k.supported())
        {
            kernel = k.forward;
            return true;
        }
    }
    return false;
}

} // namespace cmn
