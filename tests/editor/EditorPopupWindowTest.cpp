// The editor in a real X11 window, after its popups close: the panel that a
// closed menu, submenu or tooltip uncovered is shown again within two turns
// of the host's run loop with no further input (what the window shows equals
// the editor's off-screen render of the same settings), also for a menu that
// the host's call closed, and Escape on the keyboard closes an open menu
// while the keyboard's focus is elsewhere.
// Screenshots of each step go to the editor render folder. Needs a display
// (CI runs these under Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/ProcessorWords.h"
#include "core/TolmerController.h"
#include "editor/PanelLayout.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/MenuPopup.h"
#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/ControllerDefaults.h"
#include "support/FrameSnapshot.h"
#include "support/ImageCompare.h"
#include "support/PixelDifference.h"
#include "support/TestHost.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Tolmer;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 500;
const VSTGUI::CPoint kFreeSpot(20, 250);

// The screen as the test sees it, on a connection of its own.
class Screen {
public:
    Screen() : display(XOpenDisplay(nullptr)) {
        // A key pressed on the keyboard, through the XTEST extension: the
        // server routes it by the focus and the grabs, as a real key.
        xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xtest) fakeKey = reinterpret_cast<FakeKey>(dlsym(xtest, "XTestFakeKeyEvent"));
    }
    ~Screen() {
        if (display) XCloseDisplay(display);
        if (xtest) dlclose(xtest);
    }
    bool ok() const { return display != nullptr; }
    bool canPressKeys() const { return fakeKey != nullptr; }

    // Whether no client holds the keyboard grabbed.
    bool keyboardFree() const {
        const bool free = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                        CurrentTime) == GrabSuccess;
        if (free) XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return free;
    }
    void pressKey(KeySym sym) const {
        const unsigned code = XKeysymToKeycode(display, sym);
        fakeKey(display, code, True, 0);
        fakeKey(display, code, False, 0);
        XSync(display, False);
    }
    // The mapped override-redirect windows on the root (popup levels and
    // tooltips) that meet a window.
    int popupsOver(unsigned long w) const {
        const auto [x, y, width, height] = onScreen(w);
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &kids, &n)) return 0;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                a.x < x + width && a.x + a.width > x && a.y < y + height && a.y + a.height > y)
                ++count;
        }
        if (kids) XFree(kids);
        return count;
    }
    // What the screen shows over a window, as an image (0xRRGGBB pixels).
    cairo_surface_t* shown(unsigned long w) const {
        const auto [x, y, width, height] = onScreen(w);
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return out;
        cairo_surface_flush(out);
        unsigned char* data = cairo_image_surface_get_data(out);
        const int stride = cairo_image_surface_get_stride(out);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                *reinterpret_cast<uint32_t*>(data + row * stride + col * 4) =
                    static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF);
        cairo_surface_mark_dirty(out);
        XDestroyImage(image);
        return out;
    }

private:
    struct Place {
        int x, y, width, height;
    };
    // A window's rectangle on the screen.
    Place onScreen(unsigned long w) const {
        XSync(display, False);
        XWindowAttributes a{};
        XGetWindowAttributes(display, w, &a);
        Place p{0, 0, a.width, a.height};
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &p.x, &p.y, &child);
        return p;
    }
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* display;
    void* xtest = nullptr;
    FakeKey fakeKey = nullptr;
};

class EditorPopupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the editor window tests need an X server";
        ASSERT_TRUE(screen.ok()) << "cannot open the display";
        VSTGUI::CBitmap::setResourceDirectory(TestHost::sourcePath("resource"));
        controller = new TolmerController();
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        TestHost::setProcessorDefaults(controller);
        controller->setParamNormalized(kParamShowsTooltips, 1.0);
        controller->processorBusFlags = &busFlags;
        window = std::make_unique<TestHost::X11HostWindow>(kWidth + 40, kHeight + 40);
        ASSERT_TRUE(window->ok());
        view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        window->pump();
        ASSERT_EQ(window->children().size(), 1u);
        editorWindow = window->children()[0];
        frame = dynamic_cast<TolmerGUIEditor*>(view)->getFrame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        window.reset();
        if (controller) {
            controller->processorBusFlags = nullptr;
            controller->terminate();
            controller->release();
        }
        VSTGUI::CBitmap::setResourceDirectory("");
    }

    unsigned long hostWindow() const { return reinterpret_cast<uintptr_t>(window->parent()); }
    // The editor's popups on the screen (over the host's window).
    int popupsShown() const { return screen.popupsOver(hostWindow()); }
    void screenshot(const std::string& step) const {
        cairo_surface_t* s = screen.shown(hostWindow());
        TestHost::writePng(s, "popup_window_" + step + ".png");
        cairo_surface_destroy(s);
    }
    // The centre of item `index` of a popup level, in the host window.
    VSTGUI::CPoint itemCentre(int level, int index) const {
        return frame->getPopup()->itemRect(level, index).getCenter();
    }
    void movePointer(const VSTGUI::CPoint& p) { window->movePointer(static_cast<int>(p.x), static_cast<int>(p.y)); }

    // One turn of a host's run loop that serves its timers before the
    // descriptors (hosts do either).
    void turn() {
        window->plugFrame().runLoop.advance(16);
        window->plugFrame().runLoop.pollDescriptors(1);
    }
    // Two turns of the run loop and no input: the window shows what a new
    // editor draws off screen for the same settings.
    void expectWindowMatchesRender(const std::string& step) {
        turn();
        turn();
        cairo_surface_t* shownNow = screen.shown(editorWindow);
        TestHost::writePng(shownNow, "popup_window_" + step + ".png");
        auto* offscreen = new TolmerGUIEditor(controller, nullptr, nullptr);
        ASSERT_TRUE(offscreen->open(nullptr, VSTGUI::PlatformType::kOffscreen));
        cairo_surface_t* render = TestHost::snapshotSurface(offscreen->getFrame());
        TestHost::writePng(render, "popup_render_" + step + ".png");
        const TestHost::PixelDifference d = TestHost::pixelDifference(shownNow, render);
        EXPECT_TRUE(d.sameSize) << step;
        // Window and render come from the same machine and agree to within
        // the rounding of a colour on its way to the screen; a patch left by
        // a popup differs in thousands of pixels.
        EXPECT_LT(d.pixels, 50) << step << ": largest difference " << d.largest;
        cairo_surface_destroy(render);
        cairo_surface_destroy(shownNow);
        offscreen->close();
        offscreen->release();
    }

    Screen screen;
    HostApplication host;
    TestHost::ComponentHandler handler;
    TolmerController* controller = nullptr;
    std::unique_ptr<TestHost::X11HostWindow> window;
    IPlugView* view = nullptr;
    BusFlagsWord busFlags{kBusInputStereo};
    unsigned long editorWindow = 0;
    VSTGUI::CFrame* frame = nullptr;
};

TEST_F(EditorPopupWindowTest, PanelUnderClosedMenuSubmenuAndTooltipIsShownAgainWithoutInput) {
    expectWindowMatchesRender("open");
    ASSERT_EQ(controller->getParamNormalized(kParamShowsPartsValue), 1.0);

    // The menu; hovering "Zoom" opens its submenu, hovering "Shows Parts
    // Value" closes it and opens that one; "Off" closes them all.
    movePointer(kFreeSpot);
    window->click(static_cast<int>(kFreeSpot.x), static_cast<int>(kFreeSpot.y), 3);
    window->pump();
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_EQ(popupsShown(), 1);
    movePointer(itemCentre(0, settingMenuEntry(kParamZoom)));
    window->pump();
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    EXPECT_EQ(popupsShown(), 2);
    screenshot("submenu");
    movePointer(itemCentre(0, settingMenuEntry(kParamShowsPartsValue)));
    window->pump();
    ASSERT_EQ(frame->getPopup()->levelCount(), 2);
    const VSTGUI::CPoint off = itemCentre(1, 0);
    movePointer(off);
    window->pump();
    screenshot("menu");
    window->click(static_cast<int>(off.x), static_cast<int>(off.y));
    expectWindowMatchesRender("menu_closed");
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_EQ(popupsShown(), 0);
    EXPECT_EQ(controller->getParamNormalized(kParamShowsPartsValue), 0.0);

    // A tooltip: the pointer rests on the input-source menu; a click on the
    // bypass switch closes it (and switches the bypass).
    const VSTGUI::CPoint inputSource(kInputSourceX + kInputSourceWidth / 2, kInputSourceY + kInputSourceHeight / 2);
    movePointer(inputSource);
    window->pump(70);
    ASSERT_FALSE(frame->shownTooltip().empty());
    EXPECT_EQ(popupsShown(), 1);
    screenshot("tooltip");
    const ParamValue bypass = controller->getParamNormalized(kParamBypass);
    window->click(kBypassX + 14, kBypassY + 7);
    expectWindowMatchesRender("tooltip_closed");
    EXPECT_NE(controller->getParamNormalized(kParamBypass), bypass);
    EXPECT_TRUE(frame->shownTooltip().empty());
    EXPECT_EQ(popupsShown(), 0);

    // The input-source menu open when the processor reports a mono input:
    // the host's call replaces the control and closes its menu, outside any
    // event of the window.
    window->click(static_cast<int>(inputSource.x), static_cast<int>(inputSource.y));
    window->pump();
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_EQ(popupsShown(), 1);
    screenshot("input_source_menu");
    busFlags = 0;
    controller->processorBusesChanged();
    expectWindowMatchesRender("closed_by_host");
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_EQ(popupsShown(), 0);
}

// The keyboard's focus stays where the host had it (here: nowhere in the
// editor), and the pointer rests on the menu, outside the editor's window:
// Escape still reaches the open menu and closes it.
TEST_F(EditorPopupWindowTest, EscapeClosesTheOpenMenu) {
    ASSERT_TRUE(screen.canPressKeys()) << "libXtst.so.6 is missing (Debian package libxtst6)";
    window->movePointer(kWidth + 20, kHeight + 20);
    window->click(static_cast<int>(kFreeSpot.x), static_cast<int>(kFreeSpot.y), 3);
    window->pump();
    ASSERT_NE(frame->getPopup(), nullptr);
    movePointer(itemCentre(0, kMenuReset));
    window->pump();
    ASSERT_NE(frame->getPopup(), nullptr);
    EXPECT_FALSE(screen.keyboardFree());
    screen.pressKey(XK_Escape);
    expectWindowMatchesRender("escape");
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_EQ(popupsShown(), 0);
    // Nothing was chosen (the pointer rested on "Reset"), and the keyboard
    // is the host's again.
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_TRUE(screen.keyboardFree());
}

}  // namespace
