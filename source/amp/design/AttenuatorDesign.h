// The output load: the attenuator and the speaker as the output stage sees
// them, and the attenuator network, a fourth-order section near the end of the
// circuit that gives the output the frequency response of the chosen
// attenuator and damping. The phase-inverter designer uses the same load.
#pragma once

#include <array>

#include "amp/design/Bilinear.h"
#include "amp/design/SectionTargets.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer::design {

// Per "Attenuator" type ("Bypass", "100%", .., "1%/5%"): the level of the
// network (A) and the output resistance per unit of damping (B). A type outside
// the table (kAttenuatorNone, the value before the first update) has neither.
inline constexpr std::array<double, kNumAttenuatorTypes> kAttenuatorTableA{
    8.06, 7.800000000000001, 9.1, 10.920000000000002, 1.4949999999999999, 1.625, 1.625, 1.625, 1.625};
inline constexpr std::array<double, kNumAttenuatorTypes> kAttenuatorTableB{92, 92, 92, 92, 8, 8, 4, 2, 1};

struct AttenuatorParts {
    int attenuatorType = kAttenuatorNone;  // `AttenuatorType`; outside the table the network is silent
    double damping = 0.0;    // "Dumping Factor" table value
};

// The row of the type (0 and 0 outside the table): level At and the output
// resistance X = B·damping.
struct AttenuatorLoad {
    double level = 0.0;
    double outputResistance = 0.0;
};
AttenuatorLoad attenuatorLoad(const AttenuatorParts& parts);

// Scale of the drive envelope that the fizz term follows: 0.63·X.
double driveEnvelopeScale(const AttenuatorParts& parts);

// The network H(s) = num/den, den(0) = 1: the output resistance X against the
// load impedance Z(s) = (63488 + s·β(s)) / (3968 + s·α(s)) (16 at DC), scaled
// by the level: H = At·Z/(Z + X); DC gain 16·At/(X + 16).
struct LoadTransfer {
    SPolynomial<4> num{};
    SPolynomial<4> den{};
};
LoadTransfer attenuatorTransfer(const AttenuatorParts& parts);

// The load impedance's polynomials: Z(s) = zNum(s) / zDen(s).
SPolynomial<4> loadImpedanceNumerator();
SPolynomial<4> loadImpedanceDenominator();

// The frequency mapping of the output side (attenuator network and phase
// inverter): prewarped at 1 kHz, damped bilinear map.
Prewarp outputPrewarp(double rate);
inline constexpr double kOutputDamping = 0.001;

// The nine targets c0..c8 of the attenuator network at the oversampled rate
// (Hz); not loadable when one of them is not finite.
SectionTargets<9> designAttenuatorNetwork(const AttenuatorParts& parts, double rate);

}  // namespace Tolmer::design
