#include <windows.h>

#include <utility>

#include "core/ReportTimer.h"

namespace Tolmer {

namespace {

constexpr wchar_t kWindowClass[] = L"TolmerReportTimer";
constexpr UINT_PTR kTimerId = 1;

// Timer windows alive, and so whether the class is registered; touched on
// the user-interface thread only.
int live = 0;

HINSTANCE thisModule();

class WindowTimer final : public ReportTimer {
public:
    WindowTimer(HWND window, std::function<void()> f) : window(window), tick(std::move(f)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~WindowTimer() override {
        KillTimer(window, kTimerId);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        if (--live == 0) UnregisterClassW(kWindowClass, thisModule());
    }
    void fire() {
        if (tick) tick();
    }

private:
    HWND window;
    std::function<void()> tick;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimerId) {
        if (auto* timer = reinterpret_cast<WindowTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) timer->fire();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The module this code lies in (the plug-in's DLL, or a test program).
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&windowProc), &module);
    return module;
}

}  // namespace

std::unique_ptr<ReportTimer> ReportTimer::start(Steinberg::FUnknown*, std::function<void()> tick) {
    HINSTANCE module = thisModule();
    if (live == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window) {
        if (live == 0) UnregisterClassW(kWindowClass, module);
        return nullptr;
    }
    ++live;
    std::unique_ptr<ReportTimer> timer;
    try {
        timer = std::make_unique<WindowTimer>(window, std::move(tick));
    } catch (...) {
        DestroyWindow(window);
        if (--live == 0) UnregisterClassW(kWindowClass, module);
        return nullptr;
    }
    if (!SetTimer(window, kTimerId, kReportTimerMs, nullptr)) return nullptr;  // the window goes with the timer
    return timer;
}

}  // namespace Tolmer
