// The ramped coefficient sets of the amp circuit, each named by a bit: the
// masks that the parameter rows snap and that the housekeeping walks visit
// (C1987X::forEachSet, the one list of the sets).
#pragma once

#include <cstdint>

namespace Tolmer {

// The ramped sets of the circuit, as bits of a row's snap mask.
enum AmpSet : uint32_t {
    kSetInputNetwork1 = 1u << 0,
    kSetInputNetwork2 = 1u << 1,
    kSetJumpNetwork = 1u << 2,
    kSetStage1 = 1u << 3,
    kSetStage2 = 1u << 4,
    kSetStage3 = 1u << 5,
    kSetStage4 = 1u << 6,
    kSetCascadeCoupling = 1u << 7,
    kSetLowInput = 1u << 8,
    kSetHighLow = 1u << 9,
    kSetCascadeHigh = 1u << 10,
    kSetChannelNetwork1 = 1u << 11,
    kSetJumpNetwork2 = 1u << 12,
    kSetChannelNetwork2 = 1u << 13,
    kSetToneStack = 1u << 14,
    kSetPhaseInverter = 1u << 15,
    kSetAttenuator = 1u << 16,
    kSetPowerNetworkA = 1u << 17,
    kSetPowerNetworkB = 1u << 18,
    kSetPowerTube = 1u << 19,
    kSetLowShelf = 1u << 20,
    kSetHighShelf = 1u << 21,
    kSetInputGain = 1u << 22,
};

// Groups of sets that move together.
inline constexpr uint32_t kSetsInputSide = kSetInputNetwork1 | kSetInputNetwork2 | kSetJumpNetwork;
inline constexpr uint32_t kSetsSecondInput = kSetLowInput | kSetHighLow | kSetCascadeHigh;
inline constexpr uint32_t kSetsChannel =
    kSetCascadeCoupling | kSetsSecondInput | kSetChannelNetwork1 | kSetJumpNetwork2 | kSetChannelNetwork2;
inline constexpr uint32_t kSetsPower = kSetPowerNetworkA | kSetPowerNetworkB;
inline constexpr uint32_t kSetsOutputSide = kSetPhaseInverter | kSetsPower;

// The sets of each rate domain, and all of them.
inline constexpr uint32_t kSetsHost = kSetInputGain;
inline constexpr uint32_t kSetsInternal = kSetLowShelf | kSetHighShelf;
inline constexpr uint32_t kSetsAll = (kSetInputGain << 1) - 1;
inline constexpr uint32_t kSetsOversampled = kSetsAll & ~(kSetsHost | kSetsInternal);
inline constexpr uint32_t kSetsStages = kSetStage1 | kSetStage2 | kSetStage3 | kSetStage4;
// The oversampled sections that hold a filter state (not the triode stages'
// cathode networks, nor the power-tube curve's bias and offset).
inline constexpr uint32_t kSetsFilterStates = kSetsOversampled & ~(kSetsStages | kSetPowerTube);

// The ramped coefficients of a set's owner: a section's coefs, a triode
// stage's cathode network, or the ramped value itself.
template <typename Set>
constexpr auto& rampOf(Set& set) {
    if constexpr (requires { set.network; }) {
        return set.network;
    } else if constexpr (requires { set.coefs; }) {
        return set.coefs;
    } else {
        return set;
    }
}

}  // namespace Tolmer
