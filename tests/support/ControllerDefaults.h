// Puts every parameter of a controller at the processor's default, as after
// the host hands the controller the processor's first state.
#pragma once

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace TestHost {

inline void setProcessorDefaults(Steinberg::Vst::IEditController* controller) {
    for (Steinberg::int32 id = 1; id < Tolmer::kNumParameters; ++id)
        controller->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id),
                                       Tolmer::parameterDefinitions[static_cast<size_t>(id)].normalizedDefault());
}

}  // namespace TestHost
