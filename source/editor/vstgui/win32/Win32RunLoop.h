// The Windows platform's run loop (no Windows host offers one): timers
// through SetTimer on a message-only window of the thread that makes the
// run loop, the user-interface thread, whose message loop (the host's) runs
// them. No thread of its own; descriptor handlers are not supported.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "editor/vstgui/RunLoopInterface.h"

namespace Tolmer {
class TimerWindow;
}

namespace VSTGUI {

class Win32RunLoop final : public IRunLoop {
public:
    // A run loop with one reference for the caller; null when its window
    // cannot be made.
    static Win32RunLoop* create();

    Win32RunLoop(const Win32RunLoop&) = delete;
    Win32RunLoop& operator=(const Win32RunLoop&) = delete;

    // kNotImplemented: Windows has no descriptors to watch.
    Steinberg::tresult PLUGIN_API registerEventHandler(VSTGUI::IEventHandler* handler,
                                                       VSTGUI::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(VSTGUI::IEventHandler* handler) override;
    // A handler is held (addRef) while registered, at most once.
    Steinberg::tresult PLUGIN_API registerTimer(VSTGUI::ITimerHandler* handler,
                                                VSTGUI::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(VSTGUI::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Calls the handler of the timer with this id (what WM_TIMER does).
    void fire(uintptr_t id);
    // Run loops alive in this module (their windows and window class).
    static int liveCount();

private:
    struct Timer {
        uintptr_t id;
        VSTGUI::ITimerHandler* handler;
    };

    Win32RunLoop() = default;
    ~Win32RunLoop();

    Tolmer::TimerWindow* window = nullptr;
    uintptr_t nextId = 1;
    std::vector<Timer> timers;
    std::atomic<int32_t> refCount{1};
};

}  // namespace VSTGUI
