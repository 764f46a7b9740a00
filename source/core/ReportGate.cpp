#include "core/ReportGate.h"

#include <cmath>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Tolmer {

namespace {

bool validId(int32_t id) { return id >= 0 && id < kNumParameters; }

// Equal at the precision hosts keep (float).
bool sameForAHost(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

}  // namespace

ReportGate::OwnCall::OwnCall(ReportGate& g)
    : gate(g), counted(g.onUserInterfaceThread()), outermost(!counted || !g.insideOwnCall()) {
    if (counted) gate.state.fetch_add(uint64_t{1} << kOwnCallsShift);
}

ReportGate::OwnCall::~OwnCall() {
    if (counted) gate.state.fetch_sub(uint64_t{1} << kOwnCallsShift);
}

bool ReportGate::insideOwnCall() const { return ownCalls(state.load()) > 0; }

void ReportGate::controllerTimerRuns(bool runs) {
    if (runs) state.fetch_or(kTimerRuns);
    else state.fetch_and(~kTimerRuns);
}

void ReportGate::editorTimerStarted() {
    update([](uint64_t w) { return editorTimers(w) < kCountMask ? w + (uint64_t{1} << kEditorTimersShift) : w; });
}

void ReportGate::editorTimerStopped() {
    update([](uint64_t w) { return editorTimers(w) > 0 ? w - (uint64_t{1} << kEditorTimersShift) : w; });
}

ReportChannel ReportGate::channel() const {
    const uint64_t word = state.load();
    if (word & kTimerRuns) return ReportChannel::kControllerTimer;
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

void ReportGate::holdProgramValue(int32_t id, double before, double program, uint64_t clock) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    Entry& entry = table[static_cast<size_t>(id)];
    // The host knew the value from before the first of several program
    // changes: it was told of none of them.
    if (entry.source != ValueSource::kProgram) entry.before = before;
    entry.source = ValueSource::kProgram;
    entry.value = program;
    entry.clock = clock;
    anyWaiting.store(true);
}

void ReportGate::hostSetValue(int32_t id, double value, uint64_t clock, std::optional<double> restoredBefore) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    Entry& entry = table[static_cast<size_t>(id)];
    // What the host knew, handed back after a float round trip, is no newer
    // value: not after a program change not yet told, nor after a restore.
    if (entry.source == ValueSource::kProgram && sameForAHost(value, entry.before)) return;
    if (restoredBefore && sameForAHost(value, *restoredBefore)) {
        entry = {ValueSource::kHandedBack, value, 0.0, clock};
        anyWaiting.store(true);
        return;
    }
    entry = {ValueSource::kHost, value, 0.0, clock};
}

void ReportGate::userEdited(int32_t id, double value, uint64_t clock) {
    if (!validId(id)) return;
    std::lock_guard<std::mutex> lock(waitingLock);
    table[static_cast<size_t>(id)] = {ValueSource::kUser, value, 0.0, clock};
}

uint64_t ReportGate::hostSetAt(int32_t id) {
    if (!validId(id)) return 0;
    std::lock_guard<std::mutex> lock(waitingLock);
    const Entry& entry = table[static_cast<size_t>(id)];
    return entry.source == ValueSource::kHost || entry.source == ValueSource::kUser ? entry.clock : 0;
}

bool ReportGate::controllerHoldsNewer(int32_t id, uint64_t stamp) {
    if (!validId(id)) return false;
    std::lock_guard<std::mutex> lock(waitingLock);
    return newerThan(table[static_cast<size_t>(id)], stamp);
}

bool ReportGate::handedBack(int32_t id) {
    if (!anyWaiting.load() || !validId(id)) return false;
    std::lock_guard<std::mutex> lock(waitingLock);
    return table[static_cast<size_t>(id)].source == ValueSource::kHandedBack;
}

void ReportGate::dropAll() {
    std::lock_guard<std::mutex> lock(waitingLock);
    table.fill(Entry{});
    anyWaiting.store(false);
}

bool ReportGate::admit(ReportCaller caller, uint64_t blocks) {
    // Another thread's call touches nothing of the user-interface thread's.
    if (!onUserInterfaceThread()) return false;
    const uint64_t word = state.load();
    if (word & kInFlush) return false;
    const bool timerRuns = (word & kTimerRuns) != 0;
    switch (caller) {
        case ReportCaller::kHostRunLoopTimer:
            return timerRuns;
        case ReportCaller::kOurTimer:
            return timerRuns && !endOperationUnlessHeld(blocks);
        case ReportCaller::kEditorTimer:
            return editorTimers(word) > 0;
        case ReportCaller::kViewRequest:
            // Made only outside the host's operations: whatever began has ended.
            state.fetch_and(~kOperation);
            return channel() == ReportChannel::kDisplayCalls && !insideOwnCall();
        case ReportCaller::kTextRequest:
        case ReportCaller::kValueConversion:
            if (insideOwnCall() || endOperationUnlessHeld(blocks)) return false;
            return channel() == ReportChannel::kDisplayCalls;
    }
    return false;
}

bool ReportGate::endOperationUnlessHeld(uint64_t blocks) {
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
        bool exact;  // set where it differs at all (a program's, a value handed back)
    };
    std::array<Waiting, kNumParameters> waiting{};
    size_t count = 0;
    bool reread = false;
    // What the processor applied since the last flush, where the controller
    // holds nothing newer: the controller follows what plays.
    std::array<Target::Played, kNumParameters> played{};
    const uint64_t since = followed.load();
    // Read first: what is stamped below it now is complete.
    const uint64_t clock = target.changeClock();
    const size_t playedCount = target.playedSince(since, played);
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        for (size_t k = 0; k < playedCount; ++k) {
            const Target::Played& p = played[k];
            if (!validId(p.id) || std::isnan(p.value)) continue;
            Entry& entry = table[static_cast<size_t>(p.id)];
            if (newerThan(entry, p.stamp)) continue;
            // The processor played something after the program: the host
            // still reads the values, which end on what plays.
            if (entry.source == ValueSource::kProgram) reread = true;
            const bool replaces = entry.source == ValueSource::kProgram || entry.source == ValueSource::kHandedBack;
            if (replaces) entry = Entry{};
            waiting[count++] = {p.id, p.value, replaces};
        }
        if (clock > since + 1) followed.store(clock - 1);
        if (anyWaiting.load()) {
            for (size_t id = 0; id < table.size(); ++id) {
                Entry& entry = table[id];
                // The program's value, even where the host has since handed
                // the controller the older one it knew: the controller, its
                // editor and what the host reads end on the program.
                if (entry.source == ValueSource::kProgram) {
                    waiting[count++] = {static_cast<int32_t>(id), entry.value, true};
                    reread = true;
                }
                // A value handed back: what the processor plays.
                if (entry.source == ValueSource::kHandedBack)
                    waiting[count++] = {static_cast<int32_t>(id), target.playing(static_cast<int32_t>(id)), true};
                if (entry.source == ValueSource::kProgram || entry.source == ValueSource::kHandedBack) entry = Entry{};
            }
            anyWaiting.store(false);
        }
    }
    // A value of the processor's that differs from the controller's at the
    // precision hosts keep is set and has the host read the values (one that
    // differs only below it is the same value, back from the processor's
    // plain form); a program's value or one handed back is set exactly.
    for (size_t k = 0; k < count; ++k) {
        const Waiting& w = waiting[k];
        const double held = target.value(w.id);
        if (std::isnan(w.value) || held == w.value) continue;
        const bool differs = !sameForAHost(held, w.value);
        if (!differs && !w.exact) continue;
        target.setValue(w.id, w.value);
        reread = reread || differs;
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
