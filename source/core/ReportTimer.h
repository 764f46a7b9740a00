// A timer on the user-interface thread, from which the controller sends the
// host what arose inside the host's own calls (a latency change, the edits of
// a program change): a host may hold a lock across its call into the plug-in
// that a call back from inside it would wait on. One implementation per
// platform, chosen at build time: on Linux a timer on the host's run loop
// (Steinberg::Linux::IRunLoop), asked of the host context or of the component
// handler (ReportTimerPosix.cpp), and where the host offers none, a timeout
// source on the GLib main context that the calling thread runs
// (MainContextTimerPosix.cpp); on Windows a message-only window of the
// controller's own with SetTimer, made, used and destroyed on the thread
// that made it (ReportTimerWindows.cpp). No thread of its own either way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pluginterfaces/base/funknown.h"

namespace Tolmer {

inline constexpr uint32_t kReportTimerMs = 50;

class ReportTimer {
public:
    virtual ~ReportTimer() = default;

    // True for a timer of our own making (not the host's run loop): its
    // ticks may come inside a host operation where the host pumps messages
    // there, and wait as the display calls do (ReportCaller::kOurTimer).
    virtual bool ofOurOwn() const = 0;
    // True for a timer that stands in for a run loop the host does not offer
    // (the GLib source): one the host offers later takes its place.
    virtual bool standsIn() const { return false; }
    // Inside a tick: true where the tick proves that no call of the host's
    // is under way on this thread (the GLib source, dispatched by the
    // outermost turn of the host's loop rather than by a loop the host turns
    // inside its own work, as a progress dialog does). False where that
    // cannot be known (Windows).
    virtual bool tickOutsideHostCalls() const { return false; }

    // Calls tick every kReportTimerMs on the calling (user-interface) thread
    // until destroyed. `host` is what the host offers a run loop through (its
    // context or its component handler; not needed on Windows). Null when no
    // timer can be had there.
    static std::unique_ptr<ReportTimer> start(Steinberg::FUnknown* host, std::function<void()> tick);

    // Where the host offers no run loop: calls tick every kReportTimerMs from
    // the GLib main context that the calling thread owns (it runs the
    // context's loop, as GTK hosts do on their user-interface thread), in the
    // GLib the module links. Null where the calling thread owns no such
    // context, and on Windows (start's timer is ours).
    static std::unique_ptr<ReportTimer> startStandIn(std::function<void()> tick);
};

}  // namespace Tolmer
