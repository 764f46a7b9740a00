#include "fx/CabinetConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/DspMath.h"

namespace Tolmer {

namespace {

// Dampings of the eighth-order Butterworth low-pass split into second-order
// sections: 2 sin((2k - 1) pi / 16), k = 1..4.
constexpr double kButterworthDamping[4] = {0.3901806440322564, 1.111140466039204,
                                           1.6629392246050907, 1.9615705608064609};

}  // namespace

template <typename T>
void CCabinetConvolver<T>::setSampleRate(double /*internalRate*/) {
    // The cut-off angle is rate x (pi/4) x factor / rate: the rate cancels, so
    // both banks cut at the internal rate / 28.
    double w = kPi / 4.0 * static_cast<double>(cutOffFactor);
    if (w > kMaxDigitalAngle) w = kMaxDigitalAngle;
    const double s = std::sin(w);
    const double c = std::cos(w);
    for (int k = 0; k < kSections; ++k) {
        const double d = kButterworthDamping[k];
        const double den = 2.0 + d * s;
        const double b0 = (1.0 - c) / den;
        BiquadSection<T> section;
        section.b0 = static_cast<T>(b0);
        section.b1 = static_cast<T>(2.0 * b0);
        section.b2 = static_cast<T>(b0);
        section.a1 = static_cast<T>(-4.0 * c / den);
        section.a2 = static_cast<T>((2.0 - d * s) / den);
        antiAlias[k] = section;
        antiImage[k] = section;
    }
    antiAliasSteps.design(antiAlias);
    antiImageSteps.design(antiImage);
    if (!tracker.idle) makeIdleAndClear();
}

template <typename T>
void CCabinetConvolver<T>::setBlockSize(int n) {
    if (n <= 0) {
        freeBlocks();
        return;
    }
    if (dry.size() != n) dry.allocate(n);
    const int32_t lowSize = n / kDecimation + 1;
    if (low.size() != lowSize) low.allocate(lowSize);
    dryCapacity = low.size() == lowSize ? dry.size() : 0;
    if (dryCapacity == 0) dry.release();
    head.reset();
    tail.reset();
    phase = 0;
}

template <typename T>
void CCabinetConvolver<T>::load(int32_t family) {
    if (family < 0 || family >= kCabinetFamilyCount) {
        disable();
        return;
    }
    if (family == loadedFamily && head.hasKernel() && tail.hasKernel()) {
        // The same kernels: only the history starts anew, as after loading.
        head.reset();
        tail.reset();
        phase = 0;
        tracker.tailSamples = (kCabinetKernelLength - 1) * kDecimation;
        tracker.silentCount = 0;
        enabled = true;
        if (!tracker.idle) makeIdleAndClear();
        return;
    }
    const CabinetKernels<T> k = cabinetKernels<T>(family);
    loadKernels(k.headKernel, k.tailKernel);
    if (enabled) loadedFamily = family;
}

template <typename T>
void CCabinetConvolver<T>::loadKernels(const T* headKernel, const T* tailKernel) {
    loadedFamily = -1;
    const bool ok = head.setKernel(headKernel, kCabinetKernelLength, T(1), kHeadPartition) &&
                    tail.setKernel(tailKernel, kCabinetKernelLength, static_cast<T>(kDecimation), kTailPartition);
    phase = 0;
    tracker.tailSamples = (kCabinetKernelLength - 1) * kDecimation;
    tracker.silentCount = 0;
    enabled = ok;
    if (!tracker.idle) makeIdleAndClear();
}

template <typename T>
void CCabinetConvolver<T>::clearSections() {
    for (int k = 0; k < kSections; ++k) {
        antiAlias[k].reset();
        antiImage[k].reset();
    }
    antiAliasSteps.reset();
    antiImageSteps.reset();
}

template <typename T>
void CCabinetConvolver<T>::clear() {
    clearSections();
    head.reset();
    tail.reset();
    phase = 0;
}

template <typename T>
void CCabinetConvolver<T>::freeBlocks() {
    dry.release();
    low.release();
    dryCapacity = 0;
}

template <typename T>
void CCabinetConvolver<T>::release() {
    tail.release();
    head.release();
    dry.release();
    low.release();
    dryCapacity = 0;
    loadedFamily = -1;
}

template <typename T>
bool CCabinetConvolver<T>::process(T* buf, int n, bool silentIn) {
    if (!enabled) {
        if (!tracker.idle) makeIdleAndClear();
        return silentIn;
    }
    if (silentIn && tracker.idle) {
        passSilence(n);
        return true;
    }
    if (n <= 0 || buf == nullptr || !isReady()) return silentIn;
    tracker.shouldProcess(silentIn);
    // The silence the block ends with counts as silent blocks would: the
    // decimated samples that fall in it.
    const int silentTail = silentIn ? n : trailingSilence(buf, n);

    int32_t decimated = 0;
    for (int done = 0; done < n;) {
        const int piece = std::min(n - done, dryCapacity);
        const int32_t i0 = phase == 0 ? 0 : kDecimation - phase;
        if (i0 < piece) decimated += (piece - i0 + kDecimation - 1) / kDecimation;
        processPiece(buf + done, piece);
        done += piece;
    }
    // The count runs in decimated samples; when it reaches the tail, the
    // sections are cleared (the convolvers' histories have run out by then).
    if (!silentIn) decimated = silentTail / kDecimation;
    if (decimated > 0 && tracker.countSilent(true, decimated)) clearSections();
    return false;
}

template <typename T>
void CCabinetConvolver<T>::passSilence(int n) {
    // The histories hold only zeros by now: running the silence would move
    // the cycle and the convolvers' partitions on and nothing else.
    if (!enabled || !tracker.idle || n <= 0) return;
    const int32_t i0 = phase == 0 ? 0 : kDecimation - phase;
    head.skipZeros(n);
    if (i0 < n) tail.skipZeros((n - i0 + kDecimation - 1) / kDecimation);
    phase = (phase + n) % kDecimation;
}

template <typename T>
void CCabinetConvolver<T>::processPiece(T* buf, int n) {
    T* d = dry.data();
    for (int i = 0; i < n; ++i) {
        T x = buf[i];
        if (!std::isfinite(x)) x = T(0);
        x = std::clamp(x, -kSampleLimit, kSampleLimit);
        buf[i] = x;
        d[i] = x;
    }

    // High band.
    head.process(d, n);

    // Low band: anti-alias, keep every eighth sample of the running cycle,
    // the tail kernel, then zero-stuffing back and anti-image, added to the
    // high band.
    const int32_t p = phase;
    const int32_t i0 = p == 0 ? 0 : kDecimation - p;
    T* l = low.data();
    const int32_t c = antiAliasSteps.decimate(antiAlias, buf, n, i0, l);
    if (c > 0) tail.process(l, c);
    phase = (p + n) % kDecimation;
    antiImageSteps.interpolate(antiImage, l, n, i0, d, buf);
}

template class CCabinetConvolver<float>;
template class CCabinetConvolver<double>;

}  // namespace Tolmer
