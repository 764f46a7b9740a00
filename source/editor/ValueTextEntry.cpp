#include "editor/ValueTextEntry.h"

#include <locale.h>

#include <cstdlib>

namespace Tolmer {

namespace {

#if defined(_WIN32)
using NumericLocale = _locale_t;
NumericLocale makeCLocale() { return _create_locale(LC_NUMERIC, "C"); }
float readInLocale(const char* text, NumericLocale c) { return static_cast<float>(_strtod_l(text, nullptr, c)); }
#else
using NumericLocale = locale_t;
NumericLocale makeCLocale() { return newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)); }
float readInLocale(const char* text, NumericLocale c) { return strtof_l(text, nullptr, c); }
#endif

// The "C" locale, made once and kept for the life of the module.
NumericLocale numericCLocale() {
    static const NumericLocale c = makeCLocale();
    return c;
}

}  // namespace

float readTypedNumber(const char* text) {
    if (!text) return 0.f;
    const NumericLocale c = numericCLocale();
    // Without a "C" locale object (out of memory) the C library's own
    // reading is the best there is.
    return c ? readInLocale(text, c) : std::strtof(text, nullptr);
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
