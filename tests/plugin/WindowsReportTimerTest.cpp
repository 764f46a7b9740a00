// The controller's own timer on Windows (a message-only window of the thread
// that sets the component handler): it sends nothing inside the host's
// operations where the host turns its message loop there, its window is
// destroyed on its own thread whichever thread the host moves to, and where
// it never ticks (made on a thread whose messages nobody handles) the host's
// display calls still send.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "support/TestHost.h"

using namespace TestHost;

namespace {

constexpr int32 kBlock = 256;
constexpr ParamID kUpSampling = 4;

int32 restartsWith(const Plugin& plugin, int32 flag) {
    const std::vector<int32>& restarts = plugin.handler.restarts;
    return static_cast<int32>(std::count_if(restarts.begin(), restarts.end(), [flag](int32 f) { return (f & flag) != 0; }));
}

// Handles every message waiting for this thread.
void handleWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A linked instance set up at 48 kHz and processing, passing the host's
// edits on, as a host plays it.
void startPlaying(Plugin& plugin) {
    ASSERT_TRUE(plugin.ok());
    plugin.passEdits(HostEdits::kPassedOn);
    ASSERT_EQ(plugin.startLinked(48000.0), kResultOk);
}

}  // namespace

// A host that turns its message loop inside its restore (its progress
// dialog) gets no call of ours there: the latency the restored state brings
// is told once it has processed a block after the restore.
TEST(WindowsReportTimer, WaitsOutARestoreInWhichTheHostTurnsItsMessages) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    std::vector<uint8_t> upSamplingOff;
    {
        Plugin source(module);
        ASSERT_NO_FATAL_FAILURE(startPlaying(source));
        ASSERT_EQ(source.setParam(kUpSampling, 0.0), kResultOk);
        source.run(block, 30);
        upSamplingOff = source.state();
    }
    Plugin plugin(module);
    ASSERT_NO_FATAL_FAILURE(startPlaying(plugin));
    plugin.run(block, 30);
    plugin.idle();
    const uint32 before = plugin.hostLatency();
    plugin.handler.restarts.clear();

    ASSERT_EQ(plugin.restorePumping(upSamplingOff), kResultOk);
    EXPECT_TRUE(plugin.refusedCalls().empty());
    EXPECT_EQ(restartsWith(plugin, kLatencyChanged), 0);

    plugin.run(block, 30);
    plugin.idle();
    EXPECT_EQ(restartsWith(plugin, kLatencyChanged), 1);
    EXPECT_NE(plugin.hostLatency(), before);
    EXPECT_EQ(plugin.hostLatency(), plugin.processor->getLatencySamples());
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that sets the handler again from another thread: the timer window
// of the first goes on its own thread, when that handles its messages.
TEST(WindowsReportTimer, AHandlerFromAnotherThreadLeavesTheWindowToItsOwnThread) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    const HWND first = static_cast<HWND>(plugin.reportTimerWindow());
    ASSERT_TRUE(first && IsWindow(first));
    std::thread([&] { plugin.controller->setComponentHandler(&plugin.handler); }).join();
    handleWaitingMessages();
    EXPECT_FALSE(IsWindow(first));
    // The host back on this thread: a timer of this thread's ticks again.
    plugin.controller->setComponentHandler(&plugin.handler);
    ASSERT_NO_FATAL_FAILURE(startPlaying(plugin));
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    plugin.handler.restarts.clear();
    ASSERT_EQ(plugin.selectProgram(4), kResultOk);
    plugin.process(block);
    plugin.idle();
    EXPECT_EQ(restartsWith(plugin, kParamValuesChanged), 1);
    EXPECT_TRUE(plugin.refusedCalls().empty());
}

// A host that loads the plug-in and sets its handler on a thread whose
// messages nobody handles, then works on its user-interface thread: its
// display calls (a view request) tell it of its program change.
TEST(WindowsReportTimer, AHandlerSetOnALoaderThreadLeavesTheDisplayCallsSending) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    std::unique_ptr<Plugin> plugin;
    std::thread([&] { plugin = std::make_unique<Plugin>(module); }).join();
    ASSERT_NO_FATAL_FAILURE(startPlaying(*plugin));
    AudioBlock<float> block(2, 2, kBlock);
    block.fillInput(0.1f);
    plugin->run(block, 4);
    plugin->askForEditor();
    plugin->handler.restarts.clear();
    ASSERT_EQ(plugin->selectProgram(4), kResultOk);
    plugin->process(block);
    plugin->askForEditor();
    EXPECT_EQ(restartsWith(*plugin, kParamValuesChanged), 1);
    EXPECT_TRUE(plugin->refusedCalls().empty());
}
