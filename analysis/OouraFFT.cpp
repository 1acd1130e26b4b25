#include "analysis/OouraFFT.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace cmn
{

namespace
{
// π/4, the angle step base of both tables.
constexpr double quarterPi = 0.7853981633974483;

// Bit-reversal permutation of the n / 2 complex values in a (interleaved re, im).
// ip receives the bit-reversal offsets and must hold about √n entries.
void bitrv2 (int n, int* ip, double* a) noexcept
{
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

    auto swap = [a] (int j1, int k1) noexcept
    {
        const double xr = a[j1], xi = a[j1 + 1];
        a[j1] = a[k1];
        a[j1 + 1] = a[k1 + 1];
        a[k1] = xr;
        a[k1 + 1] = xi;
    };

    if ((m << 3) == l)
    {
        for (int k = 0; k < m; ++k)
        {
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
    const double delta = quarterPi / nwh;
    w[0] = 1.0;
    w[1] = 0.0;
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
            w[nw - j] = y;
            w[nw - j + 1] = x;
        }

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
    c[0] = std::cos (delta * nch);
    c[nch] = 0.5 * c[0];

    for (int j = 1; j < nch; ++j)
    {
        c[j] = 0.5 * std::cos (delta * j);
        c[nc - j] = 0.5 * std::sin (delta * j);
    }
}

// The butterflies are the inner loops of every stage: keep them inlined.
#define HW_FFT_INLINE inline __attribute__ ((always_inline))

// One complex value (re, im) as stored in the work array, with the few operations the
// butterflies need. On x86-64 it lives in one SSE2 register.
#if defined(__SSE2__)
struct Cx
{
    __m128d v;

    static HW_FFT_INLINE Cx load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    HW_FFT_INLINE void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    friend HW_FFT_INLINE Cx operator+ (Cx x, Cx y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    friend HW_FFT_INLINE Cx operator- (Cx x, Cx y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }

    // i·x = (−im, re)
    HW_FFT_INLINE Cx timesI() const noexcept
    {
        return { _mm_xor_pd (_mm_shuffle_pd (v, v, 1), _mm_set_pd (0.0, -0.0)) };
    }

    HW_FFT_INLINE Cx conj() const noexcept { return { _mm_xor_pd (v, _mm_set_pd (-0.0, 0.0)) }; }
};

// A twiddle factor prepared for multiplication: (wr, wr) and (−wi, wi).
struct Twiddle
{
    __m128d r, i;

    static HW_FFT_INLINE Twiddle make (double wr, double wi) noexcept { return { _mm_set1_pd (wr), _mm_set_pd (wi, -wi) }; }

    HW_FFT_INLINE Cx operator* (Cx x) const noexcept
    {
        return { _mm_add_pd (_mm_mul_pd (x.v, r), _mm_mul_pd (_mm_shuffle_pd (x.v, x.v, 1), i)) };
    }
};
#else
struct Cx
{
    double re, im;

    static HW_FFT_INLINE Cx load (const double* p) noexcept { return { p[0], p[1] }; }
    HW_FFT_INLINE void store (double* p) const noexcept { p[0] = re; p[1] = im; }
    friend HW_FFT_INLINE Cx operator+ (Cx x, Cx y) noexcept { return { x.re + y.re, x.im + y.im }; }
    friend HW_FFT_INLINE Cx operator- (Cx x, Cx y) noexcept { return { x.re - y.re, x.im - y.im }; }
    HW_FFT_INLINE Cx timesI() const noexcept { return { -im, re }; }
    HW_FFT_INLINE Cx conj() const noexcept { return { re, -im }; }
};

struct Twiddle
{
    double wr, wi;

    static HW_FFT_INLINE Twiddle make (double r, double i) noexcept { return { r, i }; }
    HW_FFT_INLINE Cx operator* (Cx x) const noexcept { return { wr * x.re - wi * x.im, wr * x.im + wi * x.re }; }
};
#endif

// Radix-4 butterfly (sign +) of the four values at j, j + l, j + 2l, j + 3l without twiddles.
HW_FFT_INLINE void butterfly4 (double* a, int j, int l) noexcept
{
    const Cx a0 = Cx::load (a + j), a1 = Cx::load (a + j + l);
    const Cx a2 = Cx::load (a + j + 2 * l), a3 = Cx::load (a + j + 3 * l);
    const Cx x0 = a0 + a1, x1 = a0 - a1, x2 = a2 + a3, x3i = (a2 - a3).timesI();
    (x0 + x2).store (a + j);
    (x0 - x2).store (a + j + 2 * l);
    (x1 + x3i).store (a + j + l);
    (x1 - x3i).store (a + j + 3 * l);
}

// The same butterfly with its three outputs turned by the twiddles w1, w2 and w3.
HW_FFT_INLINE void butterfly4 (double* a, int j, int l, const Twiddle& w1, const Twiddle& w2, const Twiddle& w3) noexcept
{
    const Cx a0 = Cx::load (a + j), a1 = Cx::load (a + j + l);
    const Cx a2 = Cx::load (a + j + 2 * l), a3 = Cx::load (a + j + 3 * l);
    const Cx x0 = a0 + a1, x1 = a0 - a1, x2 = a2 + a3, x3i = (a2 - a3).timesI();
    (x0 + x2).store (a + j);
    (w2 * (x0 - x2)).store (a + j + 2 * l);
    (w1 * (x1 + x3i)).store (a + j + l);
    (w3 * (x1 - x3i)).store (a + j + 3 * l);
}

// Twiddles of the second group of a stage, e^(iπ/4), i and e^(3iπ/4), from w[2] = cos(π/4).
struct EighthTwiddles
{
    Twiddle w1, w2, w3;

    explicit EighthTwiddles (double c) noexcept
        : w1 (Twiddle::make (c, c)), w2 (Twiddle::make (0.0, 1.0)), w3 (Twiddle::make (-c, c)) {}
};

// Twiddles of an even group (k1 from the table) and of the odd group after it, whose
// second twiddle is turned by i. wk3 is derived from wk1 and wk2 as in the table's layout.
struct GroupTwiddles
{
    Twiddle even1, even2, even3, odd1, odd2, odd3;

    GroupTwiddles (const double* w, int k1) noexcept
    {
        const int k2 = 2 * k1;
        const double wk2r = w[k1], wk2i = w[k1 + 1];
        double wk1r = w[k2], wk1i = w[k2 + 1];
        even1 = Twiddle::make (wk1r, wk1i);
        even2 = Twiddle::make (wk2r, wk2i);
        even3 = Twiddle::make (wk1r - 2.0 * wk2i * wk1i, 2.0 * wk2i * wk1r - wk1i);
        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        odd1 = Twiddle::make (wk1r, wk1i);
        odd2 = Twiddle::make (-wk2i, wk2r);
        odd3 = Twiddle::make (wk1r - 2.0 * wk2r * wk1i, 2.0 * wk2r * wk1r - wk1i);
    }
};

// First radix-4 stage (groups of 8 values) over the whole array.
void cft1st (int n, double* a, const double* w) noexcept
{
    butterfly4 (a, 0, 2);
    const EighthTwiddles eighth (w[2]);
    butterfly4 (a, 8, 2, eighth.w1, eighth.w2, eighth.w3);

    int k1 = 0;

    for (int j = 16; j < n; j += 16)
    {
        k1 += 2;
        const GroupTwiddles t (w, k1);
        butterfly4 (a, j, 2, t.even1, t.even2, t.even3);
        butterfly4 (a, j + 8, 2, t.odd1, t.odd2, t.odd3);
    }
}

// One middle radix-4 stage with sub-transform length l (values).
void cftmdl (int n, int l, double* a, const double* w) noexcept
{
    const int m = l << 2;

    for (int j = 0; j < l; j += 2)
        butterfly4 (a, j, l);

    const EighthTwiddles eighth (w[2]);

    for (int j = m; j < l + m; j += 2)
        butterfly4 (a, j, l, eighth.w1, eighth.w2, eighth.w3);

    int k1 = 0;
    const int m2 = 2 * m;

    for (int k = m2; k < n; k += m2)
    {
        k1 += 2;
        const GroupTwiddles t (w, k1);

        for (int j = k; j < l + k; j += 2)
            butterfly4 (a, j, l, t.even1, t.even2, t.even3);

        for (int j = k + m; j < l + (k + m); j += 2)
            butterfly4 (a, j, l, t.odd1, t.odd2, t.odd3);
    }
}

// Complex transform (sign +) of n / 2 bit-reversed values.
void cftfsub (int n, double* a, const double* w) noexcept
{
    int l = 2;

    if (n > 8)
    {
        cft1st (n, a, w);
        l = 8;

        while ((l << 2) < n)
        {
            cftmdl (n, l, a, w);
            l <<= 2;
        }
    }

    if ((l << 2) == n)
    {
        for (int j = 0; j < l; j += 2)
            butterfly4 (a, j, l);
    }
    else
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l;
            const double x0r = a[j] - a[j1];
            const double x0i = a[j + 1] - a[j1 + 1];
            a[j] += a[j1];
            a[j + 1] += a[j1 + 1];
            a[j1] = x0r;
            a[j1 + 1] = x0i;
        }
    }
}

// Turns the half-length complex transform into the spectrum of the real input: for each
// pair of bins k and n/2 − k, x = A[k] − conj(A[n/2 − k]), y = w·x with the cosine table,
// A[k] −= y and A[n/2 − k] += conj(y).
void rftfsub (int n, double* a, int nc, const double* c) noexcept
{
    const int m = n >> 1;
    const int ks = 2 * nc / m;
    int kk = 0;

    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const Twiddle wk = Twiddle::make (0.5 - c[nc - kk], c[kk]);
        const Cx aj = Cx::load (a + j), ak = Cx::load (a + k);
        const Cx y = wk * (aj - ak.conj());
        (aj - y).store (a + j);
        (ak + y.conj()).store (a + k);
    }
}

// Forward real transform: a[2k] = Σ a[j]·cos(2πjk/n), a[2k + 1] = Σ a[j]·sin(2πjk/n)
// for 0 < k < n / 2, a[0] = the sum, a[1] = the Nyquist term. The tables must be ready
// (ip[0] = nw, ip[1] = nc).
void rdftForward (int n, double* a, int* ip, const double* w) noexcept
{
    const int nw = ip[0];
    const int nc = ip[1];

    if (n > 4)
    {
        bitrv2 (n, ip + 2, a);
        cftfsub (n, a, w);
        rftfsub (n, a, nc, w + nw);
    }
    else if (n == 4)
    {
        cftfsub (n, a, w);
    }

    const double xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
}
} // namespace

void OouraFFT::init (size_t n)
{
    if (n == size)
        return;

    ip.assign ((size_t) std::sqrt ((double) n) + 2, 0);
    w.assign (n / 2, 0.0);
    a.assign (n, 0.0);
    size = n;

    const int nw = (int) (n / 4);
    const int nc = (int) (n / 4);
    ip[0] = nw;
    ip[1] = nc;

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
    const size_t n = size;

    for (size_t j = 0; j < n; ++j)
        a[j] = (double) input[j];

    rdftForward ((int) n, a.data(), ip.data(), w.data());

    // The routine's sine terms carry the opposite sign of the e^(−iθ) convention.
    for (size_t k = 0; k < n / 2; ++k)
    {
        real[k] = (float) a[2 * k];
        imag[k] = (float) -a[2 * k + 1];
    }

    real[n / 2] = (float) a[1];
    imag[0] = 0.0f;
    imag[n / 2] = 0.0f;
}

} // namespace cmn
