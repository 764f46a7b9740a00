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
    rereadBlock.store(0);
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
    const uint64_t applied = target.blocksApplied();
    bool moved = rereadBlock.load() != 0;
    // The block that brings every value still provisional (0: none is).
    uint64_t bringing = 0;
    // The controller takes what plays of every id whose value a block could
    // have brought (the program-change parameter is no value: its values are).
    for (int32_t id = 1; id < kNumParameters; ++id) {
        if (provisional(id, applied)) {
            bringing = std::max(bringing, bringingBlock[static_cast<size_t>(id)].load());
            continue;
        }
        const double plays = target.playing(id);
        const double held = target.value(id);
        if (std::isnan(plays) || plays == held) continue;
        // Equal at the host's precision: the controller takes the exact
        // value, and the host, which knows it, is asked nothing.
        target.setValue(id, plays);
        moved = moved || !sameForAHost(plays, held);
    }
    // The host reads every value again (and hands the processor those that
    // differ from what it knew); no edit and no gesture, so nothing is
    // recorded as the user's automation. It reads once every value it
    // handed has been brought (a host that re-queues what it reads, as
    // Ardour does, would otherwise re-queue a provisional value over one
    // of the user's still on its way), or at the next send where no block
    // comes (a host stopped). A restore begun on another thread meanwhile
    // has it wait for the next send too.
    if (moved) {
        if ((bringing != 0 && !rereadWaited.exchange(true)) || restoreCallUnderWay()) {
            rereadBlock.store(bringing != 0 ? bringing : 1);
        } else {
            rereadBlock.store(0);
            rereadWaited.store(false);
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
