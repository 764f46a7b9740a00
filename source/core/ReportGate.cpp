#include "core/ReportGate.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Tolmer {

ReportGate::OwnCall::OwnCall(ReportGate& g)
    : gate(g), counted(g.onUserInterfaceThread()), outermost(!counted || !g.insideOwnCall()) {
    if (counted) gate.ownCalls.fetch_add(1, std::memory_order_relaxed);
}

ReportGate::OwnCall::~OwnCall() {
    if (counted) gate.ownCalls.fetch_sub(1, std::memory_order_relaxed);
}

void ReportGate::hostOperationBegan(uint64_t blocks) {
    if (inFlush.load() && onUserInterfaceThread()) return;
    blocksAtOperation.store(blocks);
    operationUnderWay.store(true);
}

void ReportGate::holdProgramValue(int32_t id, double before, double program) {
    if (id < 0 || id >= kNumPresetColumns) return;
    const auto i = static_cast<size_t>(id);
    std::lock_guard<std::mutex> lock(waitingLock);
    // The host knew the value from before the first of several program
    // changes: it was told of none of them.
    if (!programIds.test(i)) valuesBefore[i] = before;
    programIds.set(i);
    programValues[i] = program;
    programWaiting.store(true);
}

void ReportGate::hostSetValue(int32_t id, double value) {
    if (id < 0 || id >= kNumPresetColumns || !programWaiting.load()) return;
    const auto i = static_cast<size_t>(id);
    std::lock_guard<std::mutex> lock(waitingLock);
    if (programIds.test(i) && value != valuesBefore[i]) programIds.reset(i);
}

void ReportGate::userEdited(int32_t id) {
    if (id < 0 || id >= kNumPresetColumns || !programWaiting.load()) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    programIds.reset(static_cast<size_t>(id));
}

void ReportGate::processorRestored(const StateValues& values) {
    std::lock_guard<std::mutex> lock(waitingLock);
    programIds.reset();
    restored = values;
    restoredWaiting.store(true);
}

void ReportGate::takeRestoredValues(Target& target) {
    if (!restoredWaiting.load() || !onUserInterfaceThread() || insideOwnCall()) return;
    std::optional<StateValues> values;
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        values.swap(restored);
        restoredWaiting.store(false);
    }
    if (!values || !target.takeState(*values)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    valuesToReread = true;
}

void ReportGate::dropAll() {
    std::lock_guard<std::mutex> lock(waitingLock);
    programIds.reset();
    restored.reset();
    restoredWaiting.store(false);
    valuesToReread = false;
}

bool ReportGate::maySend(ReportCaller caller, uint64_t blocks) {
    // Another thread's call touches nothing of the user-interface thread's.
    if (!onUserInterfaceThread() || inFlush.load()) return false;
    switch (caller) {
        case ReportCaller::kOwnTimer:
            return ownTimer;
        case ReportCaller::kPrivateTimer:
            return ownTimer && !operationHolds(blocks);
        case ReportCaller::kEditorTimer:
            return editorTimer;
        case ReportCaller::kViewRequest:
            // Made only outside the host's operations: whatever began has ended.
            operationUnderWay.store(false);
            return channel() == ReportChannel::kDisplayCalls && !insideOwnCall();
        case ReportCaller::kTextRequest:
        case ReportCaller::kValueConversion:
            if (insideOwnCall() || operationHolds(blocks)) return false;
            return channel() == ReportChannel::kDisplayCalls;
    }
    return false;
}

bool ReportGate::operationHolds(uint64_t blocks) {
    if (!operationUnderWay.load()) return false;
    // A host processes no block while it holds the lock of its operation.
    if (blocks == blocksAtOperation.load()) return true;
    operationUnderWay.store(false);
    return false;
}

void ReportGate::flush(Target& target) {
    inFlush.store(true);
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{inFlush};
    takeRestoredValues(target);
    std::bitset<kNumPresetColumns> ids;
    std::array<double, kNumPresetColumns> values{};
    bool reread = false;
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        ids = programIds;
        values = programValues;
        programIds.reset();
        programWaiting.store(false);
        reread = valuesToReread || ids.any();
        valuesToReread = false;
    }
    // The program's value, even where the host has since handed the
    // controller the older one it knew: the controller, its editor and what
    // the host reads end on the program.
    for (size_t id = 0; id < ids.size(); ++id)
        if (ids.test(id) && target.value(static_cast<int32_t>(id)) != values[id])
            target.setValue(static_cast<int32_t>(id), values[id]);
    // The host reads every value again (and hands the processor those that
    // differ from what it knew); no edit and no gesture, so nothing is
    // recorded as the user's automation.
    if (reread) target.restart(Steinberg::Vst::kParamValuesChanged);
    // Told once: a change back to what the host last read or was told
    // needs no report.
    if (const std::optional<uint32_t> figure = target.takeLatencyChange();
        figure && static_cast<int64_t>(*figure) != target.latencyHostKnows()) {
        target.latencyTold(*figure);
        target.restart(Steinberg::Vst::kLatencyChanged);
    }
}

}  // namespace Tolmer
