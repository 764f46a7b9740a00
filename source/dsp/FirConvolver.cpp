/*
 * Filters blocks in place with a fixed FIR kernel, either by direct time-domain convolution
 * (scatter or gather over a stride grid) or by FFT overlap-add, carrying the overlap between calls
 * in the tail. setKernel, copyFrom and reserve size the buffers; prepare picks the path from
 * kFirCrossoverTable through firCrossoverLimit and empties the history. process then cuts a buffer
 * into calls of at most blockSize samples and marks the tail as full history after each one. Each
 * block body is compiled once plainly and, under TOLMER_WIDE_VECTORS, once more for wide vectors,
 * chosen at run time by the CPU probe that setKernel stores.
 */
#include "dsp/FirConvolver.h"

#include <algorithm>
#include <cstring>

#include "dsp/DspMath.h"
#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

// acc[j] += x * kernel[j] for j < length.
template <typename T>
TOLMER_ALWAYS_INLINE void multiplyAdd(T* __restrict acc, const T* __restrict kernel, T x, int32_t length) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    const V xv = splat(x);
    int32_t j = 0;
    // Whole vectors first, then the scalar loop takes the rest: length 10 with 4 lanes runs two
    // vector steps, then j = 8 and 9.
    for (; j + lanes <= length; j += lanes) store(acc + j, load(acc + j) + xv * load(kernel + j));
    for (; j < length; ++j) acc[j] += x * kernel[j];
}

// sum of a[j] * b[j] for j < length.
template <typename T>
TOLMER_ALWAYS_INLINE T dot(const T* __restrict a, const T* __restrict b, int32_t length) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    // Two accumulators take two vectors per step, then at most one more vector, then scalars:
    // length 21 with 4 lanes gives j = 0, 8, then a vector at 16, then j = 20. The sum's rounding
    // order differs from a plain loop.
    V s0{}, s1{};
    int32_t j = 0;
    for (; j + 2 * lanes <= length; j += 2 * lanes) {
        s0 += load(a + j) * load(b + j);
        s1 += load(a + j + lanes) * load(b + j + lanes);
    }
    if (j + lanes <= length) {
        s0 += load(a + j) * load(b + j);
        j += lanes;
    }
    T sum = horizontalSum<T>(s0 + s1);
    for (; j < length; ++j) sum += a[j] * b[j];
    return sum;
}

// The arguments of one direct-path call. Only the first validTail tail values hold history; the
// rest count as zero.
template <typename T>
struct DirectCall {
    T* buf;
    int32_t n;
    int32_t stride;
    int32_t first;  // first grid position in buf
    T* work;
    T* tail;
    const T* kernel;
    const T* reversedKernel;
    int32_t length;  // L
    int32_t validTail;
};

// Scatter mode: only the grid inputs are read; each adds its scaled kernel.
template <typename T>
TOLMER_ALWAYS_INLINE void directScatterBody(const DirectCall<T>& c) {
    const int32_t tailLength = c.length - 1;
    // work holds the old history, then zeros up to n + L - 1. Since n <= blockSize = N - L, this
    // fits in the N values of work.
    std::memcpy(c.work, c.tail, sizeof(T) * static_cast<size_t>(c.validTail));
    std::memset(c.work + c.validTail, 0, sizeof(T) * static_cast<size_t>(c.n + tailLength - c.validTail));
    for (int32_t i = c.first; i < c.n; i += c.stride) {
        const T x = c.buf[i];
        // Input i adds its kernel at positions i to i + L - 1, at most n + L - 2, still inside
        // work. Zero inputs add nothing and are skipped; inputs off the grid are never read.
        if (x != T(0)) multiplyAdd(c.work + i, c.kernel, x, c.length);
    }
    // The first n sums are this call's output; the next L - 1 are the history for the next call.
    std::memcpy(c.buf, c.work, sizeof(T) * static_cast<size_t>(c.n));
    std::memcpy(c.tail, c.work + c.n, sizeof(T) * static_cast<size_t>(tailLength));
}

// Gather mode: only the outputs on the grid are computed, in the block and
// in the tail; the other positions of buf keep their input values.
template <typename T>
TOLMER_ALWAYS_INLINE void directGatherBody(const DirectCall<T>& c) {
    const int32_t L = c.length;
    const int32_t tailLength = L - 1;
    // The input is copied because the outputs overwrite buf.
    std::memcpy(c.work, c.buf, sizeof(T) * static_cast<size_t>(c.n));
    int32_t d = c.first;
    for (; d < c.n; d += c.stride) {
        const int32_t j0 = std::max(0, d - L + 1);
        // y[d] = sum of x[j] h[d - j] for j from max(0, d - L + 1) to d, with h[m] =
        // reversedKernel[L - 1 - m]. For L = 4, d = 1 this gives x0 rk[2] + x1 rk[3] = x0 h1 + x1
        // h0.
        T y = dot(c.work + j0, c.reversedKernel + (L - 1 - d + j0), d - j0 + 1);
        // tail[d] holds what earlier inputs contribute to position d of this call.
        if (d < c.validTail) y += c.tail[d];
        c.buf[d] = y;
    }
    // Each tail value is read before it is overwritten: d rises and d - n < d.
    for (; d < c.n + tailLength; d += c.stride) {
        const int32_t j0 = std::max(0, d - L + 1);
        // Past the block only inputs up to n - 1 exist, so the dot stops at n - j0 terms. The grid
        // continues from the d the first loop ended on.
        T y = dot(c.work + j0, c.reversedKernel + (L - 1 - d + j0), c.n - j0);
        if (d < c.validTail) y += c.tail[d];
        c.tail[d - c.n] = y;
    }
}

// Product of the block's spectrum (forward-transform packing: Re, -Im) with
// the kernel's (split: N/2 real parts, then N/2 imaginary parts), written in
// the packing that the inverse transform reads. Bin 0 is left to the caller.
template <typename T>
TOLMER_ALWAYS_INLINE void spectralProductBody(T* __restrict work, const T* __restrict split, int32_t half) {
    using VT = Vec<T>;
    using V = typename VT::Type;
    constexpr int32_t lanes = VT::kLanes;
    const T* hrs = split;
    const T* his = split + half;
    int32_t k = 0;
    // The vector loop runs only when half is a multiple of the lane count; otherwise the scalar
    // loop does every bin.
    if (half % lanes == 0) {
        for (; k < half; k += lanes) {
            const V w0 = load(work + 2 * k), w1 = load(work + 2 * k + lanes);
            const V xr = VT::evens(w0, w1), xi = VT::odds(w0, w1);
            const V hr = load(hrs + k), hi = load(his + k);
            // With xi = -Im X and the same sign in the result, yr = Re(XH) and yi = -Im(XH), so
            // the product stays in the forward packing. k = 0 is computed from the DC/Nyquist
            // slots and then overwritten by the caller.
            const V yr = xr * hr + xi * hi;
            const V yi = xi * hr - xr * hi;
            store(work + 2 * k, VT::zipLo(yr, yi));
            store(work + 2 * k + lanes, VT::zipHi(yr, yi));
        }
    }
    for (; k < half; ++k) {
        const T xr = work[2 * k], xi = work[2 * k + 1];
        work[2 * k] = xr * hrs[k] + xi * his[k];
        work[2 * k + 1] = xi * hrs[k] - xr * his[k];
    }
}

// The plain builds of the three bodies.
template <typename T>
void directScatterPlain(const DirectCall<T>& c) {
    directScatterBody(c);
}
template <typename T>
void directGatherPlain(const DirectCall<T>& c) {
    directGatherBody(c);
}
template <typename T>
void spectralProductPlain(T* work, const T* split, int32_t half) {
    spectralProductBody(work, split, half);
}

#ifdef TOLMER_WIDE_VECTORS
// The same bodies compiled with TOLMER_WIDE_TARGET, called only when wideVectors is set.
template <typename T>
TOLMER_WIDE_TARGET void directScatterWide(const DirectCall<T>& c) {
    directScatterBody(c);
}
template <typename T>
TOLMER_WIDE_TARGET void directGatherWide(const DirectCall<T>& c) {
    directGatherBody(c);
}
template <typename T>
TOLMER_WIDE_TARGET void spectralProductWide(T* work, const T* split, int32_t half) {
    spectralProductBody(work, split, half);
}
#endif

}  // namespace

template <typename T>
int32_t firCrossoverLimit(int32_t kernelLength, bool cabinet) {
    // No kernel gives 0, so prepare never picks the direct path for it.
    if (kernelLength <= 0) return 0;
    FirCrossoverRow row;
    if (cabinet) {
        row = kernelLength == 8192 ? kFirRowCabinet8192 : kFirRowCabinet;
    } else {
        switch (kernelLength) {
            case 128: row = kFirRowResampler128; break;
            case 256: row = kFirRowResampler256; break;
            case 512: row = kFirRowResampler512; break;
            default: row = kFirRowResampler; break;
        }
    }
    const FirCrossoverLimits& limits = kFirCrossoverTable[static_cast<size_t>(row)];
    // For example, a 256-tap resampler allows the direct path for up to 80 samples per call in
    // float and 37 in double.
    return sizeof(T) == sizeof(float) ? limits.floatLimit : limits.doubleLimit;
}

template <typename T>
int32_t CFirConvolver<T>::crossoverLimit(bool cabinet) const {
    // Uses requestedLength, which release sets to 0.
    return firCrossoverLimit<T>(requestedLength, cabinet);
}

template <typename T>
bool CFirConvolver<T>::setKernel(int32_t n, const T* spectrumIn, const T* kernelIn, T gain,
                                 int32_t fftSizeIn) {
    const int32_t N = fftSizeIn != 0 ? fftSizeIn : 2 * n;
    // n = 64 with fftSizeIn 0 gives N = 128 and is accepted; fftSizeIn 64 gives N <= n and is
    // rejected, and the engine is released.
    if (n < 1 || !isPowerOfTwo(N) || N <= n || N < 2 || spectrumIn == nullptr || kernelIn == nullptr) {
        release();
        return false;
    }
    requestedLength = n;
    // The FFT tables and the N-sized buffers are rebuilt only when N changes.
    if (N != fftSize) {
        fftSize = N;
        halfSize = N >> 1;
        fft.init(N);
        if (!spectrum.allocate(N) || !spectrumSimd.allocate(N) || !work.allocate(N) ||
            fft.getSize() != N) {
            release();
            return false;
        }
    }
    // One call's linear convolution spans n_call + L - 1 <= N - 1 samples, so it never wraps. For
    // n = 64, N = 128: blocks of 64, results of up to 127 samples.
    blockSize = N - n;

    const T spectrumGain = gain / static_cast<T>(halfSize);
    for (int32_t i = 0; i < N; ++i) spectrum[i] = spectrumIn[i] * spectrumGain;
    // k = 0 puts H(0) at spectrumSimd[0] and H(N/2) at spectrumSimd[half].
    for (int32_t k = 0; k < halfSize; ++k) {
        spectrumSimd[k] = spectrum[2 * k];
        spectrumSimd[halfSize + k] = spectrum[2 * k + 1];
    }

    kernelLength = n;
    if (!kernel.allocate(n) || !reversedKernel.allocate(n)) {
        release();
        return false;
    }
    // A gain of exactly 1 copies the kernel unchanged.
    for (int32_t i = 0; i < n; ++i) kernel[i] = gain == T(1) ? kernelIn[i] : kernelIn[i] * gain;
    for (int32_t i = 0; i < n; ++i) reversedKernel[i] = kernel[n - 1 - i];

    tailLength = n - 1;
    tailCapacity = n - 1;
    // Only a tail that is present is re-sized; an absent one stays absent, so isReady stays false
    // until allocateTail.
    if (!tail.empty() && !tail.allocate(std::max<int32_t>(tailCapacity, 1))) {
        release();
        return false;
    }
    wideVectors = cpuHasWideVectors();
    phase = 0;
    validTail = 0;
    return true;
}

template <typename T>
void CFirConvolver<T>::copyFrom(const CFirConvolver& other) {
    if (other.fftSize == 0) return;
    // Copying from itself only empties the history.
    if (&other == this) {
        reset();
        return;
    }
    direct = other.direct;
    fftSize = other.fftSize;
    halfSize = other.halfSize;
    kernelLength = other.kernelLength;
    tailLength = other.tailLength;
    tailCapacity = other.tailCapacity;
    blockSize = other.blockSize;
    requestedLength = other.requestedLength;
    wideVectors = other.wideVectors;
    bool ok = true;
    // The tail is present here exactly when it is present in the other engine.
    if (other.tail.empty())
        tail.release();
    else
        ok = tail.allocate(std::max<int32_t>(tailCapacity, 1));
    // The && chain stops at the first failed allocation; any failure, or an FFT of the wrong size,
    // leaves this engine released.
    ok = ok && spectrum.assign(other.spectrum.data(), other.spectrum.size());
    ok = ok && spectrumSimd.assign(other.spectrumSimd.data(), other.spectrumSimd.size());
    ok = ok && kernel.assign(other.kernel.data(), other.kernel.size());
    ok = ok && reversedKernel.assign(other.reversedKernel.data(), other.reversedKernel.size());
    ok = ok && work.allocate(fftSize);
    if (ok) fft.init(fftSize);
    if (!ok || fft.getSize() != fftSize) release();
    phase = 0;
    validTail = 0;
}

template <typename T>
bool CFirConvolver<T>::reserve(int32_t maxKernelLength) {
    // Reserves for the default FFT length 2 n. A later kernel given a larger fftSizeIn can still
    // need new memory. Reservations that succeed before a failure are kept.
    const int32_t N = 2 * maxKernelLength;
    return maxKernelLength >= 1 && fft.reserve(N) && spectrum.reserve(N) && spectrumSimd.reserve(N) &&
           work.reserve(N) && kernel.reserve(maxKernelLength) && reversedKernel.reserve(maxKernelLength) &&
           tail.reserve(std::max<int32_t>(maxKernelLength - 1, 1));
}

template <typename T>
void CFirConvolver<T>::scale(T gain) {
    // All four copies are scaled so that both paths keep giving the same samples. The gain
    // multiplies whatever gain setKernel applied.
    for (int32_t i = 0; i < spectrum.size(); ++i) spectrum[i] *= gain;
    for (int32_t i = 0; i < spectrumSimd.size(); ++i) spectrumSimd[i] *= gain;
    for (int32_t i = 0; i < kernel.size(); ++i) kernel[i] *= gain;
    for (int32_t i = 0; i < reversedKernel.size(); ++i) reversedKernel[i] *= gain;
}

template <typename T>
void CFirConvolver<T>::prepare(int32_t samplesPerCall, bool cabinet) {
    const int32_t limit = crossoverLimit(cabinet);
    // A cabinet kernel of 8192 taps in float allows 121 samples, so calls of 128 samples take the
    // FFT path.
    direct = hasKernel() && limit >= samplesPerCall ? 1 : 0;
    allocateTail();
    reset();
}

template <typename T>
bool CFirConvolver<T>::allocateTail() {
    if (!hasKernel()) return false;
    if (!tail.empty()) return true;
    // A one-tap kernel carries no history; one value keeps the engine ready.
    return tail.allocate(std::max<int32_t>(tailCapacity, 1));
}

template <typename T>
void CFirConvolver<T>::freeTail() {
    tail.release();
}

template <typename T>
void CFirConvolver<T>::process(T* buf, int32_t n, int32_t stride, int32_t gridOffset) {
    if (n <= 0 || buf == nullptr || !isReady()) return;
    // stride is raised to at least 1. gridOffset is brought into [0, stride): -1 with stride 4
    // becomes 3.
    if (stride < 1) stride = 1;
    gridOffset %= stride;
    if (gridOffset < 0) gridOffset += stride;
    int32_t done = 0;
    while (done < n) {
        // The FFT path ignores stride and filters every sample.
        const int32_t c = std::min(n - done, blockSize);
        if (direct) {
            // Offset of the grid from this call's start. With gridOffset 1, stride 4, done 64: (1
            // - 64) % 4 = -3, plus 4 gives 1, and position 65 is local index 1.
            int32_t first = (gridOffset - done) % stride;
            if (first < 0) first += stride;
            processDirect(buf + done, c, stride, first);
        } else {
            processFft(buf + done, c);
        }
        advanceTail(c);
        done += c;
    }
}

template <typename T>
void CFirConvolver<T>::processDirect(T* buf, int32_t n, int32_t stride, int32_t gridOffset) {
    const DirectCall<T> c{buf,         n,          stride,        gridOffset, work.data(),
                          tail.data(), kernel.data(), reversedKernel.data(), kernelLength,
                          validTail};
#ifdef TOLMER_WIDE_VECTORS
    // wideVectors comes from the CPU probe stored by setKernel or copyFrom.
    if (wideVectors) {
        if (scatter)
            directScatterWide(c);
        else
            directGatherWide(c);
        return;
    }
#endif
    if (scatter)
        directScatterPlain(c);
    else
        directGatherPlain(c);
}

template <typename T>
void CFirConvolver<T>::processFft(T* buf, int32_t n) {
    T* w = work.data();
    std::memcpy(w, buf, sizeof(T) * static_cast<size_t>(n));
    // Zero padding to N keeps the circular convolution equal to the linear one, since n + L - 1 <=
    // N - 1.
    std::memset(w + n, 0, sizeof(T) * static_cast<size_t>(fftSize - n));
    fft.transform(false, w);
    // Slots 0 and 1 hold the real DC and Nyquist bins rather than one complex pair. They are saved
    // before the product and multiplied by the real H(0) and H(N/2).
    const T dc = w[0];
    const T nyquist = w[1];
#ifdef TOLMER_WIDE_VECTORS
    if (wideVectors)
        spectralProductWide(w, spectrumSimd.data(), halfSize);
    else
#endif
        spectralProductPlain(w, spectrumSimd.data(), halfSize);
    w[0] = dc * spectrum[0];
    w[1] = nyquist * spectrum[1];
    fft.transform(true, w);
    // Tail values at indices n and above are added too, so the older history moves on into the new
    // tail.
    for (int32_t j = 0; j < validTail; ++j) w[j] += tail[j];
    std::memcpy(buf, w, sizeof(T) * static_cast<size_t>(n));
    std::memcpy(tail.data(), w + n, sizeof(T) * static_cast<size_t>(tailLength));
}

template <typename T>
void CFirConvolver<T>::advanceTail(int32_t n) {
    // Every call writes the whole tail (all contributions of the inputs so
    // far to the samples ahead), so after any call all of it is history.
    if (n > 0) validTail = tailLength;
}

template <typename T>
void CFirConvolver<T>::reset() {
    validTail = 0;
    phase = 0;
}

template <typename T>
void CFirConvolver<T>::release() {
    tail.release();
    work.release();
    spectrum.release();
    spectrumSimd.release();
    kernel.release();
    reversedKernel.release();
    fft.release();
    // tailLength and tailCapacity go back to 1, their starting values.
    fftSize = 0;
    halfSize = 0;
    kernelLength = 0;
    tailLength = 1;
    tailCapacity = 1;
    blockSize = 0;
    requestedLength = 0;
    validTail = 0;
    phase = 0;
}

// Explicit instantiations for float and double, matching the extern declarations in the header.
template int32_t firCrossoverLimit<float>(int32_t, bool);
template int32_t firCrossoverLimit<double>(int32_t, bool);
template class CFirConvolver<float>;
template class CFirConvolver<double>;

}  // namespace Tolmer
