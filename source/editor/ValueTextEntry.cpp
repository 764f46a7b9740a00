/*
 * Turns the text typed into a value field into a normalized parameter value. readTypedNumber is
 * the one parser: it skips blanks and copies the sign, the digits and a single decimal mark into a
 * local buffer, rewriting a comma as a point. It then accepts only the unit or blanks after the
 * number and hands the buffer to std::from_chars. The per-parameter functions map that number into
 * 0..1 by the parameter record: rangeTextToValue with the record's rangeInverse, the gate and bias
 * functions through plainToNormalized. The three explicit instantiations are the ones the header's
 * knob, gain and boost aliases name.
 */
#include "editor/ValueTextEntry.h"

#include <charconv>
#include <limits>

namespace Tolmer {

namespace {

// A blank is a space or any character from tab to carriage return (codes 9 to 13).
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Folds ASCII letters only; other bytes, including those of UTF-8 sequences, compare as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// `p` past the unit when it starts there (without case), else `p`.
const char* skipUnit(const char* p, std::string_view unit) {
    // An empty unit skips nothing. The loop stops at the text's terminating null, which never
    // equals a unit letter, so a partial unit such as "d" for "dB" is not skipped and later fails
    // the end check.
    if (unit.empty()) return p;
    for (size_t i = 0; i < unit.size(); ++i)
        if (lower(p[i]) != lower(unit[i])) return p;
    return p + unit.size();
}

// The unit of a parameter's record.
std::string_view unitOf(int32_t id) { return parameterDefinitions[static_cast<size_t>(id)].unit; }

}  // namespace

bool readTypedNumber(const char* text, std::string_view unit, float& number) {
    if (!text) return false;
    const char* p = skipBlanks(text);
    // Sign, digits and one decimal mark, copied for from_chars with a point.
    char digits[300];  // a field holds 256 bytes at most
    size_t n = 0;
    // A plus sign is dropped and a minus is kept; a sign with no digits after it is refused below.
    if (*p == '+' || *p == '-') {
        if (*p == '-') digits[n++] = '-';
        ++p;
    }
    bool anyDigit = false;
    bool mark = false;
    for (; isDigit(*p) || *p == '.' || *p == ','; ++p) {
        // Room is kept for the whole copy; input too long for the buffer is refused rather than
        // cut.
        if (n + 1 >= sizeof digits) return false;
        if (!isDigit(*p)) {
            // A second point or comma refuses the text, so "1,000.5" is not read.
            if (mark) return false;
            mark = true;
            digits[n++] = '.';
        } else {
            anyDigit = true;
            digits[n++] = *p;
        }
    }
    if (!anyDigit) return false;
    // Blanks, then the optional unit, then blanks must reach the end: "-6 dB " passes, while "6
    // dBx" and "1e3" fail here.
    p = skipBlanks(skipUnit(skipBlanks(p), unit));
    if (*p != '\0') return false;
    float value = 0.f;
    const std::from_chars_result r = std::from_chars(digits, digits + n, value, std::chars_format::fixed);
    // from_chars must take the whole copy; with the fixed format there is no exponent, "inf" or
    // "nan" it could read.
    if (r.ptr != digits + n) return false;
    // On out of range, from_chars leaves value unchanged, so the result is rebuilt by hand: "1"
    // followed by 40 zeros becomes infinity, and "0." followed by 60 zeros and a "1" becomes zero.
    // Each keeps its sign, so a minus gives -infinity or -0.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a float: infinite when the whole part is not zero, else zero.
        const char* d = digits + (digits[0] == '-' ? 1 : 0);
        while (d < digits + n && *d == '0') ++d;
        value = (d < digits + n && *d != '.') ? std::numeric_limits<float>::infinity() : 0.f;
        if (digits[0] == '-') value = -value;
    } else if (r.ec != std::errc()) {
        return false;
    }
    number = value;
    return true;
}

// The record's values are turned into floats first, then the result is v x rangeInverse plus -min
// x rangeInverse. With min 0 and rangeInverse 0.1, "2.5" gives 0.25. An infinity from an overlong
// number lands on 1 or 0 through the comparisons.
template <int32_t Id>
bool rangeTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    const ParameterDefinition& record = parameterDefinitions[static_cast<size_t>(Id)];
    float v = 0.f;
    if (!readTypedNumber(text, record.unit, v)) return false;
    const float step = static_cast<float>(record.rangeInverse);
    const float offset = static_cast<float>(-record.minValue * record.rangeInverse);
    if (v >= static_cast<float>(record.maxValue))
        value = 1.f;
    else if (v > static_cast<float>(record.minValue))
        value = v * step + offset;
    else
        value = 0.f;
    return true;
}

template bool rangeTextToValue<kParamBass>(const char*, float&, VSTGUI::CTextEdit*);
template bool rangeTextToValue<kParamInput>(const char*, float&, VSTGUI::CTextEdit*);
template bool rangeTextToValue<kParamBoost>(const char*, float&, VSTGUI::CTextEdit*);

bool gateThresholdTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    float v = 0.f;
    if (!readTypedNumber(text, unitOf(kParamGateThreshold), v)) return false;
    value = plainToNormalized(parameterDefinitions[kParamGateThreshold], v);
    return true;
}

bool tubeBiasTextToValue(const char* text, float& value, VSTGUI::CTextEdit*) {
    float v = 0.f;
    if (!readTypedNumber(text, unitOf(kParamPTubeBias), v)) return false;
    value = plainToNormalized(parameterDefinitions[kParamPTubeBias], v);
    return true;
}

// The comparisons are negated so that a NaN plain value fails "below the maximum" and gives 1.
// With a range of -130 to -80, -105 gives 25 x (1 / 50) = 0.5.
float plainToNormalized(ParameterDefinition record, float plain) {
    const float max = static_cast<float>(record.maxValue);
    if (!(plain < max)) return 1.f;
    const float min = static_cast<float>(record.minValue);
    if (!(plain > min)) return 0.f;
    const float r = 1.f / (max - min);
    return (plain - min) * r;
}

}  // namespace Tolmer
