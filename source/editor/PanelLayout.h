// The Tolmer panel: where each knob, slider and option menu stands on the
// 720 x 500 panel (top-left corners at 100 %), which bitmaps it is drawn
// from, where its value field and parts-value label go and how a typed value
// is read. Controls carry the id of their parameter as their tag.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "editor/ValueTextEntry.h"

namespace Tolmer {

enum class PanelControlKind : int32_t {
    kLargeKnob,    // "knob_L.png" with "knob_handle_Br.png"
    kSmallKnob,    // "knob_S.png" with "knob_handle_Bk.png"
    kLongSlider,   // "slider_h_L.png" with "slider_h_handle.png"
    kShortSlider,  // "slider_h_S.png" with "slider_h_handle.png"
};

// A knob or slider with its value field (50 x 20) and, for the component
// trims, a parts-value label on the field's rectangle.
struct PanelControl {
    int32_t id;
    PanelControlKind kind;
    int32_t x, y;
    int32_t fieldX, fieldY;
    TextToValueFunction textToValue;
    bool hasPartsLabel;
};

// An option menu over a list parameter: its entries are the parameter's list
// names, entry k plain value k.
struct PanelMenu {
    int32_t id;
    int32_t x, y, width, height;
};

inline constexpr int32_t kValueFieldWidth = 50;
inline constexpr int32_t kValueFieldHeight = 20;

// The bypass switch ("buttonInv.png", two states stacked).
inline constexpr int32_t kBypassX = 178;
inline constexpr int32_t kBypassY = 42;

// The input-source control: an option menu, or the "Mono" label for a mono input.
inline constexpr int32_t kInputSourceX = 264;
inline constexpr int32_t kInputSourceY = 40;
inline constexpr int32_t kInputSourceWidth = 80;
inline constexpr int32_t kInputSourceHeight = 20;

// Up Sampling, Ch.Mode and Attenuator on the top row.
extern const std::array<PanelMenu, 3> panelTopMenus;
// Presence Type on the Boost row.
extern const PanelMenu panelPresenceTypeMenu;

// The knobs and sliders in the order the panel makes them: the six large
// knobs, the eight small ones, Boost and P.Tube Bias (then the Presence Type
// menu), Dumping Factor, R9, R10, R13, R21, and the three trim columns.
// `panelControlsBeforePresenceType` of them come before that menu.
// The trims among them show a parts value (hasPartsLabel).
extern const std::span<const PanelControl> panelControls;
inline constexpr size_t panelControlsBeforePresenceType = 16;

// Bitmap names of a control kind: background and handle.
const char* panelBackgroundBitmap(PanelControlKind kind);
const char* panelHandleBitmap(PanelControlKind kind);

}  // namespace Tolmer
