// Tone stack: the passive bass/middle/treble network after triode stage 3,
// with the master pot and the load of the next stage, as the coefficients of
// the eight-coefficient tone-stack section (four integrators, taps on v, s0',
// t1, t2).
#pragma once

#include "amp/design/Bilinear.h"
#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

// The tone stack's controls and parts (ohm, farad).
struct ToneStackParts {
    double bass = 0.0;           // tapered BASS, 0..1: bass pot as bass·partVR7
    double middleTaper = 0.0;    // tapered MIDDLE, 0..0.97: middle pot wiper-to-ground part
    double treble = 0.0;         // tapered TREBLE, 0..1: treble pot wiper-to-bottom part
    double partVR5 = 0.0;        // treble pot
    double partVR7 = 0.0;        // bass pot
    double partVR6 = 0.0;        // middle pot
    double partR13 = 0.0;        // slope resistor
    double partC8 = 0.0;         // treble capacitor
    double partC9 = 0.0;         // bass capacitor
    double partC10 = 0.0;        // middle capacitor
    double masterTaper = 0.0;    // tapered Master, 0..1: master pot wiper-to-ground part
    bool bypassMaster = false;   // "Bypass Master"
    double partVR4Master = 0.0;  // master pot ("VR4 Master")
};

// H(s) = num(s) / den(s) of the network, from the source to the master wiper
// (the treble wiper when the master pot is out of circuit). den(0) > 0 is not
// normalised; num(0) = 0 (the network passes no DC).
struct ToneStackTransfer {
    SPolynomial<4> num{};
    SPolynomial<4> den{};
};

// The capacitance that the treble position puts across the 330 kohm load
// resistor (farad): 0 at treble 0, 80 pF at treble 1.
double trebleCapacitance(double treble);

// The master pot leaves the circuit only at Master 10 with "Bypass Master" on.
bool masterInCircuit(const ToneStackParts& parts);

ToneStackTransfer toneStackTransfer(const ToneStackParts& parts);

// The frequency mapping of the tone stack: prewarped at 2 kHz.
Prewarp toneStackPrewarp(double rate);

// The eight targets k0..k7 of the tone-stack section at the oversampled rate
// (Hz); not loadable when one of them is not finite.
SectionTargets<8> designToneStack(const ToneStackParts& parts, double rate);

}  // namespace Tolmer::design
