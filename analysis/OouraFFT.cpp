#include "analysis/OouraFFT.h"

#include <cmath>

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

// Radix-4 butterfly of the four values at j, j + l, j + 2l, j + 3l without twiddles.
inline void butterfly4 (double* a, int j, int l) noexcept
{
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    const double x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const double x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const double x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const double x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j2] = x0r - x2r;
    a[j2 + 1] = x0i - x2i;
    a[j1] = x1r - x3i;
    a[j1 + 1] = x1i + x3r;
    a[j3] = x1r + x3i;
    a[j3 + 1] = x1i - x3r;
}

// Butterfly with the π/4 twiddle (the second group of every stage).
inline void butterfly4Eighth (double* a, int j, int l, double wk1r) noexcept
{
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    double x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const double x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const double x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const double x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j2] = x2i - x0i;
    a[j2 + 1] = x0r - x2r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j1] = wk1r * (x0r - x0i);
    a[j1 + 1] = wk1r * (x0r + x0i);
    x0r = x3i + x1r;
    x0i = x3r - x1i;
    a[j3] = wk1r * (x0i - x0r);
    a[j3 + 1] = wk1r * (x0i + x0r);
}

// Butterfly with general twiddles; rotate selects the variant whose second-stage twiddle
// is multiplied by i (the odd groups of a stage).
inline void butterfly4Twiddled (double* a, int j, int l, double wk1r, double wk1i, double wk2r, double wk2i,
                                double wk3r, double wk3i, bool rotate) noexcept
{
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    double x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const double x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const double x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const double x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    x0r -= x2r;
    x0i -= x2i;

    if (rotate)
    {
        a[j2] = -wk2i * x0r - wk2r * x0i;
        a[j2 + 1] = -wk2i * x0i + wk2r * x0r;
    }
    else
    {
        a[j2] = wk2r * x0r - wk2i * x0i;
        a[j2 + 1] = wk2r * x0i + wk2i * x0r;
    }

    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j1] = wk1r * x0r - wk1i * x0i;
    a[j1 + 1] = wk1r * x0i + wk1i * x0r;
    x0r = x1r + x3i;
    x0i = x1i - x3r;
    a[j3] = wk3r * x0r - wk3i * x0i;
    a[j3 + 1] = wk3r * x0i + wk3i * x0r;
}

// First radix-4 stage (groups of 8 values) over the whole array.
void cft1st (int n, double* a, const double* w) noexcept
{
    butterfly4 (a, 0, 2);
    butterfly4Eighth (a, 8, 2, w[2]);

    int k1 = 0;

    for (int j = 16; j < n; j += 16)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const double wk2r = w[k1], wk2i = w[k1 + 1];
        double wk1r = w[k2], wk1i = w[k2 + 1];
        double wk3r = wk1r - 2.0 * wk2i * wk1i;
        double wk3i = 2.0 * wk2i * wk1r - wk1i;
        butterfly4Twiddled (a, j, 2, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i, false);

        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - 2.0 * wk2r * wk1i;
        wk3i = 2.0 * wk2r * wk1r - wk1i;
        butterfly4Twiddled (a, j + 8, 2, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i, true);
    }
}

// One middle radix-4 stage with sub-transform length l (values).
void cftmdl (int n, int l, double* a, const double* w) noexcept
{
    const int m = l << 2;

    for (int j = 0; j < l; j += 2)
        butterfly4 (a, j, l);

    for (int j = m; j < l + m; j += 2)
        butterfly4Eighth (a, j, l, w[2]);

    int k1 = 0;
    const int m2 = 2 * m;

    for (int k = m2; k < n; k += m2)
    {
        k1 += 2;
        const int k2 = 2 * k1;
        const double wk2r = w[k1], wk2i = w[k1 + 1];
        double wk1r = w[k2], wk1i = w[k2 + 1];
        double wk3r = wk1r - 2.0 * wk2i * wk1i;
        double wk3i = 2.0 * wk2i * wk1r - wk1i;

        for (int j = k; j < l + k; j += 2)
            butterfly4Twiddled (a, j, l, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i, false);

        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - 2.0 * wk2r * wk1i;
        wk3i = 2.0 * wk2r * wk1r - wk1i;

        for (int j = k + m; j < l + (k + m); j += 2)
            butterfly4Twiddled (a, j, l, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i, true);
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

// Turns the half-length complex transform into the spectrum of the real input.
void rftfsub (int n, double* a, int nc, const double* c) noexcept
{
    const int m = n >> 1;
    const int ks = 2 * nc / m;
    int kk = 0;

    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr - wki * xi;
        const double yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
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
