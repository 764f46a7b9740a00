// The processor's parameter changes: the host's queues, the factory presets
// and the changes held while the engine was busy (audio thread), the
// settings of the message "Setting" (user-interface thread), all under the
// engine lock, and what goes out in a block's output changes.
#include "core/Processor.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "core/FactoryPresets.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Steinberg {
namespace Vst {

using namespace Tolmer;

namespace {

const ParameterDefinition& def(int32 id) { return parameterDefinitions[static_cast<size_t>(id)]; }

std::atomic<uint64> ownStamps{0};
uint64 nextOwnStamp() { return ownStamps.fetch_add(1) + 1; }

// The parameter id of a host's tag; -1 for 'rest' and unknown tags.
int32 idOfTag(ParamID tag) {
    if (tag == kFactoryPresetListId) return kParamFactoryPreset;
    if (tag < static_cast<uint32>(kNumParameters)) return static_cast<int32>(tag);
    return -1;
}

}  // namespace

void Processor::applyParameterChange(int32 id, double x) {
    if (id == kParamFactoryPreset) {
        applyPreset(x);
        return;
    }
    applyPlainValue(id, normalizedToPlain(def(id), x), false);
}

void Processor::applyPlainValue(int32 id, double v, bool own) {
    const double current = values[static_cast<size_t>(id)];
    // The host hears of a new latency from the user-interface thread. The
    // engine flags its own change again when it applies it at the fade's
    // bottom; "Latency Notification" moves only the figure told.
    const int32 slot = expectedSlot(id);
    const bool movesLatency = slot >= 0;
    const uint32 before = movesLatency ? latencyFigure() : 0;
    // A block or a message has brought the value: what the controller was
    // handed no longer stands in for it.
    if (movesLatency) expected[static_cast<size_t>(slot)] = std::numeric_limits<double>::quiet_NaN();
    if (v != current && !std::isnan(v) && !std::isnan(current)) {
        setValue(id, v, own);
        notifyCurrentDsp(id);
    } else if (!own) {
        // The host sent the value it holds: it knows it.
        outgoing[static_cast<size_t>(id)] = false;
    } else if (applyingProgram) {
        // A program's value goes out changed or not: a host that read the
        // values of a program the block replaced before it played holds
        // them, and takes the one that plays.
        outgoing[static_cast<size_t>(id)] = true;
        anyOutgoing = true;
    }
    if (movesLatency && latencyFigure() != before) latencyReportPending = true;
}

void Processor::applyPreset(double x) {
    if (x == 0.0 || std::isnan(x)) return;
    const int32 index = presetIndexFromNormalized(x);
    if (!isLoadablePreset(index)) return;
    // The program's index came with the block; its values are the processor's own.
    setValue(kParamFactoryPreset, index, false);
    const FactoryPresetRow& row = factoryPresetTable()[static_cast<size_t>(index)];
    applyingProgram = true;
    for (int32 id = 1; id < kNumPresetColumns; ++id) {
        if (!isPresetLoadedId(id)) continue;
        applyPlainValue(id, def(id).notAvailable ? def(id).defaultValue : row[static_cast<size_t>(id)], true);
    }
    applyingProgram = false;
}

void Processor::applyParameterQueues(IParameterChanges* changes, bool hold) {
    if (!changes) return;
    const int32 count = changes->getParameterCount();
    // Two passes: the program first, then the values.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue) continue;
            const int32 id = idOfTag(queue->getParameterId());
            if (id < 0 || (id == kParamFactoryPreset) != (pass == 0)) continue;
            const int32 points = queue->getPointCount();
            if (points <= 0) continue;
            int32 offset = 0;
            ParamValue x = 0.0;
            if (queue->getPoint(points - 1, offset, x) != kResultOk) continue;
            if (!hold) {
                applyParameterChange(id, x);
                continue;
            }
            heldValue[static_cast<size_t>(id)] = x;
            held[static_cast<size_t>(id)] = true;
            anyHeld = true;
        }
    }
}

void Processor::setValue(int32 id, double v, bool own) {
    const auto k = static_cast<size_t>(id);
    values[k] = v;
    played[k] = v;
    outgoing[k] = own;
    anyOutgoing = anyOutgoing || own;
    // Stamped from one sequence for the whole module: a controller linked
    // to another processor never takes its stamp for one it has seen.
    if (own) ownApplied.store(nextOwnStamp());
}

void Processor::writeOutgoing(IParameterChanges* out) {
    // A host shown none (core/HostRules.h) is asked to read the values.
    if (!hostRules.takesOutputChanges) out = nullptr;
    // Heard: what went out so far, where the host passed a place for it.
    struct Heard {
        Processor& processor;
        bool all;
        ~Heard() {
            if (all) processor.ownHeard.store(processor.ownApplied.load());
        }
    } heard{*this, out != nullptr};
    outputsPassed.store(out != nullptr);
    if (!anyOutgoing) return;
    anyOutgoing = false;
    for (int32 id = 1; id < kNumParameters; ++id) {
        if (!outgoing[static_cast<size_t>(id)]) continue;
        outgoing[static_cast<size_t>(id)] = false;
        // An id the host has no parameter of is no value of the host's.
        const ParameterDefinition& d = parameterDefinitions[static_cast<size_t>(id)];
        if (!out || d.notAvailable) continue;
        int32 index = 0;
        IParamValueQueue* queue = out->addParameterData(static_cast<ParamID>(id), index);
        int32 point = 0;
        if (!queue || queue->addPoint(0, plainToNormalized(d, values[static_cast<size_t>(id)]), point) != kResultOk)
            heard.all = false;
    }
}

void Processor::applyHeldChanges() {
    if (!anyHeld) return;
    anyHeld = false;
    for (int32 id = 0; id < kNumParameters; ++id) {
        if (!held[static_cast<size_t>(id)]) continue;
        held[static_cast<size_t>(id)] = false;
        applyParameterChange(id, heldValue[static_cast<size_t>(id)]);
    }
}

}  // namespace Vst
}  // namespace Steinberg
