// The host rates the engine serves and the silence bits with which the
// processor and the chain pass silence along.
#pragma once

#include <array>
#include <cstdint>

namespace Tolmer {

// Bits with which the processor and the chain pass silence along.
enum SilenceBits : int32_t {
    kSilentInput0 = 1,
    kSilentInput1 = 2,
    kSilentStage = 4,
};

// The host rates the chain runs at (integer part of the host's rate).
inline constexpr std::array<int32_t, 10> kSupportedSampleRates = {
    44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};

constexpr bool isSupportedSampleRate(int32_t rate) {
    for (int32_t r : kSupportedSampleRates)
        if (r == rate) return true;
    return false;
}

}  // namespace Tolmer
