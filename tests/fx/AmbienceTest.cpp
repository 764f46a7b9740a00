/*
 * Tests an ambience effect (CAmbience) in float and double, driven through its stereo and mono
 * entry points. The fixture builds one at a rate and knob level with the level ramp already
 * finished, primes its delay lines with a faint pulse, then reads the wet output of a unit
 * impulse. The order matters: make, then fill, then impulse, because a fresh ambience that has not
 * been filled stays silent. The tests check line and diffuser lengths against a table, decay
 * gains, wet-level scaling, echo arrival times, idle skipping, mono summing, non-finite input and
 * float against double.
 */
#include "fx/Ambience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Tolmer {
namespace {

// The helpers are static and are reached through this-> inside the typed tests.
template <typename T>
class AmbienceTest : public ::testing::Test {
protected:
    // An ambience at 48 kHz at knob level (0..1), ramp finished.
    static CAmbience<T> make(T level, double rate = 48000.0) {
        CAmbience<T> a;
        a.setSampleRate(rate);
        a.setLevel(level);
        // Without this, the wet level would still be gliding toward its target (over 96 samples at
        // 48 kHz), and early output would be scaled down.
        a.finishLevel();
        return a;
    }
    // A faint first sound (just above the rest level, which leaves a room
    // at rest as it is), then zeros, so that the lines fill past their
    // longest delay; what it leaves rings below kHeard.
    static void fill(CAmbience<T>& a, int n = 4096) {
        std::vector<T> l(n, T(0)), r(n, T(0)), dry(n, T(0));
        dry[0] = T(2.0 * kRestLevel);
        // The false flag says the block carries sound, so the stage runs it rather than skipping
        // it.
        a.processStereo(l.data(), r.data(), dry.data(), n, false);
    }
    // firstNonZero uses this threshold, so the faint ring left by fill counts as silence.
    static constexpr double kHeard = 1.0e-6;
    // Wet output of a unit impulse on dry: {left, right}.
    static std::pair<std::vector<T>, std::vector<T>> impulse(CAmbience<T>& a, int n) {
        std::vector<T> l(n, T(0)), r(n, T(0)), dry(n, T(0));
        dry[0] = T(1);
        // l and r start at zero, so what they hold afterwards is the wet signal alone.
        a.processStereo(l.data(), r.data(), dry.data(), n, false);
        return {l, r};
    }
    // Returns the index of the first sample above kHeard rather than strictly nonzero, or -1 if
    // there is none.
    static int firstNonZero(const std::vector<T>& x) {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::abs(double(x[i])) > kHeard) return int(i);
        return -1;
    }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmbienceTest, SampleTypes);

TYPED_TEST(AmbienceTest, LineLengthsArePairwiseCoprime) {
    using T = TypeParam;
    const struct {
        double rate;
        int32_t lines[8];
        int32_t diffusers[4];
    } cases[] = {
        {44100, {1757, 1529, 1399, 1332, 1675, 1597, 1469, 1271}, {221, 76, 237, 83}},
        {48000, {1913, 1664, 1523, 1447, 1821, 1733, 1597, 1381}, {240, 83, 257, 89}},
        {96000, {3826, 3329, 3047, 2895, 3643, 3467, 3197, 2767}, {480, 167, 517, 179}},
    };
    for (const auto& c : cases) {
        CAmbience<T> a = this->make(T(0.2), c.rate);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(a.getNetwork().getLengths()[k], c.lines[k]) << c.rate << " line " << k;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.getDiffuserLengths()[k], c.diffusers[k]) << c.rate << " diffuser " << k;
        // The tail is one second of samples at each rate, for example 48000 at 48 kHz.
        EXPECT_EQ(a.getTailSamples(), int(c.rate));
    }
}

TYPED_TEST(AmbienceTest, EveryLineDecaysSixtyDecibelsInOneSecond) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(0.2));
    for (int k = 0; k < 8; ++k) {
        const double time = kAmbienceDescriptor.lineTimes[k];
        // A gain with gain^(1/time) = 0.001 is 0.001^time. For example, time 0.04 gives about
        // 0.759.
        EXPECT_NEAR(std::pow(double(a.getNetwork().getGain(k)), 1.0 / time), 1e-3, 1e-8);
    }
    EXPECT_NEAR(double(a.getNetwork().getPole()), 0.69595, 1e-5);
}

TYPED_TEST(AmbienceTest, WetLevelIsATenthAtDefaultAndHalfAtMaximum) {
    using T = TypeParam;
    CAmbience<T> deflt = this->make(T(2) / T(10));
    CAmbience<T> full = this->make(T(1));
    EXPECT_NEAR(double(deflt.getWetLevel().current), 0.1, 1e-7);
    EXPECT_NEAR(double(full.getWetLevel().current), 0.5, 1e-7);
    this->fill(deflt);
    this->fill(full);
    const auto a = this->impulse(deflt, 6000);
    const auto b = this->impulse(full, 6000);
    double peak = 0;
    for (int i = 0; i < 6000; ++i) {
        // The full level is 5 times the default (0.5 / 0.1). The wet output is linear in the
        // level, so every sample scales by 5.
        ASSERT_NEAR(double(b.first[i]), 5.0 * double(a.first[i]), 1e-6);
        ASSERT_NEAR(double(b.second[i]), 5.0 * double(a.second[i]), 1e-6);
        peak = std::max(peak, std::abs(double(b.first[i])));
    }
    // This guards against a vacuous pass, since all-zero outputs would also meet the factor of 5.
    EXPECT_GT(peak, 0.05);

    // The level glides over 2 ms (96 samples at 48 kHz).
    full.setLevel(T(0));
    // isOn turns false as soon as the target is zero, while the glide down is still running.
    EXPECT_FALSE(full.isOn());
    EXPECT_TRUE(full.getWetLevel().running);
    EXPECT_EQ(full.getWetLevel().length, 96);
}

TYPED_TEST(AmbienceTest, FirstEchoesArriveAfterTheShortestLines) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(1));
    this->fill(a);
    const auto [left, right] = this->impulse(a, 3000);
    EXPECT_EQ(this->firstNonZero(right), 1381);  // line 7
    EXPECT_EQ(this->firstNonZero(left), 1447);   // line 3
}

TYPED_TEST(AmbienceTest, NothingIsHeardBeforeTheLinesAreFilledAfterAReset) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(1));
    // 8000 samples is more than four times the longest 48 kHz line (1913), and still nothing rises
    // above kHeard.
    const auto [left, right] = this->impulse(a, 8000);
    EXPECT_EQ(this->firstNonZero(left), -1);
    EXPECT_EQ(this->firstNonZero(right), -1);
}

TYPED_TEST(AmbienceTest, RunsOneSecondOnSilenceThenSkipsIt) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(1));
    this->fill(a);
    std::vector<T> l(4800, T(0)), r(4800, T(0)), dry(4800, T(0));
    // Ten blocks of 4800 make 48000 samples, the one-second tail. Up to then each silent block
    // still runs and returns false.
    for (int b = 0; b < 10; ++b) EXPECT_FALSE(a.processStereo(l.data(), r.data(), dry.data(), 4800, true)) << b;
    EXPECT_TRUE(a.isIdle());
    EXPECT_TRUE(a.processStereo(l.data(), r.data(), dry.data(), 4800, true));

    // Mono follows the same rule: an idle ambience skips a silent block.
    std::vector<T> buf(4800, T(0.125));
    // Only the flag decides: the block holds 0.125, not silence, and is still left as it is.
    EXPECT_TRUE(a.processMono(buf.data(), 4800, true));
    EXPECT_EQ(buf[100], T(0.125));
}

TYPED_TEST(AmbienceTest, MonoAddsHalfTheDiffusedSumOfAllLines) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(1));
    std::vector<T> buf(4096, T(0));
    // The ambience is primed through the mono path here, because fill is stereo.
    buf[0] = T(2.0 * kRestLevel);
    a.processMono(buf.data(), 4096, false);
    buf.assign(3000, T(0));
    buf[0] = T(1);
    a.processMono(buf.data(), 3000, false);
    EXPECT_NEAR(double(buf[0]), 1.0, this->kHeard);  // no wet at once
    // The search starts at index 1 to step past the dry impulse, and 1 is added back.
    EXPECT_EQ(this->firstNonZero(std::vector<T>(buf.begin() + 1, buf.end())) + 1, 1381);
    // The first echo: line 7's damping (1 - p), the four all-passes' direct
    // paths (-0.7 each), the wet level 0.5 and the mono half.
    const double p = double(a.getNetwork().getPole());
    // With p = 0.69595 this is 0.25 × 0.30405 × 0.2401, about 0.01825. The even power makes the
    // sign positive.
    EXPECT_NEAR(double(buf[1381]), 0.5 * 0.5 * (1.0 - p) * std::pow(-0.7, 4), 1e-6);
}

TYPED_TEST(AmbienceTest, NonFiniteDrySamplesAreTakenAsZero) {
    using T = TypeParam;
    CAmbience<T> a = this->make(T(1));
    CAmbience<T> b = this->make(T(1));
    this->fill(a);
    this->fill(b);
    std::vector<T> la(6000, T(0)), ra(6000, T(0)), lb(6000, T(0)), rb(6000, T(0));
    std::vector<T> clean(6000, T(0)), bad(6000, T(0));
    clean[0] = bad[0] = T(1);
    bad[10] = std::numeric_limits<T>::quiet_NaN();
    bad[11] = -std::numeric_limits<T>::infinity();
    a.processStereo(la.data(), ra.data(), clean.data(), 6000, false);
    b.processStereo(lb.data(), rb.data(), bad.data(), 6000, false);
    // Exact equality shows that the NaN and the -infinity act exactly like the zeros in clean,
    // leaving no trace in the state.
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
}

// Neither ambience finishes its ramp or is filled here, and the two must still agree sample by
// sample within 1e-5.
TEST(AmbienceSampleTypes, FloatAndDoubleAgree) {
    CAmbience<float> f;
    CAmbience<double> d;
    f.setSampleRate(44100.0);
    d.setSampleRate(44100.0);
    f.setLevel(1.0f);
    d.setLevel(1.0);
    const int n = 8000;
    std::vector<float> lf(n, 0.0f), rf(n, 0.0f), dryf(n);
    for (int i = 0; i < n; ++i) dryf[i] = float(0.3 * std::sin(0.02 * i) * std::exp(-i / 3000.0));
    std::vector<double> ld(n, 0.0), rd(n, 0.0), dryd(dryf.begin(), dryf.end());
    f.processStereo(lf.data(), rf.data(), dryf.data(), n, false);
    d.processStereo(ld.data(), rd.data(), dryd.data(), n, false);
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(lf[i], ld[i], 1e-5) << i;
        ASSERT_NEAR(rf[i], rd[i], 1e-5) << i;
    }
}

}  // namespace
}  // namespace Tolmer
