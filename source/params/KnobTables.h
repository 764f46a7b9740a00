// The amp's knob tables: what a knob's position means. Each amp id's
// parameter record names the table its plain value is read through
// (knobTableOf, the KnobTable enum in params/KnobTable.h); the amp's updaters
// and designers and the editor's parts-value boxes all look values up
// through that column, so that what is shown is what is heard. Every knob
// runs from 0 to 10.
//
// - Six E12 tables of 41 knots (knob step 0.25), each holding consecutive E12
//   standard values, twelve per decade, from its first value on.
// - The pot values of the variable resistors, the volume-pot taper, the
//   presence pot (one row per presence circuit) and the 21-knot E12 table of
//   C12 (knob step 0.5).
// - The control tapers of the front-panel knobs, the damping table of
//   "Dumping Factor" and the LOUDNESS1 taper of the channel networks.
//
// All are compile-time constants, one copy per sample type, identical in value
// for the float and the double circuit up to the width of T.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/ParameterDefinitions.h"
#include "params/TaperTable.h"

namespace Tolmer {

namespace detail {

// Mantissas of the E12 series, times ten.
inline constexpr int32_t kE12Mantissas[12] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};

// 10^p for 0 <= p <= 22, exact in double.
constexpr double exactPowerOfTen(int p) {
    double r = 1.0;
    for (int i = 0; i < p; ++i) r *= 10.0;
    return r;
}

// The double nearest to m x 10^p: a product of exact values, or a correctly
// rounded quotient of exact values, so every entry is the nearest double to
// its decimal (3.3e-7 exactly as written, not 3.3 x 1e-7 computed).
constexpr double decimalValue(int32_t m, int p) {
    return p >= 0 ? static_cast<double>(m) * exactPowerOfTen(p) : static_cast<double>(m) / exactPowerOfTen(-p);
}

// 41 knots 0, 0.25, .., 10 holding E12 values from E12 index `first` of the
// decade 10^decade.
template <typename T>
constexpr TaperTable<T, 41> makeE12Table(int first, int decade) {
    double x[41] = {};
    double y[41] = {};
    for (int i = 0; i < 41; ++i) {
        const int k = i + first;
        x[i] = 0.25 * i;
        y[i] = decimalValue(kE12Mantissas[k % 12], decade - 1 + k / 12);
    }
    return makeTaperTable<T>(x, y);
}

inline constexpr double kKnobsBy1[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
inline constexpr double kKnobsByHalf[21] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5,
                                            5.5, 6, 6.5, 7, 7.5, 8, 8.5, 9, 9.5, 10};
inline constexpr double kVolumeKnobs[9] = {0, 1, 2, 3, 5, 6, 7, 9, 10};
inline constexpr double kVolumeValues[9] = {0, 0.001, 0.017, 0.037, 0.086, 0.13, 0.26, 0.95, 1};
inline constexpr double kPotValues[11] = {2500, 5000, 10000, 15000, 25000, 50000, 100000, 150000, 250000, 500000, 1000000};
inline constexpr double kPresencePotValuesA[11] = {250, 500, 1000, 1500, 2500, 5000, 10000, 15000, 25000, 50000, 100000};
inline constexpr double kPresencePotValuesB[11] = {1500, 2500, 5000, 10000, 15000, 25000, 50000, 100000, 150000, 250000, 500000};
inline constexpr double kC12Values[21] = {22e-9,  27e-9,  33e-9,  39e-9,  47e-9,  56e-9,  68e-9,
                                          82e-9,  100e-9, 120e-9, 150e-9, 180e-9, 220e-9, 270e-9,
                                          330e-9, 390e-9, 470e-9, 560e-9, 680e-9, 820e-9, 1e-6};

}  // namespace detail

// Resistors: 10 ohm .. 22 kohm, 100 ohm .. 220 kohm, 1 kohm .. 2.2 Mohm.
template <typename T>
inline constexpr TaperTable<T, 41> kResistorE12From10 = detail::makeE12Table<T>(0, 1);
template <typename T>
inline constexpr TaperTable<T, 41> kResistorE12From100 = detail::makeE12Table<T>(0, 2);
template <typename T>
inline constexpr TaperTable<T, 41> kResistorE12From1k = detail::makeE12Table<T>(0, 3);
// Capacitors: 10 pF .. 22 nF, 220 pF .. 470 nF, 150 nF .. 330 uF.
template <typename T>
inline constexpr TaperTable<T, 41> kCapacitorE12From10p = detail::makeE12Table<T>(0, -11);
template <typename T>
inline constexpr TaperTable<T, 41> kCapacitorE12From220p = detail::makeE12Table<T>(4, -10);
template <typename T>
inline constexpr TaperTable<T, 41> kCapacitorE12From150n = detail::makeE12Table<T>(2, -7);

// Maximum resistance of a pot (VR3, VR4, VR6 and the tone-stack pots), ohm.
template <typename T>
inline constexpr TaperTable<T, 11> kPotValueTable = makeTaperTable<T>(detail::kKnobsBy1, detail::kPotValues);

// Wiper position of a volume pot ("PPI Volume", "Master"), 0..1.
template <typename T>
inline constexpr TaperTable<T, 9> kVolumeTaper = makeTaperTable<T>(detail::kVolumeKnobs, detail::kVolumeValues);

// VR8, ohm: row 0 for the "1959/1987" presence circuit, row 1 for "2203/2204".
template <typename T>
inline constexpr TaperTable<T, 11> kPresencePotTable[2] = {
    makeTaperTable<T>(detail::kKnobsBy1, detail::kPresencePotValuesA),
    makeTaperTable<T>(detail::kKnobsBy1, detail::kPresencePotValuesB)};

// C12, farad: E12 from 22 nF to 1 uF at knob steps of 0.5.
template <typename T>
inline constexpr TaperTable<T, 21> kCapacitorE12From22n = makeTaperTable<T>(detail::kKnobsByHalf, detail::kC12Values);

// The presence-pot row of a "Presence Type" value; a value outside the list
// takes the nearest row.
template <typename T>
constexpr const TaperTable<T, 11>& presencePotTable(int32_t presenceType) {
    return kPresencePotTable<T>[presenceType <= 0 ? 0 : 1];
}

// "R21 (NFB)": 0 ohm at knob 0 (the feedback shorted), 1 Gohm at knob 10 (the
// resistor open), the E12 value from 1 kohm in between.
inline constexpr double kR21Open = 1e9;
template <typename T>
T resistorR21FromKnob(double knob) {
    if (knob == 0.0) return T(0);
    if (knob == 10.0) return T(kR21Open);
    return kResistorE12From1k<T>.lookup(static_cast<T>(knob));
}

namespace detail {

inline constexpr double kLoudnessKnots[9] = {0, 1, 2, 4, 6, 7, 8, 9, 10};
inline constexpr double kLoudness1Values[9] = {0, 0.0065, 0.027, 0.058, 0.09, 0.28, 0.57, 0.99, 0.998};
inline constexpr double kLoudness2Values[9] = {0, 0.0065, 0.03, 0.062, 0.105, 0.28, 0.57, 0.99, 1};
inline constexpr double kBassKnots[8] = {0, 1, 2, 6, 7, 8, 9, 10};
inline constexpr double kBassValues[8] = {0, 0.008, 0.028, 0.11, 0.31, 0.67, 0.99, 1};
inline constexpr double kTrebleKnots[7] = {0, 1, 2, 5, 6, 9, 10};
inline constexpr double kTrebleValues[7] = {0, 0.0065, 0.13, 0.5, 0.61, 0.99, 1};
inline constexpr double kMiddleKnots[4] = {0, 1, 4, 10};
inline constexpr double kMiddleValues[4] = {0, 0.043, 0.4, 0.97};
inline constexpr double kPresenceKnots[4] = {0, 8, 9, 10};
inline constexpr double kPresenceValues[4] = {0, 0.8, 0.92, 0.97};
inline constexpr double kDampingKnots[6] = {0, 2, 5, 8, 9, 10};
inline constexpr double kDampingValues[6] = {4, 2.5, 1, 0.2, 0.01, 0};
inline constexpr double kLoudness1NetworkKnots[6] = {0, 1, 4, 8, 9, 10};
inline constexpr double kLoudness1NetworkValues[6] = {0, 0.015, 0.11, 0.57, 0.99, 0.998};

}  // namespace detail

template <typename T>
inline constexpr TaperTable<T, 9> kLoudness1Taper = makeTaperTable<T>(detail::kLoudnessKnots, detail::kLoudness1Values);
template <typename T>
inline constexpr TaperTable<T, 9> kLoudness2Taper = makeTaperTable<T>(detail::kLoudnessKnots, detail::kLoudness2Values);
template <typename T>
inline constexpr TaperTable<T, 8> kBassTaper = makeTaperTable<T>(detail::kBassKnots, detail::kBassValues);
template <typename T>
inline constexpr TaperTable<T, 7> kTrebleTaper = makeTaperTable<T>(detail::kTrebleKnots, detail::kTrebleValues);
template <typename T>
inline constexpr TaperTable<T, 4> kMiddleTaper = makeTaperTable<T>(detail::kMiddleKnots, detail::kMiddleValues);
template <typename T>
inline constexpr TaperTable<T, 4> kPresenceTaper = makeTaperTable<T>(detail::kPresenceKnots, detail::kPresenceValues);
template <typename T>
inline constexpr TaperTable<T, 6> kDampingTable = makeTaperTable<T>(detail::kDampingKnots, detail::kDampingValues);
// Wiper of the channel-1 volume pot as the channel networks see LOUDNESS1.
template <typename T>
inline constexpr TaperTable<T, 6> kLoudness1NetworkTaper =
    makeTaperTable<T>(detail::kLoudness1NetworkKnots, detail::kLoudness1NetworkValues);

// The table's value at a knob position, looked up in T.
template <typename T>
T knobTableValue(KnobTable table, double knob, int32_t presenceType) {
    const T k = static_cast<T>(knob);
    switch (table) {
        case KnobTable::kResistorE12From10: return kResistorE12From10<T>.lookup(k);
        case KnobTable::kResistorE12From100: return kResistorE12From100<T>.lookup(k);
        case KnobTable::kResistorE12From100OrNone: return knob == 0.0 ? T(0) : kResistorE12From100<T>.lookup(k);
        case KnobTable::kResistorE12From1k: return kResistorE12From1k<T>.lookup(k);
        case KnobTable::kResistorR21: return resistorR21FromKnob<T>(knob);
        case KnobTable::kCapacitorE12From10p: return kCapacitorE12From10p<T>.lookup(k);
        case KnobTable::kCapacitorE12From220p: return kCapacitorE12From220p<T>.lookup(k);
        case KnobTable::kCapacitorE12From22n: return kCapacitorE12From22n<T>.lookup(k);
        case KnobTable::kCapacitorE12From150nOrNone: return knob == 0.0 ? T(0) : kCapacitorE12From150n<T>.lookup(k);
        case KnobTable::kPot: return kPotValueTable<T>.lookup(k);
        case KnobTable::kPresencePot: return presencePotTable<T>(presenceType).lookup(k);
        case KnobTable::kLoudness1Taper: return kLoudness1Taper<T>.lookup(k);
        case KnobTable::kLoudness2Taper: return kLoudness2Taper<T>.lookup(k);
        case KnobTable::kBassTaper: return kBassTaper<T>.lookup(k);
        case KnobTable::kMiddleTaper: return kMiddleTaper<T>.lookup(k);
        case KnobTable::kTrebleTaper: return kTrebleTaper<T>.lookup(k);
        case KnobTable::kPresenceTaper: return kPresenceTaper<T>.lookup(k);
        case KnobTable::kVolumeTaper: return kVolumeTaper<T>.lookup(k);
        case KnobTable::kDampingTable: return kDampingTable<T>.lookup(k);
        case KnobTable::kNone: break;
    }
    return k;
}

// The table of an id's knob (its parameter record's); kNone for an id
// without one.
inline KnobTable knobTableOf(int32_t id) {
    if (id < 0 || id >= kNumParameters) return KnobTable::kNone;
    return parameterDefinitions[static_cast<std::size_t>(id)].knob;
}

// The id whose value picks the row of the presence pot (KnobTable::kPresencePot).
inline constexpr int32_t kPresencePotRowId = kParamPresenceType;

}  // namespace Tolmer
