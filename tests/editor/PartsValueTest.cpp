// Component values of the trims from the amp model's knob tables, and their
// texts with SI prefixes: the rules per part, the knob ends, interpolation
// between knots, prefix boundaries, a decimal point whatever the locale,
// and UTF-16 value texts converted to UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "editor/HostText.h"
#include "editor/PartsValue.h"
#include "params/ParameterDefinitions.h"
#include "support/GermanNumericLocale.h"

using namespace Tolmer;

namespace {

std::string partsText(int32_t id, double plain, int32_t presenceType = 0) {
    double value = -1;
    EXPECT_TRUE(partsComponentValue(id, plain, presenceType, value)) << id;
    return formatSiValue(static_cast<float>(value));
}

TEST(PartsValue, TrimsShowTheirComponentValues) {
    struct Case {
        int32_t id;
        double knob;
        int32_t presenceType;
        const char* text;
    };
    const Case cases[] = {
        {kParamR9, 8, 0, "470.00k"},      // default of R9
        {kParamR21, 10, 0, "1.00G"},      // the feedback resistor open
        {kParamR21, 0, 0, "0.00"},        // shorted
        {kParamR21, 5, 0, "47.00k"},
        {kParamC1, 0, 0, "0.00"},
        {kParamC1, 0.25, 0, "180.00n"},
        {kParamC1, 10, 0, "330.00u"},
        {kParamC12, 10, 0, "1.00u"},
        {kParamC12, 0, 0, "22.00n"},
        {kParamVR8, 10, 0, "100.00k"},    // "1959/1987"
        {kParamVR8, 10, 1, "500.00k"},    // "2203/2204"
        {kParamR1, 0, 0, "100.00"},       // no prefix below 1000
        {kParamR13, 2.1, 0, "5.06k"},     // 4700 + 0.1 x 3600
        {kParamR13, 0, 0, "1.00k"},
        {kParamR3, 10, 0, "2.20M"},
        {kParamR17, 0, 0, "10.00"},
        {kParamR34, 0, 0, "0.00"},
        {kParamR34, 0.25, 0, "120.00"},
        {kParamVR5, 2.5, 0, "12.50k"},    // halfway between 10k and 15k
        {kParamVR3, 10, 0, "1.00M"},
        {kParamC3, 0, 0, "220.00p"},
        {kParamC3, 10, 0, "470.00n"},
        {kParamC6, 0, 0, "10.00p"},
        {kParamC6, 10, 0, "22.00n"},
        {kParamC7, 10, 0, "330.00u"},
    };
    for (const Case& c : cases) EXPECT_EQ(partsText(c.id, c.knob, c.presenceType), c.text) << "id " << c.id << " at " << c.knob;
    // Every amp part 29 to 79 has a rule; other ids have none.
    for (int32_t id = kParamR1; id <= kLastAmpParam; ++id) {
        double v = -1;
        EXPECT_TRUE(partsComponentValue(id, 5.0, 0, v)) << id;
        EXPECT_GE(v, 0.0) << id;
    }
    double v = -1;
    EXPECT_FALSE(partsComponentValue(kParamBass, 5.0, 0, v));
    EXPECT_FALSE(partsComponentValue(kParamLanguage, 5.0, 0, v));
    EXPECT_EQ(v, -1);
}

TEST(PartsValue, SiPrefixesAndFixedTexts) {
    EXPECT_EQ(formatSiValue(0.f), "0.00");
    EXPECT_EQ(formatSiValue(1000.f), "1.00k");
    EXPECT_EQ(formatSiValue(1e6f), "1.00M");
    EXPECT_EQ(formatSiValue(999.f), "999.00");
    EXPECT_EQ(formatSiValue(1.f), "1.00");
    EXPECT_EQ(formatSiValue(0.5f), "500.00m");
    EXPECT_EQ(formatSiValue(4.7e-6f), "4.70u");
    EXPECT_EQ(formatSiValue(2.2e-10f), "220.00p");
    EXPECT_EQ(formatSiValue(-1e-12f), "-1.00p");  // negative values fall to the last row
    EXPECT_EQ(formatFixed(2.675, 2), "2.67");  // the double just below 2.675
    EXPECT_EQ(formatFixed(-0.5, 0), "-0");
    EXPECT_EQ(formatFixed(1e21, 2), "1000000000000000000000.00");
    EXPECT_EQ(formatFixed(3.14159f, 3), "3.142");
    EXPECT_EQ(formatFixed(NAN, 2), "nan");
    EXPECT_EQ(formatFixed(-INFINITY, 2), "-inf");
}

TEST(PartsValue, DecimalPointUnderAGermanNumericLocale) {
    const TestHost::GermanNumericLocale german;
    if (!german.name()) GTEST_SKIP() << TestHost::GermanNumericLocale::missing();
    EXPECT_EQ(partsText(kParamR9, 8), "470.00k");
    EXPECT_EQ(formatFixed(1234.5, 2), "1234.50");
}

TEST(HostText, Utf16TextsBecomeUtf8) {
    EXPECT_EQ(utf16ToUtf8(u"-6.0 dB", 128), "-6.0 dB");
    EXPECT_EQ(utf16ToUtf8(u"\u65e5\u672c\u00b5", 128), "\u65e5\u672c\u00b5");
    EXPECT_EQ(utf16ToUtf8(u"\U0001F3B8!", 128), "\U0001F3B8!");
    // Cut after the first unit of a pair, or a lone half: the replacement character.
    EXPECT_EQ(utf16ToUtf8(u"\U0001F3B8", 1), "\uFFFD");
    const char16_t lone[] = {u'a', 0xDC00, u'b', 0};
    EXPECT_EQ(utf16ToUtf8(lone, 128), "a\uFFFDb");
    EXPECT_EQ(utf16ToUtf8(u"abcdef", 3), "abc");
    EXPECT_EQ(utf16ToUtf8(nullptr, 128), "");
}

}  // namespace
