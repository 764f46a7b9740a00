#include "amp/design/Bilinear.h"

#include "support/SectionResponse.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace Tolmer {
namespace {

using design::bilinearChain;
using design::prewarp;
using test::cplx;

template <int M>
cplx evalS(const design::SPolynomial<M>& p, cplx s) {
    cplx acc = 0.0;
    for (int i = M; i >= 0; --i) acc = acc * s + p[i];
    return acc;
}

// s at z = e^(jθ) under the damped mapping.
cplx mappedS(double freq, double fs, double scale, double damping) {
    const cplx z = std::polar(1.0, 2.0 * M_PI * freq / fs);
    return scale * (z - 1.0) / ((1.0 + damping) * z + (1.0 - damping));
}

// Analog responses of RC-like order M: real poles between 30 Hz and 15 kHz, an
// arbitrary numerator (with or without a constant term).
template <int M>
void checkChainOrder(bool passesDc) {
    design::SPolynomial<M> den{}, num{};
    den[0] = 1.0;
    for (int i = 0; i < M; ++i) {
        const double tau = 1.0 / (2.0 * M_PI * (30.0 * std::pow(500.0, double(i) / std::max(1, M - 1))));
        for (int k = i + 1; k > 0; --k) den[k] += den[k - 1] * tau;
    }
    for (int i = 0; i <= M; ++i) num[i] = den[i] * (0.3 + 0.1 * i) * (i % 2 ? -1.0 : 1.0);
    if (!passesDc) num[0] = 0.0;
    for (double fs : {44100.0, 352800.0}) {
        for (double damping : {0.0, design::kChannelDamping}) {
            const design::Prewarp pw = prewarp(fs, 2.0 * M_PI * 5000.0);
            const auto chain = bilinearChain<M>(num, den, pw.scale, damping, 0.7);
            if (!passesDc) {
                EXPECT_NEAR(chain.taps[M], 0.0, 1e-12) << "a DC-blocking network needs no last tap";
            }
            std::array<double, 2 * M + 1> c{};
            for (int k = 0; k < M; ++k) c[k] = chain.feedback[k];
            for (int k = 0; k <= M; ++k) c[M + k] = chain.taps[k];
            for (double f : {20.0, 100.0, 440.0, 1000.0, 3000.0, 8000.0, 15000.0}) {
                const cplx s = mappedS(f, fs, pw.scale, damping);
                const cplx want = 0.7 * evalS<M>(num, s) / evalS<M>(den, s);
                const cplx got = test::sectionResponse(c.data(), 2 * M + 1, M, f, fs);
                EXPECT_NEAR(std::abs(got - want), 0.0, 1e-9 * std::max(1.0, std::abs(want)))
                    << "M " << M << " fs " << fs << " l " << damping << " f " << f;
            }
        }
    }
}

TEST(Bilinear, ChainRealisesTheMappedResponseForEveryOrder) {
    checkChainOrder<1>(true);
    checkChainOrder<2>(false);
    checkChainOrder<3>(true);
    checkChainOrder<3>(false);
    checkChainOrder<4>(false);
    checkChainOrder<5>(false);
    checkChainOrder<6>(false);
    checkChainOrder<6>(true);
}

TEST(Bilinear, PrewarpIsCappedAndExactAtItsFrequency) {
    // 0.96·π·fs below the cap at low rates only.
    EXPECT_DOUBLE_EQ(prewarp(44100.0, 1e9).w, 44100.0 * design::kPrewarpFactor);
    EXPECT_DOUBLE_EQ(prewarp(44100.0, 31415.926535897932).w, 31415.926535897932);
    const design::Prewarp p = prewarp(48000.0, 2.0 * M_PI * 8000.0);
    EXPECT_DOUBLE_EQ(p.tangent, std::tan(p.w / (2.0 * 48000.0)));
    // Undamped, the analog frequency w lands exactly on the digital one.
    const cplx s = mappedS(8000.0, 48000.0, p.scale, 0.0);
    EXPECT_NEAR(s.real(), 0.0, 1e-9);
    EXPECT_NEAR(s.imag(), p.w, 1e-6);
    // Damped, half the sample rate maps to 1000·w/tangent instead of infinity.
    EXPECT_NEAR(std::abs(mappedS(24000.0, 48000.0, p.scale, 0.001)), 1000.0 * p.scale, 1e-6 * p.scale);
}

TEST(Bilinear, AllFiniteRejectsNanAndInfinity) {
    EXPECT_TRUE(design::allFinite(std::array<double, 3>{1.0, -1e300, 0.0}));
    EXPECT_FALSE(design::allFinite(std::array<double, 3>{1.0, std::numeric_limits<double>::quiet_NaN(), 0.0}));
    EXPECT_FALSE(design::allFinite(std::array<double, 2>{std::numeric_limits<double>::infinity(), 0.0}));
}

// The test helpers themselves: a netlist against circuits solved by hand.
TEST(SectionResponseHelpers, NetlistSolvesKnownCircuits) {
    using test::Netlist;
    // RC low-pass 10 k / 10 nF: 1 / (1 + jωRC).
    Netlist lp;
    lp.resistor(Netlist::kInput, 2, 10e3);
    lp.capacitor(2, Netlist::kGround, 10e-9);
    for (double f : {20.0, 1591.5494, 20000.0}) {
        const cplx want = 1.0 / (1.0 + cplx(0.0, 2.0 * M_PI * f * 1e-4));
        EXPECT_NEAR(std::abs(lp.transfer(2, f) - want), 0.0, 1e-12);
    }
    // A divider whose lower leg is shorted by a 0 ohm resistor gives 0; a
    // 0 ohm series resistor passes the divider ratio unchanged.
    Netlist shorted;
    shorted.resistor(Netlist::kInput, 2, 1e3);
    shorted.resistor(2, Netlist::kGround, 0.0);
    EXPECT_NEAR(std::abs(shorted.transfer(2, 1000.0)), 0.0, 1e-15);
    Netlist series;
    series.resistor(Netlist::kInput, 2, 0.0);
    series.resistor(2, 3, 1e3);
    series.resistor(3, Netlist::kGround, 3e3);
    EXPECT_NEAR(std::abs(series.transfer(3, 1000.0) - 0.75), 0.0, 1e-15);
    // The determinant vanishes at the natural frequency s = −1/(RC).
    cplx det;
    lp.solve(cplx(-1e4, 0.0), &det);
    cplx det0;
    lp.solve(cplx(0.0, 0.0), &det0);
    EXPECT_LT(std::abs(det), 1e-12 * std::abs(det0));
}

TEST(SectionResponseHelpers, FirstOrderSectionMatchesItsDifferenceEquation) {
    // u = s + x; s' = s + a0·u; y = a1·u + a2·s', worked out by hand:
    // H(z) = (a1·(z − 1) + a2·a0·z) / (z − 1 − a0).
    const double c[3] = {-0.3, 0.2, 0.5};
    for (double f : {100.0, 5000.0}) {
        const cplx z = std::polar(1.0, 2.0 * M_PI * f / 48000.0);
        const cplx want = (c[1] * (z - 1.0) + c[2] * c[0] * z) / (z - 1.0 - c[0]);
        EXPECT_NEAR(std::abs(test::sectionResponse(c, 3, 1, f, 48000.0) - want), 0.0, 1e-12);
    }
}

}  // namespace
}  // namespace Tolmer
