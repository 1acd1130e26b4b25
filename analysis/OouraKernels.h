#pragma once

namespace cmn
{

// Keeps the butterflies of the kernels below inlined into their stage loops.
#define HW_FFT_INLINE inline __attribute__ ((always_inline))

/** The forward real transform of OouraFFT written once for a vector type: Ooura's radix-4
    real DFT (bit reversal, first stage, middle stages, last radix-4 or radix-2 stage, then
    the real-transform post-processing) with the same tables and the same sums, computed
    Vec::width complex values at a time.

    Two steps of the published routine are fused with the copies around them: the first
    stage reads the float input in bit-reversed order (no separate reversal pass), and the
    post-processing writes the float outputs directly.

    Vec holds Vec::width (1, 2 or 4) complex doubles, interleaved (re, im), and provides:
      load (p) / store (p)            width consecutive values at p;
      loadLanes (p, s) / storeLanes   lane L at p + L·s (doubles);
      +, −, timesI(), conj()          per lane;
      reversed()                      the lanes in reverse order;
      storeSplit (re, im)             lane L's parts to re[L] and im[L] as floats;
      loadInput (p, offset)           lane L from the floats p[offset[L]], p[offset[L] + 1];
      Vec::Twiddle                    broadcast (wr, wi), lanes (wr[], wi[]), Twiddle * Vec,
                                      halfCosines (up, down): lane L wr = 0.5 − down[−L], wi = up[L].

    Wider vectors (width > 1) also provide Twiddle::groups (w, g, w1, w2, w3): the twiddles
    of groups g .. g + width − 1 (g > 0 a multiple of the width) as twiddlesOf gives them,
    from whole-vector loads of the table (the groups of a pair share k1, and the k2 of
    neighbouring groups are neighbours).

    Every translation unit instantiates it with a vector type of its own, declared in an
    anonymous namespace. The instances then have internal linkage, so code compiled for one
    instruction set can never stand in for another's when the program is linked; for the
    same reason the kernels call no library function.
*/
template <typename Vec>
struct OouraKernels
{
    using Twiddle = typename Vec::Twiddle;
    static constexpr int width = Vec::width;

    /** Smallest length the kernels take: every stage steps by whole vectors. */
    static constexpr int minSize = width == 1 ? 8 : 64;

    /** n: a power of two, at least minSize. input: n floats; a: the work array (n doubles);
        w: the twiddle table (nw = n / 4 entries) followed by the cosine table (nc = n / 4
        entries); real and imag receive bins 0 .. n / 2 with OouraFFT::forward's conventions. */
    static void forward (int n, const float* input, double* a, const double* w, int nw, int nc, float* real,
        float* imag) noexcept
    {
        firstStage (n, input, a, w);

        if (n > 8) // at n = 8 the first stage is the whole transform
        {
            int l = 8;

            while ((l << 2) < n)
            {
                middleStage (n, l, a, w);
                l <<= 2;
            }

            if ((l << 2) == n)
            {
                for (int j = 0; j < l; j += 2 * width)
                    storeQuad (a + j, l, radix4 (a + j, l));
            }
            else
            {
                for (int j = 0; j < l; j += 2 * width)
                {
                    const Vec x0 = Vec::load (a + j), x1 = Vec::load (a + j + l);
                    (x0 + x1).store (a + j);
                    (x0 - x1).store (a + j + l);
                }
            }
        }

        postProcess (n, a, w + nw, nc, real, imag);
    }

private:
    // The four outputs of a radix-4 butterfly (sign +), before their twiddles.
    struct Quad
    {
        Vec y0, y1, y2, y3;
    };

    static HW_FFT_INLINE Quad radix4 (Vec a0, Vec a1, Vec a2, Vec a3) noexcept
    {
        const Vec x0 = a0 + a1, x1 = a0 - a1, x2 = a2 + a3, x3i = (a2 - a3).timesI();
        return { x0 + x2, x1 + x3i, x0 - x2, x1 - x3i };
    }

    static HW_FFT_INLINE Quad radix4 (const double* p, int l) noexcept
    {
        return radix4 (Vec::load (p), Vec::load (p + l), Vec::load (p + 2 * l), Vec::load (p + 3 * l));
    }

    static HW_FFT_INLINE void storeQuad (double* p, int l, const Quad& y) noexcept
    {
        y.y0.store (p);
        y.y1.store (p + l);
        y.y2.store (p + 2 * l);
        y.y3.store (p + 3 * l);
    }

    // The twiddles of group g of a stage, as the published routines derive them from the
    // table: none for group 0, e^(iπ/4), i and e^(3iπ/4) for group 1, then pairs of groups
    // (even, odd) from the entries k1 = g & ~1 and 2·k1, the third derived from the others.
    struct GroupTwiddles
    {
        double r1, i1, r2, i2, r3, i3;
    };

    static HW_FFT_INLINE GroupTwiddles twiddlesOf (const double* w, int g) noexcept
    {
        if (g == 0)
            return { 1.0, 0.0, 1.0, 0.0, 1.0, 0.0 };

        if (g == 1)
        {
            const double c = w[2];
            return { c, c, 0.0, 1.0, -c, c };
        }

        const int k1 = g & ~1;
        const int k2 = 2 * k1;
        const double wk2r = w[k1], wk2i = w[k1 + 1];

        if ((g & 1) == 0)
        {
            const double wk1r = w[k2], wk1i = w[k2 + 1];
            return { wk1r, wk1i, wk2r, wk2i, wk1r - 2.0 * wk2i * wk1i, 2.0 * wk2i * wk1r - wk1i };
        }

        const double wk1r = w[k2 + 2], wk1i = w[k2 + 3];
        return { wk1r, wk1i, -wk2i, wk2r, wk1r - 2.0 * wk2r * wk1i, 2.0 * wk2r * wk1r - wk1i };
    }

    // The twiddles of groups g .. g + width − 1, one per lane.
    static HW_FFT_INLINE void twiddlesOfLanes (const double* w, int g, Twiddle& w1, Twiddle& w2, Twiddle& w3) noexcept
    {
        double r1[width], i1[width], r2[width], i2[width], r3[width], i3[width];

        for (int lane = 0; lane < width; ++lane)
        {
            const GroupTwiddles t = twiddlesOf (w, g + lane);
            r1[lane] = t.r1;
            i1[lane] = t.i1;
            r2[lane] = t.r2;
            i2[lane] = t.i2;
            r3[lane] = t.r3;
            i3[lane] = t.i3;
        }

        w1 = Twiddle::lanes (r1, i1);
        w2 = Twiddle::lanes (r2, i2);
        w3 = Twiddle::lanes (r3, i3);
    }

    // The first radix-4 stage, reading its values straight from the float input in
    // bit-reversed order (the reversal of the n / 2 complex values that the published
    // routine does in place first). Every butterfly of this stage is a group of its own
    // (four neighbouring values of a), so the lanes of a vector take neighbouring
    // butterflies, each with its own twiddles.
    //
    // Value 4g + e of a is input value rev(4g + e) = rev(g) + (0, 2G, G, 3G)[e] over the
    // G = n / 8 butterflies, with rev(g) the reversal of g over log2 G bits. For g a
    // multiple of the width, lane L adds the reversal of L, and rev(g) steps from one
    // vector to the next by flipping as many of its top bits as g / width + 1 has trailing
    // zeros, plus one.
    static void firstStage (int n, const float* input, double* a, const double* w) noexcept
    {
        const int groups = n / 8;
        const int steps = groups / width;
        int stepBits = 0;
        while ((1 << stepBits) < steps)
            ++stepBits;

        int laneOffset[width]; // floats
        for (int lane = 0; lane < width; ++lane)
        {
            int reversed = 0;
            for (int bit = 1, top = width / 2; bit < width; bit <<= 1, top >>= 1)
                reversed |= (lane & bit) != 0 ? top : 0;
            laneOffset[lane] = 2 * reversed * steps;
        }

        int r = 0; // rev(g), complex values

        for (int step = 0; step < steps; ++step)
        {
            const int g = step * width;
            Twiddle w1, w2, w3;

            if constexpr (width > 1)
            {
                if (g > 0)
                    Twiddle::groups (w, g, w1, w2, w3);
                else
                    twiddlesOfLanes (w, g, w1, w2, w3);
            }
            else
            {
                twiddlesOfLanes (w, g, w1, w2, w3);
            }

            const float* src = input + 2 * r;
            const Quad y = radix4 (Vec::loadInput (src, laneOffset), Vec::loadInput (src + 4 * groups, laneOffset),
                Vec::loadInput (src + 2 * groups, laneOffset),
                Vec::loadInput (src + 6 * groups, laneOffset));
            double* p = a + 8 * g;
            y.y0.storeLanes (p, 8);
            (w1 * y.y1).storeLanes (p + 2, 8);
            (w2 * y.y2).storeLanes (p + 4, 8);
            (w3 * y.y3).storeLanes (p + 6, 8);

            const int next = step + 1;
            if (next < steps)
            {
                const int t = __builtin_ctz ((unsigned) next);
                r ^= ((2 << t) - 1) << (stepBits - 1 - t);
            }
        }
    }

    // One middle radix-4 stage with sub-transform length l (doubles, at least 8): groups of
    // 4·l values, all butterflies of a group sharing its twiddles.
    static void middleStage (int n, int l, double* a, const double* w) noexcept
    {
        const int m = l << 2;

        for (int j = 0; j < l; j += 2 * width)
            storeQuad (a + j, l, radix4 (a + j, l));

        for (int g = 1; g * m < n; ++g)
        {
            const GroupTwiddles t = twiddlesOf (w, g);
            const Twiddle w1 = Twiddle::broadcast (t.r1, t.i1);
            const Twiddle w2 = Twiddle::broadcast (t.r2, t.i2);
            const Twiddle w3 = Twiddle::broadcast (t.r3, t.i3);

            for (int j = g * m; j < g * m + l; j += 2 * width)
            {
                const Quad y = radix4 (a + j, l);
                y.y0.store (a + j);
                (w1 * y.y1).store (a + j + l);
                (w2 * y.y2).store (a + j + 2 * l);
                (w3 * y.y3).store (a + j + 3 * l);
            }
        }
    }

    // The half-length complex transform in a into the spectrum of the real input: for each
    // bin p and its mirror q = n/2 − p, x = A[p] − conj(A[q]), y = x times the cosine-table
    // twiddle, X[p] = A[p] − y and X[q] = A[q] + conj(y); written as floats with the
    // imaginary parts negated (the routine's sines carry the opposite sign of e^(−iθ)).
    static void postProcess (int n, const double* a, const double* c, int nc, float* real, float* imag) noexcept
    {
        // The cosine table has n / 4 entries (nc), one per bin below n / 4: bin p takes
        // wr = 0.5 − c[nc − p] and wi = c[p].
        const int half = n / 2;
        const int quarter = n / 4;

        real[0] = (float) (a[0] + a[1]);
        imag[0] = 0.0f;
        real[half] = (float) (a[0] - a[1]); // the Nyquist bin
        imag[half] = 0.0f;

        int p = 1;

        for (; p + width <= quarter; p += width)
        {
            const int q = half - p - (width - 1); // the lowest mirror bin of this vector
            const Vec ap = Vec::load (a + 2 * p);
            const Vec aq = Vec::load (a + 2 * q).reversed();
            const Vec y = Twiddle::halfCosines (c + p, c + nc - p) * (ap - aq.conj());
            (ap - y).conj().storeSplit (real + p, imag + p);
            (aq + y.conj()).conj().reversed().storeSplit (real + q, imag + q);
        }

        for (; p < quarter; ++p)
        {
            const int q = half - p;
            const double wkr = 0.5 - c[nc - p], wki = c[p];
            const double xr = a[2 * p] - a[2 * q], xi = a[2 * p + 1] + a[2 * q + 1];
            const double yr = wkr * xr - wki * xi, yi = wkr * xi + wki * xr;
            real[p] = (float) (a[2 * p] - yr);
            imag[p] = (float) (yi - a[2 * p + 1]);
            real[q] = (float) (a[2 * q] + yr);
            imag[q] = (float) (yi - a[2 * q + 1]);
        }

        real[quarter] = (float) a[half];
        imag[quarter] = (float) -a[half + 1];
    }
};

/** Smallest n the wide kernels below take. */
constexpr int wideKernelMinSize = 64;

/** The kernels built for AVX2 with FMA (OouraKernelsAvx2.cpp), two complex values per
    vector. Call only when the processor has both (__builtin_cpu_supports). */
void forwardAvx2Fma (int n, const float* input, double* a, const double* w, int nw, int nc, float* real,
    float* imag) noexcept;

/** The kernels built for AVX-512F with FMA (OouraKernelsAvx512.cpp), four complex values
    per vector. Call only when the processor has both. */
void forwardAvx512 (int n, const float* input, double* a, const double* w, int nw, int nc, float* real,
    float* imag) noexcept;

} // namespace cmn
