// The processor's component state.
#include "core/Processor.h"

#include <array>
#include <bitset>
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
    std::bitset<kNumParameters> changed;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        const uint32 latencyBefore = latencyFigure();
        const std::array<double, kNumParameters> before = values;
        result = readState(state, stored);
        for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
            const bool differs = !(values[static_cast<size_t>(id)] == before[static_cast<size_t>(id)]);
            changed.set(static_cast<size_t>(id), differs);
            // A restore that changes a value is newer than one the controller
            // was handed for it; one that changes nothing is not (the host
            // brings that value with its next block).
            if (const int32 slot = expectedSlot(id); differs && slot >= 0)
                expected[static_cast<size_t>(slot)] = std::numeric_limits<double>::quiet_NaN();
        }
        if (latencyFigure() != latencyBefore) latencyReportPending = true;
    } catch (...) {
        result = kInternalError;
    }
    // The controller follows, even in a host that hands it no state.
    if (result == kResultOk)
        if (auto controller = linkedController()) controller->processorRestored(stored, changed);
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
