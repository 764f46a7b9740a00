// The frame's window on X11: a child window of the host's parent window with
// its own display connection, served by the host's run loop (the
// connection's descriptor as an event handler, a redraw timer), and
// override-redirect windows for popup menus and tooltips.
#pragma once

#include <memory>
#include <vector>

#include "editor/vstgui/IPlatformFrame.h"

namespace VSTGUI {

class X11Frame : public IPlatformFrame {
public:
    // Null when there is no run loop, no display or no such parent window.
    static std::unique_ptr<X11Frame> create(CFrame* frame, void* parent, IRunLoop* runLoop);
    ~X11Frame() override;

    void invalidate() override;
    void resize(int width, int height) override;
    void overlaysChanged() override;
    CPoint screenOrigin() override;
    CPoint screenSize() override;
    void setKeyboardFocus(bool state) override;
    void setInputGrab(bool state) override;

    // The window's id (for tests).
    unsigned long windowId() const;

    struct State;

private:
    X11Frame(CFrame* frame, std::unique_ptr<State> state);
    // Serves the connection on each wake-up of the run loop (descriptor or
    // timer): handles every event received or queued, copies what is dirty,
    // and leaves no event behind in Xlib's queue.
    void handleEvents();
    // Handles the next event of the queue.
    void dispatch(CFrame* f);
    // Paints the dirty part and copies it to the window.
    void flush();

    CFrame* frame;
    std::unique_ptr<State> s;
};

}  // namespace VSTGUI
