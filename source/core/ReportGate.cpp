#include "core/ReportGate.h"

#include <cmath>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Tolmer {

namespace {

bool validId(int32_t id) { return id >= 0 && id < kNumParameters; }

}  // namespace

ReportGate::OwnCall::OwnCall(ReportGate& g)
    : gate(g), counted(g.onUserInterfaceThread()), outermost(!counted || !g.insideOwnCall()) {
    if (counted) gate.state.fetch_add(uint64_t{1} << kOwnCallsShift);
}

ReportGate::OwnCall::~OwnCall() {
    if (counted) gate.state.fetch_sub(uint64_t{1} << kOwnCallsShift);
}

bool ReportGate::insideOwnCall() const { return ownCalls(state.load()) > 0; }

void ReportGate::ownTimerRuns(bool runs) {
    if (runs) state.fetch_or(kOwnTimer);
    else state.fetch_and(~kOwnTimer);
}

void ReportGate::editorTimerStarted() {
    update([](uint64_t w) { return editorTimers(w) < kCountMask ? w + (uint64_t{1} << kEditorTimersShift) : w; });
}

void ReportGate::editorTimerStopped() {
    update([](uint64_t w) { return editorTimers(w) > 0 ? w - (uint64_t{1} << kEditorTimersShift) : w; });
}

ReportChannel ReportGate::channel() const {
    const uint64_t word = state.load();
    if (word & kOwnTimer) return ReportChannel::kOwnTimer;
    return editorTimers(word) > 0 ? ReportChannel::kEditorTimer : ReportChannel::kDisplayCalls;
}

void ReportGate::hostOperationBegan(uint64_t blocks) {
    const bool uiThreadCalls = onUserInterfaceThread();
    update([&](uint64_t w) {
        // One the host makes inside our send has ended when the send returns.
        if ((w & kInFlush) && uiThreadCalls) return w;
        return (w & ~(kBlocksMask << kBlocksShift)) | kOperation | blocksField(blocks);
    });
}

bool ReportGate::hostOperationUnderWay() const { return (state.load() & kOperation) != 0; }

void ReportGate::holdProgramValue(int32_t id, double before, double program) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    Entry& entry = table[static_cast<size_t>(id)];
    // The host knew the value from before the first of several program
    // changes: it was told of none of them.
    if (entry.source != ValueSource::kProgram) entry.before = before;
    entry.source = ValueSource::kProgram;
    entry.value = program;
    anyWaiting.store(true);
}

void ReportGate::hostSetValue(int32_t id, double value, uint64_t blocks) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    Entry& entry = table[static_cast<size_t>(id)];
    // What the host knew, handed back after a float round trip, is no newer value.
    if (entry.source == ValueSource::kProgram && static_cast<float>(value) == static_cast<float>(entry.before)) return;
    entry = {ValueSource::kHost, value, 0.0, blocks};
}

void ReportGate::userEdited(int32_t id, double value, uint64_t blocks) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    table[static_cast<size_t>(id)] = {ValueSource::kUser, value, 0.0, blocks};
}

void ReportGate::processorRestored(const RestoredValues& values, uint64_t blocks) {
    std::lock_guard<std::mutex> lock(waitingLock);
    for (size_t id = 0; id < table.size(); ++id) {
        Entry& entry = table[id];
        if (entry.source == ValueSource::kProgram) programUntold = true;
        if (std::isnan(values.normalized[id])) continue;
        if (!values.changed.test(id)) {
            // Nothing the processor holds changed: a value the host or the
            // user set that no block has brought yet, or a program the
            // processor plays and the host was not told, is no older.
            const bool setSinceTheLastBlock =
                (entry.source == ValueSource::kHost || entry.source == ValueSource::kUser) && entry.blocks == blocks;
            if (setSinceTheLastBlock || entry.source == ValueSource::kProgram) continue;
        }
        entry = {ValueSource::kRestored, values.normalized[id], 0.0, 0};
    }
    anyWaiting.store(true);
    restoredWaiting.store(true);
}

std::optional<double> ReportGate::waitingRestoredValue(int32_t id) {
    if (!restoredWaiting.load() || !validId(id)) return std::nullopt;
    std::lock_guard<std::mutex> lock(waitingLock);
    const Entry& entry = table[static_cast<size_t>(id)];
    if (entry.source != ValueSource::kRestored) return std::nullopt;
    return entry.value;
}

void ReportGate::dropAll() {
    std::lock_guard<std::mutex> lock(waitingLock);
    table.fill(Entry{});
    anyWaiting.store(false);
    restoredWaiting.store(false);
    programUntold = false;
}

bool ReportGate::maySend(ReportCaller caller, uint64_t blocks) {
    // Another thread's call touches nothing of the user-interface thread's.
    if (!onUserInterfaceThread()) return false;
    const uint64_t word = state.load();
    if (word & kInFlush) return false;
    const bool ownTimer = (word & kOwnTimer) != 0;
    switch (caller) {
        case ReportCaller::kOwnTimer:
            return ownTimer;
        case ReportCaller::kPrivateTimer:
            return ownTimer && !operationHolds(blocks);
        case ReportCaller::kEditorTimer:
            return editorTimers(word) > 0;
        case ReportCaller::kViewRequest:
            // Made only outside the host's operations: whatever began has ended.
            state.fetch_and(~kOperation);
            return channel() == ReportChannel::kDisplayCalls && !insideOwnCall();
        case ReportCaller::kTextRequest:
        case ReportCaller::kValueConversion:
            if (insideOwnCall() || operationHolds(blocks)) return false;
            return channel() == ReportChannel::kDisplayCalls;
    }
    return false;
}

bool ReportGate::operationHolds(uint64_t blocks) {
    bool holds = false;
    update([&](uint64_t w) {
        // A host processes no block while it holds the lock of its operation.
        holds = (w & kOperation) && (w & (kBlocksMask << kBlocksShift)) == blocksField(blocks);
        return (w & kOperation) && !holds ? w & ~kOperation : w;
    });
    return holds;
}

void ReportGate::flush(Target& target) {
    // Nothing is taken or marked as told that no handler hears: a new
    // handler gets it.
    if (!target.hostListens()) return;
    state.fetch_or(kInFlush);
    struct Done {
        std::atomic<uint64_t>& word;
        ~Done() { word.fetch_and(~kInFlush); }
    } done{state};
    struct Waiting {
        int32_t id;
        double value;
        bool program;
    };
    std::array<Waiting, kNumParameters> waiting{};
    size_t count = 0;
    bool reread = false;
    if (anyWaiting.load()) {
        std::lock_guard<std::mutex> lock(waitingLock);
        for (size_t id = 0; id < table.size(); ++id) {
            Entry& entry = table[id];
            if (!waits(entry)) continue;
            waiting[count++] = {static_cast<int32_t>(id), entry.value, entry.source == ValueSource::kProgram};
            entry = Entry{};
        }
        reread = programUntold;
        programUntold = false;
        anyWaiting.store(false);
        restoredWaiting.store(false);
    }
    // The program's value, even where the host has since handed the
    // controller the older one it knew: the controller, its editor and what
    // the host reads end on the program. A restored value that differs from
    // the controller's has the host read the values too.
    for (size_t k = 0; k < count; ++k) {
        const Waiting& w = waiting[k];
        reread = reread || w.program;
        if (target.value(w.id) == w.value) continue;
        target.setValue(w.id, w.value);
        reread = true;
    }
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
