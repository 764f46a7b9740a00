#include <windows.h>

#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <new>
#include <vector>

#include "sdk/TimerWindow.h"
#include "sdk/WindowClass.h"

namespace Tolmer {

// The window's side: lives until the window is destroyed, which may be after
// the TimerWindow when that went on another thread than the window's.
struct TimerWindow::Shared {
    HWND window;
    DWORD thread;  // the window's
    const wchar_t* className;
    void* owner;
    Fire fire;
    // The TimerWindow went: nothing is called, and the window's destruction
    // frees this.
    bool orphaned = false;
    // DestroyWindow was called by this module's code, which finishes what
    // its destruction leaves (a window the system destroys as its thread
    // ends is finished by its WM_NCDESTROY).
    bool destroying = false;
    // The window counts among its class's windows alive.
    bool counted = false;
    // Ticks under way on the window's thread (a tick may pump messages, and
    // so nest).
    int firing = 0;
    // A TimerWindow going on another thread waits for them: the window's
    // destruction meanwhile leaves this to it.
    bool waited = false;
    // The TimerWindow went from inside a tick on this thread: the tick's end
    // frees this.
    bool released = false;
};

namespace {

// Asks the window's own thread to destroy it.
constexpr UINT kDestroyMessage = WM_APP + 1;

// Guards the classes and every Shared's fields: a TimerWindow may go on
// another thread than its window's.
std::mutex lock;
// Signalled, under the lock, when a tick ends.
std::condition_variable tickEnded;

// The classes registered and their windows alive.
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

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The module this code lies in (the plug-in's DLL, or a test program).
HINSTANCE windowProcModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&windowProc), &module);
    return module;
}

// Under the lock.
void dropClassUse(const wchar_t* name) {
    ClassUse* use = useOf(name);
    if (!use || --use->live > 0) return;
    UnregisterClassW(name, windowProcModule());
    use->live = 0;
}

// Under the lock. Once the window is destroyed, the class is unregistered
// with its last window (a class cannot be while a window of it exists).
void dropUse(TimerWindow::Shared& shared) {
    if (!shared.counted) return;
    shared.counted = false;
    dropClassUse(shared.className);
}

TimerWindow::Shared* sharedOf(HWND window) {
    return reinterpret_cast<TimerWindow::Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER: {
            // The function may destroy the TimerWindow (its owner going),
            // on this thread: nothing of it is touched after the call. The
            // shared part lives on: only this thread frees it while the
            // window exists. A TimerWindow going on another thread waits
            // for the call to end, so that its owner outlives it.
            TimerWindow::Shared* shared = nullptr;
            TimerWindow::Fire fire = nullptr;
            void* owner = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                shared = sharedOf(window);
                if (!shared || shared->orphaned) return 0;
                ++shared->firing;
                fire = shared->fire;
                owner = shared->owner;
            }
            fire(owner, static_cast<uintptr_t>(wParam));
            bool release = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                release = --shared->firing == 0 && shared->released;
            }
            tickEnded.notify_all();
            if (release) delete shared;
            return 0;
        }
        case kDestroyMessage: {
            // Asked by a TimerWindow gone on another thread.
            TimerWindow::Shared* shared = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                shared = sharedOf(window);
                if (shared) shared->destroying = true;
            }
            DestroyWindow(window);
            if (shared) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    dropUse(*shared);
                }
                delete shared;
            }
            return 0;
        }
        case WM_NCDESTROY: {
            TimerWindow::Shared* orphan = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (TimerWindow::Shared* shared = sharedOf(window)) {
                    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
                    shared->window = nullptr;
                    // Destroyed by the system as its thread ended: the
                    // class stays registered until a later load or window
                    // of it replaces it (sdk/WindowClass.h). A TimerWindow
                    // still waiting on another thread frees the shared part.
                    if (!shared->destroying) {
                        dropUse(*shared);
                        if (shared->orphaned && !shared->waited) orphan = shared;
                    }
                }
            }
            delete orphan;
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TimerWindow* TimerWindow::create(const wchar_t* className, void* owner, Fire fire) {
    if (!className || !fire) return nullptr;
    auto* shared = new (std::nothrow) Shared{nullptr, GetCurrentThreadId(), className, owner, fire};
    auto* timer = shared ? new (std::nothrow) TimerWindow(shared) : nullptr;
    // Without a window, deleting the TimerWindow frees the shared part.
    if (!timer) {
        delete shared;
        return nullptr;
    }
    HINSTANCE module = windowProcModule();
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        ClassUse* use = useOf(className);
        registered = use && use->live > 0;
        if (!registered) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = module;
            windowClass.lpszClassName = className;
            registered = registerModuleWindowClass(windowClass);
            if (registered && !use) {
                try {
                    use = &classes.emplace_back(ClassUse{className, 0});
                } catch (...) {
                    UnregisterClassW(className, module);
                    registered = false;
                }
            }
        }
        if (registered) {
            ++use->live;
            shared->counted = true;
        }
    }
    if (!registered) {
        delete timer;
        return nullptr;
    }
    HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window) {
        delete timer;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    shared->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared));
    return timer;
}

TimerWindow::TimerWindow(Shared* s) : shared(s) {}

TimerWindow::~TimerWindow() {
    std::unique_lock<std::mutex> guard(lock);
    if (shared->window && shared->thread != GetCurrentThreadId()) {
        // Not this thread's to destroy. No tick starts from now on, and one
        // under way there ends first: its function reaches the owner, which
        // goes once this returns.
        shared->orphaned = true;
        shared->waited = true;
        tickEnded.wait(guard, [this] { return shared->firing == 0; });
        shared->waited = false;
        // Its own thread destroys the window, and frees the shared part then.
        if (shared->window && IsWindow(shared->window) && PostMessageW(shared->window, kDestroyMessage, 0, 0))
            return;
        // That thread has ended: the system has destroyed the window.
        shared->window = nullptr;
    }
    HWND window = shared->window;
    // Gone with its thread, without its procedure hearing of it.
    if (window && !IsWindow(window)) window = nullptr;
    shared->destroying = true;
    guard.unlock();
    if (window) DestroyWindow(window);
    guard.lock();
    dropUse(*shared);
    // Destroyed from inside a tick of its own: the tick frees the shared
    // part as it ends.
    if (shared->firing > 0) {
        shared->released = true;
        return;
    }
    guard.unlock();
    delete shared;
}

bool TimerWindow::setTimer(uintptr_t timerId, uint32_t milliseconds) {
    std::lock_guard<std::mutex> guard(lock);
    return shared->window && SetTimer(shared->window, timerId, milliseconds, nullptr) != 0;
}

void TimerWindow::killTimer(uintptr_t timerId) {
    std::lock_guard<std::mutex> guard(lock);
    if (shared->window && shared->thread == GetCurrentThreadId()) KillTimer(shared->window, timerId);
}

int TimerWindow::liveCount(const wchar_t* className) {
    std::lock_guard<std::mutex> guard(lock);
    const ClassUse* use = useOf(className);
    return use ? use->live : 0;
}

}  // namespace Tolmer
