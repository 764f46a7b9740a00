// A message-only window of the thread that makes it (the user-interface
// thread), whose WM_TIMER messages go to one function: Windows' way to a
// timer that the host's own message loop runs, with no thread of the
// module's. The editor's run loop (editor/vstgui/win32/Win32RunLoop) and the
// controller's report timer (core/ReportTimerWindows.cpp) use it, each under
// a window class of its own, registered while one of its windows lives.
// Windows only.
#pragma once

#include <cstdint>

namespace Tolmer {

class TimerWindow {
public:
    using Fire = void (*)(void* owner, uintptr_t timerId);

    // Null when the class or the window cannot be made.
    static TimerWindow* create(const wchar_t* className, void* owner, Fire fire);
    // On the thread that made it, the window goes at once (from inside the
    // function too). A window belongs to its thread, which alone may destroy
    // it: from another thread (a host that moved its user-interface calls to
    // another thread) the function is no longer called, a call under way
    // there ends before this returns (so what it reaches may go after), and
    // the window goes when its thread next handles its messages, or ends.
    // The function must therefore not wait on the destroying thread.
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    // On the thread that made the window.
    bool setTimer(uintptr_t timerId, uint32_t milliseconds);
    void killTimer(uintptr_t timerId);
    // Windows alive of this class.
    static int liveCount(const wchar_t* className);

    // What the window's procedure reaches (TimerWindowWindows.cpp).
    struct Shared;

private:
    explicit TimerWindow(Shared* shared);
    Shared* shared;
};

}  // namespace Tolmer
