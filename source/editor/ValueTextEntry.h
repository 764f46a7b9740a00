// The string-to-value functions of the panel's value fields: a value typed
// in the parameter's own unit (a knob position 0 to 10, a gain in dB, a
// threshold in dB, a bias in volts) becomes the parameter's normalized value.
//
// A field takes one number as it shows one: blanks around it, a sign, digits
// with at most one decimal mark (the point every field shows, or the comma
// of users who write their decimals with one), and the field's unit after it
// if the user types that too ("-6 dB"). Any other text (empty, two marks,
// other characters, an exponent, "inf" or "nan") is refused: the function
// returns false and the field keeps its value. A number beyond the range
// gives the nearest end. All arithmetic is in single precision.
#pragma once

#include <string_view>

#include "params/ParameterDefinitions.h"

namespace VSTGUI {
class CTextEdit;
}

namespace Tolmer {

// The signature a value field takes (the field itself is not used).
using TextToValueFunction = bool (*)(const char* text, float& value, VSTGUI::CTextEdit* edit);

// The number typed in `text`, followed by nothing but blanks or the unit
// `unit` (letters compared without case); false, with `number` untouched,
// for any other text (also for a null one).
bool readTypedNumber(const char* text, std::string_view unit, float& number);

// A value in the range of the record of parameter Id: its maximum or more
// gives 1, above its minimum v / range - minimum / range (each factor
// rounded to single precision), else 0.
template <int32_t Id>
bool rangeTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Knob positions (every knob has the range of BASS), Input and Output, Boost.
inline constexpr TextToValueFunction knobTextToValue = rangeTextToValue<kParamBass>;
inline constexpr TextToValueFunction gainTextToValue = rangeTextToValue<kParamInput>;
inline constexpr TextToValueFunction boostTextToValue = rangeTextToValue<kParamBoost>;
// Gate threshold, -130 to -80 dB, by the range of its parameter record.
bool gateThresholdTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Power-tube bias, -50 to -20 V, by the range of its parameter record.
bool tubeBiasTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);

// The normalized value of `plain` within the record's range, held to 0..1:
// 1 when plain is not below the maximum (a value that is not a number
// included), 0 when it is not above the minimum.
float plainToNormalized(ParameterDefinition record, float plain);

}  // namespace Tolmer
