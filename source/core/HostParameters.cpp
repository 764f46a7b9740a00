/*
 * Defines the host parameter classes and the helpers that create them from the parameter table.
 * Range parameters print their plain value with fixed decimals and parse typed text back with
 * clamping. List parameters take ASCII names and show the name at the value's index. Every text
 * crosses to and from the host's 16-bit strings through copyToString128 and toAscii. Out-of-range
 * and non-numeric normalized values are clamped before display.
 */
#include "core/HostParameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pluginterfaces/base/ustring.h"

namespace Steinberg {
namespace Vst {

// Copies at most 127 characters so that the terminator always fits in the 128-unit buffer. Each
// byte is widened as an unsigned char, so a byte above 0x7F becomes a code unit 128..255 rather
// than a negative value.
void copyToString128(std::string_view text, String128 out) {
    size_t n = 0;
    for (; n < text.size() && n < 127; ++n) out[n] = static_cast<TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

namespace {

// The ASCII characters of a host string; others end the text.
std::string toAscii(const TChar* string) {
    // A null string gives empty text. At most 128 units are read, and reading stops at the first
    // non-ASCII unit.
    std::string s;
    if (!string) return s;
    for (size_t i = 0; i < 128 && string[i] != 0; ++i) {
        if (string[i] > 0x7F) break;
        s.push_back(static_cast<char>(string[i]));
    }
    return s;
}

ParamValue clampUnit(ParamValue x) {
    // !(x >= 0.0) is also true for a value that is not a number, so such a value reads as 0.
    if (!(x >= 0.0)) return 0.0;  // also a value that is not a number
    return x > 1.0 ? 1.0 : x;
}

}  // namespace

DecimalRangeParameter::DecimalRangeParameter(const TChar* title, ParamID tag, const TChar* units,
                                             ParamValue minPlain, ParamValue maxPlain,
                                             ParamValue defaultPlain, int32 flags, UnitID unitId,
                                             int32 decimals)
    : RangeParameter(title, tag, units, minPlain, maxPlain, defaultPlain, 0, flags, unitId) {
    // The step count of 0 passed to RangeParameter makes the parameter continuous; only its
    // display precision is set here.
    setPrecision(decimals);
}

void DecimalRangeParameter::toString(ParamValue valueNormalized, String128 string) const {
    char text[64];
    // With 2 decimals and a plain value of 4.25, the text is "4.25".
    std::snprintf(text, sizeof(text), "%.*f", precision, toPlain(clampUnit(valueNormalized)));
    copyToString128(text, string);
}

bool DecimalRangeParameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
    std::string text = toAscii(string);
    char* end = nullptr;
    // strtod reads the leading number and ignores what follows, so "5.5 dB" reads as 5.5. Text
    // with no number, or an infinite or not-a-number result, is refused. Values outside the range
    // are clamped to min or max.
    double plain = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(plain)) return false;
    if (plain < getMin()) plain = getMin();
    if (plain > getMax()) plain = getMax();
    valueNormalized = toNormalized(plain);
    return true;
}

NamedListParameter::NamedListParameter(const TChar* title, ParamID tag, int32 flags, UnitID unitId)
    : StringListParameter(title, tag, nullptr, flags, unitId) {}

void NamedListParameter::appendName(std::string_view name) {
    String128 text;
    copyToString128(name, text);
    appendString(text);
}

void NamedListParameter::toString(ParamValue valueNormalized, String128 string) const {
    // The cast truncates toPlain's result. An index past the names, or a missing name, shows an
    // empty string.
    const auto index = static_cast<size_t>(toPlain(clampUnit(valueNormalized)));
    if (index < strings.size() && strings[index])
        UString(string, str16BufferSize(String128)).assign(strings[index]);
    else
        string[0] = 0;
}

Parameter* addRangeParameter(ParameterContainer& params, int32 id, UnitID unitId) {
    const Tolmer::ParameterDefinition& def = Tolmer::parameterDefinitions[static_cast<size_t>(id)];
    String128 title, units;
    copyToString128(def.name, title);
    copyToString128(def.unit, units);
    // Every range parameter is automatable and shows 2 decimals.
    return params.addParameter(new DecimalRangeParameter(title, static_cast<ParamID>(id), units, def.minValue,
                                                         def.maxValue, def.defaultValue,
                                                         ParameterInfo::kCanAutomate, unitId, 2));
}

Parameter* addListParameter(ParameterContainer& params, int32 id, std::string_view title,
                            std::span<const std::string_view> names, int32 flags, UnitID unitId) {
    String128 text;
    copyToString128(title, text);
    auto* p = new NamedListParameter(text, static_cast<ParamID>(id), flags, unitId);
    for (std::string_view name : names) p->appendName(name);
    // The table's default is the host's default and the starting value, so
    // that the host shows what the processor runs from the start.
    if (id >= 0 && id < Tolmer::kNumParameters) setDefaultPlain(*p, Tolmer::parameterDefinitions[static_cast<size_t>(id)].defaultValue);
    return params.addParameter(p);
}

// Sets both the default the host reports and the current value, so the two agree from the start.
void setDefaultPlain(Parameter& p, ParamValue plain) {
    const ParamValue n = p.toNormalized(plain);
    p.getInfo().defaultNormalizedValue = n;
    p.setNormalized(n);
}

Parameter* addSwitchParameter(ParameterContainer& params, int32 id, std::string_view title,
                              std::string_view units, ParamValue defaultNormalized, int32 flags,
                              UnitID unitId) {
    String128 text, unitText;
    copyToString128(title, text);
    copyToString128(units, unitText);
    // A step count of 1 gives the switch two states, off and on.
    return params.addParameter(new Parameter(text, static_cast<ParamID>(id), unitText, defaultNormalized, 1,
                                             flags, unitId));
}

}  // namespace Vst
}  // namespace Steinberg
