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
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    bool setTimer(uintptr_t timerId, uint32_t milliseconds);
    void killTimer(uintptr_t timerId);
    // Windows alive of this class.
    static int liveCount(const wchar_t* className);

    // Called by the window's procedure. The function may destroy this
    // object (its owner going): nothing of it is touched after the call.
    void fire(uintptr_t timerId) { fireFunction(owner, timerId); }

private:
    TimerWindow(void* window, const wchar_t* className, void* owner, Fire fire);
    void* window;  // HWND
    const wchar_t* className;
    void* owner;
    Fire fireFunction;
};

}  // namespace Tolmer
