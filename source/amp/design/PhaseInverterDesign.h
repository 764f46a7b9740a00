// Phase inverter and feedback: the linear two-output model that feeds the two
// push-pull halves, one sixth-order system closed around the negative-feedback
// loop (R21) with the presence network as a low-cut on the feedback, the
// coupling pairs R23/C14 and R24/C16, the post-phase-inverter volume and the
// output load of the attenuator and the damping. Also the two grid-capacitance
// factors that the power networks read and the drive envelope's scale.
#pragma once

#include <cmath>
#include <optional>

#include "amp/design/AttenuatorDesign.h"
#include "amp/design/Bilinear.h"
#include "amp/design/SectionTargets.h"

namespace Tolmer::design {

// "Presence Type": the presence network in the feedback.
inline constexpr int kPresenceVariantA = 0;  // "1959/1987": C12 across part of VR8
inline constexpr int kPresenceVariantB = 1;  // "2203/2204": R18 with VR8 and C12 in series across it

struct PhaseInverterParts {
    int presenceType = 0;
    int attenuatorType = kAttenuatorNone;
    double damping = 0.0;
    double presenceTaper = 0.0;   // tapered PRESENCE, 0..0.97
    double ppiVolumeTaper = 0.0;  // tapered "PPI Volume", 0..1
    double partR17 = 470.0;
    double partR18 = 4700.0;
    double partR20 = 10000.0;
    double partR21 = 100000.0;
    double partR22 = 82000.0;
    double partR23 = 220000.0;
    double partR24 = 220000.0;
    double partR25 = 100000.0;
    double partC12 = 0.0;  // "C12" (farad)
    double partC14 = 2.2e-8;
    double partC16 = 2.2e-8;
    double partVR8 = 5000.0;  // presence pot, from the row of the presence type
};

// The two outputs -numA/den and -numB/den of the section; den(0) = 1, so
// numA(0) = b0 and numB(0) = e0 are the analog DC gains.
struct PhaseInverterTransfer {
    SPolynomial<6> den{};
    SPolynomial<6> numA{};
    SPolynomial<6> numB{};
};

// Nothing for a presence type other than the two variants.
std::optional<PhaseInverterTransfer> phaseInverterTransfer(const PhaseInverterParts& parts);

struct PhaseInverterDesign {
    double driveEnvelopeScale = 0.0;  // always written
    // c0..c5 gains, c6..c12 taps of output A, c13..c19 of output B. Not written
    // for a presence type other than the two variants: the section and the grid
    // factors then keep theirs.
    SectionTargets<20> phaseInverter;
    double gridCapFactorA = 0.0;  // written with the section
    double gridCapFactorB = 0.0;

    // The section and both grid factors are written and finite: only then may
    // they be loaded.
    bool loadable() const {
        return phaseInverter.loadable() && std::isfinite(gridCapFactorA) && std::isfinite(gridCapFactorB);
    }
};

// At the oversampled rate (Hz).
PhaseInverterDesign designPhaseInverter(const PhaseInverterParts& parts, double rate);

}  // namespace Tolmer::design
