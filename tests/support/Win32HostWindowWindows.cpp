/*
 * A Windows test host that opens a top-level window for a plug-in view, runs its message loop and
 * drives it with posted mouse, wheel and keyboard messages. Callers give points relative to the
 * host's client area, and origin() turns them into screen coordinates. The target is whichever
 * window holds the mouse capture, lies under that point or has focus. Win32PlugFrame resizes the
 * host whenever the view asks and records each request. capture() composes the host and the
 * thread's visible popups into one pixel image, which screenshot() saves as a PNG.
 */
#include <windows.h>

#include <algorithm>

#include "support/Win32HostWindow.h"

#include "editor/vstgui/win32/TopDownDib.h"
#include "support/PngFile.h"

namespace TestHost {

namespace {

constexpr wchar_t kHostClass[] = L"TolmerTestHostWindow";
// Used both when creating the window and in resizeView, so adjusting a client size to an outer
// size gives the same frame each time.
constexpr DWORD kHostStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // As large as the view asks, even beyond the screen (the system keeps
    // top-level windows within it otherwise).
    if (message == WM_GETMINMAXINFO) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMaxTrackSize = {16384, 16384};
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND toWindow(void* w) { return static_cast<HWND>(w); }

// A rectangle in screen coordinates of the client area of `w`.
RECT clientOnScreen(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    // GetClientRect starts at 0,0, so shifting it by the client origin's screen point gives screen
    // bounds: a 300x200 client at (120,80) becomes {120,80,420,280}.
    OffsetRect(&r, p.x, p.y);
    return r;
}

BOOL CALLBACK collectWindow(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    // Returning TRUE keeps the enumeration going until every window has been collected.
    return TRUE;
}

std::vector<HWND> topLevelWindowsOfThread() {
    std::vector<HWND> list;
    // Only top-level windows owned by the calling thread are listed, which includes popups the
    // view opens on this thread.
    EnumThreadWindows(GetCurrentThreadId(), collectWindow, reinterpret_cast<LPARAM>(&list));
    return list;
}

// Copies what a window shows into `target` (a memory DC of the capture),
// placed at its offset from the capture's origin.
void copyWindow(HDC target, HWND w, const POINT& origin) {
    const RECT r = clientOnScreen(w);
    HDC dc = GetDC(w);
    // Draws the window's client area at its offset from the capture origin: a popup at screen
    // (150,100) with origin (120,80) lands at (30,20), and parts outside the bitmap are clipped.
    BitBlt(target, r.left - origin.x, r.top - origin.y, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
}

}  // namespace

Steinberg::tresult PLUGIN_API Win32PlugFrame::resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) {
    if (!view || !newSize) return Steinberg::kInvalidArgument;
    // The request is recorded before it is applied, so tests see every request in order.
    resizes.push_back(*newSize);
    RECT r{0, 0, newSize->getWidth(), newSize->getHeight()};
    // Turns the requested client size into an outer window size for the style used at creation, so
    // the client area ends up exactly newSize.
    AdjustWindowRectEx(&r, kHostStyle, FALSE, 0);
    SetWindowPos(toWindow(window), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The view is told its new size only after the window has been resized.
    view->onSize(newSize);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Win32PlugFrame::queryInterface(const Steinberg::TUID iid, void** obj) {
    // Only IPlugFrame and FUnknown are answered; any other id sets *obj to null.
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
        *obj = static_cast<Steinberg::IPlugFrame*>(this);
        return Steinberg::kResultOk;
    }
    // A Windows host offers no run loop.
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Win32HostWindow::Win32HostWindow(int width, int height) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = hostProc;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = kHostClass;
    RegisterClassExW(&c);  // fails harmlessly when an earlier window registered it
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, kHostStyle, FALSE, 0);
    const HWND w = CreateWindowExW(0, kHostClass, L"Tolmer test host", kHostStyle, 20, 20, r.right - r.left,
                                   r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    // If creation fails, the frame gets no window and nothing is shown or pumped.
    if (!w) return;
    window_ = w;
    frame_.setWindow(w);
    ShowWindow(w, SW_SHOW);
    // Foreground and focus give key() and type() a GetFocus target.
    SetForegroundWindow(w);
    SetFocus(w);
    UpdateWindow(w);
    // Gives the first show and paint messages time to be handled before the test starts.
    pump(50);
}

Win32HostWindow::~Win32HostWindow() {
    if (window_) DestroyWindow(toWindow(window_));
    // Lets the messages from the destroy be handled before the object goes away.
    pump(10);
}

void Win32HostWindow::pump(int ms) {
    // The predicate is never true, so this always waits the full time.
    pumpUntil([] { return false; }, ms);
}

bool Win32HostWindow::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // A negative timeout is clamped to zero, which still handles every queued message once before
    // returning.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            // Checking after each message returns as soon as the condition holds, without draining
            // the rest of the queue.
            if (done()) return true;
        }
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Wakes for the next message, and now and then for what arrives
        // without one (the X server's side of a window under Wine).
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                                  QS_ALLINPUT);
    }
}

std::vector<void*> Win32HostWindow::children() const {
    std::vector<void*> list;
    // Only direct children are listed, in z-order from the top; grandchildren are not included.
    for (HWND c = GetWindow(toWindow(window_), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) list.push_back(c);
    return list;
}

std::pair<int, int> Win32HostWindow::childSize() const {
    const auto kids = children();
    if (kids.empty()) return {0, 0};
    RECT r;
    // Measures the topmost child. A client rect's left and top are 0, so right and bottom are the
    // width and height.
    GetClientRect(toWindow(kids[0]), &r);
    return {r.right, r.bottom};
}

std::pair<int, int> Win32HostWindow::clientSize() const {
    RECT r;
    GetClientRect(toWindow(window_), &r);
    return {r.right, r.bottom};
}

std::vector<Win32HostWindow::Rect> Win32HostWindow::popups() const {
    std::vector<Rect> out;
    for (HWND w : topLevelWindowsOfThread()) {
        // Outer window rectangles in screen coordinates, frame included, for visible top-level
        // windows other than the host.
        if (w == toWindow(window_) || !IsWindowVisible(w)) continue;
        RECT r;
        GetWindowRect(w, &r);
        out.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return out;
}

int Win32HostWindow::threadWindows() const {
    int n = 0;
    for (HWND w : topLevelWindowsOfThread()) {
        std::vector<HWND> kids;
        EnumChildWindows(w, collectWindow, reinterpret_cast<LPARAM>(&kids));
        // Counts each top-level window of the thread, host included, plus all of its descendants
        // (EnumChildWindows recurses), whether visible or not.
        n += 1 + static_cast<int>(kids.size());
    }
    return n;
}

void* Win32HostWindow::focus() const { return GetFocus(); }

std::pair<int, int> Win32HostWindow::origin() const {
    const RECT r = clientOnScreen(toWindow(window_));
    return {r.left, r.top};
}

void Win32HostWindow::postMouse(unsigned message, int x, int y, unsigned keys) {
    const auto [ox, oy] = origin();
    POINT p{ox + x, oy + y};
    // A window holding the capture, for example after a press, gets the message even when the
    // point lies outside it.
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(p);
    if (!target) return;
    ScreenToClient(target, &p);
    // The WORD casts keep the low 16 bits, so negative client coordinates arrive as two's
    // complement values.
    PostMessageW(target, message, keys | heldKeys_, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

void Win32HostWindow::movePointer(int x, int y, int buttons) {
    // The system's pointer goes there too (it decides when the pointer has
    // left a window); not while a button is held, as its own moves tell no
    // buttons.
    if (buttons == 0) {
        const auto [ox, oy] = origin();
        SetCursorPos(ox + x, oy + y);
        // Lets the system handle its own moves before the posted move arrives.
        pump(20);
    }
    postMouse(WM_MOUSEMOVE, x, y, static_cast<unsigned>(buttons));
}

namespace {
struct ButtonMessages {
    UINT down, up, dblclk, keys;
};
// Button 2 is middle, 3 is right, and any other value is left.
ButtonMessages buttonMessages(int button) {
    switch (button) {
        case 2: return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON};
        case 3: return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON};
        default: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON};
    }
}
}  // namespace

void Win32HostWindow::press(int x, int y, int button) {
    const ButtonMessages m = buttonMessages(button);
    // A new press of this button clears a held bit that clickAsWineDelivers may have left set.
    heldKeys_ &= ~m.keys;
    postMouse(m.down, x, y, m.keys);
    pump(20);
}

void Win32HostWindow::release(int x, int y, int button) {
    postMouse(buttonMessages(button).up, x, y, 0);
    pump(20);
}

void Win32HostWindow::click(int x, int y, int button) {
    press(x, y, button);
    release(x, y, button);
}

// Posts down and up to the window first found under the point. If that window is gone after the
// down, the button stays set in heldKeys_ and is added to later mouse messages until that button
// is pressed again.
void Win32HostWindow::clickAsWineDelivers(int x, int y, int button) {
    const ButtonMessages m = buttonMessages(button);
    heldKeys_ &= ~m.keys;
    const auto [ox, oy] = origin();
    POINT p{ox + x, oy + y};
    const HWND target = WindowFromPoint(p);
    if (!target) return;
    ScreenToClient(target, &p);
    const LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    PostMessageW(target, m.down, m.keys | heldKeys_, at);
    pump(20);
    if (IsWindow(target))
        PostMessageW(target, m.up, heldKeys_, at);
    else
        heldKeys_ |= m.keys;
    pump(20);
}

void Win32HostWindow::doubleClick(int x, int y) {
    // Gives the Windows order of down, up, double-click, up, using the left button only.
    click(x, y);
    postMouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    pump(20);
    release(x, y);
}

void Win32HostWindow::drag(int x0, int y0, int x1, int y1) {
    press(x0, y0);
    for (int i = 1; i <= 4; ++i) {
        // Four even steps. From (0,0) to (100,40) they are (25,10), (50,20), (75,30), (100,40),
        // with integer division truncating.
        postMouse(WM_MOUSEMOVE, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, MK_LBUTTON);
        pump(10);
    }
    release(x1, y1);
}

void Win32HostWindow::wheel(int x, int y, int steps) {
    const auto [ox, oy] = origin();
    // To the window under the pointer (hosts forward it there).
    POINT p{ox + x, oy + y};
    HWND target = WindowFromPoint(p);
    if (!target) return;
    // The high word carries steps*WHEEL_DELTA, negative for the other direction. Unlike the other
    // mouse messages, lParam keeps screen coordinates, and a mouse capture is ignored.
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(steps * WHEEL_DELTA)),
                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    pump(20);
}

void Win32HostWindow::key(unsigned virtualKey) {
    HWND target = GetFocus();
    if (!target) return;
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // lParam holds a repeat count of 1 and the scan code in bits 16-23. On key up, 3u<<30 also
    // sets the previous-state and transition bits.
    PostMessageW(target, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageW(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
    pump(20);
}

void Win32HostWindow::type(const std::string& ascii) {
    HWND target = GetFocus();
    if (!target) return;
    // Only WM_CHAR is posted, with no key down or up. The unsigned char cast keeps bytes above 127
    // from going negative.
    for (char c : ascii) PostMessageW(target, WM_CHAR, static_cast<unsigned char>(c), 1);
    pump(20);
}

VSTGUI::PixelImage Win32HostWindow::capture() const {
    VSTGUI::PixelImage image;
    const HWND host = toWindow(window_);
    const RECT area = clientOnScreen(host);
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    // An empty image is returned when the client area has no size.
    if (image.width <= 0 || image.height <= 0) return {};
    const BITMAPINFO info = VSTGUI::topDownDib(image.width, image.height);
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If either object could not be made, the one that was created is freed.
    if (!memory || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        return {};
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    const POINT origin{area.left, area.top};
    // The parent with its children (they share its surface), then the
    // popups above it.
    copyWindow(memory, host, origin);
    for (HWND w : topLevelWindowsOfThread()) {
        if (w == host || !IsWindowVisible(w)) continue;
        RECT r;
        GetWindowRect(w, &r);
        RECT overlap;
        // Popups that do not overlap the host's client area are skipped.
        if (IntersectRect(&overlap, &r, &area)) copyWindow(memory, w, origin);
    }
    // Makes GDI finish its batched drawing into the bitmap before the bits are read.
    GdiFlush();
    // Pixels are read as 32-bit words, width times height of them.
    const auto* words = static_cast<const uint32_t*>(bits);
    image.pixels.assign(words, words + static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    // Clears the top byte so that only the low 24 bits remain, so comparisons do not depend on
    // what GDI left there.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFFu;
    // The old bitmap is selected back before the DIB is deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return image;
}

bool Win32HostWindow::screenshot(const std::string& path) const { return savePng(capture(), path); }

}  // namespace TestHost
