// The processor's component state.
#include "core/Processor.h"

#include <array>
#include <limits>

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
    // The controller sends the host nothing while this call is under way,
    // and its display calls wait until the host's restore has ended.
    struct Restoring {
        LinkedRef<Controller> controller;
        ~Restoring() {
            if (controller) controller->processorRestoreEnded();
        }
    } restoring{linkedController()};
    if (restoring.controller) restoring.controller->processorRestoreBegan();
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
    return result;
}

// A state is applied whole or not at all. What it changes goes out in the
// next block's output changes (a host that restores the processor alone
// hears of it so), and is newer than a value the controller was handed for
// a latency id; one that changes nothing is not (the host brings that value
// with its next block).
tresult Processor::readState(IBStream* state, StateValues& stored) {
    if (!Tolmer::readState(state, stored)) return kResultFalse;
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        const double now = stored[static_cast<size_t>(id)];
        if (now != values[static_cast<size_t>(id)]) {
            setValue(id, now, true);
            if (const int32 slot = expectedSlot(id); slot >= 0)
                expected[static_cast<size_t>(slot)] = std::numeric_limits<double>::quiet_NaN();
        }
        notifyCurrentDsp(id);
    }
    return kResultOk;
}

}  // namespace Vst
}  // namespace Steinberg
