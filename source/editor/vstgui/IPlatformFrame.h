// The seam between the layer and the window system: the frame asks the
// platform's factory for its window and talks to it through IPlatformFrame
// alone, and the plug-in view asks the factory which host window it opens
// on and where its run loop comes from. The build compiles one platform's
// sources (the folder named after it beside this file: x11/, win32/), and
// that platform defines getPlatformFactory(); nothing here, in the frame or
// in the plug-in view names a window system.
#pragma once

#include <memory>

#include "editor/vstgui/RunLoopInterface.h"
#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

class CFrame;

enum class PlatformType {
    kX11EmbedWindowID,  // the parent is an X11 window id
    kHWND,              // the parent is a Windows window handle
#if defined(_WIN32)
    kDefaultNative = kHWND,
#else
    kDefaultNative = kX11EmbedWindowID,
#endif
    kOffscreen,  // no window: drawn on request only (tests)
};

// The window system side of an open frame.
class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    virtual void invalidate() = 0;                      // something is dirty: paint soon
    virtual void resize(int width, int height) = 0;     // device pixels
    virtual void overlaysChanged() = 0;                 // popups or the tooltip changed
    virtual CPoint screenOrigin() = 0;                  // the frame's origin on the screen, device pixels
    virtual CPoint screenSize() = 0;                    // device pixels
    virtual void setKeyboardFocus(bool state) = 0;      // a text field edits (or ends)
    virtual void setInputGrab(bool state) = 0;          // a popup menu is open (or closed): pointer and keys come here
};

// Makes the window of a frame that opens on a parent window.
class IPlatformFactory {
public:
    virtual ~IPlatformFactory() = default;
    // The window for `frame` inside `parent`, served by `runLoop`; null when
    // `type` is not this platform's or the window cannot be made (nothing is
    // left behind then).
    virtual std::unique_ptr<IPlatformFrame> createFrame(CFrame* frame, PlatformType type, void* parent,
                                                        IRunLoop* runLoop) const = 0;
    // The host's name of the parent window this platform's frames open on
    // (kDefaultNative): "X11EmbedWindowID", "HWND".
    virtual Steinberg::FIDString hostPlatformType() const = 0;
    // Called when a view is made, before the host makes the window it will
    // attach the view to: whatever the host may look for on the window
    // system before any window of ours exists (on X11, the XEmbed atoms).
    virtual void prepareHost() const {}
    // A run loop of the platform's own for a host that offers none, with a
    // reference for the caller; null where the host must offer one (X11).
    // Made and used on the user-interface thread.
    virtual IRunLoop* createRunLoop() const = 0;
};

// The factory of the platform this build is for.
const IPlatformFactory& getPlatformFactory();

struct FrameConfig {
    IRunLoop* runLoop = nullptr;                // timers and events; the frame holds no reference
    const IPlatformFactory* factory = nullptr;  // in place of the build's platform (tests)
};

}  // namespace VSTGUI
