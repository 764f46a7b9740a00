// The phase inverter with its feedback loop: DC gains, taps, presence floor,
// and the section against the model evaluated directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "amp/design/PhaseInverterDesign.h"
#include "support/SectionResponse.h"

namespace Tolmer::design {
namespace {

using test::cplx;

// Baseline part set that the other settings copy and then overwrite. Only the VR8 value depends on
// the variant: 5 kΩ for variant 0, 25 kΩ otherwise. Attenuator row 0 with damping 1 makes x = 92
// in modelAt, so the load term is active.
PhaseInverterParts typicalParts(int variant) {
    PhaseInverterParts p;
    p.presenceType = variant;
    p.attenuatorType = 0;
    p.damping = 1.0;
    p.presenceTaper = 0.4;
    p.ppiVolumeTaper = 0.5;
    p.partR17 = 470.0;
    p.partR18 = 4700.0;
    p.partR20 = 10000.0;
    p.partR21 = 100000.0;
    p.partR22 = 82000.0;
    p.partR23 = 220000.0;
    p.partR24 = 220000.0;
    p.partR25 = 100000.0;
    p.partC12 = 100e-9;
    p.partC14 = 22e-9;
    p.partC16 = 22e-9;
    p.partVR8 = variant == 0 ? 5000.0 : 25000.0;
    return p;
}

// Starts from typicalParts, so presenceType and attenuatorType carry over. partR21 = 0 zeroes e0,
// which has R21 as a factor. Damping 0 gives x = 0, and ppiVolumeTaper 0 removes the loop term in
// modelAt.
PhaseInverterParts minimumParts(int variant) {
    PhaseInverterParts p = typicalParts(variant);
    p.presenceTaper = 0.0;
    p.ppiVolumeTaper = 0.0;
    p.damping = 0.0;
    p.partR17 = 10.0;
    p.partR18 = p.partR20 = p.partR22 = p.partR25 = 100.0;
    p.partR21 = 0.0;
    p.partR23 = p.partR24 = 1000.0;
    p.partC12 = 22e-9;
    p.partC14 = p.partC16 = 220e-12;
    p.partVR8 = variant == 0 ? 250.0 : 1500.0;
    return p;
}

// Upper extremes: the products in dcGains and modelAt grow far past float range here, and
// ExtremesStayFinite runs on this setting.
PhaseInverterParts maximumParts(int variant) {
    PhaseInverterParts p = typicalParts(variant);
    p.presenceTaper = 0.97;
    p.ppiVolumeTaper = 1.0;
    p.damping = 4.0;
    p.partR17 = 22000.0;
    p.partR18 = p.partR20 = p.partR22 = p.partR25 = 220000.0;
    p.partR21 = 1e9;
    p.partR23 = p.partR24 = 2.2e6;
    p.partC12 = 1e-6;
    p.partC14 = p.partC16 = 470e-9;
    p.partVR8 = variant == 0 ? 100000.0 : 500000.0;
    return p;
}

// The DC gains b0 = B0(Rv)/Df(Rv) and e0 = E0(Rv)/Df(Rv), Rv the presence
// resistance at DC.
std::pair<double, double> dcGains(const PhaseInverterParts& p) {
    // Agrees with modelAt at s = 0. There z reduces to vr8 (type 0) or R18 (any other type) and d
    // to 1, so closed(f) becomes f(r).
    const double r = p.presenceType == 0 ? p.partVR8 : p.partR18;
    const double R17 = p.partR17, R20 = p.partR20, R21 = p.partR21;
    // df, b and e are each linear in r, which closed() in modelAt relies on. They must stay
    // identical to the lambdas there.
    const double df = 6.16e25 * (R21 + r) + 4.4616e21 * R17 * (R21 + r) + 4.5848e21 * R20 * (R21 + r) + 4.4616e21 * R21 * r +
                      8.9232e15 * R17 * R20 * (R21 + r) + 8.8616e15 * R17 * R21 * r + 8.9232e15 * R20 * R21 * r +
                      1.32616e10 * R17 * R20 * R21 * r;
    const double b = 8.8e15 * R17 * R20 * (R21 + r) + 4.4e21 * R17 * (R21 + r) + 4.4616e21 * R20 * (R21 + r) +
                     4.4616e21 * R21 * r + 8.8616e15 * R17 * R21 * r + 8.9232e15 * R20 * R21 * r +
                     1.32616e10 * R17 * R20 * R21 * r;
    // Has R21·r as a factor, so e0 is exactly 0 when either is 0. The minimum settings and
    // NoFeedbackResistorLeavesOutputBToTheLoop use this.
    const double e = R21 * r * (4.4616e21 + 8.8616e15 * R17 + 8.9232e15 * R20 + 1.32616e10 * R17 * R20);
    return {b / df, e / df};
}

// The two outputs of the model at complex s, evaluated directly from the
// presence impedance, the load and the loop (no polynomial expansion).
std::pair<cplx, cplx> modelAt(const PhaseInverterParts& p, cplx s) {
    const double R17 = p.partR17, R18 = p.partR18, R20 = p.partR20, R21 = p.partR21, R22 = p.partR22,
                 R25 = p.partR25, vr8 = p.partVR8, c12 = p.partC12;
    cplx z, d;
    if (p.presenceType == 0) {
        // Variant 0 never goes below 0.026, so tapers 0 and 0.026 give the same Z.
        // PresenceFloorOnlyInTheFirstVariant checks this.
        const double pos = std::max(p.presenceTaper, 0.026);
        // The presence impedance is Z = z/d. Typical example, pos 0.4, vr8 5000, c12 100 nF: z =
        // 5000(1 + s·1.2e-4) and d = 1 + s·2e-4. Z falls from 5000 Ω at DC toward 3000 Ω at high
        // s.
        z = vr8 * (1.0 + s * c12 * pos * (1.0 - pos) * vr8);
        d = 1.0 + s * c12 * pos * vr8;
    } else {
        const double pos = p.presenceTaper;
        // At DC, Z is R18. At high s it tends to R18·(1−pos)·vr8 / (R18 + (1−pos)·vr8), that is,
        // R18 in parallel with the untapped part of the pot.
        z = R18 * (1.0 + s * c12 * (1.0 - pos) * vr8);
        d = 1.0 + s * c12 * (R18 + (1.0 - pos) * vr8);
    }
    // Types 0..8 index the rows; any higher type gives at = 0 and x = 0, so nl and the loop
    // vanish. OtherPresenceType expects a drive envelope scale of 0.63 times this x.
    const double at = p.attenuatorType <= 8 ? std::array{8.06, 7.8, 9.1, 10.92, 1.495, 1.625, 1.625, 1.625, 1.625}[p.attenuatorType] : 0.0;
    const double x = p.attenuatorType <= 8 ? std::array{92, 92, 92, 92, 8, 8, 4, 2, 1}[p.attenuatorType] * p.damping : 0.0;
    // At DC nl = at·63488/(3968x + 63488). With x = 0 that is just at; with x = 92 it is about
    // 0.148·at.
    const double q = 1.0 / (3968.0 * x + 63488.0);
    const cplx beta = ((3.09058633728e-12 * s + 1.104670542247939e-5) * s + 0.11273209652106886) * s + 35.45681454545454;
    const cplx alpha = ((1.9316164608e-13 * s + 1.4161411002932551e-7) * s + 0.00700887735808) * s + 0.08017454545454546;
    // dl is 1 at s = 0, so the load term leaves the DC gains unchanged.
    const cplx dl = 1.0 + s * q * (x * alpha + beta);
    const cplx nl = at * q * (63488.0 + s * beta);
    // Typical parts: (220k + 220k)(22n + 22n)/4 = 0.00484 s.
    const double P = (p.partR23 + p.partR24) * (p.partC14 + p.partC16) / 4.0;
    const double E = 1.4e22 * R22 + 1.4e16 * R17 * R22 + 2.8e16 * R20 * R22 + 2.8e10 * R17 * R20 * R22 + 1e18 * R17 * R25 +
                     1.014e18 * R20 * R25 + 2e12 * R17 * R20 * R25;
    // Proportional to s, so it is zero at DC. It is also zero when ppiVolumeTaper or at is 0. This
    // is why dcGains can ignore the loop.
    const cplx loop = s * P * p.ppiVolumeTaper * E * nl * z;
    // F(Z(s))·d(s) for F linear in the presence resistance, from F at 0 and at 1 ohm.
    auto closed = [&](auto f) { return dl * (1.0 + P * s) * ((f(1.0) - f(0.0)) * z + f(0.0) * d) + loop; };
    auto df = [&](double r) {
        return 6.16e25 * (R21 + r) + 4.4616e21 * R17 * (R21 + r) + 4.5848e21 * R20 * (R21 + r) + 4.4616e21 * R21 * r +
               8.9232e15 * R17 * R20 * (R21 + r) + 8.8616e15 * R17 * R21 * r + 8.9232e15 * R20 * R21 * r +
               1.32616e10 * R17 * R20 * R21 * r;
    };
    auto b0 = [&](double r) {
        return 8.8e15 * R17 * R20 * (R21 + r) + 4.4e21 * R17 * (R21 + r) + 4.4616e21 * R20 * (R21 + r) +
               4.4616e21 * R21 * r + 8.8616e15 * R17 * R21 * r + 8.9232e15 * R20 * R21 * r +
               1.32616e10 * R17 * R20 * R21 * r;
    };
    auto e0 = [&](double r) { return R21 * r * (4.4616e21 + 8.8616e15 * R17 + 8.9232e15 * R20 + 1.32616e10 * R17 * R20); };
    const cplx den = closed(df);
    // Both outputs share one denominator and are negated, matching the negative taps at DC in the
    // first test.
    return {-closed(b0) / den, -closed(e0) / den};
}

// At fs = 44100, fs·3.0159… ≈ 133000 exceeds 2π·1000 ≈ 6283, so w = 6283 and K = w/tan(w/88200).
// At f = 0, z = 1 gives s = 0 exactly. Because 1.001 and 0.999 differ, this is not the plain
// bilinear map.
cplx mappedS(double f, double fs) {
    const double w = std::min(fs * 3.015928947446201, 2.0 * M_PI * 1000.0);
    const double K = w / std::tan(w / (2.0 * fs));
    const cplx z = std::polar(1.0, 2.0 * M_PI * f / fs);
    return K * (z - 1.0) / (1.001 * z + 0.999);
}

// Outputs A (taps c6..c12) and B (taps c13..c19).
std::pair<cplx, cplx> sectionAt(const std::array<double, 20>& c, double f, double fs) {
    return {test::sectionResponse(c.data(), 6, test::SectionOutput{6, 7}, f, fs),
            test::sectionResponse(c.data(), 6, test::SectionOutput{13, 7}, f, fs)};
}

struct Setting {
    std::string name;
    PhaseInverterParts parts;
};

// Five settings per variant, ten in all. The top setting reuses typical parts with only
// attenuator, damping and tapers pushed up.
std::vector<Setting> settings() {
    std::vector<Setting> list;
    for (const int variant : {0, 1}) {
        const std::string v = variant == 0 ? " (1959/1987)" : " (2203/2204)";
        list.push_back({"typical" + v, typicalParts(variant)});
        list.push_back({"minimum" + v, minimumParts(variant)});
        list.push_back({"maximum" + v, maximumParts(variant)});
        PhaseInverterParts p = typicalParts(variant);
        p.attenuatorType = 8;
        p.damping = 4.0;
        p.presenceTaper = 0.97;
        p.ppiVolumeTaper = 1.0;
        list.push_back({"1%/5%, presence and PPI at top" + v, p});
        p = typicalParts(variant);
        p.ppiVolumeTaper = 0.0;
        list.push_back({"PPI at 0" + v, p});
    }
    return list;
}

TEST(PhaseInverterDesign, LastTapsAreTheDcGainsAndTheOutputsAreNegated) {
    for (const Setting& s : settings()) {
        SCOPED_TRACE(s.name);
        const auto d = designPhaseInverter(s.parts, 192000.0);
        ASSERT_TRUE(d.loadable());
        const auto [b0, e0] = dcGains(s.parts);
        const auto& c = d.phaseInverter.coefs;
        // The 1e-300 floor lets an exact-zero gain pass, such as e0 when partR21 is 0.
        EXPECT_NEAR(c[12], b0, 1e-12 * std::abs(b0) + 1e-300);
        EXPECT_NEAR(c[19], e0, 1e-12 * std::abs(e0) + 1e-300);
        // At f = 0 the section response should be real and equal to minus the DC gains.
        const auto [a, b] = sectionAt(c, 0.0, 192000.0);
        EXPECT_NEAR(a.real(), -b0, 1e-9 * std::abs(b0) + 1e-15);
        EXPECT_NEAR(b.real(), -e0, 1e-9 * std::abs(e0) + 1e-15);
    }
}

// Compares at eight frequencies for each of three rates, including 20 kHz at 44.1 kHz. The
// relative tolerance is 1e-6 with a 1e-12 absolute floor for near-zero outputs.
TEST(PhaseInverterDesign, SectionResponseEqualsTheModel) {
    for (const double fs : {44100.0, 96000.0, 352800.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name + " at " + std::to_string(fs));
            const auto d = designPhaseInverter(s.parts, fs);
            ASSERT_TRUE(d.loadable());
            for (const double f : {5.0, 30.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0, 20000.0}) {
                const auto [wantA, wantB] = modelAt(s.parts, mappedS(f, fs));
                const auto [gotA, gotB] = sectionAt(d.phaseInverter.coefs, f, fs);
                EXPECT_LT(std::abs(gotA - wantA), 1e-6 * std::abs(wantA) + 1e-12) << f << " Hz, output A";
                EXPECT_LT(std::abs(gotB - wantB), 1e-6 * std::abs(wantB) + 1e-12) << f << " Hz, output B";
            }
        }
    }
}

TEST(PhaseInverterDesign, PresenceFloorOnlyInTheFirstVariant) {
    PhaseInverterParts zero = typicalParts(0), floor = typicalParts(0);
    zero.presenceTaper = 0.0;
    floor.presenceTaper = 0.026;
    // Array equality is exact, so the clamp must happen before any arithmetic on the taper.
    EXPECT_EQ(designPhaseInverter(zero, 192000.0).phaseInverter.coefs, designPhaseInverter(floor, 192000.0).phaseInverter.coefs);
    zero.presenceType = floor.presenceType = 1;
    // Variant 1 uses the taper unclamped, so 0 and 0.026 must give different coefficients.
    EXPECT_NE(designPhaseInverter(zero, 192000.0).phaseInverter.coefs, designPhaseInverter(floor, 192000.0).phaseInverter.coefs);
}

TEST(PhaseInverterDesign, NoFeedbackResistorLeavesOutputBToTheLoop) {
    for (const int variant : {0, 1}) {
        PhaseInverterParts p = typicalParts(variant);
        p.partR21 = 0.0;
        const auto h = phaseInverterTransfer(p);
        ASSERT_TRUE(h.has_value());
        // e0 has R21 as a factor, so B's DC numerator term is exactly zero.
        EXPECT_EQ(h->numB[0], 0.0);
        EXPECT_EQ(designPhaseInverter(p, 192000.0).phaseInverter.coefs[19], 0.0);
        // With PPI Volume at 0 the loop term goes too: output B is silent.
        p.ppiVolumeTaper = 0.0;
        const auto d = designPhaseInverter(p, 192000.0);
        for (int i = 13; i < 20; ++i) EXPECT_EQ(d.phaseInverter.coefs[i], 0.0) << i;
        // Output A keeps a DC gain, because b0 has terms without R21.
        EXPECT_NE(d.phaseInverter.coefs[12], 0.0);
    }
}

TEST(PhaseInverterDesign, OtherPresenceTypeWritesOnlyTheDriveEnvelopeScale) {
    PhaseInverterParts p = typicalParts(0);
    p.presenceType = 2;
    p.attenuatorType = 3;
    p.damping = 2.5;
    const auto d = designPhaseInverter(p, 192000.0);
    EXPECT_FALSE(d.phaseInverter.written);
    EXPECT_FALSE(d.loadable());
    // 0.63 × 92 (row 3) × 2.5 = 144.9, set even though the section itself is not written for
    // presence type 2.
    EXPECT_DOUBLE_EQ(d.driveEnvelopeScale, 0.63 * 92 * 2.5);
}

TEST(PhaseInverterDesign, NoAttenuatorRowGivesNoDriveEnvelope) {
    PhaseInverterParts p = typicalParts(0);
    // Past the last row: at and x are both 0, yet the design still loads.
    p.attenuatorType = 9;
    const auto d = designPhaseInverter(p, 192000.0);
    EXPECT_EQ(d.driveEnvelopeScale, 0.0);
    ASSERT_TRUE(d.loadable());
}

// At the parts' extremes the intermediate products reach 1e40 (beyond float);
// the design in double stays finite, and so do the grid factors.
TEST(PhaseInverterDesign, ExtremesStayFinite) {
    for (const double fs : {44100.0, 384000.0, 768000.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name);
            const auto d = designPhaseInverter(s.parts, fs);
            ASSERT_TRUE(d.loadable());
            EXPECT_TRUE(std::isfinite(d.gridCapFactorA));
            EXPECT_TRUE(std::isfinite(d.gridCapFactorB));
            EXPECT_GT(d.gridCapFactorA, 0.0);
            // The 1e30 bound also stays below the float maximum of about 3.4e38.
            for (const double c : d.phaseInverter.coefs) EXPECT_LT(std::abs(c), 1e30);
        }
    }
}

TEST(PhaseInverterDesign, FloatTargetsKeepTheResponse) {
    for (const double fs : {88200.0, 384000.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name);
            const auto c = designPhaseInverter(s.parts, fs).phaseInverter.coefs;
            std::array<double, 20> rounded{};
            // Rounds each tap to float and back, as a float target would store it.
            for (int i = 0; i < 20; ++i) rounded[i] = static_cast<float>(c[i]);
            for (const double f : {30.0, 300.0, 3000.0, 15000.0}) {
                const auto [a, b] = sectionAt(c, f, fs);
                const auto [ra, rb] = sectionAt(rounded, f, fs);
                EXPECT_LT(std::abs(ra - a), 1e-3 * std::abs(a) + 1e-9) << f;
                EXPECT_LT(std::abs(rb - b), 1e-3 * std::abs(b) + 1e-9) << f;
            }
        }
    }
}

TEST(PhaseInverterDesign, NonFiniteDesignIsNotLoadable) {
    PhaseInverterParts p = typicalParts(0);
    // The NaN propagates through P, so the design must report not loadable.
    p.partC14 = std::nan("");
    EXPECT_FALSE(designPhaseInverter(p, 192000.0).loadable());
}

}  // namespace
}  // namespace Tolmer::design
