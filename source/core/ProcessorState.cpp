// The processor's component state.
#include "core/Processor.h"

#include "core/ComponentState.h"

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
    flushPendingReports();
    return result;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (!state) return kResultFalse;
    tresult result = kResultOk;
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        const uint32 latencyBefore = latencyFigure();
        result = readState(state);
        if (latencyFigure() != latencyBefore) latencyReportPending = true;
    } catch (...) {
        result = kInternalError;
    }
    flushPendingReports();
    return result;
}

tresult Processor::readState(IBStream* state) {
    if (!readStateHeader(state)) return kResultFalse;
    for (int32 id = kFirstStateId; id <= kLastStateId; ++id) {
        double stored = 0.0;
        if (!readStateValue(state, stored)) return kResultFalse;
        values[static_cast<size_t>(id)] = stateValueForId(id, stored);
        notifyCurrentDsp(id);
    }
    return kResultOk;
}

}  // namespace Vst
}  // namespace Steinberg
