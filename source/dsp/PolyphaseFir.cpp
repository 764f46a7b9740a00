#include "dsp/PolyphaseFir.h"

#include <algorithm>
#include <cstring>

#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

// Rows [0, count) of an interpolator pass, G phases and R vectors of rows at
// a time: phase r's row j is the sum over k < K of coefs[r K + k] x[j - k]
// (x points at row 0's newest input), written to out[r stride + j]. Rows are
// computed in whole vectors: up to R x lanes - 1 rows past count are written,
// from inputs read past the pass's own.
template <typename T, int G, int R>
TOLMER_ALWAYS_INLINE void interpolateRowsBody(T* __restrict out, const T* __restrict x, const T* __restrict coefs,
                                       int32_t K, int32_t F, int32_t count, int32_t stride) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    for (int32_t j = 0; j < count; j += R * lanes) {
        for (int32_t r = 0; r < F; r += G) {
            V acc[R][G] = {};
            const T* c = coefs + r * K;
            for (int32_t k = 0; k < K; ++k) {
                V xv[R];
                for (int rr = 0; rr < R; ++rr) xv[rr] = load(x + j + rr * lanes - k);
                for (int g = 0; g < G; ++g) {
                    const V cv = splat(c[g * K + k]);
                    for (int rr = 0; rr < R; ++rr) acc[rr][g] += cv * xv[rr];
                }
            }
            for (int g = 0; g < G; ++g)
                for (int rr = 0; rr < R; ++rr) store(out + (r + g) * stride + j + rr * lanes, acc[rr][g]);
        }
    }
}

// count decimator outputs: output i is the dot product of the reversed,
// padded kernel (Lp taps) with x[first + i F ...], G outputs at a time.
template <typename T, int G>
TOLMER_ALWAYS_INLINE void decimateBody(T* __restrict out, const T* __restrict x, const T* __restrict reversed, int32_t Lp,
                                int32_t F, int32_t first, int32_t count) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    int32_t i = 0;
    for (; i + G <= count; i += G) {
        const T* p = x + first + i * F;
        V s[G] = {};
        for (int32_t j = 0; j < Lp; j += lanes) {
            const V h = load(reversed + j);
            for (int g = 0; g < G; ++g) s[g] += h * load(p + g * F + j);
        }
        for (int g = 0; g < G; ++g) out[i + g] = horizontalSum<T>(s[g]);
    }
    for (; i < count; ++i) {
        const T* p = x + first + i * F;
        V s{};
        for (int32_t j = 0; j < Lp; j += lanes) s += load(reversed + j) * load(p + j);
        out[i] = horizontalSum<T>(s);
    }
}

template <typename T, int R>
TOLMER_ALWAYS_INLINE void interpolateRowsAnyG(T* out, const T* x, const T* coefs, int32_t K, int32_t F, int32_t count,
                                       int32_t stride) {
    if (F % 4 == 0)
        interpolateRowsBody<T, 4, R>(out, x, coefs, K, F, count, stride);
    else if (F % 2 == 0)
        interpolateRowsBody<T, 2, R>(out, x, coefs, K, F, count, stride);
    else
        interpolateRowsBody<T, 1, R>(out, x, coefs, K, F, count, stride);
}

// The plain build splits each vector into two 16-byte halves: fewer
// accumulators keep them in registers.
template <typename T>
void interpolateRowsPlain(T* out, const T* x, const T* coefs, int32_t K, int32_t F, int32_t count,
                          int32_t stride) {
    interpolateRowsAnyG<T, 1>(out, x, coefs, K, F, count, stride);
}
template <typename T>
void decimatePlain(T* out, const T* x, const T* reversed, int32_t Lp, int32_t F, int32_t first, int32_t count) {
    decimateBody<T, 4>(out, x, reversed, Lp, F, first, count);
}

#ifdef TOLMER_WIDE_VECTORS
template <typename T>
TOLMER_WIDE_TARGET void interpolateRowsWide(T* out, const T* x, const T* coefs, int32_t K, int32_t F,
                                            int32_t count, int32_t stride) {
    interpolateRowsAnyG<T, 2>(out, x, coefs, K, F, count, stride);
}
template <typename T>
TOLMER_WIDE_TARGET void decimateWide(T* out, const T* x, const T* reversed, int32_t Lp, int32_t F, int32_t first,
                                     int32_t count) {
    decimateBody<T, 8>(out, x, reversed, Lp, F, first, count);
}
#endif

}  // namespace

template <typename T>
PolyphaseFir<T>::PolyphaseFir(bool interpolatingUse)
    : interpolating(interpolatingUse), wideVectors(cpuHasWideVectors()) {}

template <typename T>
bool PolyphaseFir<T>::setKernel(const T* kernel, int32_t n, int32_t f) {
    taps = 0;
    if (kernel == nullptr || n < 1 || n > kMaxTaps || f < 1 || f > kMaxFactor) return false;
    factor = f;
    coefs.fill(T(0));
    if (interpolating) {
        phaseTaps = (n + f - 1) / f;
        for (int32_t r = 0; r < f; ++r)
            for (int32_t k = 0; k < phaseTaps; ++k) {
                const int32_t tap = k * f + r;
                coefs[static_cast<size_t>(r * phaseTaps + k)] = tap < n ? kernel[tap] : T(0);
            }
    } else {
        constexpr int32_t lanes = 8;  // a whole number of vectors for both types
        paddedTaps = (n + lanes - 1) / lanes * lanes;
        for (int32_t j = 0; j < n; ++j) coefs[static_cast<size_t>(paddedTaps - 1 - j)] = kernel[j];
    }
    taps = n;
    emptyHistory();
    return true;
}

template <typename T>
void PolyphaseFir<T>::allowWideVectors(bool allow) {
    wideVectors = allow && cpuHasWideVectors();
}

template <typename T>
void PolyphaseFir<T>::emptyHistory() {
    history.fill(T(0));
    line.fill(T(0));
}

template <typename T>
void PolyphaseFir<T>::interpolate(T* dst, const T* src, int32_t m, int32_t phase) {
    if (taps <= 0 || m <= 0 || dst == nullptr) return;
    const int32_t F = factor;
    const int32_t K = phaseTaps;
    int32_t r0 = phase % F;
    if (r0 < 0) r0 += F;
    // Row j holds the outputs at u = j F + r (u = r0 + the output's index);
    // its newest input has index j, or j - 1 when r0 > 0 (index -1: the
    // newest of the history).
    const int32_t rowCount = (r0 + m + F - 1) / F;
    const int32_t shift = r0 > 0 ? 1 : 0;
    const int32_t inputs = rowCount - shift;
    auto input = [&](int32_t i) { return i >= 0 ? src[i] : history[static_cast<size_t>(K + i)]; };

    // The history after the call, taken before any output is written.
    for (int32_t k = 0; k < K; ++k) nextHistory[static_cast<size_t>(k)] = input(inputs - K + k);

    // Passes from the last rows down: a pass writes outputs at or above its
    // first row x F - r0, which no earlier pass's inputs reach.
    for (int32_t j1 = rowCount; j1 > 0;) {
        const int32_t j0 = std::max(0, j1 - kRows);
        const int32_t count = j1 - j0;
        // line[s] holds input j0 - shift - (K - 1) + s.
        const int32_t base = j0 - shift - (K - 1);
        const int32_t span = K - 1 + count;
        const int32_t fromHistory = std::min(std::max(-base, 0), span);
        for (int32_t s = 0; s < fromHistory; ++s) line[static_cast<size_t>(s)] = history[static_cast<size_t>(K + base + s)];
        if (span > fromHistory)
            std::memcpy(line.data() + fromHistory, src + base + fromHistory,
                        sizeof(T) * static_cast<size_t>(span - fromHistory));
        const T* x = line.data() + K - 1;
#ifdef TOLMER_WIDE_VECTORS
        if (wideVectors)
            interpolateRowsWide(rows.data(), x, coefs.data(), K, F, count, kRowStride);
        else
#endif
            interpolateRowsPlain(rows.data(), x, coefs.data(), K, F, count, kRowStride);
        for (int32_t j = j0; j < j1; ++j) {
            const T* row = rows.data() + (j - j0);
            const int32_t p0 = j * F - r0;
            if (p0 >= 0 && p0 + F <= m) {
                for (int32_t r = 0; r < F; ++r) dst[p0 + r] = row[r * kRowStride];
            } else {
                for (int32_t r = 0; r < F; ++r)
                    if (p0 + r >= 0 && p0 + r < m) dst[p0 + r] = row[r * kRowStride];
            }
        }
        j1 = j0;
    }
    std::memcpy(history.data(), nextHistory.data(), sizeof(T) * static_cast<size_t>(K));
}

template <typename T>
int32_t PolyphaseFir<T>::decimate(T* dst, const T* src, int32_t n, int32_t phase) {
    if (taps <= 0 || n <= 0 || dst == nullptr || src == nullptr) return 0;
    const int32_t F = factor;
    const int32_t H = paddedTaps - 1;
    int32_t p0 = phase % F;
    if (p0 < 0) p0 += F;
    int32_t written = 0;
    for (int32_t done = 0; done < n;) {
        const int32_t count = std::min(n - done, kDecimatorInputs);
        std::memcpy(line.data() + H, src + done, sizeof(T) * static_cast<size_t>(count));
        // The first grid position of this pass (stream position a multiple of F).
        const int32_t at = (p0 + done) % F;
        const int32_t first = at == 0 ? 0 : F - at;
        const int32_t outputs = first < count ? (count - first + F - 1) / F : 0;
        // Output at pass position d reads line[d .. d + H]: d - H + H, the
        // history being H long.
#ifdef TOLMER_WIDE_VECTORS
        if (wideVectors)
            decimateWide(dst + written, line.data(), coefs.data(), paddedTaps, F, first, outputs);
        else
#endif
            decimatePlain(dst + written, line.data(), coefs.data(), paddedTaps, F, first, outputs);
        written += outputs;
        std::memmove(line.data(), line.data() + count, sizeof(T) * static_cast<size_t>(H));
        done += count;
    }
    return written;
}

template class PolyphaseFir<float>;
template class PolyphaseFir<double>;

}  // namespace Tolmer
