// The report gate on its own: when each caller may send, from the states a
// host's calls leave it in, and what one flush sets and tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "core/ReportGate.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "support/CaseNames.h"

using namespace Tolmer;
using TestHost::caseName;
using Steinberg::Vst::kLatencyChanged;
using Steinberg::Vst::kParamValuesChanged;

namespace {

// What happens to the gate before the caller asks.
enum class Step {
    kControllerTimerRuns,
    kEditorOpens,
    kEditorCloses,
    kOperationBegins,  // a restore of the processor's state
    kBlock,            // the host has a block processed
    kViewRequest,      // the host asked for a view (and was let send or not)
};

struct TransitionCase {
    const char* name;
    std::vector<Step> steps;
    ReportCaller caller;
    bool ownCall;  // asked from inside a call of our own
    bool mays;
};

using C = ReportCaller;
using S = Step;

// A new instance is no restore: its display calls send (a JUCE 7 host that
// has processed no block since prepareToPlay is told at its next text
// request).
const TransitionCase kTransitions[] = {
    {"new_instance_text", {}, C::kTextRequest, false, true},
    {"new_instance_conversion", {}, C::kValueConversion, false, true},
    {"new_instance_view", {}, C::kViewRequest, false, true},
    {"new_instance_host_loop_timer", {}, C::kHostRunLoopTimer, false, false},
    {"block_then_text", {S::kBlock}, C::kTextRequest, false, true},
    {"block_then_conversion", {S::kBlock}, C::kValueConversion, false, true},
    {"view_then_text", {S::kViewRequest}, C::kTextRequest, false, true},
    {"operation_then_text", {S::kBlock, S::kOperationBegins}, C::kTextRequest, false, false},
    {"operation_then_conversion", {S::kBlock, S::kOperationBegins}, C::kValueConversion, false, false},
    {"operation_then_view", {S::kBlock, S::kOperationBegins}, C::kViewRequest, false, true},
    {"operation_block_text", {S::kOperationBegins, S::kBlock}, C::kTextRequest, false, true},
    {"operation_view_text", {S::kOperationBegins, S::kViewRequest}, C::kTextRequest, false, true},
    {"own_call_text", {S::kBlock}, C::kTextRequest, true, false},
    {"own_call_conversion", {S::kBlock}, C::kValueConversion, true, false},
    {"own_call_view", {S::kBlock}, C::kViewRequest, true, false},
    {"host_loop_timer", {S::kControllerTimerRuns}, C::kHostRunLoopTimer, false, true},
    {"controller_timer_inside_operation", {S::kControllerTimerRuns, S::kOperationBegins}, C::kHostRunLoopTimer, false, true},
    {"controller_timer_leaves_no_display_call", {S::kControllerTimerRuns, S::kBlock}, C::kTextRequest, false, false},
    {"controller_timer_leaves_no_view", {S::kControllerTimerRuns}, C::kViewRequest, false, false},
    // A timer of our own may tick inside a restore where the host pumps
    // its messages: it waits for a block or a view request.
    {"our_timer_new_instance", {S::kControllerTimerRuns}, C::kOurTimer, false, true},
    {"our_timer_after_block", {S::kControllerTimerRuns, S::kBlock}, C::kOurTimer, false, true},
    {"our_timer_inside_operation", {S::kControllerTimerRuns, S::kBlock, S::kOperationBegins}, C::kOurTimer, false, false},
    {"our_timer_operation_block", {S::kControllerTimerRuns, S::kOperationBegins, S::kBlock}, C::kOurTimer, false, true},
    {"our_timer_operation_view", {S::kControllerTimerRuns, S::kOperationBegins, S::kViewRequest}, C::kOurTimer, false, true},
    {"no_our_timer_tick", {S::kBlock}, C::kOurTimer, false, false},
    {"editor_timer", {S::kEditorOpens}, C::kEditorTimer, false, true},
    {"editor_leaves_no_display_call", {S::kEditorOpens, S::kBlock}, C::kValueConversion, false, false},
    {"editor_closed_timer", {S::kEditorOpens, S::kEditorCloses}, C::kEditorTimer, false, false},
    {"editor_closed_display_call", {S::kEditorOpens, S::kEditorCloses, S::kBlock}, C::kTextRequest, false, true},
    // Two editors open: closing one leaves the other's timer sending.
    {"second_editor_timer", {S::kEditorOpens, S::kEditorOpens, S::kEditorCloses}, C::kEditorTimer, false, true},
    {"second_editor_leaves_no_display_call", {S::kEditorOpens, S::kEditorOpens, S::kEditorCloses, S::kBlock}, C::kTextRequest, false, false},
    {"no_host_loop_timer_tick", {S::kBlock}, C::kHostRunLoopTimer, false, false},
};

class GateTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(GateTransitions, LetTheCallerSendOrNot) {
    const TransitionCase& c = GetParam();
    ReportGate gate;
    gate.userInterfaceThreadIs(std::this_thread::get_id());
    uint64_t blocks = 0;
    for (Step step : c.steps) {
        switch (step) {
            case Step::kControllerTimerRuns: gate.controllerTimerRuns(true); break;
            case Step::kEditorOpens: gate.editorTimerStarted(); break;
            case Step::kEditorCloses: gate.editorTimerStopped(); break;
            case Step::kOperationBegins: gate.hostOperationBegan(blocks); break;
            case Step::kBlock: ++blocks; break;
            case Step::kViewRequest: gate.admit(ReportCaller::kViewRequest, blocks); break;
        }
    }
    if (c.ownCall) {
        // The host's call, and ours inside it.
        ReportGate::OwnCall call(gate);
        ReportGate::OwnCall inner(gate);
        EXPECT_TRUE(call.hostsCall());
        EXPECT_FALSE(inner.hostsCall());
        EXPECT_EQ(gate.admit(c.caller, blocks), c.mays);
    } else {
        EXPECT_EQ(gate.admit(c.caller, blocks), c.mays);
    }
    // Another thread's call never sends, whatever the state.
    bool other = true;
    std::thread([&] { other = gate.admit(c.caller, blocks); }).join();
    EXPECT_FALSE(other);
}

INSTANTIATE_TEST_SUITE_P(Table, GateTransitions, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<TransitionCase>& info) { return caseName(info.param.name); });

// A controller and processor as the flush sees them, recording what it does.
class FakeTarget final : public ReportGate::Target {
public:
    std::array<double, kNumParameters> values{};   // the controller's
    std::array<double, kNumParameters> plays{};    // the processor's
    uint64_t applied = 0;                          // blocks whose changes it applied
    std::vector<int32_t> restarts;
    std::optional<uint32_t> latencyMark;
    int64_t known = -1;
    bool listens = true;  // a component handler is set
    // Called inside each restart, as a host calls back while it handles one.
    std::function<void()> inRestart;

    double value(int32_t id) const override { return values[static_cast<size_t>(id)]; }
    void setValue(int32_t id, double normalized) override { values[static_cast<size_t>(id)] = normalized; }
    double playing(int32_t id) override { return plays[static_cast<size_t>(id)]; }
    uint64_t blocksApplied() override { return applied; }
    bool hostListens() const override { return listens; }
    std::optional<uint32_t> takeLatencyChange() override {
        std::optional<uint32_t> mark;
        mark.swap(latencyMark);
        return mark;
    }
    int64_t latencyHostKnows() const override { return known; }
    void latencyTold(uint32_t figure) override { known = figure; }
    bool restart(int32_t flags) override {
        restarts.push_back(flags);
        if (inRestart) inRestart();
        return true;
    }
};

class GateFlush : public ::testing::Test {
protected:
    GateFlush() { gate.userInterfaceThreadIs(std::this_thread::get_id()); }
    ReportGate gate;
    FakeTarget target;
};

}  // namespace

// The host is told a latency that differs from what it last read or was
// told, once.
TEST_F(GateFlush, TellsALatencyTheHostDoesNotKnowOnce) {
    target.latencyMark = 3;
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kLatencyChanged}));
    target.latencyMark = 3;
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 1u);
}

// One rule: a value handed to the controller is provisional until the block
// after it has applied its changes; then what plays wins, with one request
// to read every value again. A value the processor plays that equals the
// controller's at a float's precision moves nothing.
struct ProvisionalCase {
    const char* name;
    uint64_t handedAt;   // blocks processed when handed (none: not handed)
    bool handed;
    uint64_t applied;    // the last block whose changes were applied
    double plays;        // what the processor plays of id 15 (the controller holds 0.2)
    double ends;         // the controller's value after the flush
    bool restarts;
};

const ProvisionalCase kProvisionalCases[] = {
    {"not_handed_takes_what_plays", 0, false, 0, 0.7, 0.7, true},
    {"handed_no_block_since", 4, true, 4, 0.7, 0.2, false},
    {"handed_during_a_block", 4, true, 4, 0.7, 0.2, false},
    {"handed_block_brought_it", 4, true, 5, 0.2, 0.2, false},
    {"handed_block_did_not_bring_it", 4, true, 5, 0.7, 0.7, true},
    // Equal at a float's precision: the exact value, and no request.
    {"float_precision_is_the_same", 0, false, 3, 0.2 + 1e-12, 0.2 + 1e-12, false},
};

class Provisional : public GateFlush, public ::testing::WithParamInterface<ProvisionalCase> {};

TEST_P(Provisional, ThenWhatPlaysWins) {
    const ProvisionalCase& c = GetParam();
    target.values[15] = 0.2;
    target.plays = target.values;
    target.plays[15] = c.plays;
    target.applied = c.applied;
    if (c.handed) gate.handed(15, c.handedAt);
    gate.flush(target);
    EXPECT_DOUBLE_EQ(target.values[15], c.ends);
    EXPECT_EQ(target.restarts, c.restarts ? std::vector<int32_t>{kParamValuesChanged} : std::vector<int32_t>{});
    EXPECT_EQ(gate.provisional(15, c.applied), c.handed && c.applied <= c.handedAt);
}

INSTANTIATE_TEST_SUITE_P(Table, Provisional, ::testing::ValuesIn(kProvisionalCases),
                         [](const ::testing::TestParamInfo<ProvisionalCase>& info) { return caseName(info.param.name); });

// A program change of the host's through the controller owes one request to
// read the values; the host is asked once every value it handed has been
// brought (a block applied the program), or, where no block comes (a host
// stopped), at the second send; a state the host hands the controller
// after it settles the values, which the host reads itself.
TEST_F(GateFlush, AProgramOwesOneRereadOnceBroughtAStateAfterItNone) {
    target.applied = 4;
    gate.handed(15, 4);
    gate.owesReread();
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty()) << "the program's block has not run";
    target.applied = 5;
    gate.flush(target);
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kParamValuesChanged}));
    gate.handed(15, 5);
    gate.owesReread();
    gate.flush(target);
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 2u) << "no block: at the second send";
    gate.owesReread();
    gate.controllerStateSet();
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 2u);
}

// Without a component handler (Ardour sets none before it terminates the
// controller, while the timer runs on) a flush sends, takes and marks
// nothing: a handler set later gets what waits.
TEST_F(GateFlush, NothingIsToldThatNoHandlerHears) {
    target.listens = false;
    gate.owesReread();
    target.latencyMark = 0;
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty());
    EXPECT_EQ(target.known, -1);
    target.listens = true;
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kParamValuesChanged, kLatencyChanged}));
    EXPECT_EQ(target.known, 0);
}

// While the host restores the processor's state on another thread, nothing
// reaches it: a send admitted just before waits for the next one.
TEST_F(GateFlush, NothingIsSentWhileARestoreCallIsUnderWay) {
    gate.controllerTimerRuns(true);
    gate.restoreCallBegan();
    EXPECT_FALSE(gate.admit(ReportCaller::kHostRunLoopTimer, 0));
    target.plays[15] = 0.5;
    target.latencyMark = 3;
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty());
    gate.restoreCallEnded();
    EXPECT_TRUE(gate.admit(ReportCaller::kHostRunLoopTimer, 0));
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kParamValuesChanged, kLatencyChanged}));
}

// Inside a flush, the host's calls back send nothing, and an operation it
// makes there (a reactivation as it handles a latency restart) has ended
// when the flush returns.
TEST_F(GateFlush, TheHostsCallsBackInsideAFlushSendNothing) {
    gate.admit(ReportCaller::kViewRequest, 0);
    std::vector<bool> letBack;
    target.inRestart = [&] {
        letBack.push_back(gate.admit(ReportCaller::kTextRequest, 1));
        letBack.push_back(gate.admit(ReportCaller::kViewRequest, 1));
        gate.hostOperationBegan(1);
    };
    target.latencyMark = 0;
    gate.flush(target);
    EXPECT_EQ(letBack, (std::vector<bool>{false, false}));
    EXPECT_FALSE(gate.hostOperationUnderWay());
    EXPECT_TRUE(gate.admit(ReportCaller::kTextRequest, 1));
}

// The gate's state is one word changed atomically: an operation the host
// begins on another thread while the user-interface thread ends the one
// before it (a block ran since that began) is never erased. Each round
// lets the two calls meet; how they fall varies from round to round (a
// gate whose mark is read apart from its block count loses the operation
// in most runs).
TEST(GateState, AnOperationBegunOnAnotherThreadIsNeverErased) {
    constexpr uint64_t kRounds = 300000;
    ReportGate gate;
    gate.userInterfaceThreadIs(std::this_thread::get_id());
    std::atomic<uint64_t> ready{0}, round{0}, begun{0};
    // Spins a little, then yields: the threads meet closely on an idle
    // machine, and a loaded one still runs the other thread.
    auto waitFor = [](const std::atomic<uint64_t>& counter, uint64_t value) {
        for (int spins = 0; counter.load() != value;)
            if (++spins > 1000) std::this_thread::yield();
    };
    std::thread engine([&] {
        for (uint64_t r = 1; r <= kRounds; ++r) {
            ready.store(r);
            waitFor(round, r);
            gate.hostOperationBegan(2 * r + 1);
            begun.store(r);
        }
    });
    uint64_t erased = 0;
    for (uint64_t r = 1; r <= kRounds; ++r) {
        gate.hostOperationBegan(2 * r);
        waitFor(ready, r);
        round.store(r);
        gate.admit(ReportCaller::kTextRequest, 2 * r + 1);  // ends the operation begun at 2r
        waitFor(begun, r);
        // The operation begun at 2r + 1 holds: no block has run since.
        if (gate.admit(ReportCaller::kTextRequest, 2 * r + 1)) ++erased;
    }
    engine.join();
    EXPECT_EQ(erased, 0u);
}
