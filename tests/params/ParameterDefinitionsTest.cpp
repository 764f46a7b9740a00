/*
 * Tests the parameter table parameterDefinitions and the conversion normalizedToPlain. A
 * parameterized suite runs rows of id, normalized input and expected plain value through the
 * conversion, covering a four-entry list, a switch, ranges and not-available records, with NaN and
 * out-of-range inputs. The other tests check invariants every record keeps: names, step counts,
 * defaults within their range, units, route slots, list tables and the four-character ids.
 */
#include "params/ParameterDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "support/CaseNames.h"

using namespace Tolmer;

namespace {

// One conversion row: the parameter id, the normalized input and the plain value expected.
struct ConversionCase {
    int id;
    double normalized;
    double plain;
};

// Lets gtest print a failing row readably instead of as raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << "id " << c.id << " x " << c.normalized << " -> " << c.plain;
}

class NormalizedToPlain : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(NormalizedToPlain, GivesThePlainValue) {
    const auto c = GetParam();
    EXPECT_DOUBLE_EQ(normalizedToPlain(parameterDefinitions[c.id], c.normalized), c.plain)
        << "id " << c.id << " x " << c.normalized;
}

// The next double above 0.25: the list cases show 0.25 itself still gives entry 0 while this gives
// entry 1.
const double kJustAboveQuarter = std::nextafter(0.25, 1.0);
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizedToPlain,
    ::testing::Values(
        // a list of 4 entries ("Up Sampling")
        ConversionCase{kParamUpSampling, 0.0, 0.0}, ConversionCase{kParamUpSampling, 0.25, 0.0},
        ConversionCase{kParamUpSampling, kJustAboveQuarter, 1.0},
        ConversionCase{kParamUpSampling, 0.3, 1.0}, ConversionCase{kParamUpSampling, 1.0 / 3.0, 1.0},
        ConversionCase{kParamUpSampling, 2.0 / 3.0, 2.0},
        ConversionCase{kParamUpSampling, 0.75, 2.0}, ConversionCase{kParamUpSampling, 1.0, 3.0},
        ConversionCase{kParamUpSampling, kNaN, 0.0},
        // out-of-range inputs are held to 0..1
        ConversionCase{kParamUpSampling, 7.0, 3.0}, ConversionCase{kParamUpSampling, -2.0, 0.0},
        // a switch
        ConversionCase{kParamBypass, 0.5, 0.0}, ConversionCase{kParamBypass, 0.5000001, 1.0},
        ConversionCase{kParamBypass, 0.51, 1.0}, ConversionCase{kParamBypass, 0.0, 0.0},
        ConversionCase{kParamBypass, kNaN, 0.0},
        // ranges
        ConversionCase{kParamInput, 0.0, -25.0}, ConversionCase{kParamInput, 0.5, 0.0},
        ConversionCase{kParamInput, 1.0, 25.0}, ConversionCase{kParamPTubeBias, 0.5, -35.0},
        ConversionCase{kParamGateThreshold, 0.5, -105.0}, ConversionCase{kParamBass, 0.25, 2.5},
        // not-available ids always give their default
        ConversionCase{kParamNoiseGate, 0.0, 1.0}, ConversionCase{kParamCabinetSim, 0.0, 1.0},
        ConversionCase{kParamCabinetSim, 1.0, 1.0}, ConversionCase{kParamGateType, 0.0, 2.0},
        ConversionCase{kParamGateType, kNaN, 2.0}, ConversionCase{kParamStereoizer, 0.0, 1.0},
        ConversionCase{kParamR3, 1.0, 5.5}, ConversionCase{kParamR45, 0.0, 9.0}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        // Each generated test name joins the row index with its id and normalized value.
        return TestHost::indexedName(info.index, "id" + std::to_string(info.param.id) + "_at_" +
                                                     TestHost::numberName(info.param.normalized));
    });

// Unlike lists and switches, which give 0 for NaN, a range gives NaN.
TEST(NormalizedToPlainNaN, RangeGivesNaNSoTheCallerKeepsItsValue) {
    EXPECT_TRUE(std::isnan(normalizedToPlain(parameterDefinitions[kParamInput], kNaN)));
}

// A record kept only for its place is marked so in its name, and only such
// a record is.
TEST(ParameterTable, NotAvailableRecordsAreNamedSo) {
    // The table size must equal kNumParameters so indexing by any id stays in bounds.
    ASSERT_EQ(parameterDefinitions.size(), size_t(kNumParameters));
    for (int id = 0; id < kNumParameters; ++id) {
        const auto& d = parameterDefinitions[id];
        // A record is not available exactly when its name ends in " (N/A)", in both directions.
        EXPECT_EQ(d.notAvailable, d.name.ends_with(" (N/A)")) << id;
    }
}

// A switch has one step, a list one per name after the first, a range one
// per unit of its span; every default lies in its range.
TEST(ParameterTable, StepCountsRangesAndUnits) {
    for (int id = 0; id < kNumParameters; ++id) {
        const auto& d = parameterDefinitions[id];
        EXPECT_GT(d.range, 0.0) << id;
        EXPECT_GE(d.defaultValue, d.minValue) << id;
        EXPECT_LE(d.defaultValue, d.maxValue) << id;
        if (d.kind == kParamKindSwitch) {
            EXPECT_EQ(d.stepCount, 1) << id;
        }
        if (d.kind == kParamKindList) {
            EXPECT_EQ(size_t(d.stepCount) + 1, d.listNames.size()) << id;
        }
        if (d.kind == kParamKindRange) {
            EXPECT_EQ(d.stepCount, int(d.range)) << id;
        }
        // rangeInverse must be the reciprocal of range.
        EXPECT_DOUBLE_EQ(d.range * d.rangeInverse, 1.0) << id;
        const bool dB = id == kParamInput || id == kParamOutput || id == kParamGateThreshold || id == kParamBoost;
        EXPECT_EQ(d.unit, dB ? "dB" : id == kParamPTubeBias ? "V" : "") << id;
        // Records from kParamLanguage on have empty names, and only they do.
        EXPECT_EQ(d.name.empty(), id >= kParamLanguage) << id;
        const bool topSlot = id == 0 || id == kParamLanguage;
        // Only id 0 and kParamLanguage have route slot -1; their sub-slot is -1 and every other
        // record's is 0.
        EXPECT_EQ(d.routeSlot == -1, topSlot) << id;
        EXPECT_EQ(d.routeSubSlot, topSlot ? -1 : 0) << id;
    }
}

// Each deferred setting names a pending slot, and every slot is named.
TEST(ParameterTable, RoutesAndSlots) {
    std::set<int> usedSlots;
    for (int id = 0; id < kNumParameters; ++id) {
        const auto& d = parameterDefinitions[id];
        if (d.route == kRouteDeferred) {
            EXPECT_GE(d.routeSlot, 0) << id;
            EXPECT_LT(d.routeSlot, kNumPendingSettings) << id;
            usedSlots.insert(d.routeSlot);
        }
    }
    // Every slot id is checked to be in range, so a set of kNumPendingSettings members means every
    // slot is used.
    EXPECT_EQ(usedSlots.size(), size_t(kNumPendingSettings));
}

// The names hosts show and store for list values: the list tables are the
// ones the records name, in their order.
TEST(ListNames, EveryListHasStepCountPlusOneEntries) {
    for (const ParameterDefinition& d : parameterDefinitions) {
        if (!d.listNames.empty()) {
            EXPECT_EQ(size_t(d.stepCount) + 1, d.listNames.size()) << d.name;
        }
    }
    // Comparing data pointers shows the record refers to the very array upSamplingNames, not a
    // copy.
    EXPECT_EQ(parameterDefinitions[kParamUpSampling].listNames.data(), upSamplingNames.data());
    EXPECT_EQ(upSamplingNames[2], "176.4/192kHz");
    EXPECT_EQ(chModeNames[kChModeJump], "Jump");
    EXPECT_EQ(attenuatorNames[kNumAttenuatorTypes - 1], "1%/5%");
}

TEST(ParameterIds, FourCharacterCodes) {
    // Each id packs four characters big-endian, the first character in the top byte.
    EXPECT_EQ(kFactoryPresetListId, ('p' << 24 | 'r' << 16 | 's' << 8 | 't'));
    EXPECT_EQ(kResetParamId, ('r' << 24 | 'e' << 16 | 's' << 8 | 't'));
}

}  // namespace
