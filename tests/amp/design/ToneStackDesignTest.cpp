// The tone-stack designer against an independent nodal solve of the network.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "amp/design/PolynomialProducts.h"
#include "amp/design/ToneStackDesign.h"
#include "support/SectionResponse.h"

namespace Tolmer::design {
namespace {

using test::cplx;
using test::Netlist;

// Typical parts: VR5 250k, VR7 1M, VR6 25k, R13 33k, C8 470p, C9 22n, C10 22n, master pot 1M.
ToneStackParts typicalParts() {
    // Knob and taper values are fractions of pot travel from 0 to 1; networkResponse splits each
    // pot into two legs by them, and the part values are ohms and farads.
    ToneStackParts p;
    p.bass = 0.5;
    p.middleTaper = 0.4;
    p.treble = 0.5;
    p.partVR5 = 250000.0;
    p.partVR7 = 1000000.0;
    p.partVR6 = 25000.0;
    p.partR13 = 33000.0;
    p.partC8 = 470e-12;
    p.partC9 = 22e-9;
    p.partC10 = 22e-9;
    p.masterTaper = 0.5;
    p.bypassMaster = false;
    p.partVR4Master = 1000000.0;
    return p;
}

// The capacitance across the load resistor, straight from its table.
double loadCapacitance(double treble) {
    // Interpolates linearly between these points, so treble 0.25 gives 0 + 0.25 * 20e-12 / 0.5 =
    // 10 pF, and anything above 1.0 returns the last value of 80 pF.
    const double x[] = {0.0, 0.5, 0.86, 1.0};
    const double y[] = {0.0, 20e-12, 32e-12, 80e-12};
    for (int i = 0; i < 3; ++i)
        if (treble <= x[i + 1]) return y[i] + (treble - x[i]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    return y[3];
}

// V(out) / V(in) of the schematic at complex frequency s.
cplx networkResponse(const ToneStackParts& p, cplx s) {
    // Node 0 is ground, as the resistors to 0 show; the internal nodes are numbered upward from 2.
    enum { in = Netlist::kInput, I = 2, X, P, W, L, M, N, V, Q };
    Netlist net;
    net.resistor(in, I, 2700.0);
    net.resistor(I, 0, 100000.0);
    net.resistor(I, X, p.partR13);
    net.capacitor(I, P, p.partC8);
    // The treble pot's two legs meet at the wiper W; at treble 0 the W to L leg is zero ohms.
    net.resistor(P, W, (1.0 - p.treble) * p.partVR5);
    net.resistor(W, L, p.treble * p.partVR5);
    net.capacitor(X, L, p.partC9);
    net.resistor(L, M, p.bass * p.partVR7);
    net.resistor(M, N, (1.0 - p.middleTaper) * p.partVR6);
    net.resistor(N, 0, p.middleTaper * p.partVR6);
    net.capacitor(X, N, p.partC10);
    // The pot leaves the circuit only with the taper exactly 1.0 and the switch on; a zero-ohm
    // resistor then joins W straight to V.
    if (p.masterTaper == 1.0 && p.bypassMaster) {
        net.resistor(W, V, 0.0);  // the pot is out: the output is the treble wiper
    } else {
        net.resistor(W, V, (1.0 - p.masterTaper) * p.partVR4Master);
        net.resistor(V, 0, p.masterTaper * p.partVR4Master);
    }
    // The load on V is 330k in parallel with the treble-dependent capacitance, in series with 180k
    // to ground.
    net.resistor(V, Q, 330000.0);
    net.capacitor(V, Q, loadCapacitance(p.treble));
    net.resistor(Q, 0, 180000.0);
    // The solve gives node voltages, and the output is read at V.
    return net.solve(s)[V];
}

// The analog frequency that the damped bilinear map gives to z = e^(jθ).
cplx mappedS(double freq, double fs) {
    // The warping frequency is the smaller of fs times this fixed angle and 2π·2000 rad/s; at 44.1
    // kHz that is about 133000 against 12566, so 12566 is used.
    const double w = std::min(fs * 3.015928947446201, 2.0 * M_PI * 2000.0);
    // K makes the undamped map send the warping frequency exactly onto itself.
    const double K = w / std::tan(w / (2.0 * fs));
    const cplx z = std::polar(1.0, 2.0 * M_PI * freq / fs);
    // At z = 1 the map gives s = 0, so DC stays at DC; the 1.001 and 0.999 weights set it apart
    // from the plain bilinear map.
    return K * (z - 1.0) / (1.001 * z + 0.999);
}

cplx sectionAt(const std::array<double, 8>& k, double freq, double fs) {
    // Evaluates the eight design coefficients, taken as order 4, at freq, with the same evaluator
    // that FloatTargetsKeepTheResponse uses.
    return test::sectionResponse(k.data(), 8, 4, freq, fs);
}

const std::vector<double> kFrequencies{20, 50, 100, 200, 400, 700, 1000, 2000, 3000, 5000, 8000, 12000, 16000, 20000};

double db(cplx h) { return 20.0 * std::log10(std::abs(h)); }

struct Setting {
    std::string name;
    ToneStackParts parts;
};

std::vector<Setting> settings() {
    std::vector<Setting> list;
    // Each setting starts from typicalParts and changes only what its edit touches.
    auto add = [&](std::string name, auto edit) {
        ToneStackParts p = typicalParts();
        edit(p);
        list.push_back({std::move(name), p});
    };
    add("typical", [](ToneStackParts&) {});
    // Master is kept just above zero here; master exactly 0 is checked on its own in
    // MasterAtZeroSilences.
    add("all knobs 0", [](ToneStackParts& p) { p.bass = p.middleTaper = p.treble = 0.0; p.masterTaper = 0.001; });
    add("all knobs top", [](ToneStackParts& p) { p.bass = p.treble = 1.0; p.middleTaper = 0.97; p.masterTaper = 1.0; });
    add("bass top, treble 0", [](ToneStackParts& p) { p.bass = 1.0; p.treble = 0.0; });
    add("middle 0", [](ToneStackParts& p) { p.middleTaper = 0.0; });
    add("treble top", [](ToneStackParts& p) { p.treble = 1.0; });
    add("master bypassed", [](ToneStackParts& p) { p.masterTaper = 1.0; p.bypassMaster = true; });
    // At taper 1.0 without the switch, the whole 1M stays from V to ground and loads the wiper.
    add("master 10 in circuit", [](ToneStackParts& p) { p.masterTaper = 1.0; });
    add("master low", [](ToneStackParts& p) { p.masterTaper = 0.017; });
    add("parts at minimum", [](ToneStackParts& p) {
        p.partVR5 = p.partVR7 = p.partVR6 = p.partVR4Master = 2500.0;
        p.partR13 = 1000.0;
        p.partC8 = 10e-12;
        p.partC9 = p.partC10 = 220e-12;
    });
    add("parts at maximum", [](ToneStackParts& p) {
        p.partVR5 = p.partVR7 = p.partVR6 = p.partVR4Master = 1e6;
        p.partR13 = 2.2e6;
        p.partC8 = 22e-9;
        p.partC9 = p.partC10 = 470e-9;
    });
    add("parts at maximum, master bypassed", [](ToneStackParts& p) {
        p.partVR5 = p.partVR7 = p.partVR6 = 1e6;
        p.partR13 = 2.2e6;
        p.partC8 = 22e-9;
        p.partC9 = p.partC10 = 470e-9;
        p.masterTaper = 1.0;
        p.bypassMaster = true;
    });
    return list;
}

TEST(ToneStackDesign, SectionResponseEqualsTheNetwork) {
    for (const double fs : {44100.0, 96000.0, 352800.0, 768000.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name + " at " + std::to_string(fs));
            const auto k = designToneStack(s.parts, fs);
            ASSERT_TRUE(k.loadable());
            for (const double f : kFrequencies) {
                // Frequencies at or above 0.45 fs are skipped, so 20 kHz is left out at 44.1 kHz.
                if (f >= 0.45 * fs) continue;
                const cplx want = networkResponse(s.parts, mappedS(f, fs));
                const cplx got = sectionAt(k.coefs, f, fs);
                // The check is relative, with a small absolute floor for settings whose response
                // is near zero.
                EXPECT_LT(std::abs(got - want), 1e-6 * std::abs(want) + 1e-12) << f << " Hz: " << db(got) << " dB, want "
                                                                              << db(want) << " dB";
            }
        }
    }
}

TEST(ToneStackDesign, AnalogTransferIsTheNetwork) {
    for (const Setting& s : settings()) {
        SCOPED_TRACE(s.name);
        const ToneStackTransfer h = toneStackTransfer(s.parts);
        // A zero constant term in the numerator puts a zero at s = 0, so the analog network passes
        // no DC.
        EXPECT_EQ(h.num[0], 0.0);
        EXPECT_GT(h.den[0], 0.0);
        // Both sides are evaluated on the imaginary axis, with s = j2πf.
        for (const double f : {30.0, 300.0, 3000.0, 30000.0}) {
            const cplx sj(0.0, 2.0 * M_PI * f);
            const cplx got = polyEval(h.num, sj) / polyEval(h.den, sj);
            const cplx want = networkResponse(s.parts, sj);
            EXPECT_LT(std::abs(got - want), 1e-9 * std::abs(want) + 1e-15) << f << " Hz";
        }
    }
}

TEST(ToneStackDesign, BlocksDc) {
    for (const Setting& s : settings()) {
        SCOPED_TRACE(s.name);
        const auto k = designToneStack(s.parts, 176400.0);
        ASSERT_TRUE(k.loadable());
        // Frequency 0 puts z = 1, which the map sends to s = 0, where the numerator's zero lies.
        EXPECT_LT(std::abs(sectionAt(k.coefs, 0.0, 176400.0)), 1e-12);
    }
}

TEST(ToneStackDesign, MasterAtZeroSilences) {
    ToneStackParts p = typicalParts();
    p.masterTaper = 0.0;
    const auto k = designToneStack(p, 192000.0);
    ASSERT_TRUE(k.loadable());
    // With master at 0 the test expects coefficients 4 to 7 to be exactly zero, 0 to 3 to stay
    // finite, and the response to be exactly zero.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(k.coefs[i], 0.0) << i;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(k.coefs[i])) << i;
    EXPECT_EQ(std::abs(sectionAt(k.coefs, 1000.0, 192000.0)), 0.0);
}

TEST(ToneStackDesign, BypassMasterActsOnlyAtMasterTen) {
    const double fs = 192000.0;
    auto response = [&](double master, bool bypass, double f) {
        ToneStackParts p = typicalParts();
        p.masterTaper = master;
        p.bypassMaster = bypass;
        return sectionAt(designToneStack(p, fs).coefs, f, fs);
    };
    // At Master 10 the pot leaves the circuit only with the switch on: the
    // wiper is no longer loaded by the whole pot.
    double largest = 0.0;
    for (const double f : kFrequencies)
        largest = std::max(largest, std::abs(db(response(1.0, true, f)) - db(response(1.0, false, f))));
    EXPECT_GT(largest, 0.5);
    // Below Master 10 the switch changes nothing.
    for (const double f : kFrequencies) EXPECT_EQ(response(0.95, true, f), response(0.95, false, f)) << f;
}

TEST(ToneStackDesign, TrebleAtZeroIsThirdOrder) {
    ToneStackParts p = typicalParts();
    p.treble = 0.0;
    const ToneStackTransfer h = toneStackTransfer(p);
    // With treble 0 the W to L leg is zero ohms, and the test expects the fourth-power terms of
    // both polynomials to vanish.
    EXPECT_EQ(h.den[4], 0.0);
    EXPECT_EQ(h.num[4], 0.0);
    EXPECT_TRUE(designToneStack(p, 44100.0).loadable());
}

TEST(ToneStackDesign, TrebleCapacitanceTable) {
    EXPECT_EQ(trebleCapacitance(0.0), 0.0);
    // The table's first segment: 0.25 / 0.5 of 20 pF.
    EXPECT_DOUBLE_EQ(trebleCapacitance(0.25), 10e-12);
    EXPECT_DOUBLE_EQ(trebleCapacitance(0.5), 20e-12);
    EXPECT_DOUBLE_EQ(trebleCapacitance(0.86), 32e-12);
    EXPECT_DOUBLE_EQ(trebleCapacitance(1.0), 80e-12);
}

// The float engine gets the targets rounded: its response stays within -60 dB
// of the double design over the audio band.
TEST(ToneStackDesign, FloatTargetsKeepTheResponse) {
    for (const double fs : {88200.0, 352800.0, 768000.0}) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(s.name + " at " + std::to_string(fs));
            const auto k = designToneStack(s.parts, fs).coefs;
            std::array<double, 8> rounded{};
            // Each coefficient is rounded to float and widened back, as the float engine would
            // load it.
            for (int i = 0; i < 8; ++i) rounded[i] = static_cast<float>(k[i]);
            for (const double f : kFrequencies) {
                const cplx want = sectionAt(k, f, fs);
                // A relative error of 1e-3 is the -60 dB named above, since 20·log10(1e-3) = -60.
                EXPECT_LT(std::abs(sectionAt(rounded, f, fs) - want), 1e-3 * std::abs(want) + 1e-9) << f;
            }
        }
    }
}

TEST(ToneStackDesign, NonFiniteTargetsAreNotLoadable) {
    ToneStackParts p = typicalParts();
    // A NaN part value must make the design unloadable rather than yield NaN coefficients.
    p.partC9 = std::nan("");
    EXPECT_FALSE(designToneStack(p, 192000.0).loadable());
    // A sample rate of zero must also fail the loadable check.
    EXPECT_FALSE(designToneStack(typicalParts(), 0.0).loadable());
}

}  // namespace
}  // namespace Tolmer::design
