// The report gate on its own: when each caller may send, from the states a
// host's calls leave it in, and what one flush sets and tells.
#include <gtest/gtest.h>

#include <array>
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
    kOwnTimerStarts,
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
    {"new_instance_own_timer", {}, C::kOwnTimer, false, false},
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
    {"own_timer", {S::kOwnTimerStarts}, C::kOwnTimer, false, true},
    {"own_timer_inside_operation", {S::kOwnTimerStarts, S::kOperationBegins}, C::kOwnTimer, false, true},
    {"own_timer_leaves_no_display_call", {S::kOwnTimerStarts, S::kBlock}, C::kTextRequest, false, false},
    {"own_timer_leaves_no_view", {S::kOwnTimerStarts}, C::kViewRequest, false, false},
    // A timer of our own may tick inside an operation where the host pumps
    // its messages: it waits for a block or a view request.
    {"private_timer_new_instance", {S::kOwnTimerStarts}, C::kPrivateTimer, false, false},
    {"private_timer_after_block", {S::kOwnTimerStarts, S::kBlock}, C::kPrivateTimer, false, true},
    {"private_timer_inside_operation", {S::kOwnTimerStarts, S::kBlock, S::kOperationBegins}, C::kPrivateTimer, false, false},
    {"private_timer_operation_block", {S::kOwnTimerStarts, S::kOperationBegins, S::kBlock}, C::kPrivateTimer, false, true},
    {"private_timer_operation_view", {S::kOwnTimerStarts, S::kOperationBegins, S::kViewRequest}, C::kPrivateTimer, false, true},
    {"no_private_timer_tick", {S::kBlock}, C::kPrivateTimer, false, false},
    {"editor_timer", {S::kEditorOpens}, C::kEditorTimer, false, true},
    {"editor_leaves_no_display_call", {S::kEditorOpens, S::kBlock}, C::kValueConversion, false, false},
    {"editor_closed_timer", {S::kEditorOpens, S::kEditorCloses}, C::kEditorTimer, false, false},
    {"editor_closed_display_call", {S::kEditorOpens, S::kEditorCloses, S::kBlock}, C::kTextRequest, false, true},
    {"no_own_timer_tick", {S::kBlock}, C::kOwnTimer, false, false},
};

class GateTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(GateTransitions, LetTheCallerSendOrNot) {
    const TransitionCase& c = GetParam();
    ReportGate gate;
    gate.userInterfaceThreadIs(std::this_thread::get_id());
    uint64_t blocks = 0;
    for (Step step : c.steps) {
        switch (step) {
            case Step::kOwnTimerStarts: gate.ownTimerRuns(true); break;
            case Step::kEditorOpens: gate.editorTimerRuns(true); break;
            case Step::kEditorCloses: gate.editorTimerRuns(false); break;
            case Step::kOperationBegins: gate.hostOperationBegan(blocks); break;
            case Step::kBlock: ++blocks; break;
            case Step::kViewRequest: gate.maySend(ReportCaller::kViewRequest, blocks); break;
        }
    }
    if (c.ownCall) {
        // The host's call, and ours inside it.
        ReportGate::OwnCall call(gate);
        ReportGate::OwnCall inner(gate);
        EXPECT_TRUE(call.hostsCall());
        EXPECT_FALSE(inner.hostsCall());
        EXPECT_EQ(gate.maySend(c.caller, blocks), c.mays);
    } else {
        EXPECT_EQ(gate.maySend(c.caller, blocks), c.mays);
    }
    // Another thread's call never sends, whatever the state.
    bool other = true;
    std::thread([&] { other = gate.maySend(c.caller, blocks); }).join();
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
    int32_t statesTaken = 0;
    bool stateDiffers = true;
    // Called inside each restart, as a host calls back while it handles one.
    std::function<void()> inRestart;

    double value(int32_t id) const override { return values[static_cast<size_t>(id)]; }
    void setValue(int32_t id, double normalized) override { values[static_cast<size_t>(id)] = normalized; }
    bool takeState(const StateValues&) override {
        ++statesTaken;
        return stateDiffers;
    }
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
// flush stays, the value the host knew before the program does not.
TEST_F(GateFlush, ProgramValuesGoUnlessTheHostSetANewerOne) {
    target.values[15] = 0.5;
    target.values[16] = 0.5;
    gate.holdProgramValue(15, 0.5, 0.2);
    gate.holdProgramValue(16, 0.5, 0.7);
    target.values[15] = 0.2;
    target.values[16] = 0.7;
    gate.hostSetValue(15, 0.5);   // handed back: what the host knew
    target.values[15] = 0.5;
    gate.hostSetValue(16, 0.41);  // the host's own edit
    target.values[16] = 0.41;
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.2);
    EXPECT_EQ(target.values[16], 0.41);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kParamValuesChanged});
    gate.flush(target);
    EXPECT_EQ(target.restarts.size(), 1u);
}

// A state the processor restored is taken at the controller's next call on
// the user-interface thread and has the host read every value, once; where
// the host hands the controller the state itself, nothing is taken or told.
TEST_F(GateFlush, ARestoredStateIsTakenWhereTheHostHandsTheControllerNone) {
    StateValues values{};
    gate.holdProgramValue(15, 0.5, 0.2);
    gate.processorRestored(values);  // newer than the program
    std::thread([&] { gate.takeRestoredValues(target); }).join();
    EXPECT_EQ(target.statesTaken, 0);
    gate.takeRestoredValues(target);
    EXPECT_EQ(target.statesTaken, 1);
    gate.flush(target);
    EXPECT_EQ(target.values[15], 0.0);
    EXPECT_EQ(target.restarts, std::vector<int32_t>{kParamValuesChanged});

    target.restarts.clear();
    gate.processorRestored(values);
    gate.controllerStateSet();
    gate.flush(target);
    EXPECT_EQ(target.statesTaken, 1);
    EXPECT_TRUE(target.restarts.empty());

    // A state equal to the controller's own asks for no reading.
    target.stateDiffers = false;
    gate.processorRestored(values);
    gate.flush(target);
    EXPECT_EQ(target.statesTaken, 2);
    EXPECT_TRUE(target.restarts.empty());
}

// Inside a flush, the host's calls back send nothing, and an operation it
// makes there (a reactivation as it handles a latency restart) has ended
// when the flush returns.
TEST_F(GateFlush, TheHostsCallsBackInsideAFlushSendNothing) {
    gate.maySend(ReportCaller::kViewRequest, 0);
    std::vector<bool> letBack;
    target.inRestart = [&] {
        letBack.push_back(gate.maySend(ReportCaller::kTextRequest, 1));
        letBack.push_back(gate.maySend(ReportCaller::kViewRequest, 1));
        gate.hostOperationBegan(1);
    };
    target.latencyMark = 0;
    gate.flush(target);
    EXPECT_EQ(letBack, (std::vector<bool>{false, false}));
    EXPECT_FALSE(gate.hostOperationUnderWay());
    EXPECT_TRUE(gate.maySend(ReportCaller::kTextRequest, 1));
}
