// Small numeric helpers shared by the signal chain and the amp model.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Tolmer {

// Every digital angle of the system is capped at 0.96 pi.
inline constexpr double kMaxDigitalAngle = 3.015928947446201;
inline constexpr double kPi = 3.14159265358979323846;

// 10^(v / 20) = 2^(v * kDbToLog2): decibels to a power of two.
inline constexpr double kDbToLog2 = 0.16609640474436813;

// The largest value of T below one half: x + copysign(h, x), truncated, rounds
// half away from zero without turning 0.49999999999999994 into 1.
template <typename T>
inline constexpr T kHalfBelow = T(0.49999999999999994);
template <>
inline constexpr float kHalfBelow<float> = 0.49999997f;

// Ordered and different; a NaN on either side counts as equal.
template <typename T>
inline bool differs(T a, T b) {
    return a < b || a > b;
}

// round(x): nearest integer, halves away from zero (x plus kHalfBelow with
// the sign of x, then truncated).
inline double roundHalfAway(double x) {
    return std::trunc(x + std::copysign(kHalfBelow<double>, x));
}

inline int32_t roundToInt(double x) { return static_cast<int32_t>(roundHalfAway(x)); }

// A positive power of two (FFT and partition sizes).
inline bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Digital angle 2 pi f / fs, capped at kMaxDigitalAngle.
inline double cappedAngle(double frequency, double rate) {
    const double w = 2.0 * kPi * frequency / rate;
    return w < kMaxDigitalAngle ? w : kMaxDigitalAngle;
}

}  // namespace Tolmer

namespace Tolmer {

// A sample that is not a finite number (NaN or infinite) is taken as 0 by the
// stages that keep state, so that one bad sample cannot poison a filter or a
// delay line for good.
template <typename T>
inline T finiteOrZero(T x) {
    return std::abs(x) <= std::numeric_limits<T>::max() ? x : T(0);
}

}  // namespace Tolmer
