#include <windows.h>

#include <cwchar>
#include <vector>

#include "sdk/TimerWindow.h"
#include "sdk/WindowClass.h"

namespace Tolmer {

namespace {

// The classes registered and their windows alive; touched on the
// user-interface thread only.
struct ClassUse {
    const wchar_t* name;
    int live;
};
std::vector<ClassUse> classes;

ClassUse* useOf(const wchar_t* name) {
    for (ClassUse& c : classes)
        if (std::wcscmp(c.name, name) == 0) return &c;
    return nullptr;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        if (auto* timer = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            timer->fire(static_cast<uintptr_t>(wParam));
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

void dropClassUse(const wchar_t* name) {
    ClassUse* use = useOf(name);
    if (!use || --use->live > 0) return;
    UnregisterClassW(name, thisModule());
    use->live = 0;
}

}  // namespace

TimerWindow* TimerWindow::create(const wchar_t* className, void* owner, Fire fire) {
    if (!className || !fire) return nullptr;
    HINSTANCE module = thisModule();
    ClassUse* use = useOf(className);
    if (!use || use->live == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = className;
        if (!registerModuleWindowClass(windowClass)) return nullptr;
        try {
            if (!use) use = &classes.emplace_back(ClassUse{className, 0});
        } catch (...) {
            UnregisterClassW(className, module);
            return nullptr;
        }
    }
    ++use->live;
    HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window) {
        dropClassUse(className);
        return nullptr;
    }
    auto* timer = new (std::nothrow) TimerWindow(window, className, owner, fire);
    if (!timer) {
        DestroyWindow(window);
        dropClassUse(className);
        return nullptr;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(timer));
    return timer;
}

TimerWindow::TimerWindow(void* w, const wchar_t* name, void* o, Fire f) : window(w), className(name), owner(o), fireFunction(f) {}

TimerWindow::~TimerWindow() {
    HWND w = static_cast<HWND>(window);
    SetWindowLongPtrW(w, GWLP_USERDATA, 0);
    DestroyWindow(w);
    dropClassUse(className);
}

bool TimerWindow::setTimer(uintptr_t timerId, uint32_t milliseconds) {
    return SetTimer(static_cast<HWND>(window), timerId, milliseconds, nullptr) != 0;
}

void TimerWindow::killTimer(uintptr_t timerId) { KillTimer(static_cast<HWND>(window), timerId); }

int TimerWindow::liveCount(const wchar_t* className) {
    const ClassUse* use = useOf(className);
    return use ? use->live : 0;
}

}  // namespace Tolmer
