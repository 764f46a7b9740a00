// The amp's parameters, one row each: the id, its position in the parameter
// pointers that the engine hands the amp, the rate domain whose coefficients
// it drives, the table its knob is read through, how a new value comes in
// (the part it sets and the redesign step that follows, or an updater of its
// own), and the ramped sets whose glides snapParam ends. updateParam,
// snapParam, getParamDomain, the engine's pointer list, the designers, the
// editor's parts values and the tests read this table; a new amp knob is one
// row here and the designer that reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "amp/AmpKnobs.h"
#include "amp/AmpSets.h"
#include "fx/RateDomain.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

template <typename T>
struct AmpParamRow {
    int32_t id;
    int32_t position;              // in the parameter pointers; -1: the id has no parameter
    int32_t domain;                // RateDomain
    KnobTable knob;                // what the knob's position means (AmpKnobs.h)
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
constexpr AmpParamRow<T> updater(int32_t id, int32_t position, KnobTable knob, void (C1987X<T>::*update)(),
                                 uint32_t sets, int32_t domain = kDomainOversampled) {
    return {id, position, domain, knob, update, nullptr, nullptr, false, sets};
}

// An id whose updater applies its row: the knob gives the part value that
// the amp keeps (or none), and the redesign step follows.
template <typename T>
constexpr AmpParamRow<T> part(int32_t id, int32_t position, void (C1987X<T>::*update)(), KnobTable knob,
                              T C1987X<T>::*member, void (C1987X<T>::*redesign)(), uint32_t sets,
                              bool fadeIn = false) {
    return {id, position, kDomainOversampled, knob, update, member, redesign, fadeIn, sets};
}

// An id whose designers read its knob through the row's table: the redesign
// step alone brings it in, so it is the row's updater.
template <typename T>
constexpr AmpParamRow<T> read(int32_t id, int32_t position, KnobTable knob, void (C1987X<T>::*update)(),
                              uint32_t sets) {
    return {id, position, kDomainOversampled, knob, update, nullptr, nullptr, false, sets};
}

// An id that the parameter table keeps but that has no part in the circuit
// (its knob still names a component for the parts value).
template <typename T>
constexpr AmpParamRow<T> none(int32_t id, KnobTable knob) {
    return {id, -1, kDomainOversampled, knob, nullptr, nullptr, nullptr, false, 0};
}

}  // namespace detail

inline constexpr std::size_t kAmpParamRows = kLastAmpParam - kFirstAmpParam + 1;

// The amp ids in order. "C27" stands before "C12" in the pointers.
template <typename T>
inline constexpr std::array<AmpParamRow<T>, kAmpParamRows> kAmpParamTable = [] {
    using A = C1987X<T>;
    using K = KnobTable;
    using namespace detail;
    constexpr uint32_t kInputSide = kSetsInputSide | kSetsChannel;
    return std::array<AmpParamRow<T>, kAmpParamRows>{{
        updater<T>(kParamChMode, 0, K::kNone, &A::updateChMode,
                   kSetJumpNetwork | kSetStage1 | kSetInputNetwork1 | kSetStage2 | kSetInputNetwork2),
        updater<T>(kParamAttenuator, 1, K::kNone, &A::updateAttenuatorType, kSetPhaseInverter | kSetAttenuator),
        part<T>(kParamPresence, 2, &A::updatePresence, K::kPresenceTaper, &A::presenceTaper, &A::redesignPhaseInverter,
                kSetPhaseInverter),
        read<T>(kParamBass, 3, K::kBassTaper, &A::updateToneStack, kSetToneStack),
        part<T>(kParamMiddle, 4, &A::updateMiddle, K::kMiddleTaper, &A::middleTaper,
                &A::redesignToneStackAndDriveLimit, kSetToneStack),
        read<T>(kParamTreble, 5, K::kTrebleTaper, &A::updateToneStack, kSetToneStack),
        part<T>(kParamLoudness1, 6, &A::updateLoudness1, K::kLoudness1Taper, &A::loudness1Taper,
                &A::redesignInputAndChannelNetworks, kInputSide),
        part<T>(kParamLoudness2, 7, &A::updateLoudness2, K::kLoudness2Taper, &A::loudness2Taper,
                &A::redesignInputAndChannelNetworks, kInputSide),
        read<T>(kParamMaster, 8, K::kVolumeTaper, &A::updateToneStack, kSetToneStack),
        part<T>(kParamPpiVolume, 9, &A::updatePpiVolume, K::kVolumeTaper, &A::ppiVolumeTaper, &A::redesignOutputSide,
                kSetsOutputSide),
        updater<T>(kParamLow, 10, K::kNone, &A::updateLow, kSetLowShelf, kDomainInternal),
        updater<T>(kParamHigh, 11, K::kNone, &A::updateHigh, kSetHighShelf, kDomainInternal),
        updater<T>(kParamBoost, 12, K::kNone, &A::updateBoost, kSetInputGain, kDomainHost),
        updater<T>(kParamPTubeBias, 13, K::kNone, &A::updatePTubeBias, kSetPowerTube),
        updater<T>(kParamPresenceType, 14, K::kNone, &A::updatePresenceType, kSetPhaseInverter),
        read<T>(kParamBypassMaster, 15, K::kNone, &A::updateToneStack, kSetToneStack),
        part<T>(kParamDumpingFactor, 16, &A::updateDumpingFactor, K::kDampingTable, &A::damping, &A::updateAttenuator,
                kSetPhaseInverter | kSetAttenuator),
        updater<T>(kParamR1, 17, K::kResistorE12From100, &A::updateR1, kSetStage1 | kSetStage4),
        updater<T>(kParamR2, 18, K::kResistorE12From100, &A::updateR2, kSetStage2),
        none<T>(kParamR3, K::kResistorE12From1k),
        none<T>(kParamR4, K::kResistorE12From1k),
        none<T>(kParamR5, K::kResistorE12From1k),
        none<T>(kParamR6, K::kResistorE12From1k),
        updater<T>(kParamR7, 19, K::kResistorE12From100, &A::updateR7, kInputSide),
        updater<T>(kParamR8, 20, K::kResistorE12From100, &A::updateR8, kInputSide),
        part<T>(kParamR9, 21, &A::updateR9, K::kResistorE12From1k, &A::partR9, &A::updateChannelNetwork, kInputSide),
        part<T>(kParamR10, 22, &A::updateR10, K::kResistorE12From1k, &A::partR10, &A::updateChannelNetwork, kInputSide),
        updater<T>(kParamR11, 23, K::kResistorE12From100, &A::updateR11, kSetStage3),
        part<T>(kParamR12, 24, &A::updateR12, K::kResistorE12From1k, &A::partR12, &A::redesignToneStackAndDriveLimit,
                kSetToneStack),
        part<T>(kParamR13, 25, &A::updateR13, K::kResistorE12From1k, &A::partR13, &A::redesignToneStackAndDriveLimit,
                kSetToneStack),
        none<T>(kParamR16, K::kResistorE12From1k),
        part<T>(kParamR17, 26, &A::updateR17, K::kResistorE12From10, &A::partR17, &A::redesignOutputSideAndGrids,
                kSetPhaseInverter, true),
        part<T>(kParamR18, 27, &A::updateR18, K::kResistorE12From100, &A::partR18, &A::redesignOutputSideAndGrids,
                kSetsOutputSide),
        none<T>(kParamR19, K::kResistorE12From1k),
        part<T>(kParamR20, 28, &A::updateR20, K::kResistorE12From100, &A::partR20, &A::redesignOutputSideAndGrids,
                kSetPhaseInverter, true),
        part<T>(kParamR21, 29, &A::updateR21, K::kResistorR21, &A::partR21, &A::redesignOutputSideAndGrids,
                kSetsOutputSide | kSetAttenuator),
        part<T>(kParamR22, 30, &A::updateR22, K::kResistorE12From100, &A::partR22, &A::redesignOutputSide,
                kSetsOutputSide),
        part<T>(kParamR23, 31, &A::updateR23, K::kResistorE12From1k, &A::partR23, &A::redesignOutputSide,
                kSetsOutputSide),
        part<T>(kParamR24, 32, &A::updateR24, K::kResistorE12From1k, &A::partR24, &A::redesignOutputSide,
                kSetsOutputSide),
        part<T>(kParamR25, 33, &A::updateR25, K::kResistorE12From100, &A::partR25, &A::redesignOutputSide,
                kSetsOutputSide),
        read<T>(kParamR34, 34, K::kResistorE12From100OrNone, &A::updatePowerNetworks, kSetsPower),
        read<T>(kParamR35, 35, K::kResistorE12From100OrNone, &A::updatePowerNetworks, kSetsPower),
        read<T>(kParamR44, 36, K::kResistorE12From100, &A::updateChannelNetwork, kSetsChannel),
        none<T>(kParamR45, K::kResistorE12From1k),
        read<T>(kParamR46, 37, K::kResistorE12From1k, &A::updateChannelNetwork, kSetsSecondInput),
        updater<T>(kParamVR3, 38, K::kPot, &A::updateVR3, kSetsChannel),
        updater<T>(kParamVR4, 39, K::kPot, &A::updateVR4, kSetsChannel),
        read<T>(kParamVR4Master, 40, K::kPot, &A::updateToneStack, kSetToneStack),
        read<T>(kParamVR5, 41, K::kPot, &A::updateToneStack, kSetToneStack),
        part<T>(kParamVR6, 42, &A::updateVR6, K::kPot, &A::partVR6, &A::redesignToneStackAndDriveLimit, kSetToneStack),
        read<T>(kParamVR7, 43, K::kPot, &A::updateToneStack, kSetToneStack),
        part<T>(kParamVR8, 44, &A::updateVR8, K::kPresencePot, &A::partVR8, &A::redesignOutputSideAndGrids,
                kSetsOutputSide),
        updater<T>(kParamC1, 45, K::kCapacitorE12From150nOrNone, &A::updateC1, kSetStage1 | kSetStage4),
        updater<T>(kParamC2, 46, K::kCapacitorE12From150nOrNone, &A::updateC2, kSetStage2),
        read<T>(kParamC3, 47, K::kCapacitorE12From220p, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC4, 48, K::kCapacitorE12From220p, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC5, 49, K::kCapacitorE12From220p, &A::updateChannelNetwork, kInputSide),
        read<T>(kParamC6, 50, K::kCapacitorE12From10p, &A::updateChannelNetwork, kInputSide),
        updater<T>(kParamC7, 51, K::kCapacitorE12From150nOrNone, &A::updateC7, kSetStage3),
        read<T>(kParamC8, 52, K::kCapacitorE12From10p, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC9, 53, K::kCapacitorE12From220p, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC10, 54, K::kCapacitorE12From220p, &A::updateToneStack, kSetToneStack),
        read<T>(kParamC26, 55, K::kCapacitorE12From10p, &A::updateChannelNetwork, kSetsSecondInput),
        part<T>(kParamC12, 57, &A::updateC12, K::kCapacitorE12From22n, nullptr, &A::redesignOutputSide,
                kSetsOutputSide),
        read<T>(kParamC27, 56, K::kCapacitorE12From10p, &A::updateChannelNetwork, kSetsSecondInput),
        part<T>(kParamC14, 58, &A::updateC14, K::kCapacitorE12From220p, &A::partC14, &A::redesignOutputSide,
                kSetsOutputSide),
        read<T>(kParamC15, 59, K::kCapacitorE12From10p, &A::updatePowerNetworks, kSetPhaseInverter),
        part<T>(kParamC16, 60, &A::updateC16, K::kCapacitorE12From220p, &A::partC16, &A::redesignOutputSide,
                kSetsOutputSide),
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
