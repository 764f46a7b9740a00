// The per-sample circuit and the operating points: what a listener would
// hear of the circuit with its sections wired straight through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "amp/AmpCurves.h"
#include "amp/AmpTestCircuit.h"
#include "dsp/WideVectors.h"
#include "support/Signals.h"

namespace Tolmer {
namespace {

using testing::AmpFixture;
using testing::kAllModes;
using testing::designWiredCircuit;
using testing::pluck;

template <typename T>
class AmpCircuitTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpCircuitTest, SampleTypes);

using test::peak;

template <typename T>
bool allFinite(const std::vector<T>& x) {
    for (T v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// True when a stage's settled bias lies within two units in the last place
// of the root of restTarget(b) = b: where its follower rests with no input.
template <typename Stage>
bool restsOnTheRoot(const Stage& stage) {
    using T = decltype(stage.prevBias);
    const T b = stage.prevBias;
    T below = b, above = b;
    for (int k = 0; k < 2; ++k) {
        below = std::nextafter(below, -std::numeric_limits<T>::infinity());
        above = std::nextafter(above, std::numeric_limits<T>::infinity());
    }
    const T hBelow = stage.restTarget(below) - below, hAbove = stage.restTarget(above) - above;
    return stage.restTarget(b) == b || (hBelow > T(0)) != (hAbove > T(0));
}

// In every wiring, float and double alike, settling puts every stage on its
// follower's rest, and silence then gives silence out and leaves the biases
// there (within what the rounding of the stages before moves them: some
// units in the last place).
TYPED_TEST(AmpCircuitTest, SilenceInSilenceOutInEveryModeAndStagesRestAtZero) {
    using T = TypeParam;
    for (int mode : kAllModes) {
        SCOPED_TRACE(mode);
        AmpFixture<T> f(44100, 2);
        designWiredCircuit(f.amp, mode);
        for (const auto& s : f.amp.triodeStages) EXPECT_TRUE(restsOnTheRoot(s)) << s.prevBias;
        EXPECT_TRUE(restsOnTheRoot(f.amp.powerStageA));
        EXPECT_TRUE(restsOnTheRoot(f.amp.powerStageB));
        // A settled stage returns 0 for 0 and keeps its bias.
        for (int i = 0; i < 2; ++i) {
            auto s = f.amp.triodeStages[i];
            EXPECT_EQ(s.bias, s.prevBias);
            EXPECT_NEAR(double(s.process(T(0))), 0.0, 1e-15);
            EXPECT_EQ(s.bias, s.prevBias);
        }
        std::vector<T> x(4096, T(0));
        f.amp.processMain(x.data(), 4096);
        // Below the level at which the circuit counts as quiet (the bias
        // followers move by a unit in the last place now and then).
        EXPECT_LE(double(peak(x)), CFX<T>::kRestLevel);
        for (const auto& s : f.amp.triodeStages)
            EXPECT_LE(std::abs(s.bias - s.prevBias), 64 * std::numeric_limits<T>::epsilon() * std::abs(s.prevBias));
        EXPECT_FALSE(f.amp.flags & kFxUnstable);
        // And sound comes through every mode.
        std::vector<T> p = pluck<T>(4096, 88200, 0.05);
        f.amp.processMain(p.data(), 4096);
        EXPECT_GT(double(peak(p)), 1e-3);
        EXPECT_TRUE(allFinite(p));
    }
}

TYPED_TEST(AmpCircuitTest, SettleKeepsOneStoredBiasPerWiringAndBeginsThePendingFade) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChModeJump);
    const auto nonJump = a.storedStageBias[0];
    EXPECT_EQ(a.storedStageBias[1], a.triodeStages[0].bias);
    EXPECT_EQ(a.storedStageBias[3], a.triodeStages[1].bias);
    EXPECT_EQ(a.storedStageBias[0], nonJump);

    // Without a pending fade the output fade stays as it was.
    a.settle();
    EXPECT_EQ(a.outputFade.current, T(1.5));
    EXPECT_FALSE(a.outputFade.running);
    // With one it starts again from silence: the first sample gets 1.5 / length.
    a.trackers[kDomainInternal].idle = false;
    a.fadeInPending = true;
    a.settle();
    EXPECT_FALSE(a.fadeInPending);
    std::vector<T> one(1, T(1));
    a.processPost(one.data(), 1);
    EXPECT_NEAR(double(one[0]), 1.5 / 22050, 1e-9);
    // An idle post stage would pass nothing but silence while the fade ran:
    // the fade ends at once.
    a.trackers[kDomainInternal].idle = true;
    a.fadeInPending = true;
    a.settle();
    EXPECT_EQ(a.outputFade.current, T(1.5));
    EXPECT_FALSE(a.outputFade.running);
    // settle never touches the engine's flag.
    a.flags |= kFxUnstable;
    a.settle();
    EXPECT_TRUE(a.flags & kFxUnstable);
}

TYPED_TEST(AmpCircuitTest, SettleEndsWithAFiniteOffsetForAnyFollower) {
    using T = TypeParam;
    // A bias that alternates sign every pass: bias follows -bias fully.
    CPowerStage<T> s;
    s.curvePos.load(AmpCurves::kPowerAPos);
    s.curveNeg.load(AmpCurves::kPowerANeg);
    s.biasGain = T(0);
    s.biasCoef = T(2);  // overshoots: bias -> 2 g - bias
    s.bias = T(0.001);
    s.prevBias = T(0);
    C1987X<T>::settleStage(s);  // returns
    EXPECT_TRUE(std::isfinite(s.offset));
}

TYPED_TEST(AmpCircuitTest, DriveLimitFloorsTheNegativeExcursion) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChMode1High);
    // Stage 3 sees a hard positive drive, its output swings far negative.
    a.triodeStages[2].offset = T(0);
    a.triodeStages[2].biasGain = T(0);
    a.toneStack.coefs.current[4] = T(1);
    // Read the drive limit's output at the tone stack: make the tone stack
    // keep v in its first state (c0 = 1: s0' = v).
    a.toneStack.coefs.current[0] = T(1);
    a.toneStack.coefs.current[4] = T(0);
    a.channelNetwork1.coefs.current[5] = T(0);  // r = 0 ...
    a.triodeStages[2].offset = T(-0.25);        // ... so z = -0.25, past the knee
    std::vector<T> x(1, T(0));
    a.processMain(x.data(), 1);
    EXPECT_EQ(a.toneStack.state[0], -a.driveLimitLevel);
    EXPECT_GT(double(a.driveLimitKneeHigh), 0.1);
}

TYPED_TEST(AmpCircuitTest, AttenuatorRunawaySetsUnstableAndBypassesTheSections) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChMode1High);
    a.attenuatorNetwork.coefs.current[4] = T(1e6);
    std::vector<T> x = pluck<T>(64, 44100, 0.1);
    x[0] = T(0.1);
    a.processMain(x.data(), 1);
    EXPECT_TRUE(a.flags & kFxUnstable);
    // The clipper still ran on that sample.
    EXPECT_LE(std::abs(double(x[0])), 0.04);
    // From then on the sections are bypassed and keep their states.
    const T cn1 = a.channelNetwork1.state[0];
    const T pi0 = a.phaseInverter.state[0];
    a.channelNetwork1.coefs.setTarget(0, T(0.25));
    a.processMain(x.data() + 1, 63);
    EXPECT_EQ(a.channelNetwork1.state[0], cn1);
    EXPECT_EQ(a.phaseInverter.state[0], pi0);
    EXPECT_NE(a.channelNetwork1.coefs.running, 0u);  // frozen, not ticked
    EXPECT_EQ(a.channelNetwork1.coefs.count[0], 0);
    EXPECT_TRUE(allFinite(x));
}

TYPED_TEST(AmpCircuitTest, NaNInAnySectionStateIsARunaway) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (int where = 0; where < 3; ++where) {
        SCOPED_TRACE(where);
        AmpFixture<T> f(44100);
        C1987X<T>& a = f.amp;
        designWiredCircuit(a, kChModeJump);
        if (where == 0) a.toneStack.state[1] = nan;
        if (where == 1) a.channelNetwork1.state[2] = nan;
        if (where == 2) a.powerNetworkB.state[1] = nan;
        std::vector<T> x(1, T(0.01));
        a.processMain(x.data(), 1);
        EXPECT_TRUE(a.flags & kFxUnstable);
        // A runaway in channel 1 of Jump stops the second channel network in
        // the same sample.
        if (where == 1) {
            EXPECT_EQ(a.jumpNetwork2.state[0], T(0));
        }
    }
}

TYPED_TEST(AmpCircuitTest, RunawayLateInALongBlockIsHeardAsInSingleSamples) {
    // A stable circuit tries a long block as if nothing ran away and runs it
    // again checked when a test failed in it. The samples, the states and
    // the flag must be those of a run in single samples, where the runaway
    // is caught on its own sample: here the attenuator's swing, on the first
    // sounding sample of a pluck in the first or the second part of a block
    // longer than one trial, in the plain and the wide loop.
    using T = TypeParam;
    const int n = 3000;
    const double tolerance = sizeof(T) == 4 ? 1e-6 : 1e-13;
    struct Run {
        std::vector<T> y;
        int firstUnstable = -1;
        AmpFixture<T> f{44100};
    };
    for (bool wide : {false, true}) {
        for (int mode : {kChMode1High, kChModeJump, kChModeParallel, kChModeHigh}) {
            for (int at : {700, 2500}) {
                SCOPED_TRACE(::testing::Message() << (wide ? "wide" : "plain") << " loop, mode " << mode
                                                  << ", pluck at " << at);
                std::vector<T> x(n, T(0));
                const std::vector<T> p = pluck<T>(n - at, 44100, 0.1);
                std::copy(p.begin(), p.end(), x.begin() + at);
                const int sound =
                    static_cast<int>(std::find_if(x.begin(), x.end(), [](T v) { return v != T(0); }) - x.begin());
                auto play = [&](Run& r, int block) {
                    designWiredCircuit(r.f.amp, mode);
                    r.f.amp.attenuatorNetwork.coefs.current[4] = T(1e6);
                    r.y = x;
                    for (int i = 0; i < n; i += block) {
                        r.f.amp.processMain(r.y.data() + i, std::min(block, n - i));
                        if (r.firstUnstable < 0 && (r.f.amp.flags & kFxUnstable)) r.firstUnstable = i;
                    }
                };
                allowWideVectors(wide);
                Run whole, single;
                allowWideVectors(true);
                ASSERT_EQ(whole.f.amp.wideLoop, wide && wideVectorsAvailable());
                play(whole, n);
                play(single, 1);
                ASSERT_EQ(single.firstUnstable, sound);
                EXPECT_TRUE(whole.f.amp.flags & kFxUnstable);
                EXPECT_TRUE(allFinite(whole.y));
                for (int i = 0; i < n; ++i) ASSERT_NEAR(double(whole.y[i]), double(single.y[i]), tolerance) << i;
                const C1987X<T>& a = whole.f.amp;
                const C1987X<T>& b = single.f.amp;
                for (int k = 0; k < 5; ++k) {
                    EXPECT_NEAR(double(a.channelNetwork1.state[k]), double(b.channelNetwork1.state[k]), tolerance);
                    EXPECT_NEAR(double(a.jumpNetwork2.state[k]), double(b.jumpNetwork2.state[k]), tolerance);
                }
                for (int k = 0; k < 6; ++k)
                    EXPECT_NEAR(double(a.phaseInverter.state[k]), double(b.phaseInverter.state[k]), tolerance);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(double(a.toneStack.state[k]), double(b.toneStack.state[k]), tolerance);
                    EXPECT_NEAR(double(a.attenuatorNetwork.state[k]), double(b.attenuatorNetwork.state[k]), tolerance);
                }
                for (int s = 0; s < 4; ++s)
                    EXPECT_NEAR(double(a.triodeStages[s].bias), double(b.triodeStages[s].bias), tolerance);
            }
        }
    }
}

TYPED_TEST(AmpCircuitTest, SagDropsTowards086UnderLoadAndRecovers) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChMode1High);
    a.sagCoef = T(0.01);
    std::vector<T> x(4000);
    for (int i = 0; i < 4000; ++i) x[i] = T(0.5 * std::sin(2 * M_PI * 220 * i / 44100.0));
    a.processMain(x.data(), 4000);
    EXPECT_LT(double(a.sagLevel), 0.9);
    EXPECT_GE(double(a.sagLevel), 0.86);
    std::vector<T> z(40000, T(0));
    a.processMain(z.data(), 40000);
    EXPECT_GT(double(a.sagLevel), 0.999);
    EXPECT_LE(double(a.sagLevel), 1.0);
}

TYPED_TEST(AmpCircuitTest, FizzGainStaysWithinHalf) {
    using T = TypeParam;
    AmpFixture<T> f(44100);
    C1987X<T>& a = f.amp;
    designWiredCircuit(a, kChMode1High);
    a.driveEnvelopeScale = T(1e6);
    std::vector<T> x = pluck<T>(20000, 44100, 1.0);
    for (int i = 0; i < 20000; i += 100) {
        a.processMain(x.data() + i, 100);
        EXPECT_LE(a.driveEnvelope, T(1.7));
        EXPECT_GE(double(a.driveEnvelope), 0.0);
    }
    EXPECT_GT(double(a.driveEnvelope), 1.2);  // the fizz term is on
    EXPECT_TRUE(allFinite(x));
}

TYPED_TEST(AmpCircuitTest, OutputDoesNotDependOnBlockCutting) {
    using T = TypeParam;
    AmpFixture<T> one(44100, 4), cut(44100, 4);
    designWiredCircuit(one.amp, kChModeParallel);
    designWiredCircuit(cut.amp, kChModeParallel);
    std::vector<T> x = pluck<T>(6000, 176400, 0.3);
    std::vector<T> y = x;
    one.amp.processMain(x.data(), 6000);
    for (int i = 0, n = 1; i < 6000; i += n, n = n * 3 % 97 + 1) cut.amp.processMain(y.data() + i, std::min(n, 6000 - i));
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(x[i], y[i]) << i;
}

TEST(AmpCircuitTypes, FloatAndDoubleAgree) {
    AmpFixture<float> f(48000, 2);
    AmpFixture<double> d(48000, 2);
    for (int mode : kAllModes) {
        designWiredCircuit(f.amp, mode);
        designWiredCircuit(d.amp, mode);
        std::vector<double> xd = pluck<double>(9600, 96000, 0.2);
        std::vector<float> xf(xd.begin(), xd.end());
        f.run(xf);
        d.run(xd);
        double err = 0, ref = 0;
        for (size_t i = 0; i < xd.size(); ++i) {
            err = std::max(err, std::abs(double(xf[i]) - xd[i]));
            ref = std::max(ref, std::abs(xd[i]));
        }
        EXPECT_GT(ref, 1e-3) << mode;
        EXPECT_LT(err, 1e-3 * ref) << mode;
    }
}

}  // namespace
}  // namespace Tolmer
