// Fixed 32-byte vectors of T (4 doubles or 8 floats) for the inner loops of
// the FFT and the FIR engine, written with the compiler's vector extensions.
// The plain build splits them into 16-byte halves; where the CPU has 256-bit
// vectors with fused multiply-add, the hot loops are compiled a second time
// for them (TOLMER_WIDE_TARGET) and chosen at set-up.
//
// Private to the DSP sources: include only from .cpp files.
#pragma once

#include <cstdint>

#include "dsp/AlwaysInline.h"
#include "dsp/LaneVector.h"
#include "dsp/WideVectors.h"

#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TOLMER_WIDE_VECTORS 1
#define TOLMER_WIDE_TARGET __attribute__((target("avx2,fma")))
#endif

namespace Tolmer {
namespace {

// 32-byte vectors of T (4 doubles or 8 floats); in the plain build the
// compiler splits them into 16-byte halves.
template <typename T>
struct Vec;
template <>
struct Vec<double> {
    typedef LaneVector<double, 4> Type;
    static constexpr int32_t kLanes = 4;
    static TOLMER_ALWAYS_INLINE Type zipLo(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 0, 4, 1, 5);
    }
    static TOLMER_ALWAYS_INLINE Type zipHi(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 2, 6, 3, 7);
    }
    static TOLMER_ALWAYS_INLINE Type evens(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 0, 2, 4, 6);
    }
    static TOLMER_ALWAYS_INLINE Type odds(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 1, 3, 5, 7);
    }
    static TOLMER_ALWAYS_INLINE Type reverse(const Type& a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
};
template <>
struct Vec<float> {
    typedef LaneVector<float, 8> Type;
    static constexpr int32_t kLanes = 8;
    static TOLMER_ALWAYS_INLINE Type zipLo(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
    }
    static TOLMER_ALWAYS_INLINE Type zipHi(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
    static TOLMER_ALWAYS_INLINE Type evens(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    }
    static TOLMER_ALWAYS_INLINE Type odds(const Type& a, const Type& b) {
        return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    }
    static TOLMER_ALWAYS_INLINE Type reverse(const Type& a) {
        return __builtin_shufflevector(a, a, 7, 6, 5, 4, 3, 2, 1, 0);
    }
};

template <typename T>
TOLMER_ALWAYS_INLINE typename Vec<T>::Type load(const T* p) {
    typename Vec<T>::Type v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}
template <typename T>
TOLMER_ALWAYS_INLINE void store(T* p, const typename Vec<T>::Type& v) {
    __builtin_memcpy(p, &v, sizeof(v));
}
template <typename T>
TOLMER_ALWAYS_INLINE typename Vec<T>::Type splat(T x) {
    return typename Vec<T>::Type{} + x;
}

// Sum of the lanes.
template <typename T>
TOLMER_ALWAYS_INLINE T horizontalSum(const typename Vec<T>::Type& v) {
    T sum = T(0);
    for (int32_t i = 0; i < Vec<T>::kLanes; ++i) sum += v[i];
    return sum;
}

#ifdef TOLMER_WIDE_VECTORS
inline bool cpuHasWideVectors() { return wideVectorsAvailable(); }
#else
inline bool cpuHasWideVectors() { return false; }
#endif

}  // namespace
}  // namespace Tolmer
