#include "amp/design/PhaseInverterDesign.h"

#include <algorithm>

#include "amp/design/PolynomialProducts.h"

namespace Tolmer::design {

namespace {

// A function of the presence resistance r that is linear in r: F(r) = f0 + f1·r.
struct Linear {
    double f0 = 0.0;
    double f1 = 0.0;
    double at(double r) const { return f0 + f1 * r; }
};

// The presence network from the feedback node to ground, Z(s) = z(s)/d(s), and
// its value at DC.
struct Presence {
    SPolynomial<1> z{};
    SPolynomial<1> d{};
    double resistance = 0.0;
};

Presence presenceNetwork(const PhaseInverterParts& p) {
    Presence n;
    const double vr8 = p.partVR8, c12 = p.partC12;
    if (p.presenceType == kPresenceVariantA) {
        // VR8 with C12 across its part pos·VR8, in series with its part (1 − pos)·VR8;
        // the pot never reaches its end stop.
        const double pos = std::max(p.presenceTaper, 0.026);
        n.z = {vr8, vr8 * c12 * pos * (1.0 - pos) * vr8};
        n.d = {1.0, c12 * pos * vr8};
        n.resistance = vr8;
    } else {
        // R18 in parallel with (1 − pos)·VR8 in series with C12.
        const double pos = p.presenceTaper;
        const double r18 = p.partR18;
        n.z = {r18, r18 * c12 * (1.0 - pos) * vr8};
        n.d = {1.0, c12 * (r18 + (1.0 - pos) * vr8)};
        n.resistance = r18;
    }
    return n;
}

}  // namespace

std::optional<PhaseInverterTransfer> phaseInverterTransfer(const PhaseInverterParts& p) {
    if (p.presenceType != kPresenceVariantA && p.presenceType != kPresenceVariantB) return std::nullopt;
    const Presence presence = presenceNetwork(p);
    const double rv = presence.resistance;
    const double R17 = p.partR17, R20 = p.partR20, R21 = p.partR21, R22 = p.partR22, R25 = p.partR25;
    const double R17R20 = R17 * R20;

    // The output load (shared with the attenuator network).
    const LoadTransfer load = attenuatorTransfer(AttenuatorParts{p.attenuatorType, p.damping});
    // Coupling time constant of the two pairs.
    const double P = (p.partR23 + p.partR24) * (p.partC14 + p.partC16) / 4.0;

    // The loop determinant and the two outputs' numerators as functions of the
    // presence resistance r.
    const double loopR21 = 4.4616e21 + 8.8616e15 * R17 + 8.9232e15 * R20 + 1.32616e10 * R17R20;
    const double dfInner = 6.16e25 + 4.4616e21 * R17 + 4.5848e21 * R20 + 8.9232e15 * R17R20;
    const Linear Df{dfInner * R21, dfInner + R21 * loopR21};
    const double b0Inner = 8.8e15 * R17R20 + 4.4e21 * R17 + 4.4616e21 * R20;
    const Linear B0{b0Inner * R21, b0Inner + R21 * loopR21};
    const Linear E0{0.0, R21 * loopR21};

    const double ppi = p.ppiVolumeTaper;
    const double E = 1.4e22 * R22 + 1.4e16 * R17 * R22 + 2.8e16 * R20 * R22 + 2.8e10 * R17R20 * R22 + 1e18 * R17 * R25
                     + 1.014e18 * R20 * R25 + 2e12 * R17R20 * R25;

    // Loop term L(s) = s·P·PPI·E·Nl(s)·z(s), the same in all three.
    const SPolynomial<6> loop = polyShift(polyMul(polyScale(load.num, P * ppi * E), presence.z));
    const SPolynomial<1> coupling{1.0, P};
    const SPolynomial<5> loadCoupling = polyMul(load.den, coupling);
    // G_F(s) = Dl(s)·(1 + P·s)·(f1·z(s) + f0·d(s)) + L(s).
    auto closed = [&](const Linear& f) {
        const SPolynomial<1> presenceTerm = polyAdd(polyScale(presence.z, f.f1), polyScale(presence.d, f.f0));
        return polyAdd(polyMul(loadCoupling, presenceTerm), loop);
    };
    const double norm = 1.0 / Df.at(rv);  // G_Df(0)
    PhaseInverterTransfer h;
    h.den = polyScale(closed(Df), norm);
    h.numA = polyScale(closed(B0), norm);
    h.numB = polyScale(closed(E0), norm);
    h.den[0] = 1.0;
    return h;
}

PhaseInverterDesign designPhaseInverter(const PhaseInverterParts& p, double rate) {
    PhaseInverterDesign design;
    design.driveEnvelopeScale = driveEnvelopeScale(AttenuatorParts{p.attenuatorType, p.damping});
    const auto h = phaseInverterTransfer(p);
    if (!h) return design;

    // Both outputs share the chain; the section's outputs are −numA/den and
    // −numB/den, so their taps are those of numA and numB negated.
    const double scale = outputPrewarp(rate).scale;
    const ChainCoefs<6> a = bilinearChain<6>(h->numA, h->den, scale, kOutputDamping);
    const ChainCoefs<6> b = bilinearChain<6>(h->numB, h->den, scale, kOutputDamping);
    std::array<double, 20> coefs{};
    for (int k = 0; k < 6; ++k) coefs[k] = a.feedback[k];
    for (int k = 0; k < 7; ++k) {
        coefs[6 + k] = -a.taps[k];
        coefs[13 + k] = -b.taps[k];
    }
    design.phaseInverter.set(coefs);

    // Grid-capacitance factors of the two power halves.
    const double rv = presenceNetwork(p).resistance;
    const double R17 = p.partR17, R20 = p.partR20, R21 = p.partR21;
    const double R17R20 = R17 * R20;
    const double dfInner = 6.16e25 + 4.4616e21 * R17 + 4.5848e21 * R20 + 8.9232e15 * R17R20;
    const double loopR21 = 4.4616e21 + 8.8616e15 * R17 + 8.9232e15 * R20 + 1.32616e10 * R17R20;
    const double E = 1.4e22 * p.partR22 + 1.4e16 * R17 * p.partR22 + 2.8e16 * R20 * p.partR22
                     + 2.8e10 * R17R20 * p.partR22 + 1e18 * R17 * p.partR25 + 1.014e18 * R20 * p.partR25
                     + 2e12 * R17R20 * p.partR25;
    const double dPpi = dfInner * R21 + (dfInner + R21 * loopR21) * rv + p.ppiVolumeTaper * rv * E;
    const double dBias = 1.4e22 + 1.014e18 * R17 + 1.042e18 * R20 + 1.014e18 * rv + 2.028e12 * R17R20
                         + 2.014e12 * R17 * rv + 2.028e12 * R20 * rv + 3.014e6 * R17R20 * rv;
    const double za = (R21 + rv) * (6.16e25 + 6.16e19 * R17 + 2.0 * 6.16e19 * R20 + 2.0 * 6.16e13 * R17R20);
    const double ma = 1e18 * R17 + 1.014e18 * R20 + 1.014e18 * rv + 2e12 * R17R20 + 2.014e12 * R17 * rv
                      + 2.028e12 * R20 * rv + 3.014e6 * R17R20 * rv;
    const double nb = (R21 + rv) * (8.8e15 * R17R20 + 4.4e21 * R17 + 4.4616e21 * R20);
    const double mb = 2e12 * R17R20 + 1e18 * R17 + 1.014e18 * R20;
    design.gridCapFactorA = za / dPpi + ma / dBias;
    design.gridCapFactorB = 1.0 + nb / dPpi - mb / dBias;
    return design;
}

}  // namespace Tolmer::design
