#include "dsp/ResamplerStage.h"

#include <cmath>
#include <cstring>

#include "dsp/DspMath.h"
#include "dsp/IdleTracker.h"

namespace Tolmer {

template <typename T>
int32_t CResamplerStage<T>::setup(ResamplerType type, bool minimumPhase, float* latencySamples,
                                  int32_t rate, int32_t factorIn) {
    const ResamplerTypeInfo& info = kResamplerTypes[static_cast<size_t>(type)];
    const int32_t f = factorIn > 0 ? factorIn : info.factor;
    if (latencySamples != nullptr)
        *latencySamples = static_cast<float>(minimumPhase ? info.latencyMinimum : info.latencyLinear);
    flags = info.lowPass && interpolating ? kStageLowPass : 0;
    factor = f;
    factorMask = f - 1;
    loadKernel(type, minimumPhase);

    if ((flags & kStageLowPass) != 0) {
        // Second-order Butterworth low-pass with its corner at 42336 Hz,
        // prewarped so that 20 kHz keeps its place (-0.21 dB there at every
        // rate); both angles capped at 0.96 pi.
        const T cap = static_cast<T>(kMaxDigitalAngle);
        const T fs = static_cast<T>(rate);
        T w = static_cast<T>(125663.70614359173) / fs;
        T g = static_cast<T>(266004.93316475494) / fs;
        if (!(w < cap)) w = cap;
        if (!(g < cap)) g = cap;
        const T h = std::sin(w), l = std::cos(w);
        const T m = g * g * (T(1) - l);
        const T o = w * w * (T(1) + l);
        const T r = static_cast<T>(1.414213562373095) * g * w * h;
        const T t = T(1) / (m + o + r);
        lowPass.b0 = t * m;
        lowPass.b1 = T(2) * t * m;
        lowPass.b2 = t * m;
        lowPass.a1 = T(2) * t * (m - o);
        lowPass.a2 = t * (m + o - r);
    }
    makeIdleAndClear();
    return 0;
}

template <typename T>
void CResamplerStage<T>::loadKernel(ResamplerType type, bool minimumPhase) {
    const T gain = interpolating ? static_cast<T>(factor) : T(1);
    const ResamplerKernel<T> k = resamplerKernel<T>(type, minimumPhase);
    engine.setKernel(k.taps, k.spectrum, k.kernel, gain, 0);
    loadPolyphase();
    tailSamples = engine.getTailLength();
    silentCount = 0;
    flags |= kStageEnabled;
    makeIdleAndClear();
}

template <typename T>
void CResamplerStage<T>::mirrorOf(const CResamplerStage& other) {
    factor = other.factor;
    factorMask = other.factorMask;
    flags = other.flags;
    lowPass = other.lowPass;
    idle = other.idle;
    tailSamples = other.tailSamples;
    silentCount = other.silentCount;
    engine.copyFrom(other.engine);
    if (factor != 1) engine.scale(T(1) / static_cast<T>(factor));
    loadPolyphase();
}

template <typename T>
void CResamplerStage<T>::loadPolyphase() {
    // The engine's kernel already carries the stage's gain.
    if (engine.hasKernel())
        polyphase.setKernel(engine.getKernel(), engine.getKernelLength(), factor);
    else
        polyphase.setKernel(nullptr, 0, factor);
}

template <typename T>
void CResamplerStage<T>::disable() {
    flags &= ~kStageEnabled;
    factor = 1;
    factorMask = 0;
    makeIdleAndClear();
}

template <typename T>
void CResamplerStage<T>::clear() {
    makeIdleAndClear();
}

template <typename T>
void CResamplerStage<T>::makeIdleAndClear() {
    silentCount = 0;
    if (idle) return;
    idle = true;
    if ((flags & kStageLowPass) != 0) lowPass.reset();
    engine.reset();
    polyphase.emptyHistory();
}

template <typename T>
int32_t CResamplerStage<T>::firstGridPosition() const {
    const int32_t p = engine.phase % factor;
    return p == 0 ? 0 : factor - p;
}

template <typename T>
int32_t CResamplerStage<T>::gridCount(int32_t m) const {
    const int32_t first = firstGridPosition();
    return m > first ? (m - first + factor - 1) / factor : 0;
}

template <typename T>
bool CResamplerStage<T>::process(T* dst, T* src, int32_t n, bool silentIn, int32_t* outCount,
                                 bool zeroWhenIdle, bool keepCount) {
    int32_t dummy = 0;
    if (outCount == nullptr) outCount = &dummy;
    *outCount = n;
    if ((flags & kStageEnabled) == 0) {
        makeIdleAndClear();
        return silentIn;
    }
    if (n <= 0) {
        *outCount = 0;
        return silentIn && idle;
    }

    // Output count; the grid position moves on by the samples at the FIR's rate.
    const int32_t fast = interpolating ? (keepCount ? n : n * factor) : n;
    const int32_t m = interpolating ? fast : gridCount(n);
    *outCount = m;

    if (silentIn && idle) {
        if (zeroWhenIdle) std::memset(dst, 0, sizeof(T) * static_cast<size_t>(m));
        passSilence(n, keepCount);
        return true;
    }
    // The silence the input ends with counts as silent blocks would, in
    // samples at the FIR's rate (src may be dst: read before the filter).
    int32_t silentTail = fast;
    if (!silentIn && interpolating && keepCount) {
        // src holds the grid's samples alone: the silence runs from the one
        // after the last sound.
        const int32_t k = gridCount(n);
        const int32_t last = k - 1 - trailingSilence(src, k);
        silentTail = last < 0 ? n : n - 1 - (firstGridPosition() + last * factor);
    } else if (!silentIn) {
        const int32_t zeros = trailingSilence(src, n);
        silentTail = interpolating ? zeros * factor : zeros;
    }

    if (!polyphase.hasKernel()) {
        // No kernel could be loaded: silence rather than unfiltered samples.
        std::memset(dst, 0, sizeof(T) * static_cast<size_t>(m));
    } else if (interpolating) {
        polyphase.interpolate(dst, src, m, engine.phase);
        if ((flags & kStageLowPass) != 0) lowPass.processBlock(dst, m);
    } else {
        polyphase.decimate(dst, src, n, engine.phase);
    }
    engine.phase = (engine.phase + fast) % factor;

    if (!silentIn) {
        idle = false;
        silentCount = 0;
    }
    if (silentTail > 0) {
        silentCount += silentTail;
        if (silentCount >= tailSamples) {
            idle = true;
            // The history holds only the response to silence by now. It is
            // emptied all the same: while the stage is skipped the grid moves
            // on with the stream, and a decimator's direct path keeps values
            // only on the grid it last ran with, so stale ones would be read.
            engine.emptyHistory();
            polyphase.emptyHistory();
            if ((flags & kStageLowPass) != 0) lowPass.reset();
        }
    }
    return false;
}

template <typename T>
int32_t CResamplerStage<T>::passSilence(int32_t n, bool keepCount) {
    if ((flags & kStageEnabled) == 0 || n <= 0 || !idle) return n;
    const int32_t fast = interpolating ? (keepCount ? n : n * factor) : n;
    const int32_t m = interpolating ? fast : gridCount(n);
    engine.phase = (engine.phase + fast) % factor;
    return m;
}

template class CResamplerStage<float>;
template class CResamplerStage<double>;

}  // namespace Tolmer
