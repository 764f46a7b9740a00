// The editor in a real X11 window, as a host embeds it: the in-tree host
// makes a parent window, attaches the bundle's editor view with its run
// loop, delivers real X events, and removes the view, many times over; and
// the same through the XEmbed protocol, as Steinberg's sample host embeds.
// Needs a display (CI runs these under Xvfb); skipped without one.
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>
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

class EditorWindowTest : public EditorWindowFixture {
protected:
    // A new editor view attached to the window; null (with a failure)
    // where that fails.
    IPlugView* attachView() {
        IPlugView* view = plugin->controller->createView("editor");
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        EXPECT_EQ(view->setFrame(&window->plugFrame()), kResultOk);
        const tresult attached = view->attached(window->parent(), kPlatformTypeX11EmbedWindowID);
        EXPECT_EQ(attached, kResultOk);
        if (attached == kResultOk) return view;
        view->setFrame(nullptr);
        view->release();
        return nullptr;
    }
    // Removes and releases the view: nothing of it is left in the window
    // or on the run loop.
    void removeView(IPlugView* view) {
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(window->children().empty());
        EXPECT_TRUE(window->plugFrame().runLoop.timers.empty());
        EXPECT_TRUE(window->plugFrame().runLoop.handlers.empty());
        view->setFrame(nullptr);
        view->release();
    }
};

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

        removeView(view);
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
        IPlugView* view = attachView();
        ASSERT_NE(view, nullptr);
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
        removeView(view);
    }
}

// A host that watches the parent's children but never maps the window:
// after a quarter of a second of its run loop the window maps itself.
TEST_F(EditorWindowTest, WatchedParentThatNeverMapsGetsTheWindowMappedByItself) {
    window.reset();
    window = std::make_unique<X11HostWindow>(1200, 800, Embedding::kXEmbed);
    ASSERT_TRUE(window->ok());
    IPlugView* view = attachView();
    ASSERT_NE(view, nullptr);
    window->pump(2);
    EXPECT_FALSE(window->childMapped());
    window->pump(20);
    EXPECT_TRUE(window->childMapped());
    window->pump();
    EXPECT_NE(window->pixel(5, 5), 0xFFFFFFu);
    removeView(view);
}

// Settings and values set from outside while the editor is open, through
// the controller and by a restored state: the host is asked for the new
// size, and the window then shows what a freshly opened editor shows in
// that state (zoom, language, values, VR8's text under the restored
// Presence Type). At every zoom the window is the panel's size, its bottom
// row painted.
TEST_F(EditorWindowTest, StateSetFromOutsideWhileOpenShowsAsAFreshEditor) {
    // A parent large enough for the view at 200 %.
    window.reset();
    window = std::make_unique<X11HostWindow>(1460, 1020);
    ASSERT_TRUE(window->ok());
    auto& controller = plugin->controller;
    controller->setParamNormalized(kParamZoom, 0.0);
    controller->setParamNormalized(kParamLanguage, 0.0);
    IPlugView* view = nullptr;
    auto attach = [&] {
        view = attachView();
        ASSERT_NE(view, nullptr);
        window->pump();
    };
    auto detach = [&] {
        removeView(view);
        view = nullptr;
    };
    // What the window shows now against what a fresh editor shows.
    auto expectAsFresh = [&](int width, int height, const char* name) {
        ASSERT_FALSE(window->plugFrame().resizes.empty()) << name;
        EXPECT_EQ(window->plugFrame().resizes.back().getWidth(), width) << name;
        EXPECT_EQ(window->plugFrame().resizes.back().getHeight(), height) << name;
        EXPECT_EQ(window->childSize(), std::make_pair(width, height)) << name;
        window->pump();
        const std::vector<uint32_t> followed = window->shown(width, height);
        window->screenshot(editorOutputPath(std::string("window_followed_") + name + ".png"));
        detach();
        attach();
        const std::vector<uint32_t> fresh = window->shown(width, height);
        ASSERT_EQ(followed.size(), fresh.size()) << name;
        size_t differing = 0;
        for (size_t i = 0; i < fresh.size(); ++i) differing += followed[i] != fresh[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << name;
    };
    window->movePointer(1450, 1010);  // away from the panel: no tooltip
    attach();

    // Through the controller: 150 %, Japanese.
    controller->setParamNormalized(kParamZoom, 0.5);
    controller->setParamNormalized(kParamLanguage, 1.0);
    expectAsFresh(1080, 750, "controller");

    // A state restored: 100 %, English, other values, "2203/2204" with VR8
    // at its top (its text reads the presence type).
    std::vector<uint8_t> state = plugin->state();
    ASSERT_EQ(state.size(), 704u);
    auto setStored = [&](int32 id, double plain) { setStateValueAt(state, 8 + 8 * (static_cast<size_t>(id) - 1), plain); };
    setStored(kParamZoom, 0.0);
    setStored(kParamLanguage, 0.0);
    setStored(kParamBass, 3.07);
    setStored(kParamPresenceType, 1.0);
    setStored(kParamVR8, parameterDefinitions[kParamVR8].maxValue);
    ASSERT_EQ(controller->setComponentState(streamOf(state)), kResultOk);
    expectAsFresh(720, 500, "state");

    // Every zoom: the panel's size, and its last row painted (the window's
    // own background is black).
    for (int k = 0; k <= 4; ++k) {
        controller->setParamNormalized(kParamZoom, k / 4.0);
        window->pump();
        const int width = 720 * (4 + k) / 4, height = 500 * (4 + k) / 4;
        ASSERT_EQ(window->childSize(), std::make_pair(width, height)) << k;
        const std::vector<uint32_t> lastRow = window->shown(0, height - 1, width, 1);
        ASSERT_FALSE(lastRow.empty()) << "zoom entry " << k;
        EXPECT_LT(std::count(lastRow.begin(), lastRow.end(), 0u), static_cast<long>(lastRow.size() / 10))
            << "zoom entry " << k;
    }
    detach();
}

// A host reads values while a state the processor alone restored waits
// (some inside their own restore): the read gives the restored value and
// moves nothing, so the open editor asks for no new size from inside the
// host's call; the controller's timer then brings the state to the editor.
TEST_F(EditorWindowTest, AValueReadMovesNoOpenEditor) {
    window.reset();
    window = std::make_unique<X11HostWindow>(1460, 1020);
    ASSERT_TRUE(window->ok());
    // Both sides at 100 %, as a host's restore leaves them.
    std::vector<uint8_t> state = plugin->state();
    setStateValueAt(state, 8 + 8 * (static_cast<size_t>(kParamZoom) - 1), 0.0);
    ASSERT_EQ(plugin->setState(state), kResultOk);
    ASSERT_EQ(plugin->syncController(), kResultOk);
    // A block since: the controller's values are no longer provisional.
    AudioBlock<float> block(2, 2, 64);
    plugin->process(block);
    IPlugView* view = attachView();
    ASSERT_NE(view, nullptr);
    window->pump();
    setStateValueAt(state, 8 + 8 * (static_cast<size_t>(kParamZoom) - 1), 2.0);  // 150 %
    window->plugFrame().resizes.clear();
    ASSERT_EQ(plugin->setState(state), kResultOk);
    EXPECT_EQ(plugin->controller->getParamNormalized(kParamZoom), 0.5);
    EXPECT_TRUE(window->plugFrame().resizes.empty());
    plugin->idle();
    window->pump();
    ASSERT_FALSE(window->plugFrame().resizes.empty());
    EXPECT_EQ(window->plugFrame().resizes.back().getWidth(), 1080);
    EXPECT_EQ(window->childSize(), std::make_pair(1080, 750));
    removeView(view);
}

// A host that offers no run loop of its own, with two editors open: each
// editor's timer counts, so closing one leaves the other's sending.
TEST_F(EditorWindowTest, ClosingOneOfTwoEditorsKeepsTheOthersReports) {
    Plugin host(module, HostKind{HostLocking::kLocked, HostRunLoop::kNone, true});
    ASSERT_TRUE(host.ok());
    host.passEdits(HostEdits::kPassedOn);
    ASSERT_EQ(host.startLinked(48000.0), kResultOk);
    AudioBlock<float> block(2, 2, 256);
    block.fillInput(0.1f);
    host.run(block, 20);
    X11HostWindow second;
    ASSERT_TRUE(second.ok());
    std::vector<IPlugView*> views;
    for (X11HostWindow* w : {window.get(), &second}) {
        IPlugView* view = host.controller->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&w->plugFrame()), kResultOk);
        ASSERT_EQ(view->attached(w->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        views.push_back(view);
        w->pump();
    }
    ASSERT_EQ(views[0]->removed(), kResultOk);
    views[0]->setFrame(nullptr);
    views[0]->release();
    host.handler.restarts.clear();
    ASSERT_NE(host.processor->getLatencySamples(), 0u);
    host.setParam(4, 0.0);  // Up Sampling "Off": no latency
    host.run(block, 20);
    second.pump();
    EXPECT_EQ(host.handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(host.hostLatency(), 0u);
    EXPECT_TRUE(host.refusedCalls().empty());
    EXPECT_EQ(views[1]->removed(), kResultOk);
    views[1]->setFrame(nullptr);
    views[1]->release();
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
