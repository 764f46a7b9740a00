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
    uint64_t own = 0;                              // values it applied on its own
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
    uint64_t ownChanges() override { return own; }
    uint64_t heard = 0;  // of those, gone out to a host that takes output changes
    uint64_t ownChangesHeard() override { return heard; }
    bool takesOutputs = true;
    bool hostTakesOutputChanges() override { return takesOutputs; }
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
// after it has applied its changes; then what plays wins. The host is asked
// once to read every value again where it may show another value than what
// plays: one it handed that no block brought, or one the processor applied
// on its own (a host that reads no output changes has not heard of it). A
// value a block brought that the controller was not handed (a host that
// hands it lazily) and one equal at a float's precision are taken silently.
struct ProvisionalCase {
    const char* name;
    uint64_t handedAt;   // blocks processed when handed (none: not handed)
    bool handed;
    uint64_t applied;    // the last block whose changes were applied
    bool own;            // the processor applied a value on its own since the last flush
    double plays;        // what the processor plays of id 15 (the controller holds 0.2)
    double ends;         // the controller's value after the flush
    bool restarts;
};

const ProvisionalCase kProvisionalCases[] = {
    {"brought_by_a_block_not_handed", 0, false, 3, false, 0.7, 0.7, false},
    {"applied_on_its_own", 0, false, 3, true, 0.7, 0.7, true},
    {"handed_no_block_since", 4, true, 4, true, 0.7, 0.2, false},
    {"handed_block_brought_it", 4, true, 5, false, 0.2, 0.2, false},
    {"handed_block_did_not_bring_it", 4, true, 5, false, 0.7, 0.7, true},
    // Equal at a float's precision: the exact value, and no request.
    {"float_precision_is_the_same", 0, false, 3, true, 0.2 + 1e-12, 0.2 + 1e-12, false},
};

class Provisional : public GateFlush, public ::testing::WithParamInterface<ProvisionalCase> {};

TEST_P(Provisional, ThenWhatPlaysWins) {
    const ProvisionalCase& c = GetParam();
    target.values[15] = 0.2;
    target.plays = target.values;
    target.plays[15] = c.plays;
    target.applied = c.applied;
    target.own = c.own ? 1 : 0;
    if (c.handed) gate.handed(15, c.handedAt);
    gate.flush(target);
    EXPECT_DOUBLE_EQ(target.values[15], c.ends);
    EXPECT_EQ(gate.provisional(15, c.applied), c.handed && c.applied <= c.handedAt);
    // Asked at once, or at the next send where the host may yet hear the
    // output changes; judged once: a third send asks nothing more.
    gate.flush(target);
    gate.flush(target);
    EXPECT_EQ(target.restarts, c.restarts ? std::vector<int32_t>{kParamValuesChanged} : std::vector<int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Table, Provisional, ::testing::ValuesIn(kProvisionalCases),
                         [](const ::testing::TestParamInfo<ProvisionalCase>& info) { return caseName(info.param.name); });

// A program change of the host's through the controller: once a block has
// brought it and its values went out in the output changes of a host that
// takes them, the host has heard them and is asked nothing; a host that
// passes no output changes (Qtractor) is asked at the next send, and one
// that runs no block (stopped) at the second; a state the host hands the
// controller after the program settles the values, which it reads itself.
TEST_F(GateFlush, AProgramIsToldWhereTheHostHasNotHeardIt) {
    auto program = [&](uint64_t blocks) {
        target.applied = blocks;
        gate.handed(15, blocks);
        gate.owesReread();
        gate.flush(target);
    };
    program(4);
    EXPECT_TRUE(target.restarts.empty()) << "the program's block has not run";
    target.applied = 5;
    target.own = target.heard = 1;
    gate.flush(target);
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty()) << "heard in the output changes";

    program(5);
    target.applied = 6;
    target.own = 2;  // a host that passes no output changes
    target.takesOutputs = false;
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kParamValuesChanged}));

    program(6);  // and no block comes
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 2u);

    program(6);
    gate.controllerStateSet();
    target.heard = target.own;
    gate.flush(target);
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 2u);
}

// Without a component handler (Ardour sets none before it terminates the
// controller, while the timer runs on) a flush sends, takes and marks
// nothing: a handler set later gets what waits.
TEST_F(GateFlush, NothingIsToldThatNoHandlerHears) {
    target.listens = false;
    gate.handed(15, 0);
    target.applied = 1;
    target.plays[15] = 0.5;  // handed, and no block brought it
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
    target.own = 1;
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
