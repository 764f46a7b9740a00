#include "editor/vstgui/x11/X11Frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/cairo/CairoDrawContext.h"
#include "editor/vstgui/cairo/CairoGraphics.h"

namespace VSTGUI {

namespace {

// Traps the X errors of a few requests (a parent window that is gone, a
// focus window that went away) instead of letting Xlib end the process.
int trappedErrors = 0;
int trapHandler(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display(d) {
        XSync(display, False);
        trappedErrors = 0;
        previous = XSetErrorHandler(trapHandler);
    }
    // True when an error came.
    bool failed() {
        XSync(display, False);
        return trappedErrors != 0;
    }
    ~ErrorTrap() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }

private:
    Display* display;
    int (*previous)(Display*, XErrorEvent*) = nullptr;
};

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;
constexpr long kOverlayMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr uint32_t kRedrawIntervalMs = 16;
constexpr int kServeRounds = 8;
// An embedder that watches the parent maps our window when it sees it made;
// after this many ticks (about a quarter of a second) unmapped, the window
// maps itself.
constexpr int kEmbedderWaitTicks = 16;

// The XEmbed protocol: the version we speak, the flag of _XEMBED_INFO, and
// the messages of _XEMBED.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1 << 0;
enum XEmbedMessage : long {
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5,
};

int32_t buttonState(unsigned int state) {
    int32_t b = 0;
    if (state & Button1Mask) b |= kLButton;
    if (state & Button2Mask) b |= kMButton;
    if (state & Button3Mask) b |= kRButton;
    if (state & ShiftMask) b |= kShift;
    if (state & ControlMask) b |= kControl;
    if (state & Mod1Mask) b |= kAlt;
    return b;
}

int32_t buttonOf(unsigned int button) {
    switch (button) {
        case Button1: return kLButton;
        case Button2: return kMButton;
        case Button3: return kRButton;
        case 8: return kButton4;
        case 9: return kButton5;
        default: return 0;
    }
}

VstKeyCode keyCodeOf(XKeyEvent& event) {
    VstKeyCode key;
    char text[16] = {};
    KeySym sym = 0;
    const int n = XLookupString(&event, text, sizeof(text) - 1, &sym, nullptr);
    switch (sym) {
        case XK_BackSpace: key.virt = VKEY_BACK; break;
        case XK_Tab: key.virt = VKEY_TAB; break;
        case XK_Return: key.virt = VKEY_RETURN; break;
        case XK_KP_Enter: key.virt = VKEY_ENTER; break;
        case XK_Escape: key.virt = VKEY_ESCAPE; break;
        case XK_End: key.virt = VKEY_END; break;
        case XK_Home: key.virt = VKEY_HOME; break;
        case XK_Left: key.virt = VKEY_LEFT; break;
        case XK_Up: key.virt = VKEY_UP; break;
        case XK_Right: key.virt = VKEY_RIGHT; break;
        case XK_Down: key.virt = VKEY_DOWN; break;
        case XK_Delete: key.virt = VKEY_DELETE; break;
        default:
            if (n == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) < 0x7f)
                key.character = static_cast<unsigned char>(text[0]);
            else if ((event.state & ControlMask) && ((sym >= XK_a && sym <= XK_z) || (sym >= XK_A && sym <= XK_Z)))
                key.character = static_cast<int32_t>(sym);  // a shortcut: the letter, with the modifier below
            break;
    }
    if (event.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
    if (event.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
    if (event.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
    return key;
}

// The frame's back buffer: this platform builds with the cairo backend.
cairo_surface_t* backSurface(const CFrame* frame) {
    return static_cast<const CairoOffscreen*>(frame->getBackBuffer())->surface();
}

}  // namespace

struct X11Frame::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int width = 0;
    int height = 0;
    cairo_surface_t* surface = nullptr;
    IRunLoop* runLoop = nullptr;
    RunLoopEventHandler* events = nullptr;
    RunLoopTimer* redraw = nullptr;
    CRect pendingCopy;  // device pixels to copy to the window
    Window savedFocus = 0;
    int savedRevert = RevertToParent;
    bool focused = false;
    bool grabbed = false;  // while a popup menu is open
    Atom xembed = None;    // the protocol's message type
    Window embedder = 0;   // the embedder's window, once it said so
    bool mapped = false;
    int embedderWait = -1;  // ticks waited for an embedder to map the window; -1: not waiting
    struct Overlay {
        Window window;
        cairo_surface_t* surface;
        CRect rect;  // frame coordinates
    };
    std::vector<Overlay> overlays;

    void destroyOverlays() {
        for (Overlay& o : overlays) {
            cairo_surface_destroy(o.surface);
            XDestroyWindow(display, o.window);
        }
        overlays.clear();
    }
};

std::unique_ptr<X11Frame> X11Frame::create(CFrame* frame, void* parent, IRunLoop* runLoop) {
    if (!runLoop || !parent || !frame->getBackBuffer()) return nullptr;
    auto s = std::make_unique<State>();
    s->display = XOpenDisplay(nullptr);
    if (!s->display) return nullptr;
    const auto parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    s->width = frame->getBackBuffer()->pixelWidth();
    s->height = frame->getBackBuffer()->pixelHeight();
    bool made = false;
    {
        ErrorTrap trap(s->display);
        XWindowAttributes parentAttributes{};
        if (XGetWindowAttributes(s->display, parentWindow, &parentAttributes) && !trap.failed()) {
            XSetWindowAttributes attributes{};
            attributes.event_mask = kEventMask;
            attributes.background_pixel = BlackPixel(s->display, DefaultScreen(s->display));
            attributes.border_pixel = 0;
            attributes.colormap = parentAttributes.colormap;
            s->visual = parentAttributes.visual;
            s->window = XCreateWindow(s->display, parentWindow, 0, 0, static_cast<unsigned>(s->width),
                                      static_cast<unsigned>(s->height), 0, parentAttributes.depth, InputOutput,
                                      s->visual, CWEventMask | CWBackPixel | CWBorderPixel | CWColormap, &attributes);
            made = !trap.failed() && s->window;
            if (made) {
                s->xembed = XInternAtom(s->display, "_XEMBED", False);
                const Atom info = XInternAtom(s->display, "_XEMBED_INFO", False);
                const long infoValue[2] = {kXEmbedVersion, kXEmbedMapped};
                XChangeProperty(s->display, s->window, info, info, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(infoValue), 2);
                // An XEmbed embedder learns of its client from the parent's
                // substructure events, and maps it; where nobody listens for
                // those, the window maps itself now.
                if (parentAttributes.all_event_masks & SubstructureNotifyMask)
                    s->embedderWait = 0;
                else
                    XMapWindow(s->display, s->window);
            }
        }
    }
    if (!made) {
        // No such parent (or no window from it): nothing is left behind.
        XCloseDisplay(s->display);
        return nullptr;
    }
    s->surface = cairo_xlib_surface_create(s->display, s->window, s->visual, s->width, s->height);
    s->runLoop = runLoop;
    std::unique_ptr<X11Frame> x11(new X11Frame(frame, std::move(s)));
    X11Frame* self = x11.get();
    // Both wake-ups serve the connection: the descriptor only says that new
    // data came, while a round trip made anywhere else may have pulled
    // events into Xlib's queue already, where only the timer finds them.
    x11->s->events = new RunLoopEventHandler([self] { self->handleEvents(); });
    x11->s->redraw = new RunLoopTimer([self] { self->tick(); }, kRedrawIntervalMs);
    if (!x11->s->events->start(runLoop, ConnectionNumber(x11->s->display)) || !x11->s->redraw->start(runLoop))
        return nullptr;
    // The window and its _XEMBED_INFO are on the server before the host,
    // on a connection of its own, looks for them.
    XSync(x11->s->display, False);
    return x11;
}

void X11Frame::nameXEmbedAtoms() {
    static bool named = false;
    if (named) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XInternAtom(display, "_XEMBED_INFO", False);
    XInternAtom(display, "_XEMBED", False);
    XCloseDisplay(display);
    named = true;
}

X11Frame::X11Frame(CFrame* f, std::unique_ptr<State> state) : frame(f), s(std::move(state)) {}

X11Frame::~X11Frame() {
    if (s->events) s->events->destroy();
    if (s->redraw) s->redraw->destroy();
    setInputGrab(false);
    setKeyboardFocus(false);
    s->destroyOverlays();
    if (s->surface) cairo_surface_destroy(s->surface);
    if (s->window) XDestroyWindow(s->display, s->window);
    XSync(s->display, False);
    XCloseDisplay(s->display);
}

unsigned long X11Frame::windowId() const { return s->window; }

void X11Frame::invalidate() {}

void X11Frame::resize(int width, int height) {
    if (width == s->width && height == s->height) return;
    s->width = width;
    s->height = height;
    XResizeWindow(s->display, s->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    cairo_xlib_surface_set_size(s->surface, width, height);
    s->pendingCopy = CRect(0, 0, width, height);
    XFlush(s->display);
}

CPoint X11Frame::screenOrigin() {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(s->display, s->window, DefaultRootWindow(s->display), 0, 0, &x, &y, &child);
    return {static_cast<double>(x), static_cast<double>(y)};
}

CPoint X11Frame::screenSize() {
    const int screen = DefaultScreen(s->display);
    return {static_cast<double>(DisplayWidth(s->display, screen)),
            static_cast<double>(DisplayHeight(s->display, screen))};
}

void X11Frame::setKeyboardFocus(bool state) {
    if (state == s->focused) return;
    ErrorTrap trap(s->display);
    if (state) {
        XGetInputFocus(s->display, &s->savedFocus, &s->savedRevert);
        XSetInputFocus(s->display, s->window, RevertToParent, CurrentTime);
        if (s->embedder) {
            // The embedder moves its own focus here too.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = s->embedder;
            e.xclient.message_type = s->xembed;
            e.xclient.format = 32;
            e.xclient.data.l[0] = CurrentTime;
            e.xclient.data.l[1] = kXEmbedRequestFocus;
            XSendEvent(s->display, s->embedder, False, NoEventMask, &e);
        }
    } else if (s->savedFocus != None) {
        // Back to the window that had it (a trapped error when it is gone),
        // or to the pointer's window when the keys followed the pointer.
        XSetInputFocus(s->display, s->savedFocus, s->savedRevert, CurrentTime);
    }
    s->focused = state;
}

void X11Frame::setInputGrab(bool state) {
    if (state == s->grabbed) return;
    s->grabbed = state;
    if (state) {
        // The pointer, and the keys too (Escape closes the menu): the
        // keyboard's focus is wherever the host or the pointer left it,
        // mostly in the host's own window, and the menu's windows take no
        // keys. A grab that another client holds stays with it.
        XGrabPointer(s->display, s->window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XGrabKeyboard(s->display, s->window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    } else {
        // Releasing a grab this connection does not hold changes nothing.
        XUngrabPointer(s->display, CurrentTime);
        XUngrabKeyboard(s->display, CurrentTime);
    }
    XFlush(s->display);
}

void X11Frame::overlaysChanged() {
    const double zoom = frame->getZoom();
    const CPoint origin = screenOrigin();
    const int32_t count = frame->getOverlayCount();
    if (!frame->overlaysAre(s->overlays)) {
        s->destroyOverlays();
        for (int32_t i = 0; i < count; ++i) {
            const CRect r = frame->getOverlayRect(i);
            const CRect p = frame->getOverlayPixelRect(i);
            const int w = static_cast<int>(p.getWidth());
            const int h = static_cast<int>(p.getHeight());
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.event_mask = kOverlayMask;
            attributes.background_pixel = BlackPixel(s->display, DefaultScreen(s->display));
            const Window w_ = XCreateWindow(
                s->display, DefaultRootWindow(s->display), static_cast<int>(origin.x + p.left),
                static_cast<int>(origin.y + p.top), static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel,
                &attributes);
            XMapRaised(s->display, w_);
            cairo_surface_t* surface =
                cairo_xlib_surface_create(s->display, w_, DefaultVisual(s->display, DefaultScreen(s->display)), w, h);
            s->overlays.push_back({w_, surface, r});
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        cairo_t* cr = cairo_create(s->overlays[static_cast<size_t>(i)].surface);
        cairo_scale(cr, zoom, zoom);
        CairoDrawContext context(cr);
        frame->drawOverlay(i, &context);
        cairo_destroy(cr);
        cairo_surface_flush(s->overlays[static_cast<size_t>(i)].surface);
    }
    XFlush(s->display);
}

void X11Frame::flush() {
    const CRect painted = frame->paint();
    s->pendingCopy.unite(painted);
    if (s->pendingCopy.isEmpty()) return;
    const CRect r = s->pendingCopy;
    s->pendingCopy = CRect();
    cairo_t* cr = cairo_create(s->surface);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    cairo_set_source_surface(cr, backSurface(frame), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s->surface);
    // The picture is on the screen when the copy returns. The sync may pull
    // events into Xlib's queue: handleEvents goes round for them.
    XSync(s->display, False);
}

void X11Frame::tick() {
    if (s->embedderWait >= 0 && !s->mapped && ++s->embedderWait >= kEmbedderWaitTicks) {
        XMapWindow(s->display, s->window);
        s->embedderWait = -1;
    }
    handleEvents();
}

void X11Frame::handleEvents() {
    // The frame may close (and this object go) inside a handler: keep the
    // frame alive and stop when it has no window any more.
    frame->remember();
    CFrame* f = frame;
    Display* display = s->display;
    // Every event that waits is handled, then the dirty part is copied; the
    // copy's sync may have brought more (the Expose of the panel under a
    // popup that just closed), so round again until the queue is empty. The
    // rounds are bounded, so that copies that keep bringing events cannot
    // hold the host's loop: the next tick takes up what is left.
    for (int round = 0; round < kServeRounds && f->getPlatformFrame() == this; ++round) {
        while (f->getPlatformFrame() == this && XPending(display) > 0) dispatch(f);
        if (f->getPlatformFrame() != this) break;
        flush();
        if (XEventsQueued(display, QueuedAlready) == 0) break;
    }
    f->forget();
}

void X11Frame::dispatch(CFrame* f) {
    XEvent event;
    XNextEvent(s->display, &event);
    const double zoom = f->getZoom();
    // Frame coordinates of an event in the window or in an overlay.
    CPoint offset;
    bool known = event.xany.window == s->window;
    for (size_t i = 0; !known && i < s->overlays.size(); ++i) {
        if (s->overlays[i].window == event.xany.window) {
            offset = s->overlays[i].rect.getTopLeft();
            known = true;
        }
    }
    if (!known) return;
    auto at = [&](int x, int y) { return CPoint(offset.x + x / zoom, offset.y + y / zoom); };
    switch (event.type) {
        case Expose: {
            if (event.xexpose.window == s->window) {
                s->pendingCopy.unite(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                           event.xexpose.y + event.xexpose.height));
            } else if (event.xexpose.count == 0) {
                overlaysChanged();
            }
            break;
        }
        case ButtonPress: {
            const unsigned b = event.xbutton.button;
            const CPoint where = at(event.xbutton.x, event.xbutton.y);
            const int32_t modifiers = buttonState(event.xbutton.state) & (kShift | kControl | kAlt);
            if (b >= 4 && b <= 7) {
                const float distance = (b == 4 || b == 6) ? 1.f : -1.f;
                f->platformOnWheel(where, b <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX, distance, modifiers);
            } else {
                f->platformOnMouseDown(where, buttonState(event.xbutton.state) | buttonOf(b));
            }
            break;
        }
        case ButtonRelease: {
            const unsigned b = event.xbutton.button;
            if (b >= 4 && b <= 7) break;
            f->platformOnMouseUp(at(event.xbutton.x, event.xbutton.y),
                                 (buttonState(event.xbutton.state) & ~buttonOf(b)) | buttonOf(b));
            break;
        }
        case MotionNotify:
            f->platformOnMouseMoved(at(event.xmotion.x, event.xmotion.y), buttonState(event.xmotion.state));
            break;
        case LeaveNotify:
            if (event.xcrossing.window == s->window) f->platformOnMouseExited();
            break;
        case KeyPress: {
            VstKeyCode key = keyCodeOf(event.xkey);
            if (key.character || key.virt) f->platformOnKeyDown(key);
            break;
        }
        case MapNotify:
            if (event.xmap.window == s->window) {
                s->mapped = true;
                s->embedderWait = -1;
            }
            break;
        case UnmapNotify:
            if (event.xunmap.window == s->window) s->mapped = false;
            break;
        case ClientMessage:
            if (event.xclient.window == s->window && event.xclient.message_type == s->xembed &&
                event.xclient.format == 32)
                takeXEmbedMessage(f, event.xclient.data.l[1], event.xclient.data.l[3]);
            break;
        case FocusOut:
            // A FocusOut of detail NotifyPointer only tells that the
            // pointer's window no longer receives the keys of a PointerRoot
            // focus (it comes when this window takes the focus with the
            // pointer inside it), and NotifyInferior that the focus moved
            // inside this window: neither takes the focus away.
            if (s->focused && event.xfocus.window == s->window && event.xfocus.mode == NotifyNormal &&
                event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) {
                // The focus went elsewhere: the text entry ends and the
                // focus stays where the user put it.
                s->focused = false;
                f->setFocusView(nullptr);
            }
            break;
        default:
            break;
    }
}

void X11Frame::takeXEmbedMessage(CFrame* f, long message, long data1) {
    switch (message) {
        case kXEmbedEmbeddedNotify:
            s->embedder = static_cast<Window>(data1);
            break;
        case kXEmbedFocusOut:
            // The embedder's focus went to another of its widgets: the text
            // entry ends, as when the keyboard goes elsewhere.
            if (s->focused) {
                s->focused = false;
                f->setFocusView(nullptr);
            }
            break;
        case kXEmbedWindowActivate:
        case kXEmbedWindowDeactivate:
        case kXEmbedFocusIn:
            // The embedder's window gained or lost the keyboard, or gave us
            // its focus: the keys of a text entry come by the X focus that
            // the entry takes, so nothing changes here. (An embedder sends
            // WINDOW_DEACTIVATE also when that entry takes the X focus.)
            break;
        default:
            break;
    }
}

}  // namespace VSTGUI
