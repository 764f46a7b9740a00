// Typed values in the value fields: each field's rule for knob positions,
// gains, boost, gate threshold and tube bias, the field's unit after the
// number, texts that are not one number refused, and the same results under
// a German numeric locale, whose users may type a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "editor/ValueTextEntry.h"
#include "support/GermanNumericLocale.h"

using namespace Tolmer;

namespace {

constexpr float kRefused = -1.f;  // the function says false and leaves the value

struct Case {
    TextToValueFunction function;
    const char* name;
    const char* text;
    float expected;  // or kRefused
};

const Case kCases[] = {
    {knobTextToValue, "knob", "5", 0.5f},
    {knobTextToValue, "knob", "10", 1.f},
    {knobTextToValue, "knob", "12", 1.f},  // beyond the range: its end
    {knobTextToValue, "knob", "0", 0.f},
    {knobTextToValue, "knob", "-3", 0.f},
    {knobTextToValue, "knob", "2.5", 0.25f},
    {knobTextToValue, "knob", "2,5", 0.25f},  // a decimal comma
    {knobTextToValue, "knob", ".5", 0.05f},
    {knobTextToValue, "knob", "5.", 0.5f},
    {knobTextToValue, "knob", "  7.5  ", 0.75f},
    {knobTextToValue, "knob", "+7.5", 0.75f},
    {knobTextToValue, "knob", "7.503.3", kRefused},  // two decimal marks
    {knobTextToValue, "knob", "7.5,3", kRefused},
    {knobTextToValue, "knob", "7.5x", kRefused},  // other characters
    {knobTextToValue, "knob", "7.5 of 10", kRefused},
    {knobTextToValue, "knob", "7 5", kRefused},
    {knobTextToValue, "knob", "5 dB", kRefused},  // not this field's unit
    {knobTextToValue, "knob", "loud", kRefused},
    {knobTextToValue, "knob", "", kRefused},
    {knobTextToValue, "knob", "  ", kRefused},
    {knobTextToValue, "knob", "-", kRefused},
    {knobTextToValue, "knob", ".", kRefused},
    {knobTextToValue, "knob", "+-7", kRefused},
    {knobTextToValue, "knob", "1e3", kRefused},
    {knobTextToValue, "knob", "nan", kRefused},
    {knobTextToValue, "knob", "inf", kRefused},
    {knobTextToValue, "knob", "99999999999999999999999999999999999999999", 1.f},
    {gainTextToValue, "gain", "0", 0.5f},
    {gainTextToValue, "gain", "25", 1.f},
    {gainTextToValue, "gain", "30", 1.f},
    {gainTextToValue, "gain", "-25", 0.f},
    {gainTextToValue, "gain", "-40", 0.f},
    {gainTextToValue, "gain", "-6", -6.f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "3 dB", 3.f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "3dB", 3.f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "-1,5 db", -1.5f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "dB", kRefused},
    {gainTextToValue, "gain", "3 dB dB", kRefused},
    {gainTextToValue, "gain", "3 V", kRefused},
    {boostTextToValue, "boost", "10", 0.5f},
    {boostTextToValue, "boost", "20", 1.f},
    {boostTextToValue, "boost", "-1", 0.f},
    {boostTextToValue, "boost", "5 dB", 0.25f},
    {boostTextToValue, "boost", "x", kRefused},
    {gateThresholdTextToValue, "gate", "-105", 0.5f},
    {gateThresholdTextToValue, "gate", "-80", 1.f},
    {gateThresholdTextToValue, "gate", "0", 1.f},
    {gateThresholdTextToValue, "gate", "-130", 0.f},
    {gateThresholdTextToValue, "gate", "-200", 0.f},
    {gateThresholdTextToValue, "gate", "-97,5 dB", 0.65f},
    {gateThresholdTextToValue, "gate", "quiet", kRefused},
    {tubeBiasTextToValue, "bias", "-20", 1.f},
    {tubeBiasTextToValue, "bias", "0", 1.f},
    {tubeBiasTextToValue, "bias", "-50", 0.f},
    {tubeBiasTextToValue, "bias", "-35", 0.5f},
    {tubeBiasTextToValue, "bias", "-35 v", 0.5f},
    {tubeBiasTextToValue, "bias", "V", kRefused},
    {tubeBiasTextToValue, "bias", "-35 dB", kRefused},
};

void expectAllCases() {
    for (const Case& c : kCases) {
        float value = kRefused;
        const bool taken = c.function(c.text, value, nullptr);
        EXPECT_EQ(taken, c.expected != kRefused) << c.name << " field, text \"" << c.text << "\"";
        EXPECT_FLOAT_EQ(value, c.expected) << c.name << " field, text \"" << c.text << "\"";
    }
}

TEST(ValueTextEntry, EachFieldReadsOneNumberInItsUnitAndHoldsTheRange) {
    expectAllCases();
    // The examples that come out of single-precision arithmetic exactly so.
    float value = 0.f;
    EXPECT_TRUE(gainTextToValue("-6", value, nullptr));
    EXPECT_NEAR(value, 0.38f, 1e-6f);
    EXPECT_TRUE(tubeBiasTextToValue("-35", value, nullptr));
    EXPECT_NEAR(value, 0.5f, 1e-6f);
    value = 0.5f;
    EXPECT_FALSE(knobTextToValue(nullptr, value, nullptr));
    EXPECT_EQ(value, 0.5f);
}

TEST(ValueTextEntry, NormalizedValueOfAPlainValueWithinARecord) {
    const ParameterDefinition& gate = parameterDefinitions[kParamGateThreshold];
    EXPECT_FLOAT_EQ(plainToNormalized(gate, -130.f), 0.f);
    EXPECT_FLOAT_EQ(plainToNormalized(gate, -90.f), 0.8f);
    EXPECT_FLOAT_EQ(plainToNormalized(gate, NAN), 1.f);
    const ParameterDefinition& bias = parameterDefinitions[kParamPTubeBias];
    EXPECT_FLOAT_EQ(plainToNormalized(bias, -20.f), 1.f);
    EXPECT_FLOAT_EQ(plainToNormalized(bias, -40.f), 10.f * (1.f / 30.f));
}

// The same texts give the same values whatever the process's numeric
// locale (a host may set a German one, whose users write a decimal comma).
TEST(ValueTextEntry, SameResultsUnderAGermanNumericLocale) {
    const TestHost::GermanNumericLocale german;
    if (!german.name()) GTEST_SKIP() << TestHost::GermanNumericLocale::missing();
    expectAllCases();
}

}  // namespace
