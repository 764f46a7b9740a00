// The string-to-value functions of the panel's value fields: a value typed
// in the parameter's own unit (a knob position 0 to 10, a gain in dB, a
// threshold in dB, a bias in volts) becomes the parameter's normalized value.
//
// Each function reads the number at the start of the text, as the C library
// reads it in the "C" locale (a decimal point whatever the user's locale;
// leading blanks skipped, trailing units or words ignored, a text without a
// number reads 0), writes the normalized value and returns true: every text
// gives a value. All arithmetic is in single precision.
#pragma once

#include "params/ParameterDefinitions.h"

namespace VSTGUI {
class CTextEdit;
}

namespace Tolmer {

// The signature a value field takes (the field itself is not used).
using TextToValueFunction = bool (*)(const char* text, float& value, VSTGUI::CTextEdit* edit);

// The number at the start of `text` in the "C" locale; 0 when there is none
// (also for a null text).
float readTypedNumber(const char* text);

// Knob positions 0 to 10: 10 or more gives 1, above 0 v x 0.1, else 0.
bool knobTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Input and Output, -25 to 25 dB: 25 or more gives 1, above -25 v x 0.02 + 0.5, else 0.
bool gainTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Boost, 0 to 20 dB: 20 or more gives 1, above 0 v x 0.05, else 0.
bool boostTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Gate threshold, -130 to -80 dB, by the range of its parameter record.
bool gateThresholdTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);
// Power-tube bias, -50 to -20 V, by the range of its parameter record.
bool tubeBiasTextToValue(const char* text, float& value, VSTGUI::CTextEdit* edit);

// The normalized value of `plain` within the record's range, held to 0..1:
// 1 when plain is not below the maximum (a value that is not a number
// included), 0 when it is not above the minimum.
float plainToNormalized(ParameterDefinition record, float plain);

}  // namespace Tolmer
