// The amp's parameters, one row each: the id, its position in the parameter
// pointers that the engine hands the amp, the rate domain whose coefficients
// it drives, the updater that brings a new value in, and the ramped sets whose
// glides snapParam ends. updateParam, snapParam, getParamDomain, the engine's
// pointer list and the tests read this table; a new amp part is one row here
// and its updater.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "amp/AmpSets.h"
#include "fx/RateDomain.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

template <typename T>
struct AmpParamRow {
    int32_t id;
    int32_t position;              // in the parameter pointers; -1: the id has no parameter
    int32_t domain;                // RateDomain
    void (C1987X<T>::*update)();   // null for an id without a parameter
    uint32_t sets;                 // AmpSet bits snapped by snapParam
};

namespace detail {

template <typename T>
constexpr AmpParamRow<T> row(int32_t id, int32_t position, void (C1987X<T>::*update)(), uint32_t sets,
                             int32_t domain = kDomainOversampled) {
    return {id, position, domain, update, sets};
}

// An id that the parameter table keeps but that has no part.
template <typename T>
constexpr AmpParamRow<T> none(int32_t id) {
    return {id, -1, kDomainOversampled, nullptr, 0};
}

}  // namespace detail

inline constexpr std::size_t kAmpParamRows = kLastAmpParam - kFirstAmpParam + 1;

// Ids 12..79 in order. "C27" (76) stands before "C12" (75) in the pointers.
template <typename T>
inline constexpr std::array<AmpParamRow<T>, kAmpParamRows> kAmpParamTable = {{
    detail::row<T>(kParamChMode, 0, &C1987X<T>::updateChMode,
                   kSetJumpNetwork | kSetStage1 | kSetInputNetwork1 | kSetStage2 | kSetInputNetwork2),
    detail::row<T>(kParamAttenuator, 1, &C1987X<T>::updateAttenuatorType, kSetPhaseInverter | kSetAttenuator),
    detail::row<T>(kParamPresence, 2, &C1987X<T>::updatePresence, kSetPhaseInverter),
    detail::row<T>(kParamBass, 3, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamMiddle, 4, &C1987X<T>::updateMiddle, kSetToneStack),
    detail::row<T>(kParamTreble, 5, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamLoudness1, 6, &C1987X<T>::updateLoudness1, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamLoudness2, 7, &C1987X<T>::updateLoudness2, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamMaster, 8, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamPpiVolume, 9, &C1987X<T>::updatePpiVolume, kSetsOutputSide),
    detail::row<T>(kParamLow, 10, &C1987X<T>::updateLow, kSetLowShelf, kDomainInternal),
    detail::row<T>(kParamHigh, 11, &C1987X<T>::updateHigh, kSetHighShelf, kDomainInternal),
    detail::row<T>(kParamBoost, 12, &C1987X<T>::updateBoost, kSetInputGain, kDomainHost),
    detail::row<T>(kParamPTubeBias, 13, &C1987X<T>::updatePTubeBias, kSetPowerTube),
    detail::row<T>(kParamPresenceType, 14, &C1987X<T>::updatePresenceType, kSetPhaseInverter),
    detail::row<T>(kParamBypassMaster, 15, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamDumpingFactor, 16, &C1987X<T>::updateDumpingFactor, kSetPhaseInverter | kSetAttenuator),
    detail::row<T>(kParamR1, 17, &C1987X<T>::updateR1, kSetStage1 | kSetStage4),
    detail::row<T>(kParamR2, 18, &C1987X<T>::updateR2, kSetStage2),
    detail::none<T>(kParamR3),
    detail::none<T>(kParamR4),
    detail::none<T>(kParamR5),
    detail::none<T>(kParamR6),
    detail::row<T>(kParamR7, 19, &C1987X<T>::updateR7, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamR8, 20, &C1987X<T>::updateR8, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamR9, 21, &C1987X<T>::updateR9, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamR10, 22, &C1987X<T>::updateR10, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamR11, 23, &C1987X<T>::updateR11, kSetStage3),
    detail::row<T>(kParamR12, 24, &C1987X<T>::updateR12, kSetToneStack),
    detail::row<T>(kParamR13, 25, &C1987X<T>::updateR13, kSetToneStack),
    detail::none<T>(kParamR16),
    detail::row<T>(kParamR17, 26, &C1987X<T>::updateR17, kSetPhaseInverter),
    detail::row<T>(kParamR18, 27, &C1987X<T>::updateR18, kSetsOutputSide),
    detail::none<T>(kParamR19),
    detail::row<T>(kParamR20, 28, &C1987X<T>::updateR20, kSetPhaseInverter),
    detail::row<T>(kParamR21, 29, &C1987X<T>::updateR21, kSetsOutputSide | kSetAttenuator),
    detail::row<T>(kParamR22, 30, &C1987X<T>::updateR22, kSetsOutputSide),
    detail::row<T>(kParamR23, 31, &C1987X<T>::updateR23, kSetsOutputSide),
    detail::row<T>(kParamR24, 32, &C1987X<T>::updateR24, kSetsOutputSide),
    detail::row<T>(kParamR25, 33, &C1987X<T>::updateR25, kSetsOutputSide),
    detail::row<T>(kParamR34, 34, &C1987X<T>::updatePowerNetworks, kSetsPower),
    detail::row<T>(kParamR35, 35, &C1987X<T>::updatePowerNetworks, kSetsPower),
    detail::row<T>(kParamR44, 36, &C1987X<T>::updateChannelNetwork, kSetsChannel),
    detail::none<T>(kParamR45),
    detail::row<T>(kParamR46, 37, &C1987X<T>::updateChannelNetwork, kSetsSecondInput),
    detail::row<T>(kParamVR3, 38, &C1987X<T>::updateVR3, kSetsChannel),
    detail::row<T>(kParamVR4, 39, &C1987X<T>::updateVR4, kSetsChannel),
    detail::row<T>(kParamVR4Master, 40, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamVR5, 41, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamVR6, 42, &C1987X<T>::updateVR6, kSetToneStack),
    detail::row<T>(kParamVR7, 43, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamVR8, 44, &C1987X<T>::updateVR8, kSetsOutputSide),
    detail::row<T>(kParamC1, 45, &C1987X<T>::updateC1, kSetStage1 | kSetStage4),
    detail::row<T>(kParamC2, 46, &C1987X<T>::updateC2, kSetStage2),
    detail::row<T>(kParamC3, 47, &C1987X<T>::updateChannelNetwork, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamC4, 48, &C1987X<T>::updateChannelNetwork, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamC5, 49, &C1987X<T>::updateChannelNetwork, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamC6, 50, &C1987X<T>::updateChannelNetwork, kSetsInputSide | kSetsChannel),
    detail::row<T>(kParamC7, 51, &C1987X<T>::updateC7, kSetStage3),
    detail::row<T>(kParamC8, 52, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamC9, 53, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamC10, 54, &C1987X<T>::updateToneStack, kSetToneStack),
    detail::row<T>(kParamC26, 55, &C1987X<T>::updateChannelNetwork, kSetsSecondInput),
    detail::row<T>(kParamC12, 57, &C1987X<T>::updateC12, kSetsOutputSide),
    detail::row<T>(kParamC27, 56, &C1987X<T>::updateChannelNetwork, kSetsSecondInput),
    detail::row<T>(kParamC14, 58, &C1987X<T>::updateC14, kSetsOutputSide),
    detail::row<T>(kParamC15, 59, &C1987X<T>::updatePowerNetworks, kSetPhaseInverter),
    detail::row<T>(kParamC16, 60, &C1987X<T>::updateC16, kSetsOutputSide),
}};

// The row of an amp id; null outside 12..79.
template <typename T>
constexpr const AmpParamRow<T>* ampParamRow(int paramId) {
    if (paramId < kFirstAmpParam || paramId > kLastAmpParam) return nullptr;
    return &kAmpParamTable<T>[static_cast<std::size_t>(paramId - kFirstAmpParam)];
}

// Positions, domains and sets do not depend on the sample type.
constexpr int32_t countAmpParams() {
    int32_t n = 0;
    for (const AmpParamRow<double>& r : kAmpParamTable<double>)
        if (r.position >= 0) ++n;
    return n;
}

// Number of parameter pointers handed to the amp.
inline constexpr int32_t kAmpParamCount = countAmpParams();

// The parameter id behind each pointer position.
constexpr std::array<int32_t, kAmpParamCount> ampParamIds() {
    std::array<int32_t, kAmpParamCount> ids{};
    for (const AmpParamRow<double>& r : kAmpParamTable<double>)
        if (r.position >= 0) ids[static_cast<std::size_t>(r.position)] = r.id;
    return ids;
}

// The amp's parameter pointers into the plain values of ids 0..79.
inline std::vector<const double*> ampParamPointers(const double* values) {
    std::vector<const double*> list;
    list.reserve(kAmpParamCount);
    for (int32_t id : ampParamIds()) list.push_back(values + id);
    return list;
}

namespace detail {

constexpr bool ampParamTableIsWellFormed() {
    std::array<int, kAmpParamRows> uses{};
    for (std::size_t k = 0; k < kAmpParamRows; ++k) {
        const AmpParamRow<double>& r = kAmpParamTable<double>[k];
        // In id order. (An updater exactly where there is a position is
        // checked by the amp's tests: a comparison of member-function
        // pointers is no constant expression under the UB sanitizer.)
        if (r.id != kFirstAmpParam + static_cast<int32_t>(k)) return false;
        if (r.position >= kAmpParamCount) return false;
        if (r.position >= 0) ++uses[static_cast<std::size_t>(r.position)];
    }
    for (int32_t p = 0; p < kAmpParamCount; ++p)
        if (uses[static_cast<std::size_t>(p)] != 1) return false;
    return true;
}

}  // namespace detail

// Every position taken once. (That the ids without a position are the
// parameter table's not-available ones is checked by the amp's tests.)
static_assert(detail::ampParamTableIsWellFormed());

}  // namespace Tolmer
