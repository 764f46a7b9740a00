// A host that tears the plug-in down from inside a call that the
// controller's timer (the host's run loop's, or ours on a GTK host's main
// loop, whose source goes from inside its own dispatch) makes into it (a host closing the plug-in when a
// restart arrives): it disconnects both sides, terminates the
// controller and drops its last reference to it there. The timer and the
// controller that made the call are then gone from the host's side: the
// controller lives until the call returns (the address sanitizer's build
// would also see it touched after), and the processor plays on. The
// objects are this program's own, so that the test sees when the
// controller goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "core/Controller.h"
#include "core/ModuleFactory.h"
#include "core/ProcessorLink.h"
#include "params/ParameterDefinitions.h"
#include "support/CaseNames.h"
#include "support/TestHost.h"

using namespace TestHost;

namespace {

struct TeardownCase {
    const char* name;
    // Has the host's handler call `tearDown` from inside the call, and
    // makes the controller hold a report that leads to it.
    std::function<void(Plugin&, std::function<void()> tearDown)> arrange;
};

const TeardownCase kCases[] = {
    {"in_a_program_changes_restart",
     [](Plugin& plugin, std::function<void()> tearDown) {
         plugin.handler.valuesRestarted = tearDown;
         // A program change of the host's has it read every value again,
         // asked from the timer once a block has brought the program (the
         // test has one processed).
         ASSERT_EQ(plugin.selectProgram(2), kResultOk);
         if (plugin.kind.runLoop != HostRunLoop::kGlibMainContext) plugin.askForEditor();
     }},
    {"in_a_latency_restart",
     [](Plugin& plugin, std::function<void()> tearDown) {
         plugin.handler.latencyRestarted = tearDown;
         // "Bypass" moves the latency: the restart goes from the timer.
         ASSERT_EQ(plugin.setParam(Tolmer::kParamBypass, 1.0), kResultOk);
     }},
};

// The timer: the host's run loop, or (Linux) ours on a GTK host's main loop.
struct TimerCase {
    const char* name;
    HostRunLoop runLoop;
};

const TimerCase kTimers[] = {
    {"run_loop", HostRunLoop::kContext},
#if !defined(_WIN32)
    {"gtk_main_loop", HostRunLoop::kGlibMainContext},
#endif
};

class HostTeardown : public ::testing::TestWithParam<std::tuple<TeardownCase, TimerCase>> {};

}  // namespace

TEST_P(HostTeardown, FromInsideTheTimersCall) {
    const TeardownCase& teardown = std::get<0>(GetParam());
    const HostRunLoop runLoop = std::get<1>(GetParam()).runLoop;
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    Plugin plugin(factory, HostKind{HostLocking::kNone, runLoop, true});
    ASSERT_TRUE(plugin.ok());
    const auto* controller = dynamic_cast<Controller*>(plugin.controller.get());
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(plugin.startLinked(48000.0, kSample32, 256), kResultOk);
    AudioBlock<float> block(2, 2, 256);
    block.fillInput(0.1f);
    ASSERT_EQ(plugin.process(block), kResultOk);
    plugin.idle();  // what the start held has gone

    int tornDown = 0;
    bool aliveInTheCall = false;
    teardown.arrange(plugin, [&] {
        if (tornDown++ > 0) return;
        plugin.disconnect();
        plugin.controller->setComponentHandler(nullptr);
        EXPECT_EQ(plugin.controller->terminate(), kResultOk);
        plugin.controllerPoint = nullptr;
        plugin.controller = nullptr;  // the host's last reference
        aliveInTheCall = ProcessorLink::isLive(controller);
    });
    ASSERT_EQ(plugin.process(block), kResultOk);
#if !defined(_WIN32)
    if (runLoop == HostRunLoop::kGlibMainContext) plugin.iterateMainContextUntil([&] { return tornDown > 0; });
#endif
    plugin.idle();
    EXPECT_EQ(tornDown, 1);
    EXPECT_EQ(plugin.controller, nullptr);
    EXPECT_TRUE(aliveInTheCall);
    EXPECT_FALSE(ProcessorLink::isLive(controller));
    EXPECT_EQ(plugin.process(block), kResultOk);
    EXPECT_TRUE(block.outputIsFinite());
}

#if !defined(_WIN32)
// A host with no run loop is sent what waits from its calls for its display;
// one that tears the plug-in down from inside the restart such a call sent
// gets the call's answer from a controller that lives until it returns, and
// no view from a terminated one.
struct DisplayCallCase {
    const char* name;
    std::function<void(IEditController*)> call;
};

const DisplayCallCase kDisplayCalls[] = {
    {"view_request", [](IEditController* c) { EXPECT_EQ(c->createView(ViewType::kEditor), nullptr); }},
    {"text_request",
     [](IEditController* c) {
         String128 text{};
         c->getParamStringByValue(Tolmer::kParamBass, 0.5, text);
     }},
    {"value_conversion", [](IEditController* c) { c->normalizedParamToPlain(Tolmer::kParamBass, 0.5); }},
};

class HostTeardownInADisplayCall : public ::testing::TestWithParam<DisplayCallCase> {};

TEST_P(HostTeardownInADisplayCall, LeavesTheCallAnsweredAndTheControllerGone) {
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    Plugin plugin(factory, HostKind{HostLocking::kNone, HostRunLoop::kNone, true});
    ASSERT_TRUE(plugin.ok());
    IEditController* const raw = plugin.controller.get();
    const auto* controller = dynamic_cast<Controller*>(raw);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(plugin.startLinked(48000.0, kSample32, 256), kResultOk);
    AudioBlock<float> block(2, 2, 256);
    block.fillInput(0.1f);
    ASSERT_EQ(plugin.process(block), kResultOk);

    int tornDown = 0;
    plugin.handler.valuesRestarted = [&] {
        if (tornDown++ > 0) return;
        plugin.disconnect();
        raw->setComponentHandler(nullptr);
        EXPECT_EQ(raw->terminate(), kResultOk);
        plugin.controllerPoint = nullptr;
        plugin.controller = nullptr;  // the host's last reference
    };
    // A program change of the host's, then a block: the display call sends.
    ASSERT_EQ(plugin.selectProgram(2), kResultOk);
    ASSERT_EQ(plugin.process(block), kResultOk);
    GetParam().call(raw);
    EXPECT_EQ(tornDown, 1);
    EXPECT_EQ(plugin.controller, nullptr);
    EXPECT_FALSE(ProcessorLink::isLive(controller));
    EXPECT_EQ(plugin.process(block), kResultOk);
    EXPECT_TRUE(block.outputIsFinite());
}

INSTANTIATE_TEST_SUITE_P(Calls, HostTeardownInADisplayCall, ::testing::ValuesIn(kDisplayCalls),
                         [](const ::testing::TestParamInfo<DisplayCallCase>& info) { return caseName(info.param.name); });
#endif

INSTANTIATE_TEST_SUITE_P(Calls, HostTeardown, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kTimers)),
                         [](const ::testing::TestParamInfo<std::tuple<TeardownCase, TimerCase>>& info) {
                             return caseName(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });
