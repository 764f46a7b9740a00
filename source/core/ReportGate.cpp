#include "core/ReportGate.h"

#include <algorithm>
#include <cmath>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Tolmer {

namespace {

bool validId(int32_t id) { return id >= 0 && id < kNumParameters; }

// Equal at the precision hosts keep (float): a value back from the
// processor's plain form is the same value.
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

void ReportGate::handed(int32_t id, uint64_t blocks) {
    if (validId(id)) bringingBlock[static_cast<size_t>(id)].store(blocks + 1);
}

bool ReportGate::provisional(int32_t id, uint64_t blocksApplied) const {
    return validId(id) && blocksApplied < bringingBlock[static_cast<size_t>(id)].load();
}

void ReportGate::dropAll() {
    for (auto& block : bringingBlock) block.store(0);
    rereadOwed.store(false);
    readProvisional.store(0);
    ownSeen.store(0);
}

bool ReportGate::admit(ReportCaller caller, uint64_t blocks) {
    // Another thread's call touches nothing of the user-interface thread's.
    if (!onUserInterfaceThread() || restoreCallUnderWay()) return false;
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
            // Made only outside the host's restores: whatever began has ended.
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
        // A host processes no block while it holds the lock of its restore.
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
    // Read before the values: a change counted after them is followed at
    // the next flush.
    const uint64_t own = target.ownChanges();
    const bool processorsOwn = ownSeen.exchange(own) != own;
    const uint64_t applied = target.blocksApplied();
    // Owed: the host may show an older value than what plays, where it has
    // not heard the output changes (a program of its own through the
    // controller, changes the processor applied on its own). Asked: the
    // host handed a value that no block brought.
    bool owed = rereadOwed.load();
    bool asked = false;
    // The host read provisional values at a send before (a host stopped):
    // once they have been brought, it reads what plays.
    if (const uint64_t block = readProvisional.load(); block != 0 && applied >= block) {
        readProvisional.store(0);
        asked = true;
    }
    // The block that brings every value still provisional (0: none is).
    uint64_t bringing = 0;
    // The controller takes what plays of every id whose value a block could
    // have brought (the program-change parameter is no value: its values are).
    for (int32_t id = 1; id < kNumParameters; ++id) {
        std::atomic<uint64_t>& handedFor = bringingBlock[static_cast<size_t>(id)];
        uint64_t block = handedFor.load();
        if (applied < block) {
            bringing = std::max(bringing, block);
            continue;
        }
        // A value handed and since brought, or not: judged once (a newer
        // one handed meanwhile stays).
        const bool handed = block != 0 && handedFor.compare_exchange_strong(block, 0);
        const double plays = target.playing(id);
        const double held = target.value(id);
        if (std::isnan(plays) || plays == held) continue;
        // The controller takes the exact value. A value a block brought
        // that the controller was not handed (a host that hands it lazily,
        // as Ardour does) is the host's already; so is one equal at the
        // host's precision.
        target.setValue(id, plays);
        if (sameForAHost(plays, held)) continue;
        if (handed) asked = true;
        else if (processorsOwn) owed = true;
    }
    // Heard: the program has been brought and every change the processor
    // applied on its own has gone out in a block's output changes to a host
    // that takes them (read last: one applied since waits for the next).
    const bool heard = bringing == 0 && target.ownChangesHeard() >= own;
    if (owed && heard) owed = false;
    // The host reads every value again (and hands the processor those that
    // differ from what it knew); no edit and no gesture, so nothing is
    // recorded as the user's automation. Where the host handed a value
    // still provisional (a host that re-queues what it reads, as Ardour
    // does, would re-queue it over one of the user's still on its way), or
    // takes output changes and may yet hear them at its next block, it is
    // asked at the next send, once it has been brought or heard, else then
    // where no block comes (a host stopped). A host that takes no output
    // changes (Qtractor) is asked at once. A restore begun on another
    // thread meanwhile has it wait for the next send too.
    if (!asked && !owed) {
        rereadOwed.store(false);
        rereadWaited.store(false);
    } else {
        const bool mayWait = bringing != 0 || (!heard && target.hostTakesOutputChanges());
        if ((mayWait && !rereadWaited.exchange(true)) || restoreCallUnderWay()) {
            rereadOwed.store(true);
        } else {
            rereadOwed.store(false);
            rereadWaited.store(false);
            if (bringing != 0) readProvisional.store(bringing);
            target.restart(Steinberg::Vst::kParamValuesChanged);
        }
    }
    // Told once: a change back to what the host last read or was told
    // needs no report.
    if (restoreCallUnderWay()) return;
    if (const std::optional<uint32_t> figure = target.takeLatencyChange();
        figure && static_cast<int64_t>(*figure) != target.latencyHostKnows()) {
        target.latencyTold(*figure);
        target.restart(Steinberg::Vst::kLatencyChanged);
    }
}

}  // namespace Tolmer
