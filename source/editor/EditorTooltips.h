// Writes the tooltips of the editor's views in one language: the base
// editor's (the right-click menu view, Up Sampling, Output) and the panel's
// (every row of controlTooltips and the composed texts), each to the views
// of its parameter that exist.
#pragma once

#include <array>
#include <cstdint>

#include "editor/vstgui/CControl.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/CTextLabel.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

// The ids that can have a control: those before the settings (which the
// menu holds).
constexpr int32_t kNumEditorIds = kFirstSetting;
using ControlTable = std::array<VSTGUI::CControl*, kNumEditorIds>;
using ValueDisplayTable = std::array<VSTGUI::CTextEdit*, kNumEditorIds>;
using PartsDisplayTable = std::array<VSTGUI::CTextLabel*, kNumEditorIds>;

// The menu view's text, and the rows of Up Sampling (control) and Output
// (control and value field).
void setBaseTooltips(int32_t language, VSTGUI::CView* menuView, const ControlTable& controls,
                     const ValueDisplayTable& valueDisplays);
// Every other text of the panel: bypass, input (composed), channel mode,
// attenuator (composed), the rows of controlTooltips, Boost, Gate Threshold
// and Ambience.
void setPanelTooltips(int32_t language, const ControlTable& controls, const ValueDisplayTable& valueDisplays,
                      const PartsDisplayTable& partsDisplays);

}  // namespace Tolmer
