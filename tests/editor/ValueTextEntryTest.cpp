// Typed values in the value fields: each field's rule for knob positions,
// gains, boost, gate threshold and tube bias, texts without a number, not-a-
// number and infinities, trailing units, and the decimal point read the same
// under a German numeric locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "editor/ValueTextEntry.h"

using namespace Tolmer;

namespace {

struct Case {
    TextToValueFunction function;
    const char* name;
    const char* text;
    float expected;
};

float convert(TextToValueFunction f, const char* text) {
    float value = -1.f;
    EXPECT_TRUE(f(text, value, nullptr)) << text;
    return value;
}

const Case kCases[] = {
    {knobTextToValue, "knob", "5", 0.5f},
    {knobTextToValue, "knob", "10", 1.f},
    {knobTextToValue, "knob", "12", 1.f},
    {knobTextToValue, "knob", "0", 0.f},
    {knobTextToValue, "knob", "-3", 0.f},
    {knobTextToValue, "knob", "loud", 0.f},
    {knobTextToValue, "knob", "", 0.f},
    {knobTextToValue, "knob", "2.5", 0.25f},
    {knobTextToValue, "knob", "  7.5 of 10", 0.75f},
    {knobTextToValue, "knob", "nan", 0.f},
    {knobTextToValue, "knob", "inf", 1.f},
    {knobTextToValue, "knob", "-inf", 0.f},
    {knobTextToValue, "knob", "+7.5", 0.75f},
    {knobTextToValue, "knob", "+-7", 0.f},
    {knobTextToValue, "knob", "1e999", 1.f},   // too large for a float: infinite
    {knobTextToValue, "knob", "-1e999", 0.f},
    {gainTextToValue, "gain", "0", 0.5f},
    {gainTextToValue, "gain", "dB", 0.5f},
    {gainTextToValue, "gain", "25", 1.f},
    {gainTextToValue, "gain", "30", 1.f},
    {gainTextToValue, "gain", "-25", 0.f},
    {gainTextToValue, "gain", "-40", 0.f},
    {gainTextToValue, "gain", "-6", -6.f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "3 dB", 3.f * 0.02f + 0.5f},
    {gainTextToValue, "gain", "nan", 0.f},
    {gainTextToValue, "gain", "infinity", 1.f},
    {gainTextToValue, "gain", "-inf", 0.f},
    {gainTextToValue, "gain", "1e-999", 0.5f},  // too small: zero
    {boostTextToValue, "boost", "10", 0.5f},
    {boostTextToValue, "boost", "20", 1.f},
    {boostTextToValue, "boost", "-1", 0.f},
    {boostTextToValue, "boost", "nan", 0.f},
    {boostTextToValue, "boost", "inf", 1.f},
    {gateThresholdTextToValue, "gate", "-105", 0.5f},
    {gateThresholdTextToValue, "gate", "-80", 1.f},
    {gateThresholdTextToValue, "gate", "0", 1.f},
    {gateThresholdTextToValue, "gate", "quiet", 1.f},
    {gateThresholdTextToValue, "gate", "-130", 0.f},
    {gateThresholdTextToValue, "gate", "-200", 0.f},
    {gateThresholdTextToValue, "gate", "nan", 1.f},
    {gateThresholdTextToValue, "gate", "-inf", 0.f},
    {tubeBiasTextToValue, "bias", "-20", 1.f},
    {tubeBiasTextToValue, "bias", "0", 1.f},
    {tubeBiasTextToValue, "bias", "V", 1.f},
    {tubeBiasTextToValue, "bias", "-50", 0.f},
    {tubeBiasTextToValue, "bias", "-35", 0.5f},
    {tubeBiasTextToValue, "bias", "nan", 1.f},
    {tubeBiasTextToValue, "bias", "inf", 1.f},
    {tubeBiasTextToValue, "bias", "-inf", 0.f},
};

void expectAllCases() {
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(convert(c.function, c.text), c.expected) << c.name << " field, text \"" << c.text << "\"";
}

TEST(ValueTextEntry, EachFieldReadsItsUnitAndHoldsTheRange) {
    expectAllCases();
    // The examples that come out of single-precision arithmetic exactly so.
    EXPECT_NEAR(convert(gainTextToValue, "-6"), 0.38f, 1e-6f);
    EXPECT_NEAR(convert(gainTextToValue, "3 dB"), 0.56f, 1e-6f);
    EXPECT_NEAR(convert(tubeBiasTextToValue, "-35"), 0.5f, 1e-6f);
    float value = 0.5f;
    EXPECT_TRUE(knobTextToValue(nullptr, value, nullptr));
    EXPECT_EQ(value, 0.f);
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

// A user whose numbers are written with a decimal comma still types a value
// with a point, as every field shows it.
TEST(ValueTextEntry, DecimalPointUnderAGermanNumericLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    expectAllCases();
    EXPECT_FLOAT_EQ(convert(knobTextToValue, "2.5"), 0.25f);
    // The comma ends the number, as it does for every other user.
    EXPECT_FLOAT_EQ(convert(knobTextToValue, "2,5"), 0.2f);
    EXPECT_FLOAT_EQ(convert(gateThresholdTextToValue, "-97.5"), 0.65f);
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
