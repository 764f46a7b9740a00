/*
 * Tests the knob lookup tables, each a TaperTable of knots, values and slopes whose lookup
 * interpolates linearly between knots. The E12 tables are checked to store, at each quarter-knob
 * step, exactly the value a decimal literal would give in T. Sample lookups check interpolation
 * midway between entries, and the C12 table and the presence-row selector are checked for how they
 * are built. Positions outside 0..10, including infinity and NaN, are checked to stay on the
 * table's ends.
 */
#include "params/KnobTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace Tolmer {
namespace {

template <typename T>
class KnobTablesTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KnobTablesTest, SampleTypes);

// The relative tolerance is near float precision for float and far tighter for double.
template <typename T>
constexpr double kTolerance = sizeof(T) == 4 ? 2e-7 : 1e-14;

template <typename T>
void expectClose(T actual, double expected, const std::string& what) {
    // The tiny absolute term keeps the bound positive when the expected value is zero, as for R21
    // or volume at 0.
    EXPECT_NEAR(static_cast<double>(actual), expected, std::abs(expected) * kTolerance<T> + 1e-300) << what;
}

// The value a compiler gives the decimal literal m x 10^p in T.
template <typename T>
T literal(int m, int p) {
    // Parsing text such as "22e2" gives the nearest T to the decimal itself, which a product m ×
    // 10^p computed in floating point need not.
    const std::string text = std::to_string(m) + "e" + std::to_string(p);
    if constexpr (sizeof(T) == 4)
        return std::strtof(text.c_str(), nullptr);
    else
        return std::strtod(text.c_str(), nullptr);
}

TYPED_TEST(KnobTablesTest, E12TablesHoldTheExactDecimalsAtQuarterKnobSteps) {
    using T = TypeParam;
    static const int kMantissas[12] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
    const struct {
        const char* name;
        const TaperTable<T, 41>& table;
        int first;
        int decade;
        double firstValue;
        double lastValue;
    } tables[] = {
        {"kResistorE12From10", kResistorE12From10<T>, 0, 1, 10.0, 22e3},
        {"kResistorE12From100", kResistorE12From100<T>, 0, 2, 100.0, 220e3},
        {"kResistorE12From1k", kResistorE12From1k<T>, 0, 3, 1e3, 2.2e6},
        {"kCapacitorE12From10p", kCapacitorE12From10p<T>, 0, -11, 10e-12, 22e-9},
        {"kCapacitorE12From220p", kCapacitorE12From220p<T>, 4, -10, 220e-12, 470e-9},
        {"kCapacitorE12From150n", kCapacitorE12From150n<T>, 2, -7, 150e-9, 330e-6},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        for (int i = 0; i < 41; ++i) {
            // k offsets into the E12 sequence. For kCapacitorE12From220p, first 4 and decade -10:
            // i=0 gives mantissa 22 and exponent -11 (220 pF); i=40 gives k=44, mantissa 47 and
            // exponent -8 (470 nF), matching lastValue.
            const int k = i + t.first;
            // 41 knots at quarter steps cover knob 0 to 10.
            EXPECT_EQ(t.table.knots[i], T(0.25 * i));
            EXPECT_EQ(t.table.values[i], literal<T>(kMantissas[k % 12], t.decade - 1 + k / 12)) << i;
            // Knots exactly on a table entry read that entry.
            expectClose(t.table.lookup(T(0.25 * i)), static_cast<double>(t.table.values[i]), std::to_string(i));
        }
        // The last knot has no segment after it, so its slope is zero.
        EXPECT_EQ(t.table.slopes[40], T(0));
        expectClose(t.table.lookup(T(0)), t.firstValue, "knob 0");
        expectClose(t.table.lookup(T(10)), t.lastValue, "knob 10");
    }
}

TYPED_TEST(KnobTablesTest, LookupsAtSamplePoints) {
    using T = TypeParam;
    const struct {
        const char* name;
        T value;
        double expected;
    } cases[] = {
        {"E12 from 100 at 2.75", kResistorE12From100<T>.lookup(T(2.75)), 820.0},
        {"E12 from 100 at 9", kResistorE12From100<T>.lookup(T(9)), 100e3},
        {"E12 from 100 at 10", kResistorE12From100<T>.lookup(T(10)), 220e3},
        {"E12 from 1k at 1", kResistorE12From1k<T>.lookup(T(1)), 2200.0},
        {"E12 from 1k at 1.125 (midway 2.2k..2.7k)", kResistorE12From1k<T>.lookup(T(1.125)), 2450.0},
        {"E12 from 1k at 5", kResistorE12From1k<T>.lookup(T(5)), 47e3},
        {"E12 from 10 at 5", kResistorE12From10<T>.lookup(T(5)), 470.0},
        {"E12 from 10p at 5", kCapacitorE12From10p<T>.lookup(T(5)), 470e-12},
        {"E12 from 220p at 5", kCapacitorE12From220p<T>.lookup(T(5)), 10e-9},
        {"E12 from 150n at 2", kCapacitorE12From150n<T>.lookup(T(2)), 680e-9},
        {"E12 from 150n at 5", kCapacitorE12From150n<T>.lookup(T(5)), 6.8e-6},
        {"E12 from 150n at 10", kCapacitorE12From150n<T>.lookup(T(10)), 330e-6},
        {"R21 at 0", resistorR21FromKnob<T>(0.0), 0.0},
        {"R21 at 1", resistorR21FromKnob<T>(1.0), 2200.0},
        {"R21 at 5", resistorR21FromKnob<T>(5.0), 47e3},
        {"R21 at 9.75", resistorR21FromKnob<T>(9.75), 1.8e6},
        {"R21 at 10", resistorR21FromKnob<T>(10.0), 1e9},
        {"pot at 2.5 (midway 10k..15k)", kPotValueTable<T>.lookup(T(2.5)), 12500.0},
        {"pot at 4", kPotValueTable<T>.lookup(T(4)), 25e3},
        {"pot at 10", kPotValueTable<T>.lookup(T(10)), 1e6},
        {"volume at 0", kVolumeTaper<T>.lookup(T(0)), 0.0},
        {"volume at 4 (midway 0.037..0.086)", kVolumeTaper<T>.lookup(T(4)), 0.0615},
        {"volume at 10", kVolumeTaper<T>.lookup(T(10)), 1.0},
        {"presence A at 5", presencePotTable<T>(0).lookup(T(5)), 5e3},
        {"presence B at 5", presencePotTable<T>(1).lookup(T(5)), 25e3},
        {"presence A at 10", presencePotTable<T>(0).lookup(T(10)), 100e3},
        {"presence B at 10", presencePotTable<T>(1).lookup(T(10)), 500e3},
        {"C12 at 0", kCapacitorE12From22n<T>.lookup(T(0)), 22e-9},
        {"C12 at 0.25", kCapacitorE12From22n<T>.lookup(T(0.25)), 24.5e-9},
        {"C12 at 10", kCapacitorE12From22n<T>.lookup(T(10)), 1e-6},
    };
    // Midway cases check linear interpolation: knob 1.125 lies halfway between the 2.2k entry at
    // 1.0 and the 2.7k entry at 1.25, giving 2450.
    for (const auto& c : cases) expectClose(c.value, c.expected, c.name);
}

TYPED_TEST(KnobTablesTest, C12SlopesAreTwiceTheStepAndPresenceRowsAreClamped) {
    using T = TypeParam;
    // C12 has 21 entries over knob 0..10, so knots are 0.5 apart and each slope, per knob unit, is
    // twice the step between entries; 22n to 27n gives 24.5n at knob 0.25.
    const auto& c12 = kCapacitorE12From22n<T>;
    for (int i = 0; i + 1 < 21; ++i)
        EXPECT_EQ(c12.slopes[i], T((detail::kC12Values[i + 1] - detail::kC12Values[i]) * 2.0)) << i;
    // The row index is clamped to 0..1, and comparing addresses shows a reference to the stored
    // row is returned.
    EXPECT_EQ(&presencePotTable<T>(-1), &kPresencePotTable<T>[0]);
    EXPECT_EQ(&presencePotTable<T>(2), &kPresencePotTable<T>[1]);
    EXPECT_EQ(&presencePotTable<T>(1000), &kPresencePotTable<T>[1]);
}

TYPED_TEST(KnobTablesTest, OutOfRangePositionsNeverReadPastTheTable) {
    using T = TypeParam;
    const auto& pot = kPotValueTable<T>;
    // Above the last knot: the value of the last knot.
    EXPECT_EQ(pot.lookup(T(10.5)), pot.lookup(T(10)));
    EXPECT_EQ(pot.lookup(T(1e30)), pot.lookup(T(10)));
    EXPECT_EQ(pot.lookup(std::numeric_limits<T>::infinity()), pot.lookup(T(10)));
    EXPECT_EQ(pot.lookup(std::numeric_limits<T>::quiet_NaN()), pot.lookup(T(10)));
    // Below the first knot: segment 0 extended (2500 ohm per knob step).
    expectClose(pot.lookup(T(-0.5)), 1250.0, "pot at -0.5");
    expectClose(kResistorE12From100<T>.lookup(T(-0.25)), 80.0, "E12 from 100 at -0.25");
}

}  // namespace
}  // namespace Tolmer
