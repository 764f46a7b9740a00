// The processor's component state.
#include "core/Processor.h"

#include "core/ComponentState.h"
#include "core/Controller.h"

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

tresult PLUGIN_API Processor::getState(IBStream* state) {
    if (!state) return kResultFalse;
    tresult result = kResultOk;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        if (!writeStateHeader(state)) result = kResultFalse;
        for (int32 id = kFirstStateId; id <= kLastStateId && result == kResultOk; ++id)
            if (!writeStateValue(state, values[static_cast<size_t>(id)])) result = kResultFalse;
    } catch (...) {
        result = kInternalError;
    }
    return result;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (!state) return kResultFalse;
    if (auto controller = linkedController()) controller->hostOperationBegan();
    tresult result = kResultOk;
    StateValues stored{};
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        const uint32 latencyBefore = latencyFigure();
        result = readState(state, stored);
        if (latencyFigure() != latencyBefore) latencyReportPending = true;
    } catch (...) {
        result = kInternalError;
    }
    // The controller follows, even in a host that hands it no state.
    if (result == kResultOk)
        if (auto controller = linkedController()) controller->processorRestored(stored);
    return result;
}

// A state is applied whole or not at all.
tresult Processor::readState(IBStream* state, StateValues& stored) {
    if (!Tolmer::readState(state, stored)) return kResultFalse;
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        values[static_cast<size_t>(id)] = stored[static_cast<size_t>(id)];
        notifyCurrentDsp(id);
    }
    return kResultOk;
}

}  // namespace Vst
}  // namespace Steinberg
