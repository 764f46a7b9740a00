// The run-loop interface that the layer's timers register with. On Linux it
// is the host's (Steinberg::Linux::IRunLoop, offered through its plug-in
// frame). Elsewhere no host offers one, and the platform serves its frames
// with a run loop of its own behind an interface of the same shape declared
// here, so that the frame and the views keep one timer path on every
// platform.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

namespace VSTGUI {

#if SMTG_OS_LINUX
using IEventHandler = Steinberg::Linux::IEventHandler;
using ITimerHandler = Steinberg::Linux::ITimerHandler;
using IRunLoop = Steinberg::Linux::IRunLoop;
using TimerInterval = Steinberg::Linux::TimerInterval;
using FileDescriptor = Steinberg::Linux::FileDescriptor;
#else
using TimerInterval = Steinberg::uint64;
using FileDescriptor = int;

// Called when a registered descriptor is readable.
class IEventHandler : public Steinberg::FUnknown {
public:
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(IEventHandler, 0x9437C5A6, 0x223D4C80, 0x95BFD9C5, 0x57FC0BFF)

// Called at each interval of a registered timer.
class ITimerHandler : public Steinberg::FUnknown {
public:
    virtual void PLUGIN_API onTimer() = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(ITimerHandler, 0x84EBA310, 0x18F74F97, 0xB97E18CD, 0x31EECE4F)

// Runs the handlers on the user-interface thread.
class IRunLoop : public Steinberg::FUnknown {
public:
    virtual Steinberg::tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual Steinberg::tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual Steinberg::tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual Steinberg::tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(IRunLoop, 0x74DB5135, 0xB83D43AB, 0xA4156112, 0x83181285)
#endif

}  // namespace VSTGUI
