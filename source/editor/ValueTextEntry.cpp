#include "editor/ValueTextEntry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace Tolmer {

namespace {

// The value of a number too large or too small for a float that `number`
// (from_chars' match) writes: infinite with its sign, or zero.
float outOfRange(const char* number, const char* end) {
    const bool negative = *number == '-';
    const char* exponent = std::find_if(number, end, [](char c) { return c == 'e' || c == 'E'; });
    bool large;
    if (exponent != end) {
        large = exponent + 1 < end && exponent[1] != '-';
    } else {
        const char* digit = number + (negative ? 1 : 0);
        while (digit < end && *digit == '0') ++digit;
        large = digit < end && *digit != '.';
    }
    const float magnitude = large ? std::numeric_limits<float>::infinity() : 0.f;
    return negative ? -magnitude : magnitude;
}

}  // namespace

// As strtof reads in the "C" locale (blanks first, a sign, the longest
// number at the start, "inf" and "nan"), on every platform and whatever the
// user's locale.
float readTypedNumber(const char* text) {
    if (!text) return 0.f;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (*text == '+' && text[1] != '+' && text[1] != '-') ++text;
    const char* end = text + std::strlen(text);
    float value = 0.f;
    const std::from_chars_result r = std::from_chars(text, end, value);
    if (r.ec == std::errc::result_out_of_range) return outOfRange(text, r.ptr);
    return r.ec == std::errc() ? value : 0.f;
}

bool knobTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    const float v = readTypedNumber(text);
    if (v >= 10.f)
        value = 1.f;
    else if (v > 0.f)
        value = v * 0.1f;
    else
        value = 0.f;
    return true;
}

bool gainTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    const float v = readTypedNumber(text);
    if (v >= 25.f)
        value = 1.f;
    else if (v > -25.f)
        value = v * 0.02f + 0.5f;
    else
        value = 0.f;
    return true;
}

bool boostTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    const float v = readTypedNumber(text);
    if (v >= 20.f)
        value = 1.f;
    else if (v > 0.f)
        value = v * 0.05f;
    else
        value = 0.f;
    return true;
}

bool gateThresholdTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    value = plainToNormalized(parameterDefinitions[kParamGateThreshold], readTypedNumber(text));
    return true;
}

bool tubeBiasTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    value = plainToNormalized(parameterDefinitions[kParamPTubeBias], readTypedNumber(text));
    return true;
}

float plainToNormalized(ParameterDefinition record, float plain) {
    const float max = static_cast<float>(record.maxValue);
    if (!(plain < max)) return 1.f;
    const float min = static_cast<float>(record.minValue);
    if (!(plain > min)) return 0.f;
    const float r = 1.f / (max - min);
    return (plain - min) * r;
}

}  // namespace Tolmer
