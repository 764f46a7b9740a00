// Timers and file-descriptor handlers on the frame's run loop (the host's
// on Linux, the platform's own on Windows; RunLoopInterface.h): the editor
// starts no thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "editor/vstgui/RunLoopInterface.h"

namespace VSTGUI {

// Calls its function every `intervalMs` while started.
class RunLoopTimer final : public VSTGUI::ITimerHandler {
public:
    RunLoopTimer(std::function<void()> callback, uint32_t intervalMs);
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Registers with the run loop (once); false when there is none or it refuses.
    bool start(IRunLoop* runLoop);
    void stop();
    bool isRunning() const { return runLoop != nullptr; }
    // Stops the timer and drops the owner's reference.
    void destroy();

    void PLUGIN_API onTimer() override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~RunLoopTimer() = default;
    std::function<void()> callback;
    uint32_t interval;
    IRunLoop* runLoop = nullptr;
    std::atomic<int32_t> refCount{1};
};

// Calls its function when the run loop sees the descriptor readable.
class RunLoopEventHandler final : public VSTGUI::IEventHandler {
public:
    explicit RunLoopEventHandler(std::function<void()> callback);
    RunLoopEventHandler(const RunLoopEventHandler&) = delete;
    RunLoopEventHandler& operator=(const RunLoopEventHandler&) = delete;

    bool start(IRunLoop* runLoop, int fd);
    void stop();
    void destroy();

    void PLUGIN_API onFDIsSet(VSTGUI::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~RunLoopEventHandler() = default;
    std::function<void()> callback;
    IRunLoop* runLoop = nullptr;
    std::atomic<int32_t> refCount{1};
};

}  // namespace VSTGUI
