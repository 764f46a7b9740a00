// What a knob's position means: the table that turns an amp parameter's plain
// value into its component value (ohm, farad) or its taper. Each amp row
// names its table (AmpParamTable.h); the updaters, the designers and the
// editor's parts-value boxes all look the value up through that column.
#pragma once

#include <cstdint>

#include "amp/AmpUpdaterTables.h"
#include "amp/design/KnobTables.h"

namespace Tolmer {

enum class KnobTable : uint8_t {
    kNone,  // a switch, a list or a level in dB: no table
    // Components, in ohm and farad.
    kResistorE12From10,
    kResistorE12From100,
    kResistorE12From100OrNone,  // knob 0: the resistor left out (0 ohm)
    kResistorE12From1k,
    kResistorR21,  // knob 0: shorted, knob 10: open (resistorR21FromKnob)
    kCapacitorE12From10p,
    kCapacitorE12From220p,
    kCapacitorE12From22n,
    kCapacitorE12From150nOrNone,  // knob 0: no capacitor
    kPot,
    kPresencePot,  // the row of the "Presence Type"
    // Tapers and the damping table: no component of their own.
    kLoudness1Taper,
    kLoudness2Taper,
    kBassTaper,
    kMiddleTaper,
    kTrebleTaper,
    kPresenceTaper,
    kVolumeTaper,
    kDampingTable,
};

// Whether the table gives a component value that the editor shows.
constexpr bool isComponentTable(KnobTable table) {
    return table >= KnobTable::kResistorE12From10 && table <= KnobTable::kPresencePot;
}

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

}  // namespace Tolmer
