// Power networks A and B against a nodal solve of their netlist.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "amp/design/PolynomialProducts.h"
#include "amp/design/PowerNetworkDesign.h"
#include "support/SectionResponse.h"

namespace Tolmer::design {
namespace {

using test::cplx;
using test::Netlist;

// R23/R24, C14/C16 and R34/R35 are all unequal, so networks A and B differ and the top numerator
// term is nonzero.
PowerNetworkParts typicalParts() {
    PowerNetworkParts p;
    p.presenceType = 0;
    p.ppiVolumeTaper = 0.6;
    p.partR17 = 470.0;
    p.partR18 = 4700.0;
    p.partR20 = 10000.0;
    p.partR21 = 100000.0;
    p.partR22 = 82000.0;
    p.partR23 = 220000.0;
    p.partR24 = 270000.0;
    p.partR25 = 100000.0;
    p.partC14 = 22e-9;
    p.partC16 = 33e-9;
    p.partVR8 = 5000.0;
    p.gridCapFactorA = 30.0;
    p.gridCapFactorB = 1.5;
    p.partR34 = 1500.0;
    p.partR35 = 4700.0;
    p.partC15 = 100e-12;
    return p;
}

// g·(V(grid d) − V(grid o)) of the schematic, the driven side fed by the source.
cplx networkResponse(const PowerNetworkParts& p, PowerNetwork which, cplx s) {
    // Node 0 is ground. A and B swap which side gets C14/R23 and which gets C16/R24. The source
    // capacitor takes the other network's grid cap factor, while each side's grid capacitor takes
    // its own.
    const bool a = which == PowerNetwork::A;
    enum { in = Netlist::kInput, Sd = 2, So, Gd, Go, gd, go, md, mo };
    Netlist net;
    net.resistor(in, Sd, 13000.0);
    net.resistor(So, 0, 43000.0);
    net.capacitor(Sd, So, p.partC15 * (a ? p.gridCapFactorB : p.gridCapFactorA));
    // driven side
    net.capacitor(Sd, Gd, a ? p.partC14 : p.partC16);
    net.resistor(Gd, 0, a ? p.partR23 : p.partR24);
    net.resistor(Gd, gd, p.partR34);
    net.capacitor(gd, md, 4.8e-11 * (a ? p.gridCapFactorA : p.gridCapFactorB));
    net.resistor(md, 0, 20000.0);
    // other side
    net.capacitor(So, Go, a ? p.partC16 : p.partC14);
    net.resistor(Go, 0, a ? p.partR24 : p.partR23);
    net.resistor(Go, go, p.partR35);
    net.capacitor(go, mo, 4.8e-11 * (a ? p.gridCapFactorB : p.gridCapFactorA));
    net.resistor(mo, 0, 20000.0);
    // Nodal solve at the given complex s. Node voltages are read by node index.
    const auto v = net.solve(s);
    // gain: PPI·R_L over the feedback resistance
    const double presence = p.presenceType == 1 ? p.partR18 : p.partVR8;
    // R21 in parallel with the presence resistor, plus R17 and R20. Typical: 100k ∥ 5k ≈ 4762, and
    // rf ≈ 15232. With R21 = 0, 1/0 is infinite and the parallel term becomes 0, leaving rf = R17
    // + R20.
    const double rf = 1.0 / (1.0 / p.partR21 + 1.0 / presence) + p.partR17 + p.partR20;
    // Typical A: 1.477·82000·0.6 / (1523.2 + 1000) ≈ 28.8. ppiVolumeTaper scales only this gain.
    const double g = (a ? 1.4769895470383274 * p.partR22 : 1.5656089198606271 * p.partR25) * p.ppiVolumeTaper /
                     (0.1 * rf + 1000.0);
    return g * (v[gd] - v[go]);
}

// s of the plain bilinear map prewarped at 8 kHz, at frequency f.
cplx mappedS(double f, double fs) {
    // At fs = 44100, fs·3.0159 ≈ 133000 exceeds 2π·8000 ≈ 50265, so w = 2π·8000. s is purely
    // imaginary and equals j·2π·8000 exactly at f = 8 kHz.
    const double w = std::min(fs * 3.015928947446201, 2.0 * M_PI * 8000.0);
    return cplx(0.0, w / std::tan(w / (2.0 * fs)) * std::tan(M_PI * f / fs));
}

// The tests treat c[0..4] as the part ppiVolumeTaper leaves alone and c[5..9] as the part the gain
// scales.
cplx sectionAt(const std::array<double, 10>& c, double f, double fs) {
    return test::sectionResponse(c.data(), 10, 5, f, fs);
}

struct Setting {
    std::string name;
    PowerNetworkParts parts;
};

std::vector<Setting> settings() {
    std::vector<Setting> list;
    // Each setting is typical parts plus one edit, so it differs from typical only in the fields
    // that edit sets.
    auto add = [&](std::string name, auto edit) {
        PowerNetworkParts p = typicalParts();
        edit(p);
        list.push_back({std::move(name), p});
    };
    add("typical", [](PowerNetworkParts&) {});
    add("presence type 1", [](PowerNetworkParts& p) { p.presenceType = 1; });
    add("no stoppers", [](PowerNetworkParts& p) { p.partR34 = p.partR35 = 0.0; });
    add("parts at minimum", [](PowerNetworkParts& p) {
        p.partR17 = 10.0;
        p.partR18 = p.partR20 = p.partR22 = p.partR25 = 100.0;
        p.partR21 = 0.0;
        p.partR23 = p.partR24 = 1000.0;
        p.partC14 = p.partC16 = 220e-12;
        p.partC15 = 10e-12;
        p.partR34 = p.partR35 = 100.0;
        p.partVR8 = 250.0;
        // Kept just above 0 so the gain, and with it every output tap, is nonzero.
        p.ppiVolumeTaper = 0.001;
        p.gridCapFactorA = p.gridCapFactorB = 1.0;
    });
    add("parts at maximum", [](PowerNetworkParts& p) {
        p.partR17 = 22000.0;
        p.partR18 = p.partR20 = p.partR22 = p.partR25 = 220000.0;
        p.partR21 = 1e9;
        p.partR23 = p.partR24 = 2.2e6;
        p.partC14 = p.partC16 = 470e-9;
        p.partC15 = 22e-9;
        p.partR34 = p.partR35 = 220000.0;
        p.partVR8 = 500000.0;
        p.ppiVolumeTaper = 1.0;
        p.gridCapFactorA = 80.0;
        p.gridCapFactorB = 3.0;
    });
    return list;
}

const std::vector<double> kFrequencies{10, 30, 100, 300, 1000, 3000, 8000, 12000, 20000};

TEST(PowerNetworkDesign, SectionResponseEqualsTheNetwork) {
    for (const double fs : {44100.0, 176400.0, 384000.0}) {
        for (const Setting& s : settings()) {
            for (const PowerNetwork which : {PowerNetwork::A, PowerNetwork::B}) {
                SCOPED_TRACE(s.name + (which == PowerNetwork::A ? " A at " : " B at ") + std::to_string(fs));
                const auto c = designPowerNetwork(s.parts, which, fs);
                ASSERT_TRUE(c.loadable());
                for (const double f : kFrequencies) {
                    // Skips frequencies near Nyquist. At 44.1 kHz the limit is 19845 Hz, so 20 kHz
                    // is not checked.
                    if (f >= 0.45 * fs) continue;
                    const cplx want = networkResponse(s.parts, which, mappedS(f, fs));
                    EXPECT_LT(std::abs(sectionAt(c.coefs, f, fs) - want), 1e-6 * std::abs(want) + 1e-12) << f << " Hz";
                }
            }
        }
    }
}

TEST(PowerNetworkDesign, TransferIsGainTimesNumeratorOverDenominator) {
    for (const Setting& s : settings()) {
        for (const PowerNetwork which : {PowerNetwork::A, PowerNetwork::B}) {
            SCOPED_TRACE(s.name);
            const PowerNetworkTransfer h = powerNetworkTransfer(s.parts, which);
            // Checks the normalization the transfer is expected to have, with den[0] = 1 and
            // num[0] = 0.
            EXPECT_EQ(h.den[0], 1.0);
            EXPECT_EQ(h.num[0], 0.0);
            for (const double f : {20.0, 1000.0, 20000.0}) {
                const cplx sj(0.0, 2.0 * M_PI * f);
                const cplx want = networkResponse(s.parts, which, sj);
                // Evaluated at true jω without a discrete map, so a 1e-9 tolerance is used,
                // tighter than the section test.
                EXPECT_LT(std::abs(h.gain * polyEval(h.num, sj) / polyEval(h.den, sj) - want), 1e-9 * std::abs(want));
            }
        }
    }
}

TEST(PowerNetworkDesign, PpiVolumeZeroSilencesTheTapsOnly) {
    PowerNetworkParts p = typicalParts();
    const auto before = designPowerNetworkA(p, 192000.0).coefs;
    p.ppiVolumeTaper = 0.0;
    for (const auto& c : {designPowerNetworkA(p, 192000.0).coefs, designPowerNetworkB(p, 192000.0).coefs}) {
        // Both networks lose every gain-scaled tap.
        for (int i = 5; i < 10; ++i) EXPECT_EQ(c[i], 0.0) << i;
    }
    const auto after = designPowerNetworkA(p, 192000.0).coefs;
    // The other five taps must be bit-identical to the design before the change.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

// b5 is proportional to R35 − R34: equal stoppers cancel it (to rounding).
TEST(PowerNetworkDesign, EqualStoppersCancelTheTopNumeratorTerm) {
    for (const PowerNetwork which : {PowerNetwork::A, PowerNetwork::B}) {
        PowerNetworkParts p = typicalParts();
        p.partR34 = 1500.0;
        p.partR35 = 4700.0;
        const double unequal = powerNetworkTransfer(p, which).num[5];
        EXPECT_NE(unequal, 0.0);
        p.partR35 = 1500.0;
        // Equal stoppers must shrink the term to under 1e-12 of its unequal value.
        EXPECT_LT(std::abs(powerNetworkTransfer(p, which).num[5]), 1e-12 * std::abs(unequal));
    }
}

// With both sides' parts, grid cap factors and R22/R25 made equal, only the gain constants differ.
// The ratio of the output taps is therefore about 1.06, while the other five taps match.
TEST(PowerNetworkDesign, MirroredPartsGiveTheSameNetworkUpToTheGain) {
    PowerNetworkParts p = typicalParts();
    p.partC16 = p.partC14;
    p.partR24 = p.partR23;
    p.gridCapFactorB = p.gridCapFactorA;
    p.partR25 = p.partR22;
    const auto a = designPowerNetworkA(p, 96000.0).coefs;
    const auto b = designPowerNetworkB(p, 96000.0).coefs;
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);
    for (int i = 5; i < 10; ++i) EXPECT_NEAR(b[i] / a[i], 1.5656089198606271 / 1.4769895470383274, 1e-12) << i;
}

TEST(PowerNetworkDesign, FloatTargetsKeepTheResponse) {
    for (const double fs : {88200.0, 384000.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name);
            const auto c = designPowerNetworkA(s.parts, fs).coefs;
            std::array<double, 10> rounded{};
            for (int i = 0; i < 10; ++i) rounded[i] = static_cast<float>(c[i]);
            for (const double f : {30.0, 100.0, 1000.0, 10000.0}) {
                const cplx want = sectionAt(c, f, fs);
                EXPECT_LT(std::abs(sectionAt(rounded, f, fs) - want), 1e-3 * std::abs(want) + 1e-9) << f;
            }
        }
    }
}

TEST(PowerNetworkDesign, NonFiniteTargetsAreNotLoadable) {
    PowerNetworkParts p = typicalParts();
    // A NaN grid factor reaches both networks, since each uses both factors.
    p.gridCapFactorA = std::nan("");
    EXPECT_FALSE(designPowerNetworkA(p, 192000.0).loadable());
    EXPECT_FALSE(designPowerNetworkB(p, 192000.0).loadable());
}

}  // namespace
}  // namespace Tolmer::design
