// What the window tests read of the editor from outside it, as a host
// would: where a control of the panel stands, and the text the controller
// gives for a parameter's present value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "editor/PanelLayout.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace TestHost {

// The panel's knob or slider of a parameter; null when it has none.
inline const Tolmer::PanelControl* panelControlOf(int32_t id) {
    const auto it = std::find_if(Tolmer::panelControls.begin(), Tolmer::panelControls.end(),
                                 [id](const Tolmer::PanelControl& c) { return c.id == id; });
    return it == Tolmer::panelControls.end() ? nullptr : &*it;
}

// The controller's text of the parameter's present value (ASCII).
inline std::string hostText(Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id) {
    Steinberg::Vst::String128 text{};
    controller.getParamStringByValue(id, controller.getParamNormalized(id), text);
    std::string out;
    for (const Steinberg::Vst::TChar* c = text; *c; ++c) out += static_cast<char>(*c);
    return out;
}

}  // namespace TestHost
