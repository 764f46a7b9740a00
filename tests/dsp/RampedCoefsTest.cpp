/*
 * Linear ramping of filter coefficients toward targets. RampLength turns a rate or a sample count
 * into a whole ramp length and its reciprocal. CRampedCoefs moves each coefficient of a set from
 * its present value to its target over that many tick calls, keeps a per-coefficient count and a
 * running total, and lands exactly on the target. CRampedValue does the same for one value.
 * CRampedFilter and CInputNetwork run their processing on such a set. The tests cover rounding,
 * exact landing, restarts, holds, staggered starts, length changes, NaN targets and ticks made
 * before any length is set.
 */
#include "dsp/RampedCoefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tolmer {
namespace {

template <typename T>
class RampedCoefsTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RampedCoefsTest, SampleTypes);

// The length is the rate times 2 ms, rounded half away from zero. For example, 44100 gives 88.2,
// which becomes 88; 176400 gives 352.8, which becomes 353; 705600 gives 1411.2, which becomes
// 1411. recip must equal 1/length computed in T.
TYPED_TEST(RampedCoefsTest, RampLengthIsTwoMillisecondsRoundedHalfAway) {
    using T = TypeParam;
    const struct {
        int32_t rate;
        int32_t length;
    } cases[] = {{44100, 88},   {48000, 96},   {88200, 176},   {176400, 353},
                 {352800, 706}, {705600, 1411}, {768000, 1536}};
    for (const auto& c : cases) {
        const RampLength<T> r = RampLength<T>::forRate(c.rate);
        EXPECT_EQ(r.length, c.length) << c.rate;
        EXPECT_EQ(r.recip, T(1) / T(c.length)) << c.rate;
    }
    EXPECT_EQ(RampLength<T>::fromSamples(T(88.5)).length, 89);
    EXPECT_EQ(RampLength<T>::fromSamples(T(88.2)).length, 88);
    // A float just below one half must round down to 0 rather than up to 1.
    EXPECT_EQ(RampLength<T>::fromSamples(T(0.49999997f)).length, 0);
}

TYPED_TEST(RampedCoefsTest, RampLandsExactlyOnTargetAfterLengthTicks) {
    using T = TypeParam;
    CRampedCoefs<T, 2> set;
    set.setTargets(T(0), T(0.3));
    set.snap();
    set.setLength(RampLength<T>::forRate(44100));
    set.setTargets(T(1), T(0.3));  // only coefficient 0 moves
    // Only coefficient 0 differs from its target, so the running total is 1.
    EXPECT_EQ(set.running, 1u);
    T sum = 0;
    for (int i = 1; i <= 88; ++i) {
        sum += T(1) / T(88);
        const bool still = set.tick();
        if (i < 88) {
            EXPECT_TRUE(still);
            EXPECT_NEAR(set.current[0], T(i) / T(88), 1e-5);
            // Exact equality with a running sum of 1/88 shows that each tick adds the same step to
            // the value.
            EXPECT_EQ(set.current[0], sum);
        }
        EXPECT_EQ(set.current[1], T(0.3));
    }
    // After 88 ticks the value is exactly 1 and not the sum of the steps, so the last tick sets
    // the target itself.
    EXPECT_EQ(set.current[0], T(1));
    EXPECT_EQ(set.running, 0u);
    const int32_t countAfter = set.count[0];
    // An idle tick returns false and leaves even the counts untouched.
    EXPECT_FALSE(set.tick());  // idle: nothing moves, not even a count
    EXPECT_EQ(set.count[0], countAfter);
    EXPECT_EQ(set.current[0], T(1));
}

TYPED_TEST(RampedCoefsTest, NewTargetMidRampRestartsFromPresentValue) {
    using T = TypeParam;
    CRampedCoefs<T, 3> set;
    set.setLength(RampLength<T>::forRate(44100));
    set.setTargets(T(2), T(0), T(0));
    // 44 of the 88 ticks toward 2, starting from 0, put the value near 1.
    for (int i = 0; i < 44; ++i) set.tick();
    const T halfway = set.current[0];
    EXPECT_NEAR(halfway, T(1), 1e-5);

    // A new target restarts a full 88-tick ramp from the present value. After 87 ticks it is still
    // running, and the 88th lands on 3.
    set.setTargets(T(3), T(0), T(0));
    for (int i = 0; i < 87; ++i) set.tick();
    EXPECT_TRUE(set.isRunning(0));
    set.tick();
    EXPECT_EQ(set.current[0], T(3));

    // A target equal to the present value stops the coefficient there.
    set.setTargets(T(4), T(0), T(0));
    for (int i = 0; i < 10; ++i) set.tick();
    const T here = set.current[0];
    // A target equal to the present value ends the ramp at once, with nothing left running.
    set.setTargets(here, T(0), T(0));
    EXPECT_EQ(set.running, 0u);
    set.tick();
    EXPECT_EQ(set.current[0], here);
}

// Coefficients of one set started at different samples each land after
// their own full ramp, exactly on target, while a coefficient that never
// moves, or was held on its way, stays put however long the others run.
TYPED_TEST(RampedCoefsTest, StaggeredRampsInOneSetLandOnTheirOwnSchedules) {
    using T = TypeParam;
    CRampedCoefs<T, 5> set;
    set.setLength(RampLength<T>::forRate(44100));  // 88 samples
    set.setTargets(T(0.5), T(0), T(0), T(-0.25), T(0.125));
    set.snap();
    set.setTarget(0, T(1));
    int tick = 0;
    int landed0 = -1, landed1 = -1, landed3 = -1;
    T held = T(0);
    // The lambda records the tick at which each coefficient is first seen stopped. Coefficients 1
    // and 3 are only checked after they start, so the idle state before their start is not
    // counted. Coefficient 4 never moves, and coefficient 2 must stay at its held value.
    auto run = [&](int samples) {
        for (int i = 0; i < samples; ++i) {
            set.tick();
            ++tick;
            if (landed0 < 0 && !set.isRunning(0)) landed0 = tick;
            if (landed1 < 0 && tick > 30 && !set.isRunning(1)) landed1 = tick;
            if (landed3 < 0 && tick > 130 && !set.isRunning(3)) landed3 = tick;
            EXPECT_EQ(set.current[4], T(0.125)) << tick;
            if (tick > 40) {
                EXPECT_EQ(set.current[2], held) << tick;
            }
        }
    };
    run(30);
    set.setTarget(1, T(2));  // starts at sample 30
    set.setTarget(2, T(5));
    run(10);
    set.hold(2);  // held at sample 40, short of its target
    held = set.current[2];
    EXPECT_GT(held, T(0));
    run(90);
    set.setTarget(3, T(0.75));  // starts at sample 130, after 0 has landed
    run(200);
    // Each coefficient lands 88 ticks after its own start, whatever the others are doing.
    EXPECT_EQ(landed0, 88);
    EXPECT_EQ(landed1, 30 + 88);
    EXPECT_EQ(landed3, 130 + 88);
    EXPECT_EQ(set.current[0], T(1));
    EXPECT_EQ(set.current[1], T(2));
    EXPECT_EQ(set.current[2], held);
    EXPECT_EQ(set.current[3], T(0.75));
    EXPECT_EQ(set.running, 0u);
}

TYPED_TEST(RampedCoefsTest, SetLengthAndSnapFinishRampsAtOnce) {
    using T = TypeParam;
    CRampedCoefs<T, 4> set;
    set.setLength(RampLength<T>::forRate(48000));
    set.setTargets(T(1), T(2), T(3), T(4));
    set.tick();
    // Changing the length finishes running ramps at their targets. 96000 gives 192, so after 191
    // ticks the ramp to zero is still running.
    set.setLength(RampLength<T>::forRate(96000));
    EXPECT_EQ(set.running, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set.current[i], T(i + 1));

    set.setTargets(T(0), T(0), T(0), T(0));
    for (int i = 0; i < 191; ++i) set.tick();
    EXPECT_NE(set.running, 0u);  // the new length (192) is in use
    set.snap();
    EXPECT_EQ(set.running, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set.current[i], T(0));
}

TYPED_TEST(RampedCoefsTest, NaNTargetLeavesCoefficientWhereItIs) {
    using T = TypeParam;
    CRampedCoefs<T, 2> set;
    set.setLength(RampLength<T>::forRate(48000));
    set.setTargets(T(0.5), T(0.5));
    set.snap();
    // A NaN target is ignored: the coefficient stays at 0.5 and nothing starts.
    set.setTargets(std::numeric_limits<T>::quiet_NaN(), T(0.5));
    EXPECT_EQ(set.running, 0u);
    set.tick();
    EXPECT_EQ(set.current[0], T(0.5));

    CRampedValue<T> value;
    value.reset(T(1));
    value.setTarget(std::numeric_limits<T>::quiet_NaN());
    EXPECT_FALSE(value.running);
    EXPECT_EQ(value.tick(), T(1));
}

TYPED_TEST(RampedCoefsTest, TargetBeforeAnyLengthLandsOnFirstTick) {
    using T = TypeParam;
    // With no length set, the length is zero and a new target is reached on the first tick.
    CRampedCoefs<T, 2> set;  // no length yet
    set.setTargets(T(0.25), T(0));
    set.tick();
    EXPECT_EQ(set.current[0], T(0.25));
    EXPECT_EQ(set.running, 0u);

    CRampedValue<T> value;
    value.setTarget(T(3));
    EXPECT_EQ(value.tick(), T(3));
}

TYPED_TEST(RampedCoefsTest, RampedValueTickReturnsTheNewValue) {
    using T = TypeParam;
    CRampedValue<T> value;
    // A length of 4 means steps of 0.25 from 1 to 2, and the fourth tick stops the ramp.
    value.setLength(RampLength<T>::fromSamples(T(4)));
    value.reset(T(1));
    value.setTarget(T(2));
    EXPECT_EQ(value.tick(), T(1.25));
    EXPECT_EQ(value.tick(), T(1.5));
    EXPECT_EQ(value.tick(), T(1.75));
    EXPECT_EQ(value.tick(), T(2));
    EXPECT_FALSE(value.running);

    // begin starts from 0 toward 1, so one tick gives 0.25. After hold, tick returns 0.25 again.
    // snap finds nothing running, and finish jumps to the target that hold kept.
    value.begin(T(0), T(1));
    value.tick();
    value.hold();  // stops where it stands, keeps the target
    EXPECT_EQ(value.tick(), T(0.25));
    value.snap();  // nothing runs: no change
    EXPECT_EQ(value.current, T(0.25));
    value.finish();
    EXPECT_EQ(value.current, T(1));
}

// The section recursion against the same filter written as a direct loop over
// its integrator chain: checks that states and taps are taken in order.
TYPED_TEST(RampedCoefsTest, FilterSectionRunsItsIntegratorChain) {
    using T = TypeParam;
    // Seven coefficients and three states. In the reference, c[0] to c[2] feed the integrator
    // chain and c[3] to c[6] weigh v, the new s[0], t1 and t2 in the output. The reference runs in
    // double, and the 1e-5 bound covers float.
    CRampedFilter<T, 7, 3> f;
    const T c[7] = {T(-0.05), T(-0.1), T(-0.2), T(0.5), T(0.25), T(-0.125), T(0.75)};
    f.coefs.setTargets(c);
    f.coefs.snap();
    double s[3] = {0, 0, 0};
    for (int i = 0; i < 50; ++i) {
        const double x = i == 0 ? 1.0 : (i % 7 == 3 ? -0.5 : 0.0);
        const double t1 = s[1] + double(c[1]) * s[0];
        const double t2 = s[2] + double(c[2]) * s[1];
        const double v = x + s[0] + t1 + t2;
        const double s0 = s[0] + double(c[0]) * v;
        const double expected = double(c[3]) * v + double(c[4]) * s0 + double(c[5]) * t1 + double(c[6]) * t2;
        s[0] = s0;
        s[1] = t1;
        s[2] = t2;
        EXPECT_NEAR(double(f.process(T(x))), expected, 1e-5) << i;
    }
    f.clearState();
    EXPECT_EQ(f.process(T(0)), T(0));
}

TYPED_TEST(RampedCoefsTest, InputNetworkTakesItsLengthFromASampleCount) {
    using T = TypeParam;
    CInputNetwork<T> net;
    // 352800 times the ramp time gives 705.6, which rounds to 706, the same as forRate(352800).
    // The length reaches the network's coefficients too.
    const RampLength<T> r = net.setRampLength(T(352800) * T(kRampSeconds));
    EXPECT_EQ(r.length, 706);
    EXPECT_EQ(net.coefs.length[2], 706);
    // a0 = 0 (no state), a1 = 2, a2 = 0: a plain gain of 2 once the ramp is done.
    net.coefs.setTargets(T(0), T(2), T(0));
    // After 705 calls, the 706th returns 2 × 1. So process advances the coefficients before using
    // them, and the ramp is complete on that call.
    for (int i = 0; i < 705; ++i) net.process(T(0));
    EXPECT_EQ(net.process(T(1)), T(2));
}

}  // namespace
}  // namespace Tolmer
