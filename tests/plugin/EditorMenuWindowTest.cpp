// The editor's right-click menu in a real X11 window, as a host embeds the
// bundle's view: a right click opens the menu in a window of its own, a
// click on a zoom entry resizes the view through the host, a value typed on
// the keyboard into a value field (its text selected on the click) commits
// with Return, a field left untouched or with a text that is not a number
// edits nothing, and the editor closes
// with no window left behind. Screenshots of the screen are written at each
// step. Needs a display (CI runs these under Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/PanelLayout.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/EditorWindowFixture.h"
#include "support/PanelProbes.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

using namespace TestHost;
using namespace Tolmer;

namespace {

// The screen as the test sees it, on a connection of its own.
class Screen {
public:
    Screen() : display(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (display) XCloseDisplay(display);
    }
    bool ok() const { return display != nullptr; }

    struct Rect {
        int x, y, width, height;
    };
    // The mapped override-redirect windows on the root (popup levels, tooltips).
    std::vector<Rect> popups() const {
        std::vector<Rect> out;
        XSync(display, False);
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, kids[i], &a) && a.override_redirect && a.map_state == IsViewable)
                out.push_back({a.x, a.y, a.width, a.height});
        }
        if (kids) XFree(kids);
        return out;
    }
    // The window that holds the keyboard focus (or PointerRoot, or None).
    Window focus() const {
        XSync(display, False);
        Window w = None;
        int revert = 0;
        XGetInputFocus(display, &w, &revert);
        return w;
    }
    // Another window takes the keyboard (a click in the host's own window).
    void giveFocus(Window w) const {
        XSetInputFocus(display, w, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    // A key pressed and released, sent where the keyboard's events go: to
    // the window that holds the focus.
    void key(KeySym sym, bool shift = false) const {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = focus();
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        e.xkey.state = shift ? ShiftMask : 0;
        e.xkey.same_screen = True;
        XSendEvent(display, e.xkey.window, False, KeyPressMask, &e);
        e.xkey.type = KeyRelease;
        XSendEvent(display, e.xkey.window, False, KeyReleaseMask, &e);
        XFlush(display);
    }
    // The pixels (0xRRGGBB) of a window as shown.
    std::vector<uint32_t> pixels(Window w) const {
        std::vector<uint32_t> out;
        XSync(display, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, w, &a)) return out;
        XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image) return out;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
    }
    bool screenshot(const std::string& name) const {
        XSync(display, False);
        const int s = DefaultScreen(display);
        cairo_surface_t* surface = cairo_xlib_surface_create(display, RootWindow(display, s), DefaultVisual(display, s),
                                                             DisplayWidth(display, s), DisplayHeight(display, s));
        const bool written = cairo_surface_write_to_png(surface, editorOutputPath(name).c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return written;
    }

private:
    Display* display;
};

class EditorMenuWindowTest : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(screen.ok());
    }

    Screen screen;
};

constexpr int kItemHeight = 20;  // popup rows, below a one-pixel border

// Other window tests may run on the same display at the same time: the
// popup windows of this test are told by their place and size.
constexpr int kMainHeight = 2 + 11 * 20;
constexpr int kZoomHeight = 2 + 5 * 20;
std::vector<Screen::Rect> ours(const std::vector<Screen::Rect>& all, int x, int y) {
    std::vector<Screen::Rect> out;
    for (const auto& r : all)
        // The main level at 100 % or 150 %, the Zoom submenu at 100 %.
        if ((r.x == x && r.y == y && (r.height == kMainHeight || r.height == kMainHeight * 3 / 2)) ||
            (r.height == kZoomHeight && r.x > x && r.x < x + 400))
            out.push_back(r);
    return out;
}

int itemCentreY(const Screen::Rect& level, int index) { return level.y + 1 + kItemHeight * index + kItemHeight / 2; }

size_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

TEST_F(EditorMenuWindowTest, RightClickMenuZoomsTheViewATypedValueCommitsAndTheEditorClosesClean) {
    const int clickX = 40, clickY = 120;
    auto& controller = plugin->controller;
    controller->setParamNormalized(kParamZoom, 0.0);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
    ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    window->pump();
    ASSERT_EQ(window->childSize(), std::make_pair(720, 500));
    EXPECT_TRUE(ours(screen.popups(), clickX, clickY).empty());
    EXPECT_TRUE(screen.screenshot("xvfb_editor_open.png"));

    // A right click on a free spot: the menu opens in a window of its own,
    // its top-left corner at the click point.
    window->movePointer(clickX, clickY);
    window->click(clickX, clickY, 3);
    window->pump();
    // (Other window tests may run on the same display: only the windows in
    // this editor's area count.)
    auto levels = ours(screen.popups(), clickX, clickY);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].x, clickX);
    EXPECT_EQ(levels[0].y, clickY);
    EXPECT_EQ(levels[0].height, 2 + 11 * kItemHeight);
    EXPECT_EQ(window->children().size(), 1u);  // the menu is not inside the host's window
    EXPECT_TRUE(screen.screenshot("xvfb_menu_open.png"));

    // Hovering "Zoom" opens its submenu beside it; a click on "150%".
    const int zoomEntry = settingMenuEntry(kParamZoom);
    window->movePointer(levels[0].x + 30, itemCentreY(levels[0], zoomEntry));
    window->pump();
    levels = ours(screen.popups(), clickX, clickY);
    ASSERT_EQ(levels.size(), 2u);
    const Screen::Rect sub = levels[0].x == clickX ? levels[1] : levels[0];
    EXPECT_GT(sub.x, clickX + 100);
    EXPECT_EQ(sub.height, 2 + 5 * kItemHeight);
    EXPECT_TRUE(screen.screenshot("xvfb_zoom_submenu.png"));
    window->movePointer(sub.x + 20, itemCentreY(sub, 2));
    window->pump();
    window->click(sub.x + 20, itemCentreY(sub, 2));
    window->pump(8);
    EXPECT_TRUE(ours(screen.popups(), clickX, clickY).empty());
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamZoom), 0.5);
    ASSERT_FALSE(window->plugFrame().resizes.empty());
    EXPECT_EQ(window->plugFrame().resizes.back().getWidth(), 1080);
    EXPECT_EQ(window->plugFrame().resizes.back().getHeight(), 750);
    EXPECT_EQ(window->childSize(), std::make_pair(1080, 750));
    EXPECT_TRUE(screen.screenshot("xvfb_zoom_150.png"));

    // A value typed into the Input field at 150 %: a click on the field
    // starts the entry and gives the editor's window the keyboard focus,
    // keys from the keyboard replace the text, Return commits it.
    const PanelControl* input = panelControlOf(kParamInput);
    ASSERT_NE(input, nullptr);
    const int fieldX = (input->fieldX + kValueFieldWidth / 2) * 3 / 2;
    const int fieldY = (input->fieldY + kValueFieldHeight / 2) * 3 / 2;
    const Window editorWindow = window->children().at(0);
    const Window focusBefore = screen.focus();
    const auto shownBefore = screen.pixels(editorWindow);
    auto& handler = plugin->handler;
    handler.edits.clear();
    const int32 beginEdits = handler.beginEdits;
    const int32 endEdits = handler.endEdits;
    window->movePointer(fieldX, fieldY);
    window->click(fieldX, fieldY);
    window->pump();
    ASSERT_EQ(screen.focus(), editorWindow);
    // The pointer leaves the editor, so that no tooltip covers what the test reads.
    window->movePointer(1150, 780);
    window->pump();
    EXPECT_TRUE(screen.screenshot("xvfb_value_selected.png"));
    // The whole text is selected: what is typed replaces it.
    for (KeySym k : {XK_minus, XK_6, XK_space, XK_d}) screen.key(k);
    screen.key(XK_B, true);
    window->pump();
    EXPECT_EQ(screen.focus(), editorWindow);
    EXPECT_TRUE(handler.edits.empty());  // typing alone edits nothing
    EXPECT_GT(differingPixels(screen.pixels(editorWindow), shownBefore), 0u);
    EXPECT_TRUE(screen.screenshot("xvfb_value_typed.png"));

    screen.key(XK_Return);
    window->pump();
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamInput));
    EXPECT_FLOAT_EQ(static_cast<float>(handler.edits[0].value), -6.f * 0.02f + 0.5f);
    EXPECT_EQ(controller->getParamNormalized(kParamInput), handler.edits[0].value);
    EXPECT_EQ(handler.beginEdits, beginEdits + 1);
    EXPECT_EQ(handler.endEdits, endEdits + 1);
    // The entry has ended: the keyboard goes back where it was.
    EXPECT_EQ(screen.focus(), focusBefore);
    EXPECT_TRUE(screen.screenshot("xvfb_value_committed.png"));
    // The view shows the new value: knob and field look as the editor draws
    // them when the host sets that value (after another one in between).
    const auto committed = screen.pixels(editorWindow);
    EXPECT_GT(differingPixels(committed, shownBefore), 0u);
    const ParamValue typed = controller->getParamNormalized(kParamInput);
    controller->setParamNormalized(kParamInput, 0.9);
    window->pump();
    EXPECT_GT(differingPixels(screen.pixels(editorWindow), committed), 0u);
    controller->setParamNormalized(kParamInput, typed);
    window->pump();
    EXPECT_EQ(differingPixels(screen.pixels(editorWindow), committed), 0u);

    // In and out with Return, nothing typed: no edit. A text that is not
    // one number is refused: no edit either.
    const ParamValue outputBefore = controller->getParamNormalized(kParamOutput);
    handler.edits.clear();
    for (const char* typedText : {"", "1.2.3"}) {
        window->click(fieldX, fieldY);
        window->pump();
        ASSERT_EQ(screen.focus(), editorWindow) << typedText;
        for (const char* c = typedText; *c; ++c) screen.key(*c == '.' ? XK_period : XK_0 + (*c - '0'));
        screen.key(XK_Return);
        window->pump();
        EXPECT_TRUE(handler.edits.empty()) << typedText;
        EXPECT_EQ(controller->getParamNormalized(kParamInput), typed) << typedText;
        EXPECT_EQ(differingPixels(screen.pixels(editorWindow), committed), 0u) << typedText;
    }
    EXPECT_EQ(controller->getParamNormalized(kParamOutput), outputBefore);

    // An entry in the Output field ends when the host's window takes the
    // keyboard: what was typed commits, and the keys stay with the host.
    const PanelControl* output = panelControlOf(kParamOutput);
    ASSERT_NE(output, nullptr);
    const int outputX = (output->fieldX + kValueFieldWidth / 2) * 3 / 2;
    const int outputY = (output->fieldY + kValueFieldHeight / 2) * 3 / 2;
    handler.edits.clear();
    window->movePointer(outputX, outputY);
    window->click(outputX, outputY);
    window->pump();
    ASSERT_EQ(screen.focus(), editorWindow);
    screen.key(XK_3);
    window->pump();
    EXPECT_TRUE(handler.edits.empty());
    const auto hostWindow = reinterpret_cast<uintptr_t>(window->parent());
    screen.giveFocus(hostWindow);
    window->pump();
    ASSERT_EQ(handler.edits.size(), 1u);
    EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamOutput));
    EXPECT_FLOAT_EQ(static_cast<float>(handler.edits[0].value), 3.f * 0.02f + 0.5f);
    EXPECT_EQ(screen.focus(), hostWindow);

    // The menu again, then the editor removed with it open: no error, no
    // window and nothing on the run loop left.
    window->click(clickX, clickY, 3);
    window->pump();
    EXPECT_EQ(ours(screen.popups(), clickX, clickY).size(), 1u);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(window->children().empty());
    EXPECT_TRUE(ours(screen.popups(), clickX, clickY).empty());
    EXPECT_TRUE(window->plugFrame().runLoop.timers.empty());
    EXPECT_TRUE(window->plugFrame().runLoop.handlers.empty());
    view->setFrame(nullptr);
    view->release();
}

}  // namespace
