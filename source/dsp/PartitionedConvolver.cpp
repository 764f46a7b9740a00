#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>

#include "dsp/DspMath.h"
#include "dsp/VectorOps.h"

namespace Tolmer {

namespace {

// Values the head reads past the current input: two vectors of floats.
constexpr int32_t kHeadReadPast = 16;

// The head partition for a run of outputs: out[i] = add[i] + the dot product
// of the P inputs ending at x[i] with the head taps.
// Outputs are formed in groups of two vectors, side by side (each tap's value
// times a vector of inputs, in four partial sums). A group that runs past
// count is formed whole, from the inputs beyond (whatever they hold: no
// output below count reads them), and only its outputs below count are kept;
// so every output is formed the same way, however the stream was cut into
// calls. x has room for 2 x lanes values read past count.
template <typename T>
TOLMER_ALWAYS_INLINE void headBody(T* __restrict out, const T* __restrict x, const T* __restrict reversedHead,
                            const T* __restrict add, int32_t count, int32_t P) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    for (int32_t first = 0; first < count; first += 2 * lanes) {
        const T* w = x + first - P + 1;
        V a0{}, a1{}, b0{}, b1{};
        for (int32_t j = 0; j < P; j += 2) {
            const V h0 = splat<T>(reversedHead[j]), h1 = splat<T>(reversedHead[j + 1]);
            a0 += h0 * load(w + j);
            b0 += h0 * load(w + j + lanes);
            a1 += h1 * load(w + j + 1);
            b1 += h1 * load(w + j + 1 + lanes);
        }
        const V low = a0 + a1, high = b0 + b1;
        if (first + 2 * lanes <= count) {
            store(out + first, load(add + first) + low);
            store(out + first + lanes, load(add + first + lanes) + high);
        } else {
            alignas(32) T sums[2 * lanes];
            store(sums, low);
            store(sums + lanes, high);
            for (int32_t i = first; i < count; ++i) out[i] = add[i] + sums[i - first];
        }
    }
}

// The summed spectrum of the later partitions, in split form (P real parts,
// then P imaginary parts; bin 0 holds the DC term as its real part and the
// Nyquist term as its imaginary part). Slot s of the delay line meets
// partition s steps back from the newest.
template <typename T>
TOLMER_ALWAYS_INLINE void spectralSumBody(T* __restrict sum, const T* __restrict delayLine, const T* __restrict spectra,
                                   int32_t partitions, int32_t newest, int32_t P) {
    using V = typename Vec<T>::Type;
    constexpr int32_t lanes = Vec<T>::kLanes;
    const int32_t stride = 2 * P;
    for (int32_t k = 0; k < P; k += lanes) {
        V yr{}, yi{};
        int32_t slot = newest;
        for (int32_t j = 0; j < partitions; ++j) {
            const T* x = delayLine + slot * stride;
            const T* h = spectra + j * stride;
            const V xr = load(x + k), xi = load(x + P + k);
            const V hr = load(h + k), hi = load(h + P + k);
            yr += xr * hr - xi * hi;
            yi += xr * hi + xi * hr;
            slot = slot == 0 ? partitions - 1 : slot - 1;
        }
        store(sum + k, yr);
        store(sum + P + k, yi);
    }
    // Bin 0 carries two real terms, not one complex one.
    T dc = T(0), nyquist = T(0);
    int32_t slot = newest;
    for (int32_t j = 0; j < partitions; ++j) {
        const T* x = delayLine + slot * stride;
        const T* h = spectra + j * stride;
        dc += x[0] * h[0];
        nyquist += x[P] * h[P];
        slot = slot == 0 ? partitions - 1 : slot - 1;
    }
    sum[0] = dc;
    sum[P] = nyquist;
}

template <typename T>
void headPlain(T* out, const T* x, const T* reversedHead, const T* add, int32_t count, int32_t P) {
    headBody(out, x, reversedHead, add, count, P);
}
template <typename T>
void spectralSumPlain(T* sum, const T* delayLine, const T* spectra, int32_t partitions, int32_t newest, int32_t P) {
    spectralSumBody(sum, delayLine, spectra, partitions, newest, P);
}

#ifdef TOLMER_WIDE_VECTORS
template <typename T>
TOLMER_WIDE_TARGET void headWide(T* out, const T* x, const T* reversedHead, const T* add, int32_t count,
                                 int32_t P) {
    headBody(out, x, reversedHead, add, count, P);
}
template <typename T>
TOLMER_WIDE_TARGET void spectralSumWide(T* sum, const T* delayLine, const T* spectra, int32_t partitions,
                                        int32_t newest, int32_t P) {
    spectralSumBody(sum, delayLine, spectra, partitions, newest, P);
}
#endif

// The transform's packing (DC, Nyquist, then Re and -Im per bin) to split
// form and back; both keep DC and Nyquist in bin 0.
template <typename T>
void toSplit(T* __restrict split, const T* __restrict packed, int32_t P) {
    for (int32_t k = 0; k < P; ++k) {
        split[k] = packed[2 * k];
        split[P + k] = packed[2 * k + 1];
    }
}
template <typename T>
void toPacked(T* __restrict packed, const T* __restrict split, int32_t P) {
    for (int32_t k = 0; k < P; ++k) {
        packed[2 * k] = split[k];
        packed[2 * k + 1] = split[P + k];
    }
}

}  // namespace

template <typename T>
typename PartitionedConvolver<T>::Sizes PartitionedConvolver<T>::sizesFor(int32_t n, int32_t P) {
    const int32_t later = n > P ? (n - P + P - 1) / P : 0;
    // An empty delay line still gets one slot, so that the buffers exist.
    const int32_t slots = std::max<int32_t>(later, 1);
    // The history has room for the head's reads past the current input.
    return {2 * P + kHeadReadPast, slots * 2 * P, slots * 2 * P, 2 * P};
}

template <typename T>
bool PartitionedConvolver<T>::reserve(int32_t maxKernelLength, int32_t P) {
    if (maxKernelLength < 1 || P < 8 || !isPowerOfTwo(P)) return false;
    const Sizes s = sizesFor(maxKernelLength, P);
    return reversedHead.reserve(P) && history.reserve(s.history) && spectra.reserve(s.spectra) &&
           delayLine.reserve(s.delayLine) && pendingOut.reserve(P) && work.reserve(s.work) &&
           sum.reserve(s.work) && fft.reserve(2 * P);
}

template <typename T>
bool PartitionedConvolver<T>::setKernel(const T* kernel, int32_t n, T gain, int32_t P) {
    if (kernel == nullptr || n < 1 || P < 8 || !isPowerOfTwo(P)) {
        release();
        return false;
    }
    const Sizes s = sizesFor(n, P);
    if (!reversedHead.allocate(P) || !history.allocate(s.history) || !spectra.allocate(s.spectra) ||
        !delayLine.allocate(s.delayLine) || !pendingOut.allocate(P) || !work.allocate(s.work) ||
        !sum.allocate(s.work)) {
        release();
        return false;
    }
    if (fft.getSize() != 2 * P) fft.init(2 * P);
    if (fft.getSize() != 2 * P) {
        release();
        return false;
    }
    partition = P;
    kernelLength = n;
    spectralPartitions = n > P ? (n - P + P - 1) / P : 0;

    for (int32_t k = 0; k < P; ++k) reversedHead[P - 1 - k] = k < n ? kernel[k] * gain : T(0);

    // Each later partition's spectrum, scaled by 1 / P for the unscaled
    // inverse transform (which returns P times the values).
    const T scale = gain / static_cast<T>(P);
    for (int32_t j = 0; j < spectralPartitions; ++j) {
        T* w = work.data();
        std::memset(w, 0, sizeof(T) * static_cast<size_t>(2 * P));
        const int32_t first = (j + 1) * P;
        const int32_t taps = std::min(P, n - first);
        for (int32_t k = 0; k < taps; ++k) w[k] = kernel[first + k] * scale;
        fft.transform(false, w);
        toSplit(spectra.data() + j * 2 * P, w, P);
    }
    wideVectors = cpuHasWideVectors();
    reset();
    return true;
}

template <typename T>
void PartitionedConvolver<T>::reset() {
    history.clear();
    delayLine.clear();
    pendingOut.clear();
    fill = 0;
    newest = 0;
}

template <typename T>
void PartitionedConvolver<T>::release() {
    reversedHead.release();
    history.release();
    spectra.release();
    delayLine.release();
    pendingOut.release();
    work.release();
    sum.release();
    fft.release();
    kernelLength = 0;
    partition = 0;
    spectralPartitions = 0;
    fill = 0;
    newest = 0;
}

template <typename T>
void PartitionedConvolver<T>::process(T* buf, int32_t n) {
    if (n <= 0 || buf == nullptr || kernelLength <= 0) return;
    const int32_t P = partition;
    T* x = history.data() + P;  // the current block's inputs
    int32_t done = 0;
    while (done < n) {
        const int32_t count = std::min(n - done, P - fill);
        std::memcpy(x + fill, buf + done, sizeof(T) * static_cast<size_t>(count));
#ifdef TOLMER_WIDE_VECTORS
        if (wideVectors)
            headWide(buf + done, x + fill, reversedHead.data(), pendingOut.data() + fill, count, P);
        else
#endif
            headPlain(buf + done, x + fill, reversedHead.data(), pendingOut.data() + fill, count, P);
        fill += count;
        done += count;
        if (fill == P) finishBlock();
    }
}

template <typename T>
void PartitionedConvolver<T>::finishBlock() {
    const int32_t P = partition;
    T* w = work.data();
    if (spectralPartitions > 0) {
        // The spectrum of the last 2P inputs joins the delay line ...
        std::memcpy(w, history.data(), sizeof(T) * static_cast<size_t>(2 * P));
        fft.transform(false, w);
        newest = newest + 1 >= spectralPartitions ? 0 : newest + 1;
        toSplit(delayLine.data() + newest * 2 * P, w, P);
        // ... and the later partitions' share of the next P outputs is the
        // second half of the inverse transform of the summed products.
#ifdef TOLMER_WIDE_VECTORS
        if (wideVectors)
            spectralSumWide(sum.data(), delayLine.data(), spectra.data(), spectralPartitions, newest, P);
        else
#endif
            spectralSumPlain(sum.data(), delayLine.data(), spectra.data(), spectralPartitions, newest, P);
        toPacked(w, sum.data(), P);
        fft.transform(true, w);
        std::memcpy(pendingOut.data(), w + P, sizeof(T) * static_cast<size_t>(P));
    }
    std::memcpy(history.data(), history.data() + P, sizeof(T) * static_cast<size_t>(P));
    fill = 0;
}

template class PartitionedConvolver<float>;
template class PartitionedConvolver<double>;

}  // namespace Tolmer
