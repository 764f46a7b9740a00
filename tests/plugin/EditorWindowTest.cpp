// The editor in a real X11 window, as a host embeds it: the in-tree host
// makes a parent window, attaches the bundle's editor view with its run
// loop, delivers real X events, and removes the view, many times over; and
// the same through the XEmbed protocol, as Steinberg's sample host embeds.
// Needs a display (CI runs these under Xvfb); skipped without one.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "editor/PanelLayout.h"
#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/EditorWindowFixture.h"
#include "support/ImageCompare.h"
#include "support/PanelProbes.h"
#include "support/TestHost.h"

using namespace TestHost;
using namespace Tolmer;

namespace {

class EditorWindowTest : public EditorWindowFixture {};

TEST_F(EditorWindowTest, AttachDeliverEventsAndRemoveFiftyTimes) {
    for (int round = 0; round < 50; ++round) {
        const int zoomEntry = round % 5 == 4 ? 2 : 0;  // now and then at 150 %
        plugin->controller->setParamNormalized(kParamZoom, zoomEntry / 4.0);
        IPlugView* view = plugin->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        window->plugFrame().resizes.clear();
        ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk) << round;
        const int width = zoomEntry == 2 ? 1080 : 720;
        const int height = zoomEntry == 2 ? 750 : 500;
        ASSERT_EQ(window->plugFrame().resizes.size(), 1u);
        EXPECT_EQ(window->plugFrame().resizes[0].getWidth(), width);
        EXPECT_EQ(window->plugFrame().resizes[0].getHeight(), height);
        ASSERT_EQ(window->children().size(), 1u) << round;
        EXPECT_EQ(window->childSize(), std::make_pair(width, height));
        // Nothing watches this parent's children: the window maps itself.
        EXPECT_TRUE(window->childMapped()) << round;

        window->pump();
        // The panel is shown: the parent's white shows nowhere in the view.
        EXPECT_NE(window->pixel(5, 5), 0xFFFFFFu);
        EXPECT_NE(window->pixel(width - 5, height - 5), 0xFFFFFFu);
        EXPECT_EQ(window->pixel(width + 5, 5), 0xFFFFFFu);
        if (round == 0 || round == 4)
            window->screenshot(editorOutputPath(round == 0 ? "window_100.png" : "window_150.png"));

        window->expose();
        window->movePointer(100, 100);
        window->click(100, 100);
        window->click(300, 200, 3);
        window->drag(50, 50, 150, 20);
        window->key(XK_Escape);
        window->movePointer(width + 40, 40);
        window->pump();

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(window->children().empty()) << round;
        // Nothing of the editor is left on the run loop.
        EXPECT_TRUE(window->plugFrame().runLoop.timers.empty());
        EXPECT_TRUE(window->plugFrame().runLoop.handlers.empty());
        view->setFrame(nullptr);
        view->release();
    }
}

// The XEmbed host: the window carries _XEMBED_INFO and waits, unmapped,
// for the embedder to map it; a value field that edits asks the embedder
// for the focus and keeps its entry through WINDOW_DEACTIVATE (sent when
// the entry takes the keyboard); XEMBED_FOCUS_OUT ends the entry, which
// commits what was typed.
TEST_F(EditorWindowTest, XEmbedHostMapsTheWindowAndMovesTheFocus) {
    window.reset();
    window = std::make_unique<X11HostWindow>(1200, 800, Embedding::kXEmbed);
    ASSERT_TRUE(window->ok());
    for (int round = 0; round < 3; ++round) {
        IPlugView* view = plugin->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_EQ(window->children().size(), 1u);
        X11HostWindow::XEmbedInfo info;
        ASSERT_TRUE(window->childXEmbedInfo(info));
        EXPECT_EQ(info.version, 0);
        EXPECT_EQ(info.flags, 1);  // XEMBED_MAPPED
        EXPECT_FALSE(window->childMapped());
        ASSERT_TRUE(window->embed());
        window->pump();
        EXPECT_TRUE(window->childMapped());
        EXPECT_NE(window->pixel(5, 5), 0xFFFFFFu);
        EXPECT_NE(window->pixel(715, 495), 0xFFFFFFu);
        if (round == 0) window->screenshot(editorOutputPath("window_xembed.png"));

        // A typed value in the Output field.
        const PanelControl* output = panelControlOf(kParamOutput);
        ASSERT_NE(output, nullptr);
        const int x = output->fieldX + kValueFieldWidth / 2;
        const int y = output->fieldY + kValueFieldHeight / 2;
        auto& handler = plugin->handler;
        handler.edits.clear();
        window->xembedReceived();
        window->click(x, y);
        window->pump();
        EXPECT_EQ(window->xembedReceived(), std::vector<long>{X11HostWindow::kRequestFocus});
        window->sendXEmbed(X11HostWindow::kFocusIn);
        window->sendXEmbed(X11HostWindow::kWindowDeactivate);
        window->pump();
        window->key(XK_1 + round);
        window->pump();
        EXPECT_TRUE(handler.edits.empty());
        window->sendXEmbed(X11HostWindow::kFocusOut);
        window->pump();
        ASSERT_EQ(handler.edits.size(), 1u);
        EXPECT_EQ(handler.edits[0].id, static_cast<ParamID>(kParamOutput));
        EXPECT_FLOAT_EQ(static_cast<float>(handler.edits[0].value), (1.f + round) * 0.02f + 0.5f);
        // A drag on the Output knob edits it too.
        window->drag(output->x + 20, output->y + 20, output->x + 20, output->y - 20);
        window->pump();
        EXPECT_GT(handler.edits.size(), 1u);

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(window->children().empty());
        EXPECT_TRUE(window->plugFrame().runLoop.timers.empty());
        EXPECT_TRUE(window->plugFrame().runLoop.handlers.empty());
        view->setFrame(nullptr);
        view->release();
    }
}

// A host that watches the parent's children but never maps the window:
// after a quarter of a second of its run loop the window maps itself.
TEST_F(EditorWindowTest, WatchedParentThatNeverMapsGetsTheWindowMappedByItself) {
    window.reset();
    window = std::make_unique<X11HostWindow>(1200, 800, Embedding::kXEmbed);
    ASSERT_TRUE(window->ok());
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
    ASSERT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    window->pump(2);
    EXPECT_FALSE(window->childMapped());
    window->pump(20);
    EXPECT_TRUE(window->childMapped());
    window->pump();
    EXPECT_NE(window->pixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
}

TEST_F(EditorWindowTest, HostWithoutRunLoopGetsFalse) {
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    FakePlugFrame noRunLoop(false);
    view->setFrame(&noRunLoop);
    EXPECT_EQ(view->attached(window->parent(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(window->children().empty());
    // A window id that does not exist.
    view->setFrame(&window->plugFrame());
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x7fffff0), kPlatformTypeX11EmbedWindowID), kResultFalse);
    view->setFrame(nullptr);
    view->release();
}

}  // namespace
