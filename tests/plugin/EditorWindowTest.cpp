// The editor in a real X11 window, as a host embeds it: the in-tree host
// makes a parent window, attaches the bundle's editor view with its run
// loop, delivers real X events, and removes the view, many times over.
// Needs a display (CI runs these under Xvfb); skipped without one.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/EditorWindowFixture.h"
#include "support/ImageCompare.h"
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
