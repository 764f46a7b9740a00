// The cabinet's impulse response, split into a high band (the head kernel, at
// the internal rate) and a low band (the tail kernel, at one eighth of it).
// Two rate families describe the same cabinet: first 48000 Hz, then 44100 Hz.
// Each family holds, one behind the other: head kernel, head spectrum, tail
// kernel, tail spectrum. A spectrum is the 2048-point DFT of its kernel padded
// with 1024 zeros, in the layout that CFirConvolver::setKernel reads.
//
// The values are written by tools/design_cabinet.py.
#pragma once

#include <array>
#include <cstdint>

namespace Tolmer {

inline constexpr int32_t kCabinetKernelLength = 1024;
inline constexpr int32_t kCabinetSpectrumLength = 2 * kCabinetKernelLength;
inline constexpr int32_t kCabinetFamilySize = 2 * (kCabinetKernelLength + kCabinetSpectrumLength);
inline constexpr int32_t kCabinetFamilyCount = 2;
inline constexpr int32_t kCabinetTableSize = kCabinetFamilyCount * kCabinetFamilySize;

// Family index: 0 for an internal rate of 48000 Hz, 1 for 44100 Hz.
inline constexpr int32_t kCabinetFamilyIndex48000 = 0;
inline constexpr int32_t kCabinetFamilyIndex44100 = 1;

// The double copy; the float copy holds the same values rounded to float.
struct CabinetTableCopies {
    std::array<double, kCabinetTableSize> doubleCopy;
    std::array<float, kCabinetTableSize> floatCopy;
};

extern const CabinetTableCopies kCabinetTables;

template <typename T>
struct CabinetKernels {
    const T* headKernel;
    const T* headSpectrum;
    const T* tailKernel;
    const T* tailSpectrum;
};

// The arrays of a family (0 or 1) in the copy of type T.
template <typename T>
CabinetKernels<T> cabinetKernels(int32_t family) {
    const T* base;
    if constexpr (sizeof(T) == sizeof(float))
        base = kCabinetTables.floatCopy.data();
    else
        base = kCabinetTables.doubleCopy.data();
    base += family * kCabinetFamilySize;
    const T* tailBase = base + kCabinetKernelLength + kCabinetSpectrumLength;
    return {base, base + kCabinetKernelLength, tailBase, tailBase + kCabinetKernelLength};
}

}  // namespace Tolmer
