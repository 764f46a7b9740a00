/*
 * Turns a trim's knob position into its component value through the knob tables, and formats such
 * values as fixed-point or SI-prefixed text. getPartsValueText hands the result of
 * partsComponentValue to formatSiValue.
 */
#include "editor/PartsValue.h"

#include <charconv>
#include <cmath>

#include "params/KnobTables.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

bool partsComponentValue(int32_t id, double plain, int32_t presenceType, double& value) {
    const KnobTable table = knobTableOf(id);
    // For a table that is not a component table, false comes back before value is written.
    if (!isComponentTable(table)) return false;
    value = knobTableValue<double>(table, plain, presenceType);
    return true;
}

int32_t partsValueReaderOf(int32_t id) {
    // Only the presence-pot row id has a reader: the first parameter, scanning ids from 0, whose
    // knob table is kPresencePot. If none has it, the result is -1.
    if (id != kPresencePotRowId) return -1;
    for (int32_t reader = 0; reader < kNumParameters; ++reader)
        if (knobTableOf(reader) == KnobTable::kPresencePot) return reader;
    return -1;
}

std::string formatFixed(double value, int32_t precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // A precision of 25 is held to 20, and -3 to 0.
    precision = precision < 0 ? 0 : precision > 20 ? 20 : precision;
    // The longest fixed text of a double is about 310 digits before the point.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return "nan";
    return std::string(text, r.ptr);
}

std::string formatFixed(float value, int32_t precision) { return formatFixed(static_cast<double>(value), precision); }

std::string formatSiValue(float value) {
    if (value == 0.f) return "0.00";
    if (std::isnan(value)) return formatFixed(value, 2);
    struct Prefix {
        float factor;
        const char* letter;
    };
    Prefix p;
    // The ranges are tried from the largest down. 4700 takes "k" and gives "4.70k", and 2.2e-8
    // takes "n" and gives "22.00n". Positive values below 1e-9 fall through to "p" with the factor
    // 1e12.
    if (value >= 1e9f)
        p = {1e-9f, "G"};
    else if (value >= 1e6f)
        p = {1e-6f, "M"};
    else if (value >= 1e3f)
        p = {1e-3f, "k"};
    else if (value >= 1e-9f && value < 1e-6f)
        p = {1e9f, "n"};
    else if (value >= 1e-6f && value < 1e-3f)
        p = {1e6f, "u"};
    else if (value >= 1e-3f && value < 1.f)
        p = {1e3f, "m"};
    else if (value >= 1.f)
        p = {1.f, ""};
    else
        p = {1e12f, "p"};
    return formatFixed(value * p.factor, 2) + p.letter;
}

}  // namespace Tolmer
