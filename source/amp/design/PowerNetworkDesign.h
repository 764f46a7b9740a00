// Power networks A and B: the passive coupling networks that carry each
// phase-inverter output to the grids of both power tubes (coupling capacitors,
// grid leaks, grid stoppers, the tubes' grid input capacitance, the capacitor
// that bridges the two outputs and their source resistances), as the ten
// coefficients of a five-integrator section each. Their output is the
// difference of the two grid voltages times a gain of the post-phase-inverter
// volume, R22 (A) or R25 (B) and the feedback resistance around R21.
#pragma once

#include "amp/design/Bilinear.h"
#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

struct PowerNetworkParts {
    int presenceType = 0;         // 1 ("2203/2204") takes R18 in place of VR8 in the feedback
    double ppiVolumeTaper = 0.0;  // tapered "PPI Volume", 0..1
    double partR17 = 470.0;
    double partR18 = 4700.0;
    double partR20 = 10000.0;
    double partR21 = 100000.0;
    double partR22 = 82000.0;
    double partR23 = 220000.0;  // grid leak of side A
    double partR24 = 220000.0;  // grid leak of side B
    double partR25 = 100000.0;
    double partC14 = 2.2e-8;  // coupling capacitor of side A
    double partC16 = 2.2e-8;  // coupling capacitor of side B
    double partVR8 = 5000.0;
    double gridCapFactorA = 1.0;  // from the phase-inverter design
    double gridCapFactorB = 1.0;
    double partR34 = 1500.0;  // grid stopper of the driven side (0: none)
    double partR35 = 1500.0;  // grid stopper of the other side (0: none)
    double partC15 = 10e-12;  // bridge capacitor
};

enum class PowerNetwork { A, B };

// H(s) = gain·num(s)/den(s), den(0) = 1, num(0) = 0 (the network blocks DC).
struct PowerNetworkTransfer {
    SPolynomial<5> num{};
    SPolynomial<5> den{};
    double gain = 0.0;
};
PowerNetworkTransfer powerNetworkTransfer(const PowerNetworkParts& parts, PowerNetwork network);

// The frequency mapping of the power networks: plain bilinear map prewarped at 8 kHz.
Prewarp powerNetworkPrewarp(double rate);

// The ten targets c0..c9 at the oversampled rate (Hz); not loadable when one
// of them is not finite.
SectionTargets<10> designPowerNetwork(const PowerNetworkParts& parts, PowerNetwork network, double rate);
inline SectionTargets<10> designPowerNetworkA(const PowerNetworkParts& parts, double rate) {
    return designPowerNetwork(parts, PowerNetwork::A, rate);
}
inline SectionTargets<10> designPowerNetworkB(const PowerNetworkParts& parts, double rate) {
    return designPowerNetwork(parts, PowerNetwork::B, rate);
}

}  // namespace Tolmer::design
