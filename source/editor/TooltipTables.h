// The tooltip texts of the panel, the right-click menu view and the base
// editor's controls (Up Sampling, Output), in English and Japanese, with
// the parameter each row belongs to and the views of it that carry the text.
//
// All texts are UTF-8 and null-terminated (data() is a C string); the tables
// are constant data, so any thread may read them at any time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "editor/TextTables.h"

namespace Tolmer {

// The menu view's tooltip: the label, ": " and the text, per language.
extern const TextPair rightClickLabels;
extern const TextPair openMenuTexts;
std::string menuViewTooltip(int32_t language);

// The base editor's rows: Up Sampling (control) and Output (control and
// value field).
enum BaseTooltipRow : int32_t { kBaseTooltipUpSampling = 0, kBaseTooltipOutput = 1 };
extern const std::array<TextPair, 2> baseTooltips;

// Which views of a parameter a panel tooltip goes to: always the control,
// and the value field or the parts-value label beside it.
enum TooltipViews : int32_t {
    kTooltipControl = 0,
    kTooltipControlAndValue = 1,
    kTooltipControlAndParts = 2,
};

struct ControlTooltip {
    int32_t id;
    TooltipViews views;
    TextPair texts;
};

// The panel's own rows, in the order the editor writes them.
extern const std::span<const ControlTooltip> controlTooltips;

// The composed texts: the attenuator's description ends with the line of
// the modelled unit; the input text names the reference level.
extern const std::string_view attenuatorModelLine;
std::string attenuatorTooltip(int32_t language);
extern const std::string_view kInputLevelReference;
std::string makeInputLevelTooltip(int32_t language, std::string_view level);

}  // namespace Tolmer
