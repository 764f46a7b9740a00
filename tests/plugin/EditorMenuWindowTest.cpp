// The editor's right-click menu in a real X11 window, as a host embeds the
// bundle's view: a right click opens the menu in a window of its own, a
// click on a zoom entry resizes the view through the host, and the editor
// closes with no window left behind. Screenshots of the screen are written
// at each step. Needs a display (CI runs these under Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "params/MenuTitles.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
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

class EditorMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the editor window tests need an X server";
        window = std::make_unique<X11HostWindow>(1200, 800);
        ASSERT_TRUE(window->ok()) << "cannot open the display";
        ASSERT_TRUE(screen.ok());
        ASSERT_TRUE(module.loaded()) << module.error();
        plugin = std::make_unique<Plugin>(module);
        ASSERT_TRUE(plugin->ok());
    }
    void TearDown() override {
        plugin.reset();
        window.reset();
    }

    Module module;
    Screen screen;
    std::unique_ptr<X11HostWindow> window;
    std::unique_ptr<Plugin> plugin;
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

TEST_F(EditorMenuWindowTest, RightClickMenuZoomsTheViewAndTheEditorClosesClean) {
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
