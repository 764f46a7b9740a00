#include "editor/PartsValue.h"

#include <charconv>
#include <cmath>

#include "amp/design/KnobTables.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

namespace {

// 0 at knob 0 (the part left out), else the table's value.
template <typename Table>
double zeroAtZero(const Table& table, double plain) {
    return plain == 0.0 ? 0.0 : table.lookup(plain);
}

}  // namespace

bool partsComponentValue(int32_t id, double normalized, double plain, int32_t presenceType, double& value) {
    switch (id) {
        case kParamR1: case kParamR2: case kParamR7: case kParamR8: case kParamR11:
        case kParamR18: case kParamR20: case kParamR22: case kParamR25: case kParamR44:
            value = kResistorE12From100<double>.lookup(plain);
            return true;
        case kParamR34: case kParamR35:
            value = zeroAtZero(kResistorE12From100<double>, plain);
            return true;
        case kParamR3: case kParamR4: case kParamR5: case kParamR6: case kParamR9:
        case kParamR10: case kParamR12: case kParamR13: case kParamR16: case kParamR19:
        case kParamR23: case kParamR24: case kParamR45: case kParamR46:
            value = kResistorE12From1k<double>.lookup(plain);
            return true;
        case kParamR17:
            value = kResistorE12From10<double>.lookup(plain);
            return true;
        case kParamR21:
            // Knob 10 opens the feedback resistor, knob 0 shorts it.
            if (normalized == 1.0)
                value = kR21Open;
            else if (normalized == 0.0)
                value = 0.0;
            else
                value = kResistorE12From1k<double>.lookup(plain);
            return true;
        case kParamVR3: case kParamVR4: case kParamVR4Master: case kParamVR5: case kParamVR6:
        case kParamVR7:
            value = kPotValueTable<double>.lookup(plain);
            return true;
        case kParamVR8:
            value = presencePotTable<double>(presenceType).lookup(plain);
            return true;
        case kParamC1: case kParamC2: case kParamC7:
            value = zeroAtZero(kCapacitorE12From150n<double>, plain);
            return true;
        case kParamC3: case kParamC4: case kParamC5: case kParamC9: case kParamC10:
        case kParamC14: case kParamC16:
            value = kCapacitorE12From220p<double>.lookup(plain);
            return true;
        case kParamC6: case kParamC8: case kParamC26: case kParamC27: case kParamC15:
            value = kCapacitorE12From10p<double>.lookup(plain);
            return true;
        case kParamC12:
            value = kCapacitorE12From22n<double>.lookup(plain);
            return true;
        default:
            return false;
    }
}

int32_t partsValueReaderOf(int32_t id) { return id == kParamPresenceType ? kParamVR8 : -1; }

std::string formatFixed(double value, int32_t precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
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
