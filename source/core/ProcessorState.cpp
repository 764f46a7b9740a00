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
    if (auto controller = linkedController()) controller->hostOperationBegan();
    tresult result = kResultOk;
    StateValues stored{};
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        const uint32 latencyBefore = latencyFigure();
        const std::array<double, kNumParameters> before = values;
        // What the restore changes is newer than every value handed so far.
        clock.fetch_add(1);
        result = readState(state, stored);
        for (int32 id = kFirstStateId; id <= kLastStateId && result == kResultOk; ++id) {
            const double was = before[static_cast<size_t>(id)];
            const double now = values[static_cast<size_t>(id)];
            if (now == was) continue;
            // The controller follows what the processor plays, even in a
            // host that hands it no state.
            markPlayed(id, was, now, true);
            // A restore that changes a value is newer than one the controller
            // was handed for it; one that changes nothing is not (the host
            // brings that value with its next block).
            if (const int32 slot = expectedSlot(id); slot >= 0)
                expected[static_cast<size_t>(slot)] = std::numeric_limits<double>::quiet_NaN();
        }
        if (latencyFigure() != latencyBefore) latencyReportPending = true;
    } catch (...) {
        result = kInternalError;
    }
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
