/*
 * Designs the attenuator's output network. The attenuator type sets a level and an output
 * resistance, which is scaled by the damping, and these combine with the load impedance Z(s) into
 * a fourth-order transfer. That transfer is normalised to a unit constant term, then a bilinear
 * transform prewarped at 1 kHz turns it into nine section targets.
 */
#include "amp/design/AttenuatorDesign.h"

#include "amp/design/PolynomialProducts.h"

namespace Tolmer::design {

namespace {

constexpr double kAttenuatorPrewarpCap = 6283.185307179586;  // 2π·1000 rad/s

// The load's cubics: Z(s) = (63488 + s·β(s)) / (3968 + s·α(s)).
constexpr SPolynomial<3> kBeta{35.45681454545454, 0.11273209652106886, 1.104670542247939e-5, 3.09058633728e-12};
constexpr SPolynomial<3> kAlpha{0.08017454545454546, 0.00700887735808, 1.4161411002932551e-7, 1.9316164608e-13};

}  // namespace

// A type outside the table returns the load exactly as AttenuatorLoad constructs it.
AttenuatorLoad attenuatorLoad(const AttenuatorParts& parts) {
    AttenuatorLoad load;
    if (parts.attenuatorType >= 0 && parts.attenuatorType < kNumAttenuatorTypes) {
        const auto row = static_cast<std::size_t>(parts.attenuatorType);
        load.level = kAttenuatorTableA[row];
        load.outputResistance = kAttenuatorTableB[row] * parts.damping;
    }
    return load;
}

double driveEnvelopeScale(const AttenuatorParts& parts) {
    return 0.63 * attenuatorLoad(parts).outputResistance;
}

SPolynomial<4> loadImpedanceNumerator() {
    SPolynomial<4> n = polyShift(kBeta);
    n[0] = 63488.0;
    return n;
}

SPolynomial<4> loadImpedanceDenominator() {
    SPolynomial<4> d = polyShift(kAlpha);
    d[0] = 3968.0;
    return d;
}

LoadTransfer attenuatorTransfer(const AttenuatorParts& parts) {
    const AttenuatorLoad load = attenuatorLoad(parts);
    const double X = load.outputResistance;
    // H = At·zNum / (zNum + X·zDen), divided by the constant term 63488 + 3968·X.
    const double q = 1.0 / (3968.0 * X + 63488.0);
    LoadTransfer h;
    // den = 1 + q·s·(X·α(s) + β(s)), num = At·q·(63488 + s·β(s)).
    h.den = polyShift(polyAdd(polyScale(kAlpha, X * q), polyScale(kBeta, q)));
    // The constant term is set after the shift, to the normalised 1.
    h.den[0] = 1.0;
    h.num = polyScale(loadImpedanceNumerator(), load.level * q);
    return h;
}

Prewarp outputPrewarp(double rate) {
    return prewarp(rate, kAttenuatorPrewarpCap);
}

SectionTargets<9> designAttenuatorNetwork(const AttenuatorParts& parts, double rate) {
    const LoadTransfer h = attenuatorTransfer(parts);
    const ChainCoefs<4> chain = bilinearChain<4>(h.num, h.den, outputPrewarp(rate).scale, kOutputDamping);
    SectionTargets<9> targets;
    targets.set(sectionCoefs<9, 4>(chain));
    return targets;
}

}  // namespace Tolmer::design
