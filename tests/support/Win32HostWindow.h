// A host's editor window on Windows, for the tests that attach the bundle's
// editor view to a real window (under Wine with an X server in CI): a
// top-level window that the host gives the view as its parent, the plug-in
// frame that resizes it on the view's request, the host's message loop,
// input posted to the plug-in's windows as the system would deliver it, and
// the window's pixels as shown.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/vstgui/IPlatformGraphics.h"
#include "pluginterfaces/gui/iplugview.h"

namespace TestHost {

// The plug-in frame of the window: a resize request resizes the window's
// client area and tells the view its new size, as a host does.
class Win32PlugFrame : public Steinberg::IPlugFrame {
public:
    void setWindow(void* w) { window = w; }
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Steinberg::ViewRect> resizes;

private:
    void* window = nullptr;  // HWND
};

class Win32HostWindow {
public:
    Win32HostWindow(int width = 1200, int height = 800);
    ~Win32HostWindow();
    Win32HostWindow(const Win32HostWindow&) = delete;
    Win32HostWindow& operator=(const Win32HostWindow&) = delete;

    bool ok() const { return window_ != nullptr; }
    void* parent() const { return window_; }
    Win32PlugFrame& plugFrame() { return frame_; }

    // Runs the message loop (translating keys, as a host does) for about
    // `ms` milliseconds: posted input, paints and timers are handled.
    void pump(int ms = 60);
    // Runs the message loop until `done` holds, checked after every message
    // (a timer's, a paint's, posted input's), for at most `timeoutMs`: a
    // wait on the event itself, which a loaded machine only delays. Returns
    // whether `done` held.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);

    struct Rect {
        int x, y, width, height;  // screen coordinates
    };
    // The plug-in's windows inside the parent (HWNDs).
    std::vector<void*> children() const;
    std::pair<int, int> childSize() const;
    std::pair<int, int> clientSize() const;
    // Visible popup windows of this thread (the editor's menus and tooltip).
    std::vector<Rect> popups() const;
    // Every window of this thread, top-level or child, shown or not.
    int threadWindows() const;
    // The window that holds the keyboard focus (an HWND, or null).
    void* focus() const;
    // The parent window's client origin on the screen.
    std::pair<int, int> origin() const;

    // Input at client coordinates of the parent window, delivered where the
    // system would: to the window that captures the pointer, else to the
    // plug-in's window under the point (a popup above the parent included);
    // the pointer is moved there too. Buttons: 1 left, 2 middle, 3 right.
    void movePointer(int x, int y, int buttons = 0);
    void press(int x, int y, int button = 1);
    void release(int x, int y, int button = 1);
    void click(int x, int y, int button = 1);
    void doubleClick(int x, int y);
    void drag(int x0, int y0, int x1, int y1);
    void wheel(int x, int y, int steps);
    // A click as Wine delivers one from the X server: the press to the
    // window under the pointer whatever window captures it (X knows nothing
    // of the capture), the release to the window that took the press. A
    // release whose window is gone by then is dropped, and the system still
    // counts the button as held: the mouse messages that follow carry it
    // until that button is pressed again.
    void clickAsWineDelivers(int x, int y, int button = 1);
    // Keys and characters, to the window that holds the keyboard focus.
    void key(unsigned virtualKey);
    void type(const std::string& ascii);

    // The parent's client area as shown, with the popups that lie over it.
    VSTGUI::PixelImage capture() const;
    bool screenshot(const std::string& path) const;

private:
    void postMouse(unsigned message, int x, int y, unsigned keys);
    void* window_ = nullptr;
    unsigned heldKeys_ = 0;  // buttons whose release the system never saw
    Win32PlugFrame frame_;
};

}  // namespace TestHost
