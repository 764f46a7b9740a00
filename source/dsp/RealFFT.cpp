#include "dsp/RealFFT.h"

#include <cmath>
#include <utility>

#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Table layout for a complex FFT of M points (M = n/2): for every radix-4 pass
// of length L (M, M/4, ... down to 4) with m = L/4, six arrays of m values:
// Re and Im of w^p, w^2p and w^3p, w = e^(-2 pi i / L), p < m. Behind them the
// real step's twiddles: 0.5 cos(2 pi k / n) and 0.5 sin(2 pi k / n) for
// k = 0 .. M/2 (M/2 + 1 values each). Behind those, for a pass with
// 1 < s < the vector lanes, its six arrays again with every value repeated s
// times (6 M/4 values; only the pass with s = 4 uses it, with 8 floats).
int32_t passTableSize(int32_t M) {
    int32_t total = 0;
    for (int32_t L = M; L >= 4; L /= 4) total += 6 * (L / 4);
    return total;
}

int32_t realStepCount(int32_t M) { return M / 2 + 1; }

// Radix-4 butterfly on (a, b, c, d) for the forward direction; the outputs
// 1 to 3 are still to be multiplied by their twiddles.
template <typename V>
struct Butterfly {
    V y0r, y0i, u1r, u1i, u2r, u2i, u3r, u3i;
    TOLMER_ALWAYS_INLINE Butterfly(const V& ar, const V& ai, const V& br, const V& bi, const V& cr, const V& ci,
                            const V& dr, const V& di) {
        const V t0r = ar + cr, t0i = ai + ci;
        const V t1r = ar - cr, t1i = ai - ci;
        const V t2r = br + dr, t2i = bi + di;
        const V t3r = bi - di, t3i = dr - br;  // -i (b - d)
        y0r = t0r + t2r;
        y0i = t0i + t2i;
        u1r = t1r + t3r;
        u1i = t1i + t3i;
        u2r = t0r - t2r;
        u2i = t0i - t2i;
        u3r = t1r - t3r;
        u3i = t1i - t3i;
    }
};

// One radix-4 pass of the autosorting FFT: x holds 4 quarters of m groups of
// s points; group p of the output y (4 s points) receives the butterflies of
// the p-th groups of the quarters, outputs 1 to 3 times w^p, w^2p, w^3p.
// Scalar form, for transforms too short for the vector forms.
template <typename T>
TOLMER_ALWAYS_INLINE void radix4PassScalar(int32_t m, int32_t s, const T* __restrict tw,
                                    const T* __restrict xr, const T* __restrict xi,
                                    T* __restrict yr, T* __restrict yi) {
    const int32_t quarter = s * m;
    for (int32_t p = 0; p < m; ++p) {
        const T c1r = tw[p], c1i = tw[m + p];
        const T c2r = tw[2 * m + p], c2i = tw[3 * m + p];
        const T c3r = tw[4 * m + p], c3i = tw[5 * m + p];
        for (int32_t q = 0; q < s; ++q) {
            const int32_t i = s * p + q;
            const Butterfly<T> b(xr[i], xi[i], xr[i + quarter], xi[i + quarter], xr[i + 2 * quarter],
                                 xi[i + 2 * quarter], xr[i + 3 * quarter], xi[i + 3 * quarter]);
            const int32_t o = 4 * s * p + q;
            yr[o] = b.y0r;
            yi[o] = b.y0i;
            yr[o + s] = b.u1r * c1r - b.u1i * c1i;
            yi[o + s] = b.u1r * c1i + b.u1i * c1r;
            yr[o + 2 * s] = b.u2r * c2r - b.u2i * c2i;
            yi[o + 2 * s] = b.u2r * c2i + b.u2i * c2r;
            yr[o + 3 * s] = b.u3r * c3r - b.u3i * c3i;
            yi[o + 3 * s] = b.u3r * c3i + b.u3i * c3r;
        }
    }
}

// Vector form for s >= the lane count: the inner loop runs over q.
template <typename T>
TOLMER_ALWAYS_INLINE void radix4PassWide(int32_t m, int32_t s, const T* __restrict tw,
                                  const T* __restrict xr, const T* __restrict xi,
                                  T* __restrict yr, T* __restrict yi) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    const int32_t quarter = s * m;
    for (int32_t p = 0; p < m; ++p) {
        const V c1r = splat(tw[p]), c1i = splat(tw[m + p]);
        const V c2r = splat(tw[2 * m + p]), c2i = splat(tw[3 * m + p]);
        const V c3r = splat(tw[4 * m + p]), c3i = splat(tw[5 * m + p]);
        for (int32_t q = 0; q < s; q += lanes) {
            const int32_t i = s * p + q;
            const Butterfly<V> b(load(xr + i), load(xi + i), load(xr + i + quarter),
                                 load(xi + i + quarter), load(xr + i + 2 * quarter),
                                 load(xi + i + 2 * quarter), load(xr + i + 3 * quarter),
                                 load(xi + i + 3 * quarter));
            const int32_t o = 4 * s * p + q;
            store(yr + o, b.y0r);
            store(yi + o, b.y0i);
            if (m == 1) {  // the last pass: every twiddle is 1
                store(yr + o + s, b.u1r);
                store(yi + o + s, b.u1i);
                store(yr + o + 2 * s, b.u2r);
                store(yi + o + 2 * s, b.u2i);
                store(yr + o + 3 * s, b.u3r);
                store(yi + o + 3 * s, b.u3i);
                continue;
            }
            store(yr + o + s, b.u1r * c1r - b.u1i * c1i);
            store(yi + o + s, b.u1r * c1i + b.u1i * c1r);
            store(yr + o + 2 * s, b.u2r * c2r - b.u2i * c2i);
            store(yi + o + 2 * s, b.u2r * c2i + b.u2i * c2r);
            store(yr + o + 3 * s, b.u3r * c3r - b.u3i * c3i);
            store(yi + o + 3 * s, b.u3r * c3i + b.u3i * c3r);
        }
    }
}

// Stores four vectors interleaved element by element:
// out = a0 b0 c0 d0 a1 b1 c1 d1 ...
template <typename T>
TOLMER_ALWAYS_INLINE void storeInterleaved4(T* out, const typename Vec<T>::Type& a,
                                     const typename Vec<T>::Type& b,
                                     const typename Vec<T>::Type& c,
                                     const typename Vec<T>::Type& d) {
    using VT = Vec<T>;
    constexpr int32_t lanes = VT::kLanes;
    const auto acLo = VT::zipLo(a, c), acHi = VT::zipHi(a, c);
    const auto bdLo = VT::zipLo(b, d), bdHi = VT::zipHi(b, d);
    store(out, VT::zipLo(acLo, bdLo));
    store(out + lanes, VT::zipHi(acLo, bdLo));
    store(out + 2 * lanes, VT::zipLo(acHi, bdHi));
    store(out + 3 * lanes, VT::zipHi(acHi, bdHi));
}

// Vector form for s = 1 (the first pass): the loop runs over p, and the four
// outputs of each butterfly lie next to each other.
template <typename T>
TOLMER_ALWAYS_INLINE void radix4PassFirst(int32_t m, const T* __restrict tw, const T* __restrict xr,
                                   const T* __restrict xi, T* __restrict yr, T* __restrict yi) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    for (int32_t p = 0; p < m; p += lanes) {
        const Butterfly<V> b(load(xr + p), load(xi + p), load(xr + p + m), load(xi + p + m),
                             load(xr + p + 2 * m), load(xi + p + 2 * m), load(xr + p + 3 * m),
                             load(xi + p + 3 * m));
        const V c1r = load(tw + p), c1i = load(tw + m + p);
        const V c2r = load(tw + 2 * m + p), c2i = load(tw + 3 * m + p);
        const V c3r = load(tw + 4 * m + p), c3i = load(tw + 5 * m + p);
        storeInterleaved4(yr + 4 * p, b.y0r, b.u1r * c1r - b.u1i * c1i, b.u2r * c2r - b.u2i * c2i,
                          b.u3r * c3r - b.u3i * c3i);
        storeInterleaved4(yi + 4 * p, b.y0i, b.u1r * c1i + b.u1i * c1r, b.u2r * c2i + b.u2i * c2r,
                          b.u3r * c3i + b.u3i * c3r);
    }
}

// Vector form for 1 < s < the lane count (s = 4 with 8 floats): the loop runs
// over the flat index s p + q with the twiddles repeated s times each (an
// expanded table), and the outputs are stored in groups of s values.
template <typename T>
TOLMER_ALWAYS_INLINE void radix4PassGrouped(int32_t m, int32_t s, const T* __restrict twExpanded,
                                     const T* __restrict xr, const T* __restrict xi,
                                     T* __restrict yr, T* __restrict yi) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    const int32_t quarter = s * m;
    const int32_t groups = lanes / s;
    T outR[4][lanes];
    T outI[4][lanes];
    for (int32_t i = 0; i < quarter; i += lanes) {
        const Butterfly<V> b(load(xr + i), load(xi + i), load(xr + i + quarter),
                             load(xi + i + quarter), load(xr + i + 2 * quarter),
                             load(xi + i + 2 * quarter), load(xr + i + 3 * quarter),
                             load(xi + i + 3 * quarter));
        const T* t = twExpanded + i;
        const V c1r = load(t), c1i = load(t + quarter);
        const V c2r = load(t + 2 * quarter), c2i = load(t + 3 * quarter);
        const V c3r = load(t + 4 * quarter), c3i = load(t + 5 * quarter);
        store(outR[0], b.y0r);
        store(outI[0], b.y0i);
        store(outR[1], b.u1r * c1r - b.u1i * c1i);
        store(outI[1], b.u1r * c1i + b.u1i * c1r);
        store(outR[2], b.u2r * c2r - b.u2i * c2i);
        store(outI[2], b.u2r * c2i + b.u2i * c2r);
        store(outR[3], b.u3r * c3r - b.u3i * c3i);
        store(outI[3], b.u3r * c3i + b.u3i * c3r);
        const int32_t p0 = i / s;
        for (int32_t g = 0; g < groups; ++g) {
            for (int32_t k = 0; k < 4; ++k) {
                T* dr = yr + 4 * s * (p0 + g) + k * s;
                T* di = yi + 4 * s * (p0 + g) + k * s;
                for (int32_t q = 0; q < s; ++q) {
                    dr[q] = outR[k][g * s + q];
                    di[q] = outI[k][g * s + q];
                }
            }
        }
    }
}

// The closing radix-2 pass (M = 2 x 4^k): y[q] = x[q] + x[q + s], y[q + s] = x[q] - x[q + s].
template <typename T>
TOLMER_ALWAYS_INLINE void radix2Pass(int32_t s, const T* __restrict xr, const T* __restrict xi,
                              T* __restrict yr, T* __restrict yi) {
    for (int32_t q = 0; q < s; ++q) {
        const T ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}

// Forward complex FFT (e^-) of M points in split form. The input is read from
// (xr, xi); the passes alternate between the two buffer pairs and the result
// is left where the last pass wrote it, returned through (outR, outI).
template <typename T>
TOLMER_ALWAYS_INLINE void complexForward(int32_t M, const T* tw, T* xr, T* xi, T* yr, T* yi, T*& outR,
                                  T*& outI) {
    constexpr int32_t lanes = Vec<T>::kLanes;
    const bool vectors = M >= 4 * lanes;
    const T* expanded = tw + passTableSize(M) + 2 * realStepCount(M);
    int32_t L = M;
    int32_t s = 1;
    while (L >= 4) {
        const int32_t m = L / 4;
        if (!vectors)
            radix4PassScalar(m, s, tw, xr, xi, yr, yi);
        else if (s == 1)
            radix4PassFirst(m, tw, xr, xi, yr, yi);
        else if (s < lanes)
            radix4PassGrouped(m, s, expanded, xr, xi, yr, yi);
        else
            radix4PassWide(m, s, tw, xr, xi, yr, yi);
        tw += 6 * m;
        std::swap(xr, yr);
        std::swap(xi, yi);
        L = m;
        s *= 4;
    }
    if (L == 2) {
        radix2Pass(s, xr, xi, yr, yi);
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    outR = xr;
    outI = xi;
}

// Forward real step for k = k0 .. k0 + lanes - 1 and their mirrors M - k.
template <typename T>
TOLMER_ALWAYS_INLINE void forwardStepVector(int32_t M, int32_t k, const T* zr, const T* zi, const T* hc,
                                     const T* hs, T* a) {
    using VT = Vec<T>;
    using V = typename VT::Type;
    constexpr int32_t lanes = VT::kLanes;
    const int32_t mk = M - k - (lanes - 1);  // lowest mirror index
    const V zkr = load(zr + k), zki = load(zi + k);
    const V zmr = VT::reverse(load(zr + mk)), zmi = VT::reverse(load(zi + mk));
    const V c = load(hc + k), sn = load(hs + k);
    const V er = (zkr + zmr) * T(0.5), ei = (zki - zmi) * T(0.5);
    const V dr = zki + zmi, di = zmr - zkr;
    const V pr = c * dr + sn * di;
    const V pi = c * di - sn * dr;
    const V lowRe = er + pr, lowIm = -(ei + pi);
    store(a + 2 * k, VT::zipLo(lowRe, lowIm));
    store(a + 2 * k + lanes, VT::zipHi(lowRe, lowIm));
    const V highRe = VT::reverse(er - pr), highIm = VT::reverse(ei - pi);
    store(a + 2 * mk, VT::zipLo(highRe, highIm));
    store(a + 2 * mk + lanes, VT::zipHi(highRe, highIm));
}

template <typename T>
TOLMER_ALWAYS_INLINE void forwardImpl(int32_t n, const T* tw, T* scratch, T* __restrict a) {
    using VT = Vec<T>;
    constexpr int32_t lanes = VT::kLanes;
    const int32_t M = n / 2;
    const bool vectors = M >= 4 * lanes;
    T* xr = scratch;
    T* xi = scratch + M;
    if (vectors) {
        for (int32_t j = 0; j < M; j += lanes) {
            const auto v0 = load(a + 2 * j), v1 = load(a + 2 * j + lanes);
            store(xr + j, VT::evens(v0, v1));
            store(xi + j, VT::odds(v0, v1));
        }
    } else {
        for (int32_t j = 0; j < M; ++j) {
            xr[j] = a[2 * j];
            xi[j] = a[2 * j + 1];
        }
    }
    T* zr;
    T* zi;
    complexForward(M, tw, xr, xi, scratch + 2 * M, scratch + 3 * M, zr, zi);

    // Split the spectrum of the n/2 complex points into that of the n real
    // values: X(k) = E(k) + W^k O(k), X(M - k) = conj(E(k) - W^k O(k)).
    const T* hc = tw + passTableSize(M);  // 0.5 cos
    const T* hs = hc + realStepCount(M);  // 0.5 sin
    const T z0r = zr[0], z0i = zi[0];
    a[0] = z0r + z0i;
    a[1] = z0r - z0i;
    int32_t k = 1;
    if (vectors)
        for (; k + lanes - 1 <= M / 2; k += lanes) forwardStepVector(M, k, zr, zi, hc, hs, a);
    for (; k <= M / 2; ++k) {
        const T zkr = zr[k], zki = zi[k];
        const T zmr = zr[M - k], zmi = zi[M - k];
        const T er = T(0.5) * (zkr + zmr), ei = T(0.5) * (zki - zmi);
        const T dr = zki + zmi, di = zmr - zkr;  // 2 O(k)
        const T pr = hc[k] * dr + hs[k] * di;
        const T pi = hc[k] * di - hs[k] * dr;
        a[2 * k] = er + pr;
        a[2 * k + 1] = -(ei + pi);
        a[2 * (M - k)] = er - pr;
        a[2 * (M - k) + 1] = ei - pi;
    }
}

// Inverse real step for k = k0 .. k0 + lanes - 1 and their mirrors.
template <typename T>
TOLMER_ALWAYS_INLINE void inverseStepVector(int32_t M, int32_t k, const T* a, const T* hc, const T* hs,
                                     T* vr, T* vi) {
    using VT = Vec<T>;
    using V = typename VT::Type;
    constexpr int32_t lanes = VT::kLanes;
    const int32_t mk = M - k - (lanes - 1);
    const V l0 = load(a + 2 * k), l1 = load(a + 2 * k + lanes);
    const V h0 = load(a + 2 * mk), h1 = load(a + 2 * mk + lanes);
    const V xkr = VT::evens(l0, l1), xki = -VT::odds(l0, l1);
    const V xmr = VT::reverse(VT::evens(h0, h1)), xmi = -VT::reverse(VT::odds(h0, h1));
    const V c = load(hc + k), sn = load(hs + k);
    const V er = (xkr + xmr) * T(0.5), ei = (xki - xmi) * T(0.5);
    const V dr = xkr - xmr, di = xki + xmi;
    const V orr = c * dr - sn * di;
    const V oi = sn * dr + c * di;
    store(vi + k, er - oi);
    store(vr + k, ei + orr);
    store(vi + mk, VT::reverse(er + oi));
    store(vr + mk, VT::reverse(orr - ei));
}

template <typename T>
TOLMER_ALWAYS_INLINE void inverseImpl(int32_t n, const T* tw, T* scratch, T* __restrict a) {
    using VT = Vec<T>;
    constexpr int32_t lanes = VT::kLanes;
    const int32_t M = n / 2;
    const bool vectors = M >= 4 * lanes;
    // The unscaled inverse runs the forward passes on the swapped halves:
    // IDFT(x) = swap(DFT(swap(x))), swap(re, im) = (im, re). So Re Z goes to
    // the imaginary buffer and Im Z to the real one.
    T* vr = scratch;      // receives Im Z
    T* vi = scratch + M;  // receives Re Z
    const T* hc = tw + passTableSize(M);
    const T* hs = hc + realStepCount(M);
    vi[0] = T(0.5) * (a[0] + a[1]);
    vr[0] = T(0.5) * (a[0] - a[1]);
    int32_t k = 1;
    if (vectors)
        for (; k + lanes - 1 <= M / 2; k += lanes) inverseStepVector(M, k, a, hc, hs, vr, vi);
    for (; k <= M / 2; ++k) {
        const T xkr = a[2 * k], xki = -a[2 * k + 1];
        const T xmr = a[2 * (M - k)], xmi = -a[2 * (M - k) + 1];
        const T er = T(0.5) * (xkr + xmr), ei = T(0.5) * (xki - xmi);
        const T dr = xkr - xmr, di = xki + xmi;  // 2 D(k)
        const T orr = hc[k] * dr - hs[k] * di;   // O = D W^-k
        const T oi = hs[k] * dr + hc[k] * di;
        vi[k] = er - oi;
        vr[k] = ei + orr;
        vi[M - k] = er + oi;
        vr[M - k] = orr - ei;
    }
    T* zr;
    T* zi;
    complexForward(M, tw, vr, vi, scratch + 2 * M, scratch + 3 * M, zr, zi);
    if (vectors) {
        for (int32_t j = 0; j < M; j += lanes) {
            const auto re = load(zi + j), im = load(zr + j);
            store(a + 2 * j, VT::zipLo(re, im));
            store(a + 2 * j + lanes, VT::zipHi(re, im));
        }
    } else {
        for (int32_t j = 0; j < M; ++j) {
            a[2 * j] = zi[j];
            a[2 * j + 1] = zr[j];
        }
    }
}

template <typename T>
void transformPlain(bool inverse, int32_t n, const T* tw, T* scratch, T* a) {
    if (inverse)
        inverseImpl(n, tw, scratch, a);
    else
        forwardImpl(n, tw, scratch, a);
}

#ifdef TOLMER_WIDE_VECTORS
// The same code compiled for 256-bit vectors, chosen at init() when the CPU has them.
template <typename T>
TOLMER_WIDE_TARGET void transformWide(bool inverse, int32_t n, const T* tw,
                                                       T* scratch, T* a) {
    if (inverse)
        inverseImpl(n, tw, scratch, a);
    else
        forwardImpl(n, tw, scratch, a);
}
#endif

}  // namespace

template <typename T>
typename CRealFft<T>::TableSizes CRealFft<T>::tableSizes(int32_t n) {
    const int32_t M = n / 2;
    return {passTableSize(M) + 2 * realStepCount(M) + 6 * (M / 4), 4 * M};
}

template <typename T>
bool CRealFft<T>::reserve(int32_t n) {
    if (n < 2 || (n & (n - 1)) != 0) return false;
    const TableSizes sizes = tableSizes(n);
    return w.reserve(sizes.twiddles) && work.reserve(sizes.scratch);
}

template <typename T>
void CRealFft<T>::init(int32_t n) {
    if (n == 0) {
        size = 0;
        return;
    }
    size = 0;
    if (n < 2 || (n & (n - 1)) != 0) {
        release();
        return;
    }

    const int32_t M = n / 2;
    const int32_t passCount = passTableSize(M);
    const int32_t stepCount = realStepCount(M);
    const TableSizes sizes = tableSizes(n);
    if (!w.allocate(sizes.twiddles) || !work.allocate(sizes.scratch)) {
        release();
        return;
    }
    T* t = w.data();
    T* expanded = t + passCount + 2 * stepCount;
    int32_t s = 1;
    for (int32_t L = M; L >= 4; L /= 4, s *= 4) {
        const int32_t m = L / 4;
        for (int32_t p = 0; p < m; ++p) {
            for (int32_t r = 1; r <= 3; ++r) {
                const double angle = -kTwoPi * static_cast<double>(r * p) / static_cast<double>(L);
                const T re = static_cast<T>(std::cos(angle));
                const T im = static_cast<T>(std::sin(angle));
                t[(2 * r - 2) * m + p] = re;
                t[(2 * r - 1) * m + p] = im;
                if (s == 4) {
                    for (int32_t q = 0; q < s; ++q) {
                        expanded[(2 * r - 2) * (M / 4) + s * p + q] = re;
                        expanded[(2 * r - 1) * (M / 4) + s * p + q] = im;
                    }
                }
            }
        }
        t += 6 * m;
    }
    for (int32_t k = 0; k < stepCount; ++k) {
        const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
        t[k] = static_cast<T>(0.5 * std::cos(angle));
        t[stepCount + k] = static_cast<T>(0.5 * std::sin(angle));
    }
#ifdef TOLMER_WIDE_VECTORS
    wideVectors = cpuHasWideVectors();
#endif
    size = n;
}

template <typename T>
void CRealFft<T>::transform(bool inverse, T* a) {
    if (size < 2) return;
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors) {
        transformWide(inverse, size, w.data(), work.data(), a);
        return;
    }
#endif
    transformPlain(inverse, size, w.data(), work.data(), a);
}

template <typename T>
void CRealFft<T>::release() {
    w.release();
    work.release();
    size = 0;
}

template class CRealFft<float>;
template class CRealFft<double>;

}  // namespace Tolmer
