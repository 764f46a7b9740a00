#include "editor/vstgui/win32/Win32Frame.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/IPlatformGraphics.h"
#include "editor/vstgui/direct2d/D2DGraphics.h"
#include "editor/vstgui/win32/TopDownDib.h"
#include "sdk/ModuleServices.h"
#include "sdk/WindowClass.h"

namespace VSTGUI {

namespace {

constexpr wchar_t kFrameClass[] = L"TolmerFrameWindow";
constexpr wchar_t kOverlayClass[] = L"TolmerOverlayWindow";
// Posted by invalidate(): the dirty part is painted into the back buffer
// and that part of the window invalidated once the events before it are
// handled, so that a burst of changes paints once.
constexpr UINT kPaintMessage = WM_APP + 0x54;
constexpr int32_t kAnyButton = kLButton | kMButton | kRButton | kButton4 | kButton5;

std::atomic<int> windowCount{0};
std::atomic<int> overlayImageCount{0};

// The module that holds this code: the window classes are its own.
HINSTANCE moduleInstance() {
    if (void* kept = Tolmer::keptModuleHandle()) return static_cast<HINSTANCE>(kept);
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleInstance), &self);
    return self;
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK overlayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The two window classes, registered while a frame is open: with the first
// frame, unregistered with the last (so that the module can be unloaded
// with nothing of it left in the process).
class WindowClasses {
public:
    static bool acquire() {
        if (users++ > 0) return true;
        const HINSTANCE instance = moduleInstance();
        WNDCLASSEXW frame{};
        frame.cbSize = sizeof(frame);
        frame.style = CS_DBLCLKS;
        frame.lpfnWndProc = frameProc;
        frame.hInstance = instance;
        frame.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        frame.lpszClassName = kFrameClass;
        WNDCLASSEXW overlay = frame;
        overlay.style = 0;
        overlay.lpfnWndProc = overlayProc;
        overlay.lpszClassName = kOverlayClass;
        if (Tolmer::registerModuleWindowClass(frame) && Tolmer::registerModuleWindowClass(overlay)) return true;
        release();
        return false;
    }
    static void release() {
        if (--users > 0) return;
        users = 0;
        UnregisterClassW(kFrameClass, moduleInstance());
        UnregisterClassW(kOverlayClass, moduleInstance());
    }

private:
    static inline int users = 0;  // the host's GUI thread alone opens frames
};

int32_t modifiersOf(WPARAM keys) {
    int32_t b = 0;
    if (keys & MK_SHIFT) b |= kShift;
    if (keys & MK_CONTROL) b |= kControl;
    if (GetKeyState(VK_MENU) < 0) b |= kAlt;
    return b;
}

// The button a message is about (0 for none).
int32_t buttonOf(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: return kLButton;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK: return kMButton;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK: return kRButton;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK: return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? kButton4 : kButton5;
        default: return 0;
    }
}

// The layer's key for a virtual key, as the X11 frame maps its key symbols;
// false for keys that come as characters (WM_CHAR) or not at all.
bool virtualKeyOf(WPARAM vk, LPARAM lParam, VstKeyCode& key) {
    switch (vk) {
        case VK_BACK: key.virt = VKEY_BACK; break;
        case VK_TAB: key.virt = VKEY_TAB; break;
        case VK_RETURN: key.virt = (HIWORD(lParam) & KF_EXTENDED) ? VKEY_ENTER : VKEY_RETURN; break;
        case VK_ESCAPE: key.virt = VKEY_ESCAPE; break;
        case VK_END: key.virt = VKEY_END; break;
        case VK_HOME: key.virt = VKEY_HOME; break;
        case VK_LEFT: key.virt = VKEY_LEFT; break;
        case VK_UP: key.virt = VKEY_UP; break;
        case VK_RIGHT: key.virt = VKEY_RIGHT; break;
        case VK_DOWN: key.virt = VKEY_DOWN; break;
        case VK_DELETE: key.virt = VKEY_DELETE; break;
        default: return false;
    }
    return true;
}

uint8_t keyModifiers() {
    uint8_t m = 0;
    if (GetKeyState(VK_SHIFT) < 0) m |= MODIFIER_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) m |= MODIFIER_CONTROL;
    if (GetKeyState(VK_MENU) < 0) m |= MODIFIER_ALTERNATE;
    return m;
}

// Copies the part of an image that lies in `area` to a device context at
// the image's origin, and fills what lies beyond the image black, as the
// X11 window's background. This platform draws with the Direct2D backend:
// the image's pixels are its WIC bitmap's.
void copyImage(HDC dc, const IPlatformOffscreen& image, const RECT& area) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    const WICRect part{std::max<INT>(0, area.left), std::max<INT>(0, area.top),
                       std::min<INT>(width, area.right) - std::max<INT>(0, area.left),
                       std::min<INT>(height, area.bottom) - std::max<INT>(0, area.top)};
    if (part.Width > 0 && part.Height > 0) {
        std::vector<uint32_t> pixels(static_cast<size_t>(part.Width) * static_cast<size_t>(part.Height));
        const UINT stride = static_cast<UINT>(part.Width) * 4;
        IWICBitmap* source = static_cast<const D2DOffscreen&>(image).source();
        if (SUCCEEDED(source->CopyPixels(&part, stride, stride * static_cast<UINT>(part.Height),
                                         reinterpret_cast<BYTE*>(pixels.data())))) {
            // Opaque BGRA words are a 32-bit DIB's pixels, top down.
            const BITMAPINFO info = topDownDib(part.Width, part.Height);
            StretchDIBits(dc, part.X, part.Y, part.Width, part.Height, 0, 0, part.Width, part.Height, pixels.data(),
                          &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (area.right > width) {
        const RECT r{std::max<LONG>(area.left, width), area.top, area.right, area.bottom};
        FillRect(dc, &r, black);
    }
    if (area.bottom > height) {
        const RECT r{area.left, std::max<LONG>(area.top, height), std::min<LONG>(area.right, width), area.bottom};
        FillRect(dc, &r, black);
    }
}

}  // namespace

struct Win32Frame::State {
    Win32Frame* owner = nullptr;
    CFrame* frame = nullptr;
    HWND window = nullptr;
    bool paintPosted = false;
    bool tracking = false;  // TrackMouseEvent asked for the leave
    // The buttons pressed on the frame and not yet released, as the frame
    // saw them: what its mouse messages tell the view, rather than the
    // system's button state, which can still hold the button of a click
    // whose release went to a popup that was gone by then (Wine drops it).
    int32_t buttonsDown = 0;
    bool focused = false;   // a text field edits: the window holds the keys
    HWND savedFocus = nullptr;
    bool grabbed = false;   // a popup menu is open: pointer and keys come here
    HWND grabSavedFocus = nullptr;
    // The first half of a character that came as a pair of surrogates
    // (kept by the window: no thread-local storage of the module's, which
    // would stay behind it in the host's thread).
    wchar_t highSurrogate = 0;
    struct Overlay {
        HWND window;
        CRect rect;  // frame coordinates
        std::unique_ptr<IPlatformOffscreen> image;
    };
    std::vector<Overlay> overlays;

    bool alive(CFrame* f, IPlatformFrame* me) const { return f->getPlatformFrame() == me; }

    void destroyOverlays() {
        for (Overlay& o : overlays) {
            SetWindowLongPtrW(o.window, GWLP_USERDATA, 0);
            DestroyWindow(o.window);
            --windowCount;
            if (o.image) --overlayImageCount;
        }
        overlays.clear();
    }

    // Frame coordinates of a point in client coordinates of `from` (the
    // frame's window or one of its popups).
    CPoint at(HWND from, LPARAM lParam) const {
        const double zoom = frame->getZoom();
        CPoint offset;
        for (const Overlay& o : overlays)
            if (o.window == from) offset = o.rect.getTopLeft();
        return {offset.x + GET_X_LPARAM(lParam) / zoom, offset.y + GET_Y_LPARAM(lParam) / zoom};
    }

    // Releases the pointer once no button is down and no popup holds it.
    void releasePointer() {
        if (!grabbed && !(buttonsDown & kAnyButton) && GetCapture() == window) ReleaseCapture();
    }

    bool handle(HWND from, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Paints what is dirty into the back buffer and marks that part of the
    // window for the next WM_PAINT.
    void paintDirty();
    // Copies `area` of the back buffer to the window's context, once what
    // is dirty is painted.
    void paint(HDC dc, const RECT& area);
};

namespace {

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* s = reinterpret_cast<Win32Frame::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (s && s->window == hwnd && s->handle(hwnd, message, wParam, lParam, result)) return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK overlayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // A popup is never activated: the host's window keeps the activation
    // (and the keys go to the frame's window, which holds the focus).
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    auto* s = reinterpret_cast<Win32Frame::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (s && s->handle(hwnd, message, wParam, lParam, result)) return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void Win32Frame::State::paintDirty() {
    const CRect dirty = frame->paint();
    if (dirty.isEmpty()) return;
    const RECT r{static_cast<LONG>(dirty.left), static_cast<LONG>(dirty.top), static_cast<LONG>(dirty.right),
                 static_cast<LONG>(dirty.bottom)};
    InvalidateRect(window, &r, FALSE);
}

void Win32Frame::State::paint(HDC dc, const RECT& area) {
    // What was dirty beyond this paint's area shows with the next one.
    paintDirty();
    if (const IPlatformOffscreen* back = frame->getBackBuffer()) copyImage(dc, *back, area);
}

bool Win32Frame::State::handle(HWND from, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The frame may close (and this state go) inside a handler: keep the
    // frame alive, and touch nothing of this state once it has closed.
    CFrame* f = frame;
    IPlatformFrame* me = owner;
    const bool onFrame = from == window;
    switch (message) {
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(from, &ps);
            f->remember();
            if (onFrame) {
                paint(dc, ps.rcPaint);
            } else {
                for (const Overlay& o : overlays)
                    if (o.window == from && o.image) copyImage(dc, *o.image, ps.rcPaint);
            }
            f->forget();
            EndPaint(from, &ps);
            return true;
        }
        case WM_PRINTCLIENT: {
            if (!onFrame) return false;
            RECT client;
            GetClientRect(from, &client);
            f->remember();
            paint(reinterpret_cast<HDC>(wParam), client);
            f->forget();
            return true;
        }
        case kPaintMessage: {
            paintPosted = false;
            f->remember();
            paintDirty();
            f->forget();
            return true;
        }
        case WM_GETDLGCODE:
            // A dialog-based host passes every key and character on.
            result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
            return onFrame;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_XBUTTONDBLCLK: {
            const int32_t button = buttonOf(message, wParam);
            const bool twice = message == WM_LBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ||
                               message == WM_RBUTTONDBLCLK || message == WM_XBUTTONDBLCLK;
            buttonsDown |= button;
            // The pointer stays with the frame until the button is up: a
            // drag goes on outside the window.
            if (GetCapture() != window) SetCapture(window);
            const CPoint where = at(from, lParam);
            f->remember();
            f->platformOnMouseDown(where, modifiersOf(wParam) | buttonsDown | (twice ? kDoubleClick : 0));
            f->forget();
            result = message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK ? TRUE : 0;
            return true;
        }
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
        case WM_XBUTTONUP: {
            const int32_t button = buttonOf(message, wParam);
            buttonsDown &= ~button;
            const CPoint where = at(from, lParam);
            f->remember();
            f->platformOnMouseUp(where, modifiersOf(wParam) | buttonsDown | button);
            if (alive(f, me)) releasePointer();
            f->forget();
            result = message == WM_XBUTTONUP ? TRUE : 0;
            return true;
        }
        case WM_MOUSEMOVE: {
            if (onFrame && !tracking) {
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = window;
                tracking = TrackMouseEvent(&track) != FALSE;
            }
            const CPoint where = at(from, lParam);
            f->remember();
            f->platformOnMouseMoved(where, modifiersOf(wParam) | buttonsDown);
            f->forget();
            return true;
        }
        case WM_MOUSELEAVE:
            if (!onFrame) return false;
            tracking = false;
            f->remember();
            f->platformOnMouseExited();
            f->forget();
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // In screen coordinates: to the frame's.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &p);
            const double zoom = f->getZoom();
            const float steps = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
            // Up and left are positive, as the X11 frame's buttons 4 and 6.
            const bool vertical = message == WM_MOUSEWHEEL;
            f->remember();
            f->platformOnWheel(CPoint(p.x / zoom, p.y / zoom), vertical ? kMouseWheelAxisY : kMouseWheelAxisX,
                               vertical ? steps : -steps, modifiersOf(GET_KEYSTATE_WPARAM(wParam)));
            f->forget();
            return true;
        }
        case WM_CAPTURECHANGED:
            // Another window took the pointer: a drag ends there, and an
            // open popup menu closes.
            if (!onFrame || reinterpret_cast<HWND>(lParam) == window) return false;
            buttonsDown = 0;
            if (grabbed) {
                f->remember();
                f->closePopup();
                f->forget();
            }
            return true;
        case WM_KEYDOWN: {
            VstKeyCode key;
            if (!virtualKeyOf(wParam, lParam, key)) return false;
            key.modifier = keyModifiers();
            f->remember();
            const bool taken = f->platformOnKeyDown(key);
            f->forget();
            return taken;
        }
        case WM_CHAR: {
            // UTF-16 from the keyboard or an input method: a pair of
            // surrogates comes as two messages.
            const auto unit = static_cast<wchar_t>(wParam);
            int32_t c = unit;
            if (unit >= 0xD800 && unit < 0xDC00) {
                highSurrogate = unit;
                return true;
            }
            if (unit >= 0xDC00 && unit < 0xE000) {
                if (!highSurrogate) return true;
                c = 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
            }
            highSurrogate = 0;
            VstKeyCode key;
            key.modifier = keyModifiers();
            // A letter with Ctrl comes as its control character (Ctrl+A as
            // 1): the letter, with the modifier. Other control characters
            // come with their keys (WM_KEYDOWN).
            if (c >= 1 && c <= 26 && (key.modifier & MODIFIER_CONTROL))
                c += 'a' - 1;
            else if (c < 0x20 || c == 0x7f)
                return true;
            key.character = c;
            f->remember();
            f->platformOnKeyDown(key);
            f->forget();
            return true;
        }
        case WM_KILLFOCUS:
            // The keys went elsewhere (the host's window, another program):
            // the text entry ends, and the focus stays where the user put it.
            if (onFrame && focused) {
                focused = false;
                savedFocus = nullptr;
                f->remember();
                f->setFocusView(nullptr);
                f->forget();
            }
            return false;
        default:
            return false;
    }
}

std::unique_ptr<Win32Frame> Win32Frame::create(CFrame* frame, void* parent) {
    const auto parentWindow = static_cast<HWND>(parent);
    if (!frame || !parentWindow || !IsWindow(parentWindow) || !frame->getBackBuffer()) return nullptr;
    if (!WindowClasses::acquire()) return nullptr;
    auto s = std::make_unique<State>();
    s->frame = frame;
    State* state = s.get();
    std::unique_ptr<Win32Frame> win32(new Win32Frame(std::move(s)));
    state->owner = win32.get();
    // The window is made with its state at hand (WM_NCCREATE keeps it).
    state->window = CreateWindowExW(0, kFrameClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                    0, 0, frame->getBackBuffer()->pixelWidth(),
                                    frame->getBackBuffer()->pixelHeight(), parentWindow, nullptr, moduleInstance(),
                                    state);
    if (!state->window) {
        WindowClasses::release();
        return nullptr;
    }
    ++windowCount;
    return win32;
}

Win32Frame::Win32Frame(std::unique_ptr<State> state) : s(std::move(state)) {}

Win32Frame::~Win32Frame() {
    if (!s->window) return;
    // No message of the closing reaches the frame: the keys and the pointer
    // go back where they were first.
    SetWindowLongPtrW(s->window, GWLP_USERDATA, 0);
    s->grabbed = false;
    s->buttonsDown = 0;
    if (GetCapture() == s->window) ReleaseCapture();
    if (GetFocus() == s->window) {
        const HWND back = s->savedFocus ? s->savedFocus : s->grabSavedFocus;
        SetFocus(back && IsWindow(back) ? back : GetParent(s->window));
    }
    s->destroyOverlays();
    DestroyWindow(s->window);
    --windowCount;
    s->window = nullptr;
    WindowClasses::release();
}

void* Win32Frame::windowHandle() const { return s->window; }

int Win32Frame::liveWindows() { return windowCount; }

int Win32Frame::liveOverlayImages() { return overlayImageCount; }

void Win32Frame::invalidate() {
    if (s->paintPosted) return;
    s->paintPosted = PostMessageW(s->window, kPaintMessage, 0, 0) != FALSE;
}

void Win32Frame::resize(int width, int height) {
    RECT now;
    GetClientRect(s->window, &now);
    if (now.right == width && now.bottom == height) return;
    SetWindowPos(s->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(s->window, nullptr, FALSE);
}

CPoint Win32Frame::screenOrigin() {
    POINT p{0, 0};
    ClientToScreen(s->window, &p);
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

CPoint Win32Frame::screenSize() {
    return {static_cast<double>(GetSystemMetrics(SM_CXSCREEN)), static_cast<double>(GetSystemMetrics(SM_CYSCREEN))};
}

void Win32Frame::setKeyboardFocus(bool state) {
    if (state == s->focused) return;
    s->focused = state;
    if (state) {
        s->savedFocus = GetFocus();
        if (s->savedFocus != s->window) SetFocus(s->window);
        return;
    }
    // Back to the window that had the keys, unless a popup holds them.
    const HWND back = std::exchange(s->savedFocus, nullptr);
    if (!s->grabbed && GetFocus() == s->window && back != s->window) SetFocus(back && IsWindow(back) ? back : nullptr);
}

void Win32Frame::setInputGrab(bool state) {
    if (state == s->grabbed) return;
    s->grabbed = state;
    if (state) {
        // The pointer, wherever it goes (a click outside closes the menu),
        // and the keys (Escape closes it): the popups take neither.
        SetCapture(s->window);
        s->grabSavedFocus = GetFocus();
        if (s->grabSavedFocus != s->window) SetFocus(s->window);
        return;
    }
    // Whatever closed the popup (a choice made by a press, a press outside,
    // Escape), the pointer is as before it opened: no button counts as held
    // (the press that ended it was the popup's; its release may come or not)
    // and the window captures nothing.
    s->buttonsDown = 0;
    s->releasePointer();
    const HWND back = std::exchange(s->grabSavedFocus, nullptr);
    if (!s->focused && GetFocus() == s->window && back != s->window) SetFocus(back && IsWindow(back) ? back : nullptr);
}

void Win32Frame::overlaysChanged() {
    CFrame* frame = s->frame;
    const double zoom = frame->getZoom();
    const CPoint origin = screenOrigin();
    const int32_t count = frame->getOverlayCount();
    if (!frame->overlaysAre(s->overlays)) {
        s->destroyOverlays();
        // Owned by the host's top-level window: above it, never in the task bar.
        const HWND owner = GetAncestor(s->window, GA_ROOT);
        for (int32_t i = 0; i < count; ++i) {
            const CRect p = frame->getOverlayPixelRect(i);
            const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kOverlayClass, L"", WS_POPUP,
                                                static_cast<int>(origin.x + p.left), static_cast<int>(origin.y + p.top),
                                                static_cast<int>(p.getWidth()), static_cast<int>(p.getHeight()), owner,
                                                nullptr, moduleInstance(), s.get());
            if (!window) continue;
            ++windowCount;
            s->overlays.push_back({window, frame->getOverlayRect(i), nullptr});
        }
    }
    for (size_t i = 0; i < s->overlays.size(); ++i) {
        State::Overlay& o = s->overlays[i];
        const CRect p = frame->getOverlayPixelRect(static_cast<int32_t>(i));
        const int w = static_cast<int>(p.getWidth());
        const int h = static_cast<int>(p.getHeight());
        if (!o.image || o.image->pixelWidth() != w || o.image->pixelHeight() != h) {
            if (o.image) --overlayImageCount;
            o.image = getPlatformGraphics().createOffscreen(w, h);
            if (o.image) ++overlayImageCount;
        }
        if (!o.image) continue;
        {
            std::unique_ptr<CDrawContext> context = o.image->createDrawContext(zoom);
            frame->drawOverlay(static_cast<int32_t>(i), context.get());
        }
        o.image->flush();
        if (!IsWindowVisible(o.window)) {
            SetWindowPos(o.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        InvalidateRect(o.window, nullptr, FALSE);
    }
}

}  // namespace VSTGUI
