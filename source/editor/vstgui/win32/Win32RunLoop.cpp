#include "editor/vstgui/win32/Win32RunLoop.h"

#include <windows.h>

#include <algorithm>

namespace VSTGUI {

using namespace Steinberg;

namespace {

constexpr wchar_t kWindowClass[] = L"TolmerRunLoop";

// Run loops alive, and so whether the window class is registered; touched
// on the user-interface thread only.
int live = 0;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        if (auto* loop = reinterpret_cast<Win32RunLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            loop->fire(static_cast<uintptr_t>(wParam));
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

Win32RunLoop* Win32RunLoop::create() {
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
    auto* loop = new Win32RunLoop(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(loop));
    return loop;
}

Win32RunLoop::Win32RunLoop(void* w) : window(w) {}

Win32RunLoop::~Win32RunLoop() {
    HWND w = static_cast<HWND>(window);
    for (const Timer& t : timers) {
        KillTimer(w, t.id);
        t.handler->release();
    }
    timers.clear();
    SetWindowLongPtrW(w, GWLP_USERDATA, 0);
    DestroyWindow(w);
    if (--live == 0) UnregisterClassW(kWindowClass, thisModule());
}

int Win32RunLoop::liveCount() { return live; }

tresult PLUGIN_API Win32RunLoop::registerEventHandler(VSTGUI::IEventHandler*, VSTGUI::FileDescriptor) {
    return kNotImplemented;
}

tresult PLUGIN_API Win32RunLoop::unregisterEventHandler(VSTGUI::IEventHandler*) { return kNotImplemented; }

tresult PLUGIN_API Win32RunLoop::registerTimer(VSTGUI::ITimerHandler* handler, VSTGUI::TimerInterval milliseconds) {
    if (!handler || milliseconds > USER_TIMER_MAXIMUM) return kInvalidArgument;
    if (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; }))
        return kInvalidArgument;
    const uintptr_t id = nextId++;
    if (!SetTimer(static_cast<HWND>(window), id, static_cast<UINT>(milliseconds), nullptr)) return kResultFalse;
    handler->addRef();
    timers.push_back({id, handler});
    return kResultOk;
}

tresult PLUGIN_API Win32RunLoop::unregisterTimer(VSTGUI::ITimerHandler* handler) {
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kResultFalse;
    KillTimer(static_cast<HWND>(window), it->id);
    timers.erase(it);
    handler->release();
    return kResultOk;
}

void Win32RunLoop::fire(uintptr_t id) {
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == timers.end()) return;
    // The handler may unregister any timer, or drop the last reference to
    // this run loop: both live until it returns.
    VSTGUI::ITimerHandler* handler = it->handler;
    addRef();
    handler->addRef();
    handler->onTimer();
    handler->release();
    release();
}

tresult PLUGIN_API Win32RunLoop::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, VSTGUI::IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Win32RunLoop::addRef() { return static_cast<uint32>(++refCount); }

uint32 PLUGIN_API Win32RunLoop::release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return static_cast<uint32>(n);
}

}  // namespace VSTGUI
