// Nothing runs away: the sections designed at the parts' extremes decay after
// an impulse, at the lowest and the highest oversampled rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "amp/design/AttenuatorDesign.h"
#include "amp/design/PhaseInverterDesign.h"
#include "amp/design/PowerNetworkDesign.h"
#include "amp/design/ToneStackDesign.h"

namespace Tolmer::design {
namespace {

// The largest state magnitude in the first and in the last quarter of the
// impulse response of an M-state chain with feedback gains c0..c(M-1).
std::pair<double, double> impulseEnvelope(const double* c, int m, int samples) {
    // s holds the states and t their next values. v sums the input, s[0] and every new t[k]; s[0]
    // then accumulates c0·v. Example with m = 1 and c0 = −0.5: s0 goes −0.5, −0.25, …, halving
    // each sample.
    std::vector<double> s(static_cast<std::size_t>(m), 0.0), t(static_cast<std::size_t>(m), 0.0);
    double first = 0.0, last = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        double v = x + s[0];
        for (int k = 1; k < m; ++k) {
            t[k] = s[k] + c[k] * s[k - 1];
            v += t[k];
        }
        s[0] += c[0] * v;
        for (int k = 1; k < m; ++k) s[k] = t[k];
        double peak = 0.0;
        for (const double value : s) peak = std::max(peak, std::abs(value));
        // A non-finite peak returns last = ∞, so the decay check in expectDecay fails.
        if (!std::isfinite(peak)) return {0.0, INFINITY};
        // With 1 << 18 samples each window is 65536 samples long.
        if (i < samples / 4) first = std::max(first, peak);
        if (i >= samples - samples / 4) last = std::max(last, peak);
    }
    return {first, last};
}

void expectDecay(const double* c, int m, const std::string& what) {
    const auto [first, last] = impulseEnvelope(c, m, 1 << 18);
    // A state that holds steady or grows gives last ≥ first and fails.
    EXPECT_LT(last, first) << what;
}

const double kRates[] = {44100.0, 384000.0};

// Two rates × two pot values × two capacitances × two knob extremes: 16 designs. R13 follows the
// pot, and C8 is one twentieth of the other capacitors.
TEST(SectionStability, ToneStack) {
    for (const double fs : kRates) {
        for (const double pot : {2500.0, 1e6}) {
            for (const double cap : {220e-12, 470e-9}) {
                for (const double knob : {0.0, 1.0}) {
                    ToneStackParts p;
                    p.bass = p.treble = knob;
                    p.middleTaper = 0.97 * knob;
                    p.masterTaper = 0.5;
                    p.partVR5 = p.partVR7 = p.partVR6 = p.partVR4Master = pot;
                    p.partR13 = pot == 2500.0 ? 1000.0 : 2.2e6;
                    p.partC8 = cap / 20.0;
                    p.partC9 = p.partC10 = cap;
                    const auto k = designToneStack(p, fs);
                    ASSERT_TRUE(k.loadable());
                    expectDecay(k.coefs.data(), 4, "tone stack");
                }
            }
        }
    }
}

// Two rates × two variants × two extremes × three PPI levels: 24 configurations. The power
// networks take their grid cap factors from the phase inverter design, so that design runs first.
TEST(SectionStability, PhaseInverterAndPowerNetworks) {
    for (const double fs : kRates) {
        for (const int variant : {0, 1}) {
            for (const bool top : {false, true}) {
                for (const double ppi : {0.0, 0.5, 1.0}) {
                    PhaseInverterParts p;
                    p.presenceType = variant;
                    p.attenuatorType = top ? 8 : 0;
                    p.damping = top ? 4.0 : 0.0;
                    p.presenceTaper = top ? 0.97 : 0.0;
                    p.ppiVolumeTaper = ppi;
                    p.partR17 = top ? 22000.0 : 10.0;
                    p.partR18 = p.partR20 = p.partR22 = p.partR25 = top ? 220000.0 : 100.0;
                    p.partR21 = top ? 1e9 : 0.0;
                    p.partR23 = p.partR24 = top ? 2.2e6 : 1000.0;
                    p.partC12 = top ? 1e-6 : 22e-9;
                    p.partC14 = p.partC16 = top ? 470e-9 : 220e-12;
                    p.partVR8 = top ? 500000.0 : 250.0;
                    const std::string what = "variant " + std::to_string(variant) + (top ? " top" : " bottom") +
                                             " ppi " + std::to_string(ppi);
                    const auto d = designPhaseInverter(p, fs);
                    ASSERT_TRUE(d.loadable());
                    expectDecay(d.phaseInverter.coefs.data(), 6, "phase inverter, " + what);

                    PowerNetworkParts n;
                    n.presenceType = variant;
                    n.ppiVolumeTaper = ppi;
                    n.partR17 = p.partR17;
                    n.partR18 = p.partR18;
                    n.partR20 = p.partR20;
                    n.partR21 = p.partR21;
                    n.partR22 = p.partR22;
                    n.partR23 = p.partR23;
                    n.partR24 = p.partR24;
                    n.partR25 = p.partR25;
                    n.partC14 = p.partC14;
                    n.partC16 = p.partC16;
                    n.partVR8 = p.partVR8;
                    n.gridCapFactorA = d.gridCapFactorA;
                    n.gridCapFactorB = d.gridCapFactorB;
                    // Stoppers are 0 at the bottom and 220 kΩ at the top.
                    n.partR34 = n.partR35 = top ? 220000.0 : 0.0;
                    n.partC15 = top ? 22e-9 : 10e-12;
                    for (const auto& c : {designPowerNetworkA(n, fs), designPowerNetworkB(n, fs)}) {
                        ASSERT_TRUE(c.loadable());
                        expectDecay(c.coefs.data(), 5, "power network, " + what);
                    }
                }
            }
        }
    }
}

// All nine attenuator types at damping 0 and 4, at both rates.
TEST(SectionStability, AttenuatorNetwork) {
    for (const double fs : kRates)
        for (int type = 0; type <= 8; ++type)
            for (const double damping : {0.0, 4.0}) {
                const auto c = designAttenuatorNetwork({type, damping}, fs);
                ASSERT_TRUE(c.loadable());
                expectDecay(c.coefs.data(), 4, "attenuator type " + std::to_string(type));
            }
}

}  // namespace
}  // namespace Tolmer::design
