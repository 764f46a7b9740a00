// The frame's window on Windows: a child window of the host's HWND, painted
// on WM_PAINT from the frame's back buffer with GDI (a Direct2D window
// target on a child window shows nothing under Wine), and owned popup
// windows, never activated, for the popup menu's levels and the tooltip.
// Input comes through the host's message loop on the host's thread; the
// pointer is captured while a button is down or a popup menu is open.
#pragma once

#include <memory>

#include "editor/vstgui/IPlatformFrame.h"

namespace VSTGUI {

class Win32Frame : public IPlatformFrame {
public:
    // Null when `parent` is no window or the window cannot be made (nothing
    // is left behind then). The frame's timers go through its own run loop:
    // the window needs none.
    static std::unique_ptr<Win32Frame> create(CFrame* frame, void* parent);
    ~Win32Frame() override;

    void invalidate() override;
    void resize(int width, int height) override;
    void overlaysChanged() override;
    CPoint screenOrigin() override;
    CPoint screenSize() override;
    void setKeyboardFocus(bool state) override;
    void setInputGrab(bool state) override;

    // The window (an HWND), for tests.
    void* windowHandle() const;
    // Windows of this layer that exist now (frames and their popups), and
    // popup images held: both go back to zero when every frame has closed.
    static int liveWindows();
    static int liveOverlayImages();

    struct State;

private:
    explicit Win32Frame(std::unique_ptr<State> state);
    std::unique_ptr<State> s;
};

}  // namespace VSTGUI
