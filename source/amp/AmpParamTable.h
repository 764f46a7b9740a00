// The amp's parameters, one row each: the id, its position in the parameter
// pointers that the engine hands the amp, the rate domain whose coefficients
// it drives, how a new value comes in
// (the part it sets and the redesign step that follows, or an updater of its
// own), and the ramped sets whose glides snapParam ends. updateParam,
// snapParam, getParamDomain, the engine's pointer list, the designers, the
// and the tests read this table; a new amp knob is one row here, its knob
// table (params/KnobTables.h) and the designer that reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "params/KnobTables.h"
#include "amp/AmpSets.h"
#include "fx/RateDomain.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

template <typename T>
struct AmpParamRow {
    int32_t id;
    int32_t position;              // in the parameter pointers; -1: the id has no parameter
    int32_t domain;                // RateDomain
    // How a new value comes in: the updater, null for an id without a
    // parameter. Most updaters only apply their row (updateFromRow): the
    // knob's value through the table into part (where the row has one), the
    // fade asked for (fadeIn), then the redesign step. A row without an
    // updater of its own but with a redesign step is one whose designers
    // read the knob themselves.
    void (C1987X<T>::*update)();
    T C1987X<T>::*part;
    void (C1987X<T>::*redesign)();
    bool fadeIn;                   // the new value changes a stage's operating point
    uint32_t sets;                 // AmpSet bits snapped by snapParam
};

namespace detail {

// An id with an updater that does more than its row says.
template <typename T>
constexpr AmpParamRow<T> updater(int32_t id, int32_t position, void (C1987X<T>::*update)(), uint32_t sets,
                                 int32_t domain = kDomainOversampled) {
    return {id, position, domain, update, nullptr, nullptr, false, sets};
}

// An id whose updater applies its row: the knob gives the part value that
// the amp keeps (or none), and the redesign step follows.
template <typename T>
constexpr AmpParamRow<T> part(int32_t id, int32_t position, void (C1987X<T>::*update)(), T C1987X<T>::*member,
                              void (C1987X<T>::*redesign)(), uint32_t sets, bool fadeIn = false) {
    return {id, position, kDomainOversampled, update, member, redesign, fadeIn, sets};
}

// An id whose designers read its knob through the row's table: the redesign
// step alone brings it in, so it is the row's updater.
template <typename T>
constexpr AmpParamRow<T> read(int32_t id, int32_t position, void (C1987X<T>::*update)(), uint32_t sets) {
    return {id, position, kDomainOversampled, update, nullptr, nullptr, false, sets};
}

// An id that the parameter table keeps but that has no part in the circuit
// (its knob still names a component for the parts value).
template <typename T>
constexpr AmpParamRow<T> none(int32_t id) {
    return {id, -1, kDomainOversampled, nullptr, nullptr, nullptr, false, 0};
}

}  // namespace detail

inline constexpr std::size_t kAmpParamRows = kLastAmpParam - kFirstAmpParam + 1;

// The amp ids in order. "C27" stands before "C12" in the pointers.
template <typename T>
inline constexpr std::array<AmpParamRow<T>, kAmpParamRows> kAmpParamTable = [] {
    using A = C1987X<T>;
    using namespace detail;
    constexpr uint32_t kInputSide = kSetsInputSide | kSetsChannel;
    return std::array<AmpParamRow<T>, kAmpParamRows>{{
        updater<T>(kParamChMode, 0, &A::updateChMode,
                   kSetJumpNetwork | kSetStage1 | kSetInputNetwork1 | kSetStage2 | kSetInputNetwork2),
        updater<T>(kParamAttenuator, 1, &A::updateAttenuatorType, kSetPhaseInverter | kSetAttenuator),
        part<T>(kParamPresence, 2, &A::updatePresence, &A::presenceTaper, &A::redesignPhaseInverter, kSetPhaseInverter),
        read<T>(kParamBass, 3, &A::updateToneStack, kSetToneStack),
        part<T>(kParamMiddle, 4, &A::updateMiddle, &A::middleTaper, &A::redesignToneStackAndDriveLimit, kSetToneStack),
        read<T>(kParamTreble, 5, &A::updateToneStack, kSetToneStack),
        part<T>(kParamLoudness1, 6, &A::updateLoudness1, &A::loudness1Taper, &A::redesignInputAndChannelNetworks,
                kInputSide),
        part<T>(kParamLoudness2, 7, &A::updateLoudness2, &A::loudness2Taper, &A::redesignInputAndChannelNetworks,
                kInputSide),
        read<T>(kParamMaster, 8, &A::updateToneStack, kSetToneStack),
        part<T>(kParamPpiVolume, 9, &A::updatePpiVolume, &A::ppiVolumeTaper, &A::redesignOutputSide, kSetsOutputSide),
        updater<T>(kParamLow, 10, &A::updateLow, kSetLowShelf, kDomainInternal),
        updater<T>(kParamHigh, 11, &A::updateHigh, kSetHighShelf, kDomainInternal),
        updater<T>(kParamBoost, 12, &A::updateBoost, kSetInputGain, kDomainHost),
        updater<T>(kParamPTubeBias, 13, &A::updatePTubeBias, kSetPowerTube),
        updater<T>(kParamPresenceType, 14, &A::updatePresenceType, kSetPhaseInverter),
        read<T>(kParamBypassMaster, 15, &A::updateToneStack, kSetToneStack),
        part<T>(kParamDumpingFactor, 16, &A::updateDumpingFactor, &A::damping, &A::updateAttenuator,
                kSetPhaseInverter | kSetAttenuator),
        updater<T>(kParamR1, 17, &A::updateR1, kSetStage1 | kSetStage4),
        updater<T>(kParamR2, 18, &A::updateR2, kSetStage2),
        none<T>(kParamR3),
        none<T>(kParamR4),
        none<T>(kParamR5),
        none<T>(kParamR6),
        updater<T>(kParamR7, 19, &A::updateR7, kInputSide),
        updater<T>(kParamR8, 20, &A::updateR8, kInputSide),
        part<T>(kParamR9, 21, &A::updateR9, &A::partR9, &A::updateChannelNetwork, kInputSide),
        part<T>(kParamR10, 22, &A::updateR10, &A::partR10, &A::updateChannelNetwork, kInputSide),
        updater<T>(kParamR11, 23, &A::updateR11, kSetStage3),
        part<T>(kParamR12, 24, &A::updateR12, &A::partR12, &A::redesignToneStackAndDriveLimit, kSetToneStack),
        part<T>(kParamR13, 25, &A::updateR13, &A::partR13, &A::redesignToneStackAndDriveLimit, kSetToneStack),
        none<T>(kParamR16),
        part<T>(kParamR17, 26, &A::updateR17, &A::partR17, &A::redesignOutputSideAndGrids, kSetPhaseInverter, true),
        part<T>(kParamR18, 27, &A::updateR18, &A::partR18, &A::redesignOutputSideAndGrids, kSetsOutputSide),
        none<T>(kParamR19),
        part<T>(kParamR20, 28, &A::updateR20, &A::partR20, &A::redesignOutputSideAndGrids, kSetPhaseInverter, true),
        part<T>(kParamR21, 29, &A::updateR21, &A::partR21, &A::redesignOutputSideAndGrids,
                kSetsOutputSide | kSetAttenuator),
        part<T>(kParamR22, 30, &A::updateR22, &A::partR22, &A::redesignOutputSide, kSetsOutputSide),
        part<T>(kParamR23, 31, &A::updateR23, &A::partR23, &A::redesignOutputSide, kSetsOutputSide),
        part<T>(kParamR24, 32, &A::updateR24, &A::partR24, &A::redesignOutputSide, kSetsOutputSide),
        part<T>(kParamR25, 33, &A::updateR25, &A::partR25, &A::redesignOutputSide, kSetsOutputSide),
        read<T>(kParamR34, 34, &A::updatePowerNetworks, kSetsPower),
        read<T>(kParamR35, 35, &A::updatePowerNetworks, kSetsPower),
        read<T>(kParamR44, 36, &A::updateChannelNetwork, kSetsChannel),
        none<T>(kParamR45),
        read<T>(kParamR46, 37, &A::updateChannelNetwork, kSetsSecondInput),
        updater<T>(kParamVR3, 38, &A::updateVR3, kSetsChannel),
        updater<T>(kParamVR4, 39, &A::updateVR4, kSetsChannel),
        read<T>(kParamVR4Master, 40, &A::updateToneStack, kSetToneStack),
        read<T>(kParamVR5, 41, &A::updateToneStack, kSetToneStack),
        part<T>(kParamVR6, 42, &A::updateVR6, &A::partVR6, &A::redesignToneStackAndDriveLimit, kSetToneStack),
        read<T>(kParamVR7, 43, &A::updateToneStack, kSetToneStack),
        part<T>(kParamVR8, 44, &A::updateVR8, &A::partVR8, &A::redesignOutputSideAndGrids, kSetsOutputSide),
        updater<T>(kParamC1, 45, &A::updateC1, kSetStage1 | kSetStage4),
        updater<T>(kParamC2, 46, &A::updateC2, kSetStage2),
        read<T>(kParamC3, 47, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC4, 48, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC5, 49, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC6, 50, &A::updateChannelNetwork, kInputSide),
        updater<T>(kParamC7, 51, &A::updateC7, kSetStage3),
        read<T>(kParamC8, 52, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC9, 53, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC10, 54, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC26, 55, &A::updateChannelNetwork, kSetsSecondInput),
        part<T>(kParamC12, 57, &A::updateC12, nullptr, &A::redesignOutputSide, kSetsOutputSide),
        read<T>(kParamC27, 56, &A::updateChannelNetwork, kSetsSecondInput),
        part<T>(kParamC14, 58, &A::updateC14, &A::partC14, &A::redesignOutputSide, kSetsOutputSide),
        read<T>(kParamC15, 59, &A::updatePowerNetworks, kSetPhaseInverter),
        part<T>(kParamC16, 60, &A::updateC16, &A::partC16, &A::redesignOutputSide, kSetsOutputSide),
    }};
}();

// The row of an amp id; null outside kFirstAmpParam..kLastAmpParam.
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

// The amp's parameter pointers into the plain values of the preset columns.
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
