/*
 * Checks that CStereoizer turns a mono left buffer into a stereo pair whose sum is twice the input
 * and whose difference comes from a delay line sized by the sample rate. The fixture keeps one
 * stereoizer, switched on at 48 kHz, across every run call in a test, so a later call sees the
 * line as the earlier ones filled it. The run helper passes right first and left second, and
 * returns both after processing. Other cases cover the off and idle paths, ring-out after
 * switching off, non-finite input and float/double agreement.
 */
#include "support/Signals.h"
#include "fx/Stereoizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Tolmer {
namespace {

template <typename T>
class StereoizerTest : public ::testing::Test {
protected:
    CStereoizer<T> st;
    void SetUp() override {
        st.setSampleRate(48000.0);
        st.setOn(true);
    }
    // Runs left through the stereoizer; returns {left, right}.
    std::pair<std::vector<T>, std::vector<T>> run(std::vector<T> left, bool silent = false) {
        // Right starts at -7, a value process must overwrite, so any sample it leaves untouched
        // shows up in the comparisons.
        std::vector<T> right(left.size(), T(-7));
        // Left is processed in place; it was taken by value, so the caller's vector is unchanged
        // and the returned copy holds the processed left.
        st.process(right.data(), left.data(), int(left.size()), silent);
        return {left, right};
    }
    static std::vector<T> noise(int n, unsigned seed = 1) { return test::noise<T>(size_t(n), seed, 0.5); }
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StereoizerTest, SampleTypes);

TYPED_TEST(StereoizerTest, LineAndDelayFollowTheRate) {
    using T = TypeParam;
    const struct {
        double rate;
        int capacity, size, delay;
    } cases[] = {{48000, 962, 1024, 521}, {44100, 884, 1024, 479}, {192000, 3847, 4096, 2087}};
    for (const auto& c : cases) {
        CStereoizer<T> s;
        s.setSampleRate(c.rate);
        EXPECT_EQ(s.getDelayLine().getCapacitySamples(), c.capacity) << c.rate;
        EXPECT_EQ(s.getDelayLine().getSize(), c.size) << c.rate;
        EXPECT_EQ(s.getTailSamples(), c.size) << c.rate;
        EXPECT_EQ(s.getReadDelay(), c.delay) << c.rate;
    }
}

TYPED_TEST(StereoizerTest, LeftPlusRightIsTwiceTheInput) {
    using T = TypeParam;
    const std::vector<T> x = this->noise(4096);
    const auto [left, right] = this->run(x);
    double side = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // Left is the input plus the side signal and right the input minus it, so their sum is
        // exactly twice the input up to rounding.
        ASSERT_NEAR(double(left[i]) + double(right[i]), 2.0 * double(x[i]), 1e-6) << i;
        side = std::max(side, std::abs(double(left[i] - x[i])));
    }
    // Measured as left minus input, this is the side signal's peak.
    EXPECT_GT(side, 0.01);  // the side signal is there once the line is filled
}

TYPED_TEST(StereoizerTest, SideSignalIsTheInputDelayedOnceTheLineIsFilled) {
    using T = TypeParam;
    // Right after a reset, an impulse's echo falls behind the fade: no side.
    // (The silence after it stays shorter than the line, which would
    // otherwise ring out and rest.)
    std::vector<T> impulse(2048, T(0));
    impulse[0] = T(1);
    // Only the first 1000 samples are run, so both outputs must equal the input exactly.
    const std::vector<T> first(impulse.begin(), impulse.begin() + 1000);
    auto [left0, right0] = this->run(first);
    EXPECT_EQ(left0, first);
    EXPECT_EQ(right0, first);

    // With the line filled, the side signal starts exactly read-delay later.
    auto [left, right] = this->run(impulse);
    for (int i = 0; i < 521; ++i) ASSERT_EQ(left[i], impulse[i]) << i;
    EXPECT_NE(left[521], T(0));
    // At 521 the input is zero, so left and right hold only plus and minus the side signal and are
    // exact negatives.
    EXPECT_EQ(double(left[521]), -double(right[521]));
}

TYPED_TEST(StereoizerTest, OffAndIdleCopiesLeftAndKeepsTheFlag) {
    using T = TypeParam;
    // A fresh stereoizer that was never switched on.
    CStereoizer<T> s;
    s.setSampleRate(48000.0);
    const std::vector<T> x = this->noise(256);
    std::vector<T> left = x, right(256, T(9));
    // Off and idle, process returns the silence flag it was given and copies left into right.
    EXPECT_TRUE(s.process(right.data(), left.data(), 256, true));
    EXPECT_FALSE(s.process(right.data(), left.data(), 256, false));
    EXPECT_EQ(left, x);
    EXPECT_EQ(right, x);
}

TYPED_TEST(StereoizerTest, RingsOutItsLineThenTurnsIdle) {
    using T = TypeParam;
    this->run(this->noise(2048));
    // Switched off: the line is fed zeros and the side rings out for 1024 samples.
    this->st.setOn(false);
    std::vector<T> zeros(256, T(0));
    int processed = 0;
    while (!this->st.isIdle()) {
        auto [left, right] = this->run(zeros);
        ++processed;
        // Four blocks of 256 make the 1024-sample line, after which the stereoizer must report
        // idle.
        ASSERT_LE(processed, 4);
        if (processed == 1) {
            EXPECT_NE(left, right);
        }
    }
    EXPECT_EQ(processed, 4);
    // Once idle, a silent call still writes right, replacing the -7 fill with the zero input.
    auto [left, right] = this->run(zeros, true);
    EXPECT_EQ(right, zeros);
}

TYPED_TEST(StereoizerTest, NonFiniteSamplesAreTakenAsZero) {
    using T = TypeParam;
    std::vector<T> clean = this->noise(3000);
    clean[1500] = T(0);
    std::vector<T> bad = clean;
    bad[1500] = std::numeric_limits<T>::quiet_NaN();
    const auto good = this->run(clean);
    // Clearing makes the second run start from the same empty line as the first, so outputs can be
    // compared exactly.
    this->st.makeIdleAndClear();
    const auto out = this->run(bad);
    EXPECT_EQ(out.first, good.first);
    EXPECT_EQ(out.second, good.second);
}

TEST(StereoizerSampleTypes, FloatAndDoubleAgree) {
    CStereoizer<float> f;
    CStereoizer<double> d;
    f.setSampleRate(44100.0);
    d.setSampleRate(44100.0);
    f.setOn(true);
    d.setOn(true);
    std::vector<float> lf(4096), rf(4096);
    for (int i = 0; i < 4096; ++i) lf[i] = float(0.4 * std::sin(0.013 * i) + 0.1 * std::sin(0.31 * i));
    std::vector<double> ld(lf.begin(), lf.end()), rd(4096);
    f.process(rf.data(), lf.data(), 4096, false);
    d.process(rd.data(), ld.data(), 4096, false);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_NEAR(lf[i], ld[i], 1e-5) << i;
        ASSERT_NEAR(rf[i], rd[i], 1e-5) << i;
    }
}

}  // namespace
}  // namespace Tolmer
