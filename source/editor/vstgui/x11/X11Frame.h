// The frame's window on X11: a child window of the host's parent window with
// its own display connection, served by the host's run loop (the
// connection's descriptor as an event handler, a redraw timer), and
// override-redirect windows for popup menus and tooltips.
//
// The window is the client of the XEmbed protocol: it carries _XEMBED_INFO
// (version 0, XEMBED_MAPPED) from its creation, and an embedder that watches
// the parent's children maps it; where nothing watches them (a host that
// only gives a parent window), or the watcher never maps it, the window maps
// itself. The embedder's messages are taken: XEMBED_EMBEDDED_NOTIFY names
// the embedder (asked for the focus when a value field edits),
// XEMBED_FOCUS_OUT ends a text entry as losing the keyboard does.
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

    // Names the atoms _XEMBED_INFO and _XEMBED on the display, so that an
    // embedder that looks them up before our window exists finds them.
    static void nameXEmbedAtoms();

    struct State;

private:
    X11Frame(CFrame* frame, std::unique_ptr<State> state);
    // Serves the connection on each wake-up of the run loop (descriptor or
    // timer): handles every event received or queued, copies what is dirty,
    // and leaves no event behind in Xlib's queue.
    void handleEvents();
    // The redraw timer's tick: the window maps itself once an embedder it
    // waited for has not mapped it in time, then the connection is served.
    void tick();
    // Handles the next event of the queue.
    void dispatch(CFrame* f);
    // An XEmbed message from the embedder.
    void takeXEmbedMessage(CFrame* f, long message, long data1);
    // Paints the dirty part and copies it to the window.
    void flush();

    CFrame* frame;
    std::unique_ptr<State> s;
};

}  // namespace VSTGUI
