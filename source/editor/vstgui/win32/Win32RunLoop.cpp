/*
 * Keeps each registered timer as an id and handler pair, armed through a TimerWindow whose
 * callback hands the id back to fire, which looks up the handler and runs onTimer. Ids come from a
 * counter that starts at 1 and only grows, so one loop never reuses an id. The loop starts with
 * one reference and deletes itself when release brings the count to zero.
 */
#include "editor/vstgui/win32/Win32RunLoop.h"

#include <windows.h>

#include <algorithm>
#include <new>

#include "sdk/TimerWindow.h"

namespace VSTGUI {

using namespace Steinberg;

namespace {

constexpr wchar_t kWindowClass[] = L"TolmerRunLoop";

}  // namespace

Win32RunLoop* Win32RunLoop::create() {
    auto* loop = new (std::nothrow) Win32RunLoop();
    if (!loop) return nullptr;
    loop->window = Tolmer::TimerWindow::create(kWindowClass, loop, [](void* owner, uintptr_t id) {
        static_cast<Win32RunLoop*>(owner)->fire(id);
    });
    if (!loop->window) {
        // A plain delete is enough here: no timer is registered yet, so the destructor has no
        // handlers to release.
        delete loop;
        return nullptr;
    }
    return loop;
}

Win32RunLoop::~Win32RunLoop() {
    for (const Timer& t : timers) {
        if (window) window->killTimer(t.id);
        t.handler->release();
    }
    timers.clear();
    delete window;
}

int Win32RunLoop::liveCount() { return Tolmer::TimerWindow::liveCount(kWindowClass); }

tresult PLUGIN_API Win32RunLoop::registerEventHandler(VSTGUI::IEventHandler*, VSTGUI::FileDescriptor) {
    return kNotImplemented;
}

tresult PLUGIN_API Win32RunLoop::unregisterEventHandler(VSTGUI::IEventHandler*) { return kNotImplemented; }

tresult PLUGIN_API Win32RunLoop::registerTimer(VSTGUI::ITimerHandler* handler, VSTGUI::TimerInterval milliseconds) {
    // A handler that is already registered is refused, so each handler has one id and
    // unregisterTimer can find it by handler alone.
    if (!handler || milliseconds > USER_TIMER_MAXIMUM) return kInvalidArgument;
    if (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; }))
        return kInvalidArgument;
    // The id is used up even when setTimer fails: if id 3 fails, the next timer gets 4.
    const uintptr_t id = nextId++;
    if (!window->setTimer(id, static_cast<uint32_t>(milliseconds))) return kResultFalse;
    // The reference is taken only once the timer is armed, so a failed registration leaves the
    // handler's count unchanged.
    handler->addRef();
    timers.push_back({id, handler});
    return kResultOk;
}

tresult PLUGIN_API Win32RunLoop::unregisterTimer(VSTGUI::ITimerHandler* handler) {
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers.end()) return kResultFalse;
    window->killTimer(it->id);
    timers.erase(it);
    // The entry is erased before the release, so a handler that this release destroys can no
    // longer be reached from fire.
    handler->release();
    return kResultOk;
}

void Win32RunLoop::fire(uintptr_t id) {
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == id; });
    // An id whose timer was already unregistered finds no entry and is ignored.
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
    // The result is kept in n, so the return value does not read refCount after delete this.
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return static_cast<uint32>(n);
}

}  // namespace VSTGUI
