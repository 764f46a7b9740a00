// The amp's parameters, one row each: the id, its position in the parameter
// pointers that the engine hands the amp (derived: the ids with a
// parameter, in id order), the rate domain whose coefficients it drives and
// how a new value comes in (the part it sets and the redesign step that
// follows, or an updater of its own). updateParam, getParamDomain, the
// engine's pointer list, the designers and the tests read this table; a new
// amp knob is one row here, its knob table (params/KnobTables.h) and the
// designer that reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "amp/Amp1987X.h"
#include "fx/RateDomain.h"
#include "params/KnobTables.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

template <typename T>
struct AmpParamRow {
    int32_t id;
    int32_t position;  // in the parameter pointers, in id order; -1: the id has no parameter
    int32_t domain;    // RateDomain
    // How a new value comes in. A row with a part or a redesign step and no
    // updater is applied by updateFromRow: the knob's value through its
    // table (knobTableOf) into part (where the row has one), the fade asked
    // for (fadeIn), then the redesign step. Otherwise the row's updater
    // brings it in: one that does more than a row can say, or the designer
    // step of a knob its designers read themselves. None of the three: an id
    // without a parameter.
    void (C1987X<T>::*update)();
    T C1987X<T>::*part;
    void (C1987X<T>::*redesign)();
    bool fadeIn;  // the new value changes a stage's operating point
};

namespace detail {

// An id with an updater that does more than its row could say.
template <typename T>
constexpr AmpParamRow<T> updater(int32_t id, void (C1987X<T>::*update)(), int32_t domain = kDomainOversampled) {
    return {id, 0, domain, update, nullptr, nullptr, false};
}

// An id that its row brings in: the knob gives the part value that the amp
// keeps (or none), and the redesign step follows.
template <typename T>
constexpr AmpParamRow<T> part(int32_t id, T C1987X<T>::*member, void (C1987X<T>::*redesign)(), bool fadeIn = false) {
    return {id, 0, kDomainOversampled, nullptr, member, redesign, fadeIn};
}

// An id whose designers read its knob through its table: the designer step
// alone brings it in, so it is the row's updater.
template <typename T>
constexpr AmpParamRow<T> read(int32_t id, void (C1987X<T>::*update)()) {
    return {id, 0, kDomainOversampled, update, nullptr, nullptr, false};
}

// An id that the parameter table keeps but that has no part in the circuit
// (its knob still names a component for the parts value).
template <typename T>
constexpr AmpParamRow<T> none(int32_t id) {
    return {id, -1, kDomainOversampled, nullptr, nullptr, nullptr, false};
}

// The rows with their pointer positions: the ids with a parameter, in id order.
template <typename T, std::size_t N>
constexpr std::array<AmpParamRow<T>, N> finishRows(std::array<AmpParamRow<T>, N> rows) {
    int32_t position = 0;
    for (AmpParamRow<T>& r : rows)
        if (r.position >= 0) r.position = position++;
    return rows;
}

}  // namespace detail

inline constexpr std::size_t kAmpParamRows = kLastAmpParam - kFirstAmpParam + 1;

// The amp ids in order.
template <typename T>
inline constexpr std::array<AmpParamRow<T>, kAmpParamRows> kAmpParamTable = [] {
    using A = C1987X<T>;
    using namespace detail;
    return finishRows(std::array<AmpParamRow<T>, kAmpParamRows>{{
        updater<T>(kParamChMode, &A::updateChMode),
        updater<T>(kParamAttenuator, &A::updateAttenuatorType),
        part<T>(kParamPresence, &A::presenceTaper, &A::redesignPhaseInverter),
        read<T>(kParamBass, &A::updateToneStack),
        part<T>(kParamMiddle, &A::middleTaper, &A::redesignToneStackAndDriveLimit),
        read<T>(kParamTreble, &A::updateToneStack),
        part<T>(kParamLoudness1, &A::loudness1Taper, &A::redesignInputAndChannelNetworks),
        part<T>(kParamLoudness2, &A::loudness2Taper, &A::redesignInputAndChannelNetworks),
        read<T>(kParamMaster, &A::updateToneStack),
        part<T>(kParamPpiVolume, &A::ppiVolumeTaper, &A::redesignOutputSide),
        updater<T>(kParamLow, &A::updateLow, kDomainInternal),
        updater<T>(kParamHigh, &A::updateHigh, kDomainInternal),
        updater<T>(kParamBoost, &A::updateBoost, kDomainHost),
        updater<T>(kParamPTubeBias, &A::updatePTubeBias),
        updater<T>(kParamPresenceType, &A::updatePresenceType),
        read<T>(kParamBypassMaster, &A::updateToneStack),
        part<T>(kParamDumpingFactor, &A::damping, &A::updateAttenuator),
        updater<T>(kParamR1, &A::updateR1),
        updater<T>(kParamR2, &A::updateR2),
        none<T>(kParamR3),
        none<T>(kParamR4),
        none<T>(kParamR5),
        none<T>(kParamR6),
        updater<T>(kParamR7, &A::updateR7),
        updater<T>(kParamR8, &A::updateR8),
        part<T>(kParamR9, &A::partR9, &A::updateChannelNetwork),
        part<T>(kParamR10, &A::partR10, &A::updateChannelNetwork),
        updater<T>(kParamR11, &A::updateR11),
        part<T>(kParamR12, &A::partR12, &A::redesignToneStackAndDriveLimit),
        part<T>(kParamR13, &A::partR13, &A::redesignToneStackAndDriveLimit),
        none<T>(kParamR16),
        part<T>(kParamR17, &A::partR17, &A::redesignOutputSideAndGrids, true),
        part<T>(kParamR18, &A::partR18, &A::redesignOutputSideAndGrids),
        none<T>(kParamR19),
        part<T>(kParamR20, &A::partR20, &A::redesignOutputSideAndGrids, true),
        part<T>(kParamR21, &A::partR21, &A::redesignOutputSideAndGrids),
        part<T>(kParamR22, &A::partR22, &A::redesignOutputSide),
        part<T>(kParamR23, &A::partR23, &A::redesignOutputSide),
        part<T>(kParamR24, &A::partR24, &A::redesignOutputSide),
        part<T>(kParamR25, &A::partR25, &A::redesignOutputSide),
        read<T>(kParamR34, &A::updatePowerNetworks),
        read<T>(kParamR35, &A::updatePowerNetworks),
        read<T>(kParamR44, &A::updateChannelNetwork),
        none<T>(kParamR45),
        read<T>(kParamR46, &A::updateChannelNetwork),
        updater<T>(kParamVR3, &A::updateVR3),
        updater<T>(kParamVR4, &A::updateVR4),
        read<T>(kParamVR4Master, &A::updateToneStack),
        read<T>(kParamVR5, &A::updateToneStack),
        part<T>(kParamVR6, &A::partVR6, &A::redesignToneStackAndDriveLimit),
        read<T>(kParamVR7, &A::updateToneStack),
        part<T>(kParamVR8, &A::partVR8, &A::redesignOutputSideAndGrids),
        updater<T>(kParamC1, &A::updateC1),
        updater<T>(kParamC2, &A::updateC2),
        read<T>(kParamC3, &A::updateChannelNetwork),
        read<T>(kParamC4, &A::updateChannelNetwork),
        read<T>(kParamC5, &A::updateChannelNetwork),
        read<T>(kParamC6, &A::updateChannelNetwork),
        updater<T>(kParamC7, &A::updateC7),
        read<T>(kParamC8, &A::updateToneStack),
        read<T>(kParamC9, &A::updateToneStack),
        read<T>(kParamC10, &A::updateToneStack),
        read<T>(kParamC26, &A::updateChannelNetwork),
        part<T>(kParamC12, nullptr, &A::redesignOutputSide),
        read<T>(kParamC27, &A::updateChannelNetwork),
        part<T>(kParamC14, &A::partC14, &A::redesignOutputSide),
        read<T>(kParamC15, &A::updatePowerNetworks),
        part<T>(kParamC16, &A::partC16, &A::redesignOutputSide),
    }});
}();

// The row of an amp id; null outside kFirstAmpParam..kLastAmpParam.
template <typename T>
constexpr const AmpParamRow<T>* ampParamRow(int paramId) {
    if (paramId < kFirstAmpParam || paramId > kLastAmpParam) return nullptr;
    return &kAmpParamTable<T>[static_cast<std::size_t>(paramId - kFirstAmpParam)];
}

// Positions and domains do not depend on the sample type.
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
    for (std::size_t k = 0; k < kAmpParamRows; ++k)
        if (kAmpParamTable<double>[k].id != kFirstAmpParam + static_cast<int32_t>(k)) return false;
    return true;
}

}  // namespace detail

// In id order. (That the ids without a position are the parameter table's
// not-available ones, and that every other row has an updater or a
// redesign step, is checked by the amp's tests: a comparison of
// member-function pointers is no constant expression under the UB
// sanitizer.)
static_assert(detail::ampParamTableIsWellFormed());

}  // namespace Tolmer
