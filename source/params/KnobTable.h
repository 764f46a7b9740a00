// The names of the amp's knob tables: what an amp id's plain value means
// (a component value in ohm or farad, or a taper). Each parameter record
// names its table; the tables themselves are in params/KnobTables.h.
#pragma once

#include <cstdint>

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

}  // namespace Tolmer
