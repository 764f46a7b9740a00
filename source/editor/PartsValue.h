// The parts-value display: the component value (ohms or farads) that the amp
// model uses for a trim's knob position, read from the same knob tables as
// the circuit, and its short text with an SI prefix ("4.70k", "22.00n").
#pragma once

#include <cstdint>
#include <string>

namespace Tolmer {

// The component value of amp parameter `id` at knob position
// `plain` (0 to 10), through its knob table (knobTableOf), with
// `presenceType` the plain value of "Presence Type" (VR8 reads its row).
// False for an id without a component (the value is then left alone).
bool partsComponentValue(int32_t id, double plain, int32_t presenceType, double& value);

// The parameter whose parts value reads `id` besides its own position (VR8
// reads "Presence Type", as partsComponentValue does), or -1.
int32_t partsValueReaderOf(int32_t id);

// The value in fixed-point notation with exactly `precision` digits after
// the point (held to 0..20), correctly rounded, with a decimal point whatever the locale, no
// exponent and no digit grouping ("nan", "inf" and "-inf" for values that are
// not finite). The float form widens to double first.
std::string formatFixed(double value, int32_t precision);
std::string formatFixed(float value, int32_t precision);

// The value with two decimals and an SI prefix letter (G, M, k, none, m, u,
// n, p), computed in single precision; "0.00" for 0, no unit.
std::string formatSiValue(float value);

}  // namespace Tolmer
