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
    kOperationBegins,  // a restore, a program change, a set-up or an activation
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

// A new instance counts as being set up by the host until a block or a view
// request.
const TransitionCase kTransitions[] = {
    {"new_instance_text", {}, C::kTextRequest, false, false},
    {"new_instance_conversion", {}, C::kValueConversion, false, false},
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
    // A timer of our own may tick inside an operation where the host pumps
    // its messages: it waits for a block or a view request.
    {"our_timer_new_instance", {S::kControllerTimerRuns}, C::kOurTimer, false, false},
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
    std::array<double, kNumPresetColumns> values{};
    std::vector<int32_t> restarts;
    std::optional<uint32_t> latencyMark;
    uint32_t latency = 3;
    int64_t known = -1;
    bool listens = true;  // a component handler is set
    // Called inside each restart, as a host calls back while it handles one.
    std::function<void()> inRestart;

    // The processor's changes, as it stamped them.
    std::vector<Played> changes;

    double value(int32_t id) const override { return values[static_cast<size_t>(id)]; }
    void setValue(int32_t id, double normalized) override { values[static_cast<size_t>(id)] = normalized; }
    size_t playedSince(uint64_t since, std::array<Played, kNumParameters>& played) override {
        // Each id's last change.
        std::array<std::optional<Played>, kNumParameters> last{};
        for (const Played& change : changes) last[static_cast<size_t>(change.id)] = change;
        size_t count = 0;
        for (const auto& change : last)
            if (change && change->stamp > since) played[count++] = *change;
        return count;
    }
    // The processor's clock: later than every change unless a test says.
    uint64_t clock = 100;
    uint64_t changeClock() override { return clock; }
    double playing(int32_t id) override {
        double value = std::nan("");
        for (const Played& change : changes)
            if (change.id == id) value = change.value;
        return value;
    }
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
    target.known = 3;
    target.latencyMark = 3;  // a change back to what the host read
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty());
    target.latencyMark = 0;
    gate.flush(target);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kLatencyChanged});
    EXPECT_EQ(target.known, 0);
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 1u);
}

// A program's values go with one values restart; a host value set before the
// flush stays, the value the host knew before the program does not, whether
// handed back exactly or at a float's precision (Ardour keeps floats).
TEST_F(GateFlush, ProgramValuesGoUnlessTheHostSetANewerOne) {
    target.values[15] = 0.3;
    target.values[16] = 0.5;
    target.values[17] = 0.3;
    gate.holdProgramValue(15, 0.3, 0.2, 0);
    gate.holdProgramValue(16, 0.5, 0.7, 0);
    gate.holdProgramValue(17, 0.3, 0.6, 0);
    target.values[15] = 0.2;
    target.values[16] = 0.7;
    target.values[17] = 0.6;
    gate.hostSetValue(15, 0.3, 0, std::nullopt);  // handed back: what the host knew
    target.values[15] = 0.3;
    gate.hostSetValue(16, 0.41, 0, std::nullopt);  // the host's own edit
    target.values[16] = 0.41;
    const double asFloat = static_cast<float>(0.3);
    gate.hostSetValue(17, asFloat, 0, std::nullopt);  // handed back through a float
    target.values[17] = asFloat;
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.2);
    EXPECT_EQ(target.values[16], 0.41);
    EXPECT_EQ(target.values[17], 0.6);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kParamValuesChanged});
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 1u);
}

// What the processor applied reaches the controller at a flush, which has
// the host read every value once; a change equal to the controller's value
// (the host handed both sides the state, or the block brought the host's
// own value) asks for no reading, and one already followed is not followed
// again.
TEST_F(GateFlush, TheControllerFollowsWhatTheProcessorApplied) {
    target.values[15] = 0.5;
    target.values[16] = 0.3;
    target.changes = {{15, 0.41, 1}, {16, 0.3, 1}};
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.41);
    EXPECT_EQ(target.values[16], 0.3);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kParamValuesChanged});
    EXPECT_EQ(gate.followedUpTo(), 99u);

    target.restarts.clear();
    target.values[15] = 0.2;  // the controller moved on since; no new change
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.2);
    target.changes.push_back({15, 0.2, 100});
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty());
    // A change stamped with the clock as it reads may be followed by more of
    // the same stamp: it is looked at again at the next flush.
    target.changes.push_back({15, 0.3, 100});
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.3);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kParamValuesChanged});
}

// One rule for programs, restores, blocks, the host's and the user's
// values: the newer value wins. A value the host or the user set when the
// processor's clock read C is newer than the processor's changes stamped up
// to C; a program change of the host's too. A value handed back, equal to
// what the id held before a restore changed it, is no newer.
struct NewerCase {
    const char* name;
    std::function<void(ReportGate&, FakeTarget&)> steps;  // id 15 starts at 0.5, the clock at 5
    double ends;                                          // the controller's value of id 15 after a flush
    size_t valuesRestarts;
};

void hostSets(ReportGate& gate, FakeTarget& target, double value, uint64_t clock,
              std::optional<double> restoredBefore = std::nullopt) {
    target.values[15] = value;
    gate.hostSetValue(15, value, clock, restoredBefore);
}

// The processor applied a value of id 15 at `stamp`.
void plays(FakeTarget& target, double value, uint64_t stamp) { target.changes.push_back({15, value, stamp}); }

// A program change of the host's set id 15 from 0.5 to 0.2, not yet told.
void programHeld(ReportGate& gate, FakeTarget& target, uint64_t clock) {
    target.values[15] = 0.2;
    gate.holdProgramValue(15, 0.5, 0.2, clock);
}

const NewerCase kNewerCases[] = {
    {"host_after_restore", [](ReportGate& g, FakeTarget& t) { plays(t, 0.41, 6); hostSets(g, t, 0.7, 6); }, 0.7, 0},
    {"restore_after_host", [](ReportGate& g, FakeTarget& t) { hostSets(g, t, 0.7, 5); plays(t, 0.41, 6); }, 0.41, 1},
    {"user_after_restore", [](ReportGate& g, FakeTarget& t) {
         plays(t, 0.41, 6);
         t.values[15] = 0.7;
         g.userEdited(15, 0.7, 6);
     }, 0.7, 0},
    {"block_brings_the_hosts_value", [](ReportGate& g, FakeTarget& t) { hostSets(g, t, 0.7, 5); plays(t, 0.7, 6); }, 0.7, 0},
    {"handed_back_after_restore", [](ReportGate& g, FakeTarget& t) { plays(t, 0.41, 6); hostSets(g, t, 0.5, 6, 0.5); }, 0.41, 1},
    {"handed_back_as_a_float_after_restore", [](ReportGate& g, FakeTarget& t) {
         plays(t, 0.41, 6);
         hostSets(g, t, static_cast<float>(0.3), 6, 0.3);
     }, 0.41, 1},
    {"handed_back_after_the_restore_was_followed", [](ReportGate& g, FakeTarget& t) {
         plays(t, 0.41, 6);
         g.flush(t);
         hostSets(g, t, 0.5, 6, 0.5);
     }, 0.41, 2},
    {"program_then_its_block", [](ReportGate& g, FakeTarget& t) { programHeld(g, t, 5); plays(t, 0.2, 6); }, 0.2, 1},
    {"program_after_a_change", [](ReportGate& g, FakeTarget& t) { plays(t, 0.41, 5); programHeld(g, t, 5); }, 0.2, 1},
    {"change_after_program", [](ReportGate& g, FakeTarget& t) { programHeld(g, t, 5); plays(t, 0.41, 6); }, 0.41, 1},
};

class NewerValue : public GateFlush, public ::testing::WithParamInterface<NewerCase> {};

TEST_P(NewerValue, Wins) {
    const NewerCase& c = GetParam();
    target.values[15] = 0.5;
    c.steps(gate, target);
    gate.flush(target);
    EXPECT_EQ(target.values[15], c.ends);
    EXPECT_EQ(static_cast<size_t>(std::count(target.restarts.begin(), target.restarts.end(), kParamValuesChanged)),
              c.valuesRestarts);
    gate.flush(target);
    EXPECT_EQ(target.values[15], c.ends);
}

INSTANTIATE_TEST_SUITE_P(Table, NewerValue, ::testing::ValuesIn(kNewerCases),
                         [](const ::testing::TestParamInfo<NewerCase>& info) { return caseName(info.param.name); });

// Without a component handler (Ardour sets none before it terminates the
// controller, while the timer runs on) a flush sends, takes and marks
// nothing: a handler set later gets what waits.
TEST_F(GateFlush, NothingIsToldThatNoHandlerHears) {
    target.listens = false;
    target.values[15] = 0.2;
    gate.holdProgramValue(15, 0.5, 0.2, 0);
    target.latencyMark = 0;
    gate.flush(target);
    EXPECT_TRUE(target.restarts.empty());
    EXPECT_EQ(target.known, -1);
    target.listens = true;
    gate.flush(target);
    EXPECT_EQ(target.restarts, (std::vector<int32_t>{kParamValuesChanged, kLatencyChanged}));
    EXPECT_EQ(target.known, 0);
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
