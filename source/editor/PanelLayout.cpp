/*
 * Builds the constant table of knobs and sliders from three placement helpers plus two hand-placed
 * long sliders, and sets where the option menus go. createControls walks the table in order, makes
 * the Presence Type menu after the first panelControlsBeforePresenceType rows, and picks each
 * control's bitmaps by its kind through the two lookup functions.
 */
#include "editor/PanelLayout.h"

namespace Tolmer {

namespace {

using K = PanelControlKind;

// Large knobs step 112 pixels from x = 49 at y = 97, with the field 6 pixels to the right at y =
// 166. So k = 2 puts the knob at (273, 97) and its field at (279, 166).
constexpr PanelControl largeKnob(int32_t id, int32_t k) {
    const int32_t x = 49 + 112 * k;
    return {id, K::kLargeKnob, x, 97, x + 6, 166, knobTextToValue, false};
}

// The fields of Input, Output and Gate sit 15 pixels left of their knobs,
// the others 2 pixels left.
constexpr PanelControl smallKnob(int32_t id, int32_t k, int32_t fieldShift, TextToValueFunction f) {
    // Small knobs step 82 pixels from x = 50 at y = 227. Master (k = 3, shift 2) stands at 296 and
    // its field at (294, 278).
    const int32_t x = 50 + 82 * k;
    return {id, K::kSmallKnob, x, 227, x - fieldShift, 278, f, false};
}

// Short sliders, with parts labels: the first column at x = 79 (from row 1
// on), the trim columns at 243, 407 and 571; rows 27 pixels apart.
constexpr PanelControl trim(int32_t id, int32_t x, int32_t row) {
    // The field goes 63 pixels right of the slider and 2 pixels higher. C1 (x 243, row 4) puts the
    // slider at y = 462 and the field at (306, 460).
    return {id, K::kShortSlider, x, 354 + 27 * row, x + 63, 352 + 27 * row, knobTextToValue, true};
}

}  // namespace

const std::array<PanelMenu, 3> panelTopMenus = {{
    {kParamUpSampling, 376, 40, 80, 20},
    {kParamChMode, 488, 40, 80, 20},
    {kParamAttenuator, 600, 40, 80, 20},
}};

const PanelMenu panelPresenceTypeMenu = {kParamPresenceType, 612, 314, 70, 20};

namespace {

// Row order is creation order. Dumping Factor takes row 0 of the first column by hand because it
// has no parts label.
constexpr PanelControl panelControlRows[] = {
    largeKnob(kParamPresence, 0),
    largeKnob(kParamBass, 1),
    largeKnob(kParamMiddle, 2),
    largeKnob(kParamTreble, 3),
    largeKnob(kParamLoudness1, 4),
    largeKnob(kParamLoudness2, 5),
    smallKnob(kParamInput, 0, 15, gainTextToValue),
    smallKnob(kParamOutput, 1, 15, gainTextToValue),
    smallKnob(kParamGateThreshold, 2, 15, gateThresholdTextToValue),
    smallKnob(kParamMaster, 3, 2, knobTextToValue),
    smallKnob(kParamPpiVolume, 4, 2, knobTextToValue),
    smallKnob(kParamLow, 5, 2, knobTextToValue),
    smallKnob(kParamHigh, 6, 2, knobTextToValue),
    smallKnob(kParamAmbience, 7, 2, knobTextToValue),
    {kParamBoost, K::kLongSlider, 115, 316, 199, 314, boostTextToValue, false},
    {kParamPTubeBias, K::kLongSlider, 361, 316, 445, 314, tubeBiasTextToValue, false},
    // (the Presence Type menu)
    {kParamDumpingFactor, K::kShortSlider, 79, 354, 142, 352, knobTextToValue, false},
    trim(kParamR9, 79, 1),
    trim(kParamR10, 79, 2),
    trim(kParamR13, 79, 3),
    trim(kParamR21, 79, 4),
    trim(kParamVR5, 243, 0),
    trim(kParamVR6, 243, 1),
    trim(kParamVR7, 243, 2),
    trim(kParamVR8, 243, 3),
    trim(kParamC1, 243, 4),
    trim(kParamC2, 407, 0),
    trim(kParamC3, 407, 1),
    trim(kParamC4, 407, 2),
    trim(kParamC5, 407, 3),
    trim(kParamC6, 407, 4),
    trim(kParamC7, 571, 0),
    trim(kParamC8, 571, 1),
    trim(kParamC9, 571, 2),
    trim(kParamC10, 571, 3),
    trim(kParamC12, 571, 4),
};

}  // namespace

// The span views the whole array of 36 rows, so its size always follows the table.
const std::span<const PanelControl> panelControls = panelControlRows;

const char* panelBackgroundBitmap(PanelControlKind kind) {
    switch (kind) {
        case K::kLargeKnob: return "knob_L.png";
        case K::kSmallKnob: return "knob_S.png";
        case K::kLongSlider: return "slider_h_L.png";
        case K::kShortSlider: return "slider_h_S.png";
    }
    // Reached only for a value outside the four enumerators, which gets the empty name.
    return "";
}

const char* panelHandleBitmap(PanelControlKind kind) {
    switch (kind) {
        case K::kLargeKnob: return "knob_handle_Br.png";
        case K::kSmallKnob: return "knob_handle_Bk.png";
        case K::kLongSlider:
        case K::kShortSlider: return "slider_h_handle.png";
    }
    return "";
}

}  // namespace Tolmer
