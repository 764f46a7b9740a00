// The stage designers: power-stage grid, triode curve sets, cathode networks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "amp/AmpTestCircuit.h"

namespace Tolmer {
namespace {

template <typename T>
class StageDesignTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StageDesignTest, SampleTypes);

TYPED_TEST(StageDesignTest, PowerStageGridFollowsR21AndThePresenceCircuit) {
    using T = TypeParam;
    testing::AmpFixture<T> f;
    C1987X<T>& a = f.amp;
    const double tol = sizeof(T) == 4 ? 1e-6 : 1e-14;
    const struct {
        double r21;
        double knee;
    } cases[] = {{100000, 1.0}, {0, 0.24}, {1e9, 1.85}, {10000, 0.24}, {160000, 1.195}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r21);
        a.partR21 = T(c.r21);
        a.updatePowerStageGridA();
        a.updatePowerStageGridB();
        for (const CPowerStage<T>* s : {&a.powerStageA, &a.powerStageB}) {
            const double top = c.knee / 2;
            const double qc = 0.5 / c.knee;
            const double wc = 0.5 / qc;
            EXPECT_NEAR(double(s->limitLevel), top, tol);
            EXPECT_NEAR(double(s->limitCurve), qc, tol * 10);
            EXPECT_NEAR(double(s->limitWidth), wc, tol * 10);
            EXPECT_NEAR(double(s->limitBegin), top - wc / 2, tol * 10);
            EXPECT_NEAR(double(s->limitEnd), top + wc / 2, tol * 10);
            EXPECT_EQ(s->negGain, T(26));
        }
    }
    // R21 = 100k with the default parts: bias gain from R17 + R20 + R21 || VR8.
    a.partR21 = T(100000);
    a.updatePowerStageGridA();
    EXPECT_NEAR(double(a.powerStageA.biasGain), 8.5e-6 * (470 + 10000 + 1.0 / (1.0 / 100000 + 1.0 / 5000)), 1e-6 * tol * 1e6);
    a.presenceType = kPresenceTypeB;
    a.updatePowerStageGridB();
    EXPECT_NEAR(double(a.powerStageB.biasGain), 8.5e-6 * (470 + 10000 + 1.0 / (1.0 / 100000 + 1.0 / 4700)), 1e-6 * tol * 1e6);
    // An unknown circuit: no bias feedback, the limit still from R21.
    a.presenceType = 7;
    a.partR21 = T(1e9);
    a.updatePowerStageGridA();
    EXPECT_EQ(a.powerStageA.biasGain, T(0));
    EXPECT_NEAR(double(a.powerStageA.limitLevel), 0.925, tol);
}

TYPED_TEST(StageDesignTest, TheSoftLimitBendsTheBiasDriveWithoutAStep) {
    using T = TypeParam;
    testing::AmpFixture<T> f;
    C1987X<T>& a = f.amp;
    a.partR21 = T(220000);
    a.updatePowerStageGridA();
    // With the bias following its drive in one step, the bias after a sample
    // is the drive itself: sweep the grid voltage and watch it.
    CPowerStage<T> s = a.powerStageA;
    s.biasGain = T(0);
    s.biasCoef = T(1);
    double previous = 0.0;
    double lowest = 0.0;
    for (int i = 0; i <= 20000; ++i) {
        const T u = T(i * 5e-6);
        s.process(u, T(0));
        const double g = double(s.bias);
        if (i > 0) {
            EXPECT_LT(std::abs(g - previous), 2e-3) << double(u);  // no step
        }
        EXPECT_LE(g, previous + 1e-7) << double(u);                          // falls monotonically
        previous = g;
        lowest = std::min(lowest, g);
    }
    EXPECT_NEAR(lowest, -double(s.limitLevel), 1e-6);  // held at the top of the limit
}

TYPED_TEST(StageDesignTest, CurveSetsSwitchWithJump) {
    using T = TypeParam;
    using S = typename C1987X<T>::TriodeStage::Sample;
    testing::AmpFixture<T> f;
    C1987X<T>& a = f.amp;
    a.channelMode = kChMode2High;
    a.selectTriodeCurves();
    const auto s1 = a.triodeStages[0];
    const auto s2 = a.triodeStages[1];
    EXPECT_EQ(s1.curvePos.bound[0], S(0.036));
    EXPECT_EQ(s2.curveNeg.centre[0], S(4.642857142857143));
    a.channelMode = kChModeJump;
    a.selectTriodeCurves();
    const auto& j1 = a.triodeStages[0];
    const auto& j2 = a.triodeStages[1];
    EXPECT_EQ(j1.curvePos.bound[0], S(0.0144));
    EXPECT_EQ(j1.curvePos.vertexValue[2], S(0.12259006238826273));
    EXPECT_EQ(j2.curvePos.quad[0], S(-6.354166666666667));
    EXPECT_EQ(j2.curveNeg.vertexValue[0], S(1.9732142857142858));
    // Stage 1's negative half is the same in every mode; stages 3 and 4 untouched.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(j1.curveNeg.quad[k], s1.curveNeg.quad[k]);
        EXPECT_EQ(j1.curveNeg.bound[k], s1.curveNeg.bound[k]);
    }
    EXPECT_EQ(a.triodeStages[2].curvePos.bound[2], S(16.05));
}

TYPED_TEST(StageDesignTest, CathodeNetworkIsAShelfWithItsCornerAtTheBypassedResistance) {
    using T = TypeParam;
    CTriodeStage<T> s;
    s.cathodeResistance = T(820);
    s.network.setTargets(T(1), T(2), T(3));
    s.designCathodeNetwork(T(0.68e-6), T(0.67));
    EXPECT_EQ(s.network.target[0], T(1));  // no rate: nothing designed
    s.rate = T(96000);
    s.designCathodeNetwork(T(0.68e-6), T(0.67));
    s.network.finishAll();
    // Response of the stage's grid term x + k1 w + k2 c' to x (c' = c + k0 w,
    // w = c + x): the cathode resistor degenerates the gain to 1 - 0.67 r at
    // DC, the capacitor bypasses it at high frequencies (gain 1).
    const double ra = 1300, rb = 820, r = rb / (ra + rb);
    auto response = [&](double f) {
        const double k0 = s.network.current[0], k1 = s.network.current[1], k2 = s.network.current[2];
        const std::complex<double> zi = std::exp(std::complex<double>(0, -2 * M_PI * f / 96000));
        const std::complex<double> cNew = k0 / (1.0 - (1.0 + k0) * zi);
        const std::complex<double> w = zi * cNew + 1.0;
        return std::abs(1.0 + k1 * w + k2 * cNew);
    };
    const double fc = 1.0 / (2 * M_PI * 0.68e-6 * (ra * rb / (ra + rb)));
    const double low = 1.0 - 0.67 * r;
    EXPECT_NEAR(response(1.0), low, 1e-3);
    EXPECT_NEAR(response(40000.0), 1.0, 0.01);
    // At the corner it matches the analog shelf 1 - 0.67 r / (1 + s / wc)
    // (the corner is prewarped).
    EXPECT_NEAR(response(fc), std::abs(1.0 - 0.67 * r / std::complex<double>(1, 1)), 1e-4);
    // A tiny capacitance drives the angle to its cap.
    s.designCathodeNetwork(T(1e-15), T(0.67));
    const double t = std::tan(3.015928947446201 / 2);
    EXPECT_NEAR(double(s.network.target[0]), -2 * t / (1 + t), 1e-5);
    // A design that is not finite loads nothing: the targets stay.
    const T before[3] = {s.network.target[0], s.network.target[1], s.network.target[2]};
    s.designCathodeNetwork(std::numeric_limits<T>::quiet_NaN(), T(0.67));
    s.designCathodeNetwork(T(0.68e-6), std::numeric_limits<T>::infinity());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.network.target[k], before[k]);
}

}  // namespace
}  // namespace Tolmer
