#include "amp/design/DriveLimit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tolmer {
namespace {

// The limit as the circuit applies it to the negated stage output d.
double limited(const design::DriveLimit& l, double d) {
    if (d <= l.driveLimitKneeLow) return d;
    if (d >= l.driveLimitKneeHigh) return l.driveLimitLevel;
    return l.driveLimitLevel - l.driveLimitCurve * std::pow(d - (l.driveLimitKneeLow + l.driveLimitWidth), 2);
}

TEST(DriveLimit, MiddleAtZeroWithDefaultResistors) {
    const design::DriveLimit l = design::designDriveLimit(0.0, 25000.0, 33000.0, 100000.0);
    EXPECT_NEAR(l.driveLimitLevel, 0.14887218, 5e-9);
    EXPECT_DOUBLE_EQ(l.driveLimitLevel, 6e-6 * (33000.0 * 100000.0 / 133000.0));
    EXPECT_EQ(l.driveLimitCurve, 50.0);
    EXPECT_DOUBLE_EQ(l.driveLimitWidth, 0.01);
    EXPECT_DOUBLE_EQ(l.driveLimitKneeLow, l.driveLimitLevel - 0.005);
    EXPECT_DOUBLE_EQ(l.driveLimitKneeHigh, l.driveLimitLevel + 0.005);
}

// The knee joins the straight part and the flat level without a step or a kink,
// for a large level (curve floored at 50) and a small one (knee from 0 to 2·level).
TEST(DriveLimit, KneeIsSmooth) {
    struct Case {
        double middle, vr6, r13, r12;
    } cases[] = {{0.0, 25000.0, 33000.0, 100000.0}, {0.97, 1000000.0, 2200000.0, 2200000.0}, {0.0, 25000.0, 1000.0, 1000.0}};
    for (const Case& c : cases) {
        const design::DriveLimit l = design::designDriveLimit(c.middle, c.vr6, c.r13, c.r12);
        const double h = 1e-7;
        EXPECT_NEAR(limited(l, l.driveLimitKneeLow + h), l.driveLimitKneeLow + h, 1e-12);
        EXPECT_NEAR((limited(l, l.driveLimitKneeLow + h) - limited(l, l.driveLimitKneeLow)) / h, 1.0, 1e-4);
        EXPECT_NEAR(limited(l, l.driveLimitKneeHigh - h), l.driveLimitLevel, 1e-10);
        EXPECT_NEAR(l.driveLimitKneeHigh - l.driveLimitKneeLow, l.driveLimitWidth, 1e-15);
        EXPECT_GE(l.driveLimitKneeLow, -1e-18);
    }
    const design::DriveLimit small = design::designDriveLimit(0.0, 25000.0, 1000.0, 1000.0);
    EXPECT_DOUBLE_EQ(small.driveLimitLevel, 0.003);
    EXPECT_DOUBLE_EQ(small.driveLimitCurve, 0.25 / 0.003);
    EXPECT_NEAR(small.driveLimitKneeLow, 0.0, 1e-18);
    EXPECT_DOUBLE_EQ(small.driveLimitKneeHigh, 0.006);
}

}  // namespace
}  // namespace Tolmer
