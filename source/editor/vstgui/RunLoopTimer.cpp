/*
 * Reference-counted timer and descriptor handlers that call a std::function from a run loop. Each
 * is made with one reference held by its creator. start registers it once, stop unregisters it,
 * and destroy stops it, clears the function and drops that reference, so any reference the run
 * loop still keeps decides when it is deleted. Both dispatch methods hold an extra reference
 * around the call, because the function may stop or destroy its own object.
 */
#include "editor/vstgui/RunLoopTimer.h"

#if !SMTG_OS_LINUX
// The ids of the layer's own run-loop interface.
namespace VSTGUI {
// These define the ids declared in RunLoopInterface.h, needed only where that interface is the
// layer's own.
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
}  // namespace VSTGUI
#endif

namespace VSTGUI {

using namespace Steinberg;

RunLoopTimer::RunLoopTimer(std::function<void()> cb, uint32_t intervalMs)
    : callback(std::move(cb)), interval(intervalMs) {}

bool RunLoopTimer::start(IRunLoop* loop) {
    // When already registered, nothing more is done and the interval is not changed.
    if (runLoop) return true;
    if (!loop || loop->registerTimer(this, interval) != kResultOk) return false;
    runLoop = loop;
    return true;
}

void RunLoopTimer::stop() {
    if (IRunLoop* loop = runLoop) {
        // runLoop is cleared before unregistering, so isRunning reads false and a dispatch
        // arriving meanwhile returns at once.
        runLoop = nullptr;
        loop->unregisterTimer(this);
    }
}

void RunLoopTimer::destroy() {
    stop();
    // Clearing the function makes a dispatch still queued on the run loop do nothing, even while a
    // reference keeps the object alive.
    callback = nullptr;
    release();
}

void PLUGIN_API RunLoopTimer::onTimer() {
    if (!runLoop || !callback) return;
    // The callback may stop or destroy the timer.
    addRef();
    // The copy keeps the running function alive if destroy clears callback during the call.
    auto cb = callback;
    cb();
    release();
}

tresult PLUGIN_API RunLoopTimer::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, VSTGUI::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<VSTGUI::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoopTimer::addRef() { return static_cast<uint32>(++refCount); }

uint32 PLUGIN_API RunLoopTimer::release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return static_cast<uint32>(n);
}

RunLoopEventHandler::RunLoopEventHandler(std::function<void()> cb) : callback(std::move(cb)) {}

bool RunLoopEventHandler::start(IRunLoop* loop, int fd) {
    if (runLoop) return true;
    if (!loop || loop->registerEventHandler(this, fd) != kResultOk) return false;
    runLoop = loop;
    return true;
}

void RunLoopEventHandler::stop() {
    if (IRunLoop* loop = runLoop) {
        runLoop = nullptr;
        loop->unregisterEventHandler(this);
    }
}

void RunLoopEventHandler::destroy() {
    stop();
    callback = nullptr;
    release();
}

// The descriptor is not passed on, since the function takes no arguments.
void PLUGIN_API RunLoopEventHandler::onFDIsSet(VSTGUI::FileDescriptor) {
    if (!runLoop || !callback) return;
    addRef();
    auto cb = callback;
    cb();
    release();
}

tresult PLUGIN_API RunLoopEventHandler::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, VSTGUI::IEventHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        addRef();
        *obj = static_cast<VSTGUI::IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoopEventHandler::addRef() { return static_cast<uint32>(++refCount); }

uint32 PLUGIN_API RunLoopEventHandler::release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return static_cast<uint32>(n);
}

}  // namespace VSTGUI
