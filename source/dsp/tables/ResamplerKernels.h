// The fixed FIR kernels of the resampler stages, in minimum and linear phase,
// each with its precomputed spectrum (see FirConvolver.h for the layout).
#pragma once

#include <array>
#include <cstdint>

#include "dsp/tables/ResamplerTypes.h"

namespace Tolmer {

// The longest kernel of all types.
inline constexpr int32_t kMaxResamplerTaps = [] {
    int32_t taps = 0;
    for (const ResamplerTypeInfo& t : kResamplerTypes) taps = t.taps > taps ? t.taps : taps;
    return taps;
}();

// Each type holds, one behind the other: minimum-phase kernel (taps),
// its spectrum (2 x taps), linear-phase kernel (taps), its spectrum (2 x taps).
inline constexpr int32_t kResamplerKernelTableSize = [] {
    int32_t size = 0;
    for (const ResamplerTypeInfo& t : kResamplerTypes) size += 6 * t.taps;
    return size;
}();

// The double table; the float table holds its values rounded to float.
extern const std::array<double, kResamplerKernelTableSize> kResamplerKernelTablesDouble;
extern const std::array<float, kResamplerKernelTableSize> kResamplerKernelTablesFloat;

template <typename T>
struct ResamplerKernel {
    const T* kernel;    // taps values
    const T* spectrum;  // 2 x taps values
    int32_t taps;
};

// Offset of a type's block in the tables.
constexpr int32_t resamplerTableOffset(ResamplerType type) {
    int32_t offset = 0;
    for (int32_t t = 0; t < type; ++t) offset += 6 * kResamplerTypes[t].taps;
    return offset;
}

template <typename T>
ResamplerKernel<T> resamplerKernel(ResamplerType type, bool minimumPhase) {
    const T* table;
    if constexpr (sizeof(T) == sizeof(float))
        table = kResamplerKernelTablesFloat.data();
    else
        table = kResamplerKernelTablesDouble.data();
    const int32_t taps = kResamplerTypes[type].taps;
    const T* base = table + resamplerTableOffset(type) + (minimumPhase ? 0 : 3 * taps);
    return {base, base + taps, taps};
}

static_assert(resamplerTableOffset(kNumResamplerTypes) == kResamplerKernelTableSize);

}  // namespace Tolmer
