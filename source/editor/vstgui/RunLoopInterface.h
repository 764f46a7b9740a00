// The run-loop interface that the layer's timers register with:
// Steinberg::Linux::IRunLoop. On Linux the host offers it through its
// plug-in frame and the SDK declares it. The SDK declares it for Linux
// alone, but the interface itself holds nothing of Linux's; on Windows,
// where no host offers one, the platform serves its frames with a run loop
// of its own behind the same interface (same ids), so that the frame and
// the views keep one timer path on every platform.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#if !SMTG_OS_LINUX
namespace Steinberg {
namespace Linux {

using TimerInterval = uint64;
using FileDescriptor = int;

// Called when a registered descriptor is readable.
class IEventHandler : public FUnknown {
public:
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
    static const FUID iid;
};
DECLARE_CLASS_IID(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)

// Called at each interval of a registered timer.
class ITimerHandler : public FUnknown {
public:
    virtual void PLUGIN_API onTimer() = 0;
    static const FUID iid;
};
DECLARE_CLASS_IID(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)

// Runs the handlers on the user-interface thread.
class IRunLoop : public FUnknown {
public:
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
    static const FUID iid;
};
DECLARE_CLASS_IID(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)

}  // namespace Linux
}  // namespace Steinberg
#endif

namespace VSTGUI {

using Steinberg::Linux::IRunLoop;

}  // namespace VSTGUI
