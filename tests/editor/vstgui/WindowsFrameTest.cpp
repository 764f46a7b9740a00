// The view layer's window on Windows (Win32Frame, from the build's platform
// factory) inside a host's top-level window, driven through the host's
// message loop with the messages the system would post: what the window
// shows is the frame's own render, a popup menu opens in windows of its own
// over the host's at the click point and takes pointer and keys until it
// closes, a drag keeps the pointer outside the window, a text entry takes
// the keyboard and gives it back, and fifty openings leave no window, image
// or run loop behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/MenuPopup.h"
#include "editor/vstgui/win32/Win32Frame.h"
#include "editor/vstgui/win32/Win32RunLoop.h"
#include "support/ImageCompare.h"
#include "support/Win32HostWindow.h"

using namespace VSTGUI;
using TestHost::Win32HostWindow;

namespace {

constexpr CColor kPanel{40, 90, 160, 255};
constexpr CColor kBox{230, 120, 20, 255};

// A view that opens its menu on a right click, and a box that records the
// pointer while the left button drags it.
class Scene : public CView {
public:
    explicit Scene(const CRect& r) : CView(r) {
        menu.setStyle(COptionMenu::kPopupStyle);
        zoom.setStyle(COptionMenu::kCheckStyle);
        for (const char* z : {"100%", "150%", "200%"}) zoom.addEntry(z);
        menu.addEntry(&zoom, "Zoom");
        menu.addEntry("First");
        menu.addEntry("Second");
    }
    ~Scene() override { menu.removeAllEntry(); }
    void draw(CDrawContext* context) override {
        context->fillRect(getViewSize(), kPanel);
        context->fillRect(CRect(20, 20, 120, 70), box);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        if (buttons.getButtonState() == kRButton) {
            menu.popup(getFrame(), where);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        downs.push_back(where);
        doubleClicks += buttons.isDoubleClick() ? 1 : 0;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
        if (buttons.isLeftButton()) moves.push_back(where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
        ups.push_back(where);
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance, const CButtonState&) override {
        if (axis == kMouseWheelAxisY) wheel += distance;
        return true;
    }

    COptionMenu menu, zoom;
    CColor box = kBox;
    std::vector<CPoint> downs, moves, ups;
    int doubleClicks = 0;
    float wheel = 0;
};

class WindowsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<Win32HostWindow>(700, 500);
        ASSERT_TRUE(host->ok());
        runLoop = Win32RunLoop::create();
        ASSERT_NE(runLoop, nullptr);
    }
    void TearDown() override {
        closeFrame();
        if (runLoop) runLoop->release();
        host.reset();
        EXPECT_EQ(Win32RunLoop::liveCount(), 0);
        EXPECT_EQ(Win32Frame::liveWindows(), 0);
        EXPECT_EQ(Win32Frame::liveOverlayImages(), 0);
    }
    void openFrame(double zoom = 1.0) {
        frame = new CFrame(CRect(0, 0, 300, 200), &editor);
        scene = new Scene(CRect(0, 0, 300, 200));
        frame->addView(scene);
        frame->setZoom(zoom);
        FrameConfig config;
        config.runLoop = runLoop;
        ASSERT_TRUE(frame->open(host->parent(), PlatformType::kHWND, &config));
        host->pump();
    }
    void closeFrame() {
        if (frame) frame->close();
        frame = nullptr;
        scene = nullptr;
        if (host) host->pump(20);
    }
    void* frameWindow() const { return static_cast<Win32Frame*>(frame->getPlatformFrame())->windowHandle(); }

    VSTGUIEditorInterface editor;
    std::unique_ptr<Win32HostWindow> host;
    Win32RunLoop* runLoop = nullptr;
    CFrame* frame = nullptr;
    Scene* scene = nullptr;
};

// Pixels of the capture that differ from the frame's own render by more
// than a few steps in a channel (the same machine draws both).
int differing(const PixelImage& shown, const PixelImage& render, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t a = shown.at(x, y);
            const uint32_t b = render.at(x, y);
            for (int c = 0; c < 24; c += 8)
                if (std::abs(static_cast<int>((a >> c) & 255) - static_cast<int>((b >> c) & 255)) > 6) {
                    ++n;
                    break;
                }
        }
    return n;
}

TEST_F(WindowsFrameTest, TheWindowShowsTheFrameAtItsZoomAndNothingBeyond) {
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        openFrame(zoom);
        const int w = static_cast<int>(300 * zoom);
        const int h = static_cast<int>(200 * zoom);
        ASSERT_EQ(host->children().size(), 1u);
        EXPECT_EQ(host->childSize(), std::make_pair(w, h));
        const PixelImage shown = host->capture();
        TestHost::writePng(shown, zoom == 1.0 ? "windows_frame_100.png" : "windows_frame_200.png");
        frame->paint();
        const PixelImage render = frame->getBackBuffer()->pixels();
        ASSERT_EQ(render.width, w);
        ASSERT_GE(shown.width, w);
        ASSERT_GE(shown.height, h);
        EXPECT_EQ(differing(shown, render, 0, 0, w, h), 0);
        EXPECT_EQ(shown.at(static_cast<int>(25 * zoom), static_cast<int>(25 * zoom)), 0xE67814u);
        // The host's own white beside the view.
        EXPECT_EQ(shown.at(w + 5, 5), 0xFFFFFFu);
        // A change is shown once the host's loop has run: a part of the
        // panel (its dirty rectangle alone is copied), then all of it.
        scene->box = CColor(10, 200, 30, 255);
        frame->invalidRect(CRect(20, 20, 120, 70));
        host->pump();
        const PixelImage part = host->capture();
        EXPECT_EQ(part.at(static_cast<int>(25 * zoom), static_cast<int>(25 * zoom)), 0x0AC81Eu);
        EXPECT_EQ(differing(part, frame->getBackBuffer()->pixels(), 0, 0, w, h), 0);
        // A paint of another part that the system asks for first paints
        // the dirty part too, which still shows.
        scene->box = CColor(200, 30, 160, 255);
        frame->invalidRect(CRect(20, 20, 120, 70));
        const RECT corner{w - 10, h - 10, w, h};
        InvalidateRect(static_cast<HWND>(frameWindow()), &corner, FALSE);
        UpdateWindow(static_cast<HWND>(frameWindow()));
        host->pump();
        EXPECT_EQ(differing(host->capture(), frame->getBackBuffer()->pixels(), 0, 0, w, h), 0);
        scene->setVisible(false);
        host->pump();
        const PixelImage changed = host->capture();
        EXPECT_NE(changed.at(static_cast<int>(25 * zoom), static_cast<int>(25 * zoom)), 0xE67814u);
        EXPECT_EQ(differing(changed, frame->getBackBuffer()->pixels(), 0, 0, w, h), 0);
        closeFrame();
        EXPECT_TRUE(host->children().empty());
    }
}

TEST_F(WindowsFrameTest, PopupMenuOpensOverTheHostTakesPointerAndKeysAndCloses) {
    openFrame(2.0);
    const auto [ox, oy] = host->origin();
    host->movePointer(60, 240);
    host->click(60, 240, 3);
    host->pump();
    ASSERT_NE(frame->getPopup(), nullptr);
    auto popups = host->popups();
    ASSERT_EQ(popups.size(), 1u);
    const CRect level = frame->getPopup()->levelRect(0);
    EXPECT_EQ(popups[0].x, ox + 60);
    EXPECT_EQ(popups[0].y, oy + 240);
    EXPECT_EQ(popups[0].width, static_cast<int>(std::ceil(level.getWidth() * 2)));
    EXPECT_EQ(popups[0].height, static_cast<int>(std::ceil(level.getHeight() * 2)));
    // The popup holds the pointer and the keys; it is not activated.
    EXPECT_EQ(GetCapture(), frameWindow());
    EXPECT_EQ(host->focus(), frameWindow());
    EXPECT_EQ(GetActiveWindow(), static_cast<HWND>(host->parent()));
    const PixelImage open = host->capture();
    TestHost::writePng(open, "windows_frame_menu.png");
    // The menu as the frame draws it, over the panel.
    const PixelImage render = frame->snapshot();
    EXPECT_LE(differing(open, render, 60, 240, std::min(open.width, 60 + popups[0].width),
                        std::min(open.height, 240 + popups[0].height)),
              0);

    // Hovering "Zoom" opens the submenu beside it, Escape closes both.
    const CPoint zoomItem = frame->getPopup()->itemRect(0, 0).getCenter();
    host->movePointer(static_cast<int>(zoomItem.x * 2), static_cast<int>(zoomItem.y * 2));
    host->pump();
    EXPECT_EQ(host->popups().size(), 2u);
    host->key(VK_ESCAPE);
    host->pump();
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(host->popups().empty());
    EXPECT_NE(GetCapture(), frameWindow());
    EXPECT_NE(host->focus(), frameWindow());

    // Again; a click outside the menu closes it and goes no further.
    host->movePointer(60, 240);
    host->click(60, 240, 3);
    host->pump();
    ASSERT_EQ(host->popups().size(), 1u);
    host->click(500, 20);
    host->pump();
    EXPECT_EQ(frame->getPopup(), nullptr);
    EXPECT_TRUE(host->popups().empty());
    EXPECT_TRUE(scene->downs.empty());
    EXPECT_EQ(Win32Frame::liveWindows(), 1);
    EXPECT_EQ(Win32Frame::liveOverlayImages(), 0);
}

TEST_F(WindowsFrameTest, DragKeepsThePointerWheelAndDoubleClickArrive) {
    openFrame(2.0);
    host->movePointer(100, 100);
    host->press(100, 100);
    EXPECT_EQ(GetCapture(), frameWindow());
    // Beyond the window's right edge: still the frame's, in its coordinates.
    host->movePointer(700, 120, MK_LBUTTON);
    host->pump(20);
    host->release(700, 120);
    EXPECT_NE(GetCapture(), frameWindow());
    ASSERT_EQ(scene->downs.size(), 1u);
    EXPECT_EQ(scene->downs[0], CPoint(50, 50));
    ASSERT_FALSE(scene->moves.empty());
    EXPECT_EQ(scene->moves.back(), CPoint(350, 60));
    ASSERT_EQ(scene->ups.size(), 1u);

    host->wheel(100, 100, 2);
    EXPECT_FLOAT_EQ(scene->wheel, 2.f);
    host->doubleClick(100, 100);
    EXPECT_EQ(scene->doubleClicks, 1);
}

TEST_F(WindowsFrameTest, TextEntryTakesTheKeyboardAndCommitsWithReturn) {
    openFrame(1.0);
    struct Listener : IControlListener {
        int changes = 0;
        void valueChanged(CControl*) override { ++changes; }
    } listener;
    auto* field = new CTextEdit(CRect(150, 100, 250, 120), &listener, 7, "12");
    field->setStringToValueFunction([](UTF8StringPtr text, float& result, CTextEdit*) {
        result = std::strtof(text, nullptr);
        return true;
    });
    frame->addView(field);
    host->pump();
    void* before = host->focus();
    ASSERT_NE(before, frameWindow());
    host->movePointer(200, 110);
    host->click(200, 110);
    host->pump();
    ASSERT_EQ(frame->getFocusView(), field);
    EXPECT_EQ(host->focus(), frameWindow());
    // The click selected the text: Backspace takes it all.
    host->key(VK_BACK);
    host->type("-6.5");
    host->key(VK_LEFT);
    host->type("0");
    EXPECT_EQ(listener.changes, 0);
    host->key(VK_RETURN);
    host->pump();
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(field->getText(), "-6.05");
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(host->focus(), before);

    // The host's window takes the keys while a value is typed (in place of
    // the selected text): it commits.
    host->click(200, 110);
    host->pump();
    ASSERT_EQ(host->focus(), frameWindow());
    host->type("1");
    SetFocus(static_cast<HWND>(host->parent()));
    host->pump();
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(field->getText(), "1");
    EXPECT_EQ(listener.changes, 2);
}

TEST_F(WindowsFrameTest, FiftyOpeningsLeaveNothingBehind) {
    const int windowsBefore = host->threadWindows();
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int round = 0; round < 50; ++round) {
        openFrame(round % 2 ? 2.0 : 1.0);
        host->movePointer(60, 60);
        host->click(60, 60, 3);
        host->pump(20);
        ASSERT_EQ(host->popups().size(), 1u) << round;
        if (round % 3 == 0) host->key(VK_ESCAPE);
        // Closed with the menu open or not.
        closeFrame();
        EXPECT_EQ(Win32Frame::liveWindows(), 0) << round;
        EXPECT_EQ(Win32Frame::liveOverlayImages(), 0) << round;
        EXPECT_EQ(host->threadWindows(), windowsBefore) << round;
        EXPECT_TRUE(host->popups().empty()) << round;
    }
    EXPECT_EQ(GetCapture(), nullptr);
    // Wine counts no GDI or USER objects (0): then the windows above tell.
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore + 2);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore + 2);
}

}  // namespace
