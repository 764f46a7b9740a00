/*
 * Checks the input networks that designInputNetwork derives for each channel mode. The
 * single-channel sections are compared with a source resistance driving the input capacitance,
 * solved as a netlist under the plain bilinear map. The two outputs of the Jump network are
 * compared with closed-form second-order responses. Further tests check the gains, which networks
 * each mode writes, and that a zero rate or NaN parts give targets that cannot be loaded. designAt
 * sets the mode and LOUDNESS1 taper on a copy of the parts before designing.
 */
#include "amp/design/InputNetworks.h"

#include "support/SectionResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Tolmer {
namespace {

using design::InputNetworkDesign;
using design::InputNetworkParts;
using test::cplx;

// All frequencies stay below the 22.05 kHz Nyquist frequency of the lowest rate, where the
// undamped map's denominator z + 1 vanishes.
constexpr double kFrequencies[] = {20.0, 100.0, 440.0, 1000.0, 3000.0, 8000.0, 15000.0, 20000.0};

// s at frequency f under the plain bilinear transform prewarped at 8 kHz (or
// 0.96 of Nyquist when lower).
cplx mappedS(double f, double fs) {
    // At 44.1 kHz, fs·3.0159… ≈ 133000 exceeds 2π·8000 ≈ 50265, so the 8 kHz prewarp applies at
    // both test rates.
    const double w = std::min(fs * 3.015928947446201, 2.0 * M_PI * 8000.0);
    const cplx z = std::polar(1.0, 2.0 * M_PI * f / fs);
    return w / std::tan(w / (2.0 * fs)) * (z - 1.0) / (z + 1.0);
}

// parts is taken by value, so each call starts from the given or default parts and changes only
// the mode and taper.
InputNetworkDesign designAt(int mode, double loudness1Taper, double fs, InputNetworkParts parts = {}) {
    parts.channelMode = mode;
    parts.loudness1Taper = loudness1Taper;
    return design::designInputNetwork(parts, fs);
}

// A channel network is G times the low-pass of the source resistance into the
// input capacitance, solved here as a circuit.
void expectLowPass(const std::array<double, 3>& c, double r, double cap, double gain, double fs, const std::string& what) {
    // R runs from the input to node 2 and the capacitance from node 2 to ground; the target is
    // node 2's voltage times the gain.
    test::Netlist net;
    net.resistor(test::Netlist::kInput, 2, r);
    net.capacitor(2, test::Netlist::kGround, cap);
    for (double f : kFrequencies) {
        const cplx want = gain * net.solve(mappedS(f, fs))[2];
        const cplx got = test::sectionResponse(c.data(), 3, 1, f, fs);
        // An absolute bound of 1e-12 with no relative term is used; the gains here are near unity.
        EXPECT_NEAR(std::abs(got - want), 0.0, 1e-12) << what << " at " << f << " Hz";
    }
}

// Capacitances at the ends of the LOUDNESS1 taper: channel 1, channel 2, and
// the two of the Jump network.
struct EndCaps {
    // taper is the LOUDNESS1 taper value; the rest are the input capacitances that the design must
    // give at that end.
    double taper, ch1, ch2, jumpA, jumpB;
};
// The two ends of the taper, 0 and 0.998; the capacitances between them are not checked here.
constexpr EndCaps kEnds[] = {{0.0, 55e-12, 230e-12, 65e-12, 195e-12}, {0.998, 220e-12, 140e-12, 175e-12, 125e-12}};

TEST(InputNetworks, DefaultPartsGiveUnitGains) {
    for (double fs : {44100.0, 352800.0}) {
        const InputNetworkDesign m0 = designAt(0, 0.5, fs);
        EXPECT_NEAR(m0.channel1Gain, 1.0, 1e-15);
        EXPECT_NEAR(m0.channel2Gain, 1.0, 1e-15);
        // With default parts coefs[2] is −1 in mode 0; mode 1 makes it −0.5.
        EXPECT_DOUBLE_EQ(m0.inputNetwork1.coefs[2], -1.0);
        const InputNetworkDesign m1 = designAt(1, 0.5, fs);
        EXPECT_DOUBLE_EQ(m1.inputNetwork1.coefs[2], -0.5);
        // The Low mode leaves coefs[0] bit-identical and halves coefs[1], so its response is the
        // High response times 0.5.
        EXPECT_EQ(m1.inputNetwork1.coefs[0], m0.inputNetwork1.coefs[0]) << "the Low mode halves the gain only";
        EXPECT_DOUBLE_EQ(m1.inputNetwork1.coefs[1], 0.5 * m0.inputNetwork1.coefs[1]);
    }
    InputNetworkParts parts;
    parts.partR8 = 47000.0;
    // In mode 7 an R8 of 47 kΩ gives a channel-1 gain of 0.47; in mode 0 the same R8 leaves the
    // gain at 1.
    EXPECT_NEAR(designAt(7, 0.5, 88200.0, parts).channel1Gain, 0.47, 1e-15);
    EXPECT_NEAR(designAt(0, 0.5, 88200.0, parts).channel1Gain, 1.0, 1e-15) << "R8 counts in Ch.High only";
}

TEST(InputNetworks, SingleNetworksAreTheirRcLowPass) {
    for (double fs : {44100.0, 352800.0}) {
        for (const EndCaps& e : kEnds) {
            InputNetworkParts parts;
            // Non-default R1, R2 and R8 make the gains differ from 1, so a gain applied twice or
            // left out shows.
            parts.partR1 = 1500.0;
            parts.partR2 = 470.0;
            parts.partR8 = 68000.0;
            const std::string at = " fs " + std::to_string(fs) + " taper " + std::to_string(e.taper);
            const InputNetworkDesign m0 = designAt(0, e.taper, fs, parts), m1 = designAt(1, e.taper, fs, parts),
                                     m2 = designAt(2, e.taper, fs, parts), m3 = designAt(3, e.taper, fs, parts),
                                     m5 = designAt(5, e.taper, fs, parts), m6 = designAt(6, e.taper, fs, parts),
                                     m7 = designAt(7, e.taper, fs, parts);
            const double g1 = m0.channel1Gain, g2 = m0.channel2Gain;
            expectLowPass(m0.inputNetwork1.coefs, 34000.0, e.ch1, g1, fs, "Ch.1 High" + at);
            // The Low modes 1 and 3 must match the same RC at half the gain of the High modes.
            expectLowPass(m1.inputNetwork1.coefs, 34000.0, e.ch1, 0.5 * g1, fs, "Ch.1 Low" + at);
            expectLowPass(m2.inputNetwork2.coefs, 34000.0, e.ch2, g2, fs, "Ch.2 High" + at);
            expectLowPass(m3.inputNetwork2.coefs, 34000.0, e.ch2, 0.5 * g2, fs, "Ch.2 Low" + at);
            expectLowPass(m5.inputNetwork1.coefs, 34000.0, e.ch1, g1, fs, "Parallel 1" + at);
            expectLowPass(m5.inputNetwork2.coefs, 34000.0, e.ch2, g2, fs, "Parallel 2" + at);
            expectLowPass(m6.inputNetwork2.coefs, 34000.0, e.ch2, g2, fs, "Cascade" + at);
            // Ch.High (mode 7) drives through R8, here 68 kΩ, instead of 34 kΩ.
            expectLowPass(m7.inputNetwork1.coefs, 68000.0, e.ch1, m7.channel1Gain, fs, "Ch.High" + at);
            // The mode-7 channel-1 gain is R8 over 5.4·R1 plus 54 times the same constant the
            // channel-network gains use.
            EXPECT_NEAR(m7.channel1Gain, 68000.0 / (5.4 * 1500.0 + 54.0 * 1769.851851851852), 1e-15);
        }
    }
}

TEST(InputNetworks, JumpFeedsBothStages) {
    InputNetworkParts parts;
    parts.partR1 = 1000.0;
    parts.partR2 = 680.0;
    for (double fs : {44100.0, 352800.0}) {
        for (const EndCaps& e : kEnds) {
            const InputNetworkDesign d = designAt(4, e.taper, fs, parts);
            ASSERT_TRUE(d.jumpNetwork.written);
            const auto& c = d.jumpNetwork.coefs;
            const double g1 = d.channel1Gain, g2 = d.channel2Gain;
            // DC gains 267/284·g1 to stage 1 and 250/284·g2 to stage 2.
            EXPECT_NEAR(std::abs(test::sectionResponse(c.data(), 2, {2, 3}, 0.0, fs)), 0.9401408450704226 * g1, 1e-12);
            EXPECT_NEAR(std::abs(test::sectionResponse(c.data(), 2, {5, 3}, 0.0, fs)), 0.8802816901408451 * g2, 1e-12);
            // Coefficient 6 of the Jump section is exactly 0 at both taper ends.
            EXPECT_EQ(c[6], 0.0);
            // Both outputs: the mapped second-order responses of the network.
            const double tau = 6.4726594863297435e-12 * (9876864000000000.0 * e.jumpA + 23748864000000000.0 * e.jumpB);
            for (double f : kFrequencies) {
                const cplx s = mappedS(f, fs);
                const cplx den = 1.0 + tau * s + 6244028169.014085 * e.jumpA * e.jumpB * s * s;
                // The stage-1 output has a zero from jumpB; the stage-2 output has none, only its
                // DC gain over the same denominator.
                const cplx h1 = g1 * (0.9401408450704226 + 91823.94366197183 * e.jumpB * s) / den;
                const cplx h2 = g2 * 0.8802816901408451 / den;
                EXPECT_NEAR(std::abs(test::sectionResponse(c.data(), 2, {2, 3}, f, fs) - h1), 0.0, 1e-12) << f;
                EXPECT_NEAR(std::abs(test::sectionResponse(c.data(), 2, {5, 3}, f, fs) - h2), 0.0, 1e-12) << f;
            }
        }
    }
}

TEST(InputNetworks, EachModeWritesItsOwnNetworks) {
    struct Row {
        int mode;
        bool gains, n1, n2, jump;
    } rows[] = {{0, true, true, false, false}, {1, true, true, false, false}, {2, true, false, true, false},
                {3, true, false, true, false}, {4, true, false, false, true}, {5, true, true, true, false},
                {6, true, false, true, false}, {7, true, true, false, false}, {8, false, false, false, false},
                {-2, true, true, false, false}, {9, false, false, false, false}};
    for (const Row& r : rows) {
        const InputNetworkDesign d = designAt(r.mode, 0.3, 96000.0);
        EXPECT_EQ(d.gainsWritten, r.gains) << r.mode;
        EXPECT_EQ(d.inputNetwork1.written, r.n1) << r.mode;
        EXPECT_EQ(d.inputNetwork2.written, r.n2) << r.mode;
        EXPECT_EQ(d.jumpNetwork.written, r.jump) << r.mode;
        // Every network a mode writes must be loadable at the default parts and a taper of 0.3.
        EXPECT_TRUE(!d.inputNetwork1.written || d.inputNetwork1.loadable());
        EXPECT_TRUE(!d.jumpNetwork.written || d.jumpNetwork.loadable());
    }
}

}  // namespace
}  // namespace Tolmer

namespace Tolmer {
namespace {

TEST(InputNetworks, BadValuesGiveTargetsThatAreNotLoaded) {
    // Only modes 0 to 7 are checked, since mode 8 writes no input networks.
    for (int mode = 0; mode <= 7; ++mode) {
        const InputNetworkDesign noRate = designAt(mode, 0.5, 0.0);
        InputNetworkParts nan;
        // NaN R1 and R2 together with a NaN taper must leave every network unloadable at a valid
        // rate. A rate of 0 with good parts must do the same.
        nan.partR1 = nan.partR2 = std::nan("");
        const InputNetworkDesign nanParts = designAt(mode, std::nan(""), 96000.0, nan);
        for (const InputNetworkDesign& d : {noRate, nanParts}) {
            EXPECT_FALSE(d.inputNetwork1.loadable()) << mode;
            EXPECT_FALSE(d.inputNetwork2.loadable()) << mode;
            EXPECT_FALSE(d.jumpNetwork.loadable()) << mode;
        }
    }
}

}  // namespace
}  // namespace Tolmer
