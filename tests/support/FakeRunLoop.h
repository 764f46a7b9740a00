// A host run loop for editor tests: timers run on a fake clock that the test
// advances; event handlers are called when the test says their descriptor
// is readable (or, with pollDescriptors, when poll() says so).
#pragma once

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/vstgui/RunLoopInterface.h"

namespace TestHost {

// Stands in for the host's run loop so editor tests control time and descriptor events themselves.
// Each register call takes a reference on its handler, and the matching unregister call drops it.
// The destructor releases whatever is still registered. addRef and release on the loop itself do
// nothing, so whoever holds it as a member owns its lifetime. advance fires timers strictly in due
// order against now, and pollDescriptors dispatches the handlers whose descriptors are readable.
class FakeRunLoop : public VSTGUI::IRunLoop {
public:
    using tresult = Steinberg::tresult;
    struct Timer {
        VSTGUI::ITimerHandler* handler;
        uint64_t interval;
        // Clock time (ms, on the scale of now) of the timer's next firing.
        uint64_t due;
    };
    struct Handler {
        VSTGUI::IEventHandler* handler;
        int fd;
    };

    ~FakeRunLoop() {
        for (Timer& t : timers) t.handler->release();
        for (Handler& h : handlers) h.handler->release();
    }

    tresult PLUGIN_API registerEventHandler(VSTGUI::IEventHandler* handler, int fd) override {
        if (!handler) return Steinberg::kInvalidArgument;
        handler->addRef();
        // Registering the same handler twice adds two entries, each holding its own reference;
        // unregistering removes only the first match.
        handlers.push_back({handler, fd});
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(VSTGUI::IEventHandler* handler) override {
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if (it->handler == handler) {
                handlers.erase(it);
                handler->release();
                return Steinberg::kResultOk;
            }
        }
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API registerTimer(VSTGUI::ITimerHandler* handler, VSTGUI::TimerInterval ms) override {
        if (!handler) return Steinberg::kInvalidArgument;
        handler->addRef();
        // First firing comes one interval after registration: with now 100 and ms 16, due is 116.
        timers.push_back({handler, ms, now + ms});
        return Steinberg::kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(VSTGUI::ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->handler == handler) {
                timers.erase(it);
                handler->release();
                return Steinberg::kResultOk;
            }
        }
        return Steinberg::kResultFalse;
    }

    // Moves the clock on, firing every timer that falls due, in order.
    void advance(uint64_t ms) {
        const uint64_t end = now + ms;
        for (;;) {
            // The earliest due timer is picked afresh on each pass, and ties go to the one
            // registered first, so overlapping timers fire in time order.
            auto next = std::min_element(timers.begin(), timers.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == timers.end() || next->due > end) break;
            now = next->due;
            // The step is at least 1 ms, so a zero interval cannot loop forever. A 16 ms timer
            // advanced 50 ms from 0 fires at 16, 32 and 48, then now becomes 50.
            next->due += std::max<uint64_t>(next->interval, 1);
            // onTimer may unregister timers and invalidate next, so the pointer is copied and kept
            // alive for the call.
            VSTGUI::ITimerHandler* h = next->handler;
            h->addRef();
            h->onTimer();
            h->release();
        }
        now = end;
    }

#if !defined(_WIN32)
    // Calls the handlers whose descriptors poll() reports readable; true
    // when one was.
    bool pollDescriptors(int timeoutMs = 0) {
        std::vector<pollfd> fds;
        for (const Handler& h : handlers) fds.push_back({h.fd, POLLIN, 0});
        if (fds.empty() || poll(fds.data(), fds.size(), timeoutMs) <= 0) return false;
        // Ready handlers are copied first because a callback may unregister entries and shift the
        // handlers vector.
        std::vector<Handler> ready;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN) ready.push_back(handlers[i]);
        for (Handler& h : ready) {
            // Still registered (an earlier handler may have removed it).
            if (std::none_of(handlers.begin(), handlers.end(), [&](const Handler& x) { return x.handler == h.handler; }))
                continue;
            h.handler->addRef();
            h.handler->onFDIsSet(h.fd);
            h.handler->release();
        }
        // Returns true even if every ready handler was skipped as already removed.
        return !ready.empty();
    }
#endif

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, VSTGUI::IRunLoop::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            *obj = this;
            addRef();
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    uint64_t now = 0;
    std::vector<Timer> timers;
    std::vector<Handler> handlers;
};

}  // namespace TestHost
