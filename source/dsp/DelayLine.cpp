/*
 * Sizes a multi-lane delay line and fades in its output. resize turns the capacity in seconds into
 * a power-of-two ring with mask = size - 1. It reuses the buffer when it is big enough and
 * restarts the write position. fadeGain ramps its gain from 0 to 1 over about 2 ms as filled
 * passes the largest delay asked for.
 */
#include "dsp/DelayLine.h"

#include <algorithm>

#include "dsp/DspMath.h"

namespace Tolmer {

namespace {
constexpr double kFadeSeconds = 0.002;
}

template <typename T>
CDelayLine<T>::CDelayLine(T capacity, int laneCount)
    : capacityTime(capacity), lanes(std::max(laneCount, 1)) {}

template <typename T>
void CDelayLine<T>::resize(double rate) {
    capacitySamples = roundToInt(rate * double(capacityTime));
    int32_t wanted = 2;
    // For example, 48 kHz and 0.5 s give 24000 samples and a ring of 32768.
    if (capacitySamples >= 3)
        while (wanted < capacitySamples) wanted *= 2;
    wantedSize = wanted;

    fadeLength = T(rate * kFadeSeconds);
    fadeSlope = T(1.0 / kFadeSeconds / rate);
    countLimit = std::max(fadeLength + T(capacitySamples), T(wantedSize));

    // If the size is unchanged, the buffer contents, write position and fill are kept, and only
    // the fade values change.
    if (wantedSize == size && buffer) return;
    size = wantedSize;
    mask = size - 1;
    writeIndex = 0;
    filled = T(0);
    largestDelay = T(0);
    const int32_t values = size * lanes;
    if (values > bufferCapacity || !buffer) {
        buffer = std::make_unique<T[]>(static_cast<size_t>(values));  // zeroed
        bufferCapacity = values;
    } else {
        zero();
    }
}

template <typename T>
void CDelayLine<T>::release() {
    buffer.reset();
    bufferCapacity = 0;
    size = 0;
    mask = 0;
    reset();
}

template <typename T>
void CDelayLine<T>::reset() {
    writeIndex = 0;
    filled = T(0);
    largestDelay = T(0);
}

template <typename T>
void CDelayLine<T>::zero() {
    if (buffer) std::fill(buffer.get(), buffer.get() + bufferCapacity, T(0));
}

template <typename T>
T CDelayLine<T>::fadeGain(int32_t delay) {
    // largestDelay only grows until reset. At 48 kHz, fadeLength is 96 and fadeSlope is 1/96, so
    // with largestDelay 100 and filled 148 the gain is 48/96 = 0.5.
    largestDelay = std::max(largestDelay, T(delay));
    if (filled >= largestDelay + fadeLength) return T(1);
    if (filled > largestDelay) return (filled - largestDelay) * fadeSlope;
    return T(0);
}

template class CDelayLine<float>;
template class CDelayLine<double>;

}  // namespace Tolmer
