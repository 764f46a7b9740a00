#include "fx/Stereoizer.h"

#include <algorithm>
#include <cmath>

#include "dsp/DspMath.h"

namespace Tolmer {

namespace {
constexpr double kLineSeconds = 0.020037;
// Dampings of the two sections of a fourth-order Butterworth high-pass.
constexpr double kHighPassDampings[2] = {0.7653668647301796, 1.8477590650225735};
}  // namespace

template <typename T>
CStereoizer<T>::CStereoizer() : line(T(kLineSeconds), 1) {}

template <typename T>
void CStereoizer<T>::setSampleRate(double newRate) {
    rate = T(newRate);
    line.resize(newRate);
    tracker.tailSamples = line.getSize();
    tracker.silentCount = 0;
    if (newRate != 0.0) readDelay = static_cast<int32_t>(newRate * double(readDelayTime));

    {
        const double w = cappedAngle(double(highCut), newRate);
        const double k = std::sin(w) / (1.0 + std::cos(w));
        lowPass.b0 = lowPass.b1 = T(k / (1.0 + k));
        lowPass.a1 = T((k - 1.0) / (k + 1.0));
    }
    {
        const double w = cappedAngle(double(lowCut), newRate);
        const double s = std::sin(w), c = std::cos(w);
        BiquadSection<T>* sections[2] = {&highPass1, &highPass2};
        for (int i = 0; i < 2; ++i) {
            const double d = kHighPassDampings[i];
            const double den = 2.0 + d * s;
            BiquadSection<T>& f = *sections[i];
            f.b0 = f.b2 = T((1.0 + c) / den);
            f.b1 = T(-2.0 * (1.0 + c) / den);
            f.a1 = T(-4.0 * c / den);
            f.a2 = T((2.0 - d * s) / den);
        }
    }
    if (!tracker.idle) makeIdleAndClear();
}

template <typename T>
void CStereoizer<T>::clear() {
    lowPass.reset();
    highPass1.reset();
    highPass2.reset();
    line.reset();
}

template <typename T>
bool CStereoizer<T>::process(T* right, T* left, int n, bool silentIn) {
    if (n < 0) n = 0;
    const bool quiet = silentIn || !on;
    if ((quiet && tracker.idle) || !line.isReady()) {
        std::copy(left, left + n, right);
        return silentIn;
    }
    // The silence the input ends with counts towards the tail.
    const int silentTail = quiet ? n : trailingSilence(left, n);
    if (line.isFadedIn(readDelay)) {
        // Faded in: the read's gain is 1 from here on. The position and the
        // filter states in locals, so that no store to the channels or the
        // line makes them be read again.
        line.fadeGain(readDelay);
        T* frames = line.frames();
        const int32_t mask = line.getMask();
        int32_t w = line.getWriteIndex();
        FirstOrderSection<T> lp = lowPass;
        BiquadSection<T> hp1 = highPass1, hp2 = highPass2;
        const T wd = width;
        const int32_t delay = readDelay;
        for (int i = 0; i < n; ++i) {
            const T x = finiteOrZero(left[i]);
            const T r = frames[(w + delay) & mask];
            const T side = hp2.process(hp1.process(lp.process(r)));
            frames[w] = quiet ? T(0) : x;
            right[i] = x - wd * side;
            left[i] = x + wd * side;
            w = (w - 1) & mask;
        }
        line.advanceBy(n);
        lowPass = lp;
        highPass1 = hp1;
        highPass2 = hp2;
        if (tracker.afterBlock(quiet, n, true, silentTail)) makeIdleAndClear();
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const T x = finiteOrZero(left[i]);
        // At rest (filters cleared, every read faded out): the sample
        // passes as it would through the stage, which stays at rest.
        if ((quiet || std::abs(x) <= T(kRestLevel)) && line.holdsNothing()) {
            right[i] = x;
            left[i] = x;
            continue;
        }
        const T r = line.read(readDelay);
        const T h = line.fadeGain(readDelay);
        const T side = highPass2.process(highPass1.process(lowPass.process(h * r)));
        line.writeFrame()[0] = quiet ? T(0) : x;
        right[i] = x - width * side;
        left[i] = x + width * side;
        line.advance();
    }
    if (tracker.afterBlock(quiet, n, true, silentTail)) makeIdleAndClear();
    return false;
}

template class CStereoizer<float>;
template class CStereoizer<double>;

}  // namespace Tolmer
