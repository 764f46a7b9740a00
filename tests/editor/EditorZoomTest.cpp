// Zoom of an editor view: the view sizes of the five zoom entries, the host
// asked before anything changes, and a host that refuses the size leaving
// the view, the frame and the window at the old zoom.
#include <gtest/gtest.h>

#include <vector>

#include "editor/EditorZoom.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VSTGUI;

namespace {

// Each resize request is recorded along with the frame's zoom at the moment of asking. This lets a
// test tell whether anything changed before the host answered. addRef and release return 1 without
// counting, since the object lives on the stack.
class FakePlugFrame : public IPlugFrame {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        asked.push_back(*newSize);
        // With no frame set, the recorded zoom is 0.0.
        frameZoomWhenAsked = frame ? frame->getZoom() : 0.0;
        if (!accept) return kResultFalse;
        // A host resizes its window and tells the view before it returns.
        view->onSize(newSize);
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    bool accept = true;
    CFrame* frame = nullptr;
    double frameZoomWhenAsked = 0.0;
    std::vector<ViewRect> asked;
};

// The four edges are compared field by field.
bool same(const ViewRect& a, const ViewRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Zoom entry i is the normalised value i/4, giving a factor of 1 + i/4. For example, i = 2 gives
// 0.5, then 1.5, then 1080 by 750. NaN and negative inputs are expected to give 1.0, and 7.0 is
// expected to stop at 2.0.
TEST(EditorZoom, ViewSizesOfTheFiveEntriesAndOddValues) {
    const int32 widths[] = {720, 900, 1080, 1260, 1440};
    const int32 heights[] = {500, 625, 750, 875, 1000};
    for (int i = 0; i < 5; ++i) {
        const ViewRect r = zoomedViewRect(i / 4.0);
        EXPECT_EQ(r.getWidth(), widths[i]);
        EXPECT_EQ(r.getHeight(), heights[i]);
    }
    EXPECT_EQ(zoomFactor(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(zoomFactor(-3.0), 1.0);
    EXPECT_EQ(zoomFactor(7.0), 2.0);
}

// The host is given the frame so it can record the zoom at request time. TearDown unhooks the host
// from the view before releasing it.
class EditorZoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ViewRect initial(0, 0, 720, 500);
        view = new CPluginView(&initial);
        frame = new CFrame(CRect(0, 0, 720, 500), nullptr);
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
        host.frame = frame;
        view->setFrame(&host);
    }
    void TearDown() override {
        view->setFrame(nullptr);
        view->release();
        frame->close();
    }

    FakePlugFrame host;
    CPluginView* view = nullptr;
    CFrame* frame = nullptr;
};

TEST_F(EditorZoomTest, TheHostIsAskedFirstAndTheViewFollows) {
    // 0.5 gives factor 1.5, so the host is asked for 1080 by 750.
    EXPECT_TRUE(applyEditorZoom(*view, &host, frame, 0.5));
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_TRUE(same(host.asked[0], ViewRect(0, 0, 1080, 750)));
    EXPECT_EQ(host.frameZoomWhenAsked, 1.0);  // nothing changed before the host agreed
    EXPECT_TRUE(same(view->getRect(), ViewRect(0, 0, 1080, 750)));
    EXPECT_EQ(frame->getZoom(), 1.5);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1080, 750));
}

TEST_F(EditorZoomTest, AHostThatRefusesLeavesTheOldZoom) {
    // The first zoom, 0.25, gives 900 by 625. A refused request for 1.0 must still be recorded as
    // the second entry, while view, frame and zoom stay at 1.25.
    ASSERT_TRUE(applyEditorZoom(*view, &host, frame, 0.25));
    host.accept = false;
    EXPECT_FALSE(applyEditorZoom(*view, &host, frame, 1.0));
    EXPECT_EQ(host.asked.size(), 2u);
    EXPECT_TRUE(same(view->getRect(), ViewRect(0, 0, 900, 625)));
    EXPECT_EQ(frame->getZoom(), 1.25);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 900, 625));
}

TEST_F(EditorZoomTest, WithoutAHostFrameTheZoomTakesEffectAtOnce) {
    // With no host, the view and frame change directly. With no frame as well, the view rect alone
    // still follows.
    EXPECT_TRUE(applyEditorZoom(*view, nullptr, frame, 1.0));
    EXPECT_TRUE(same(view->getRect(), ViewRect(0, 0, 1440, 1000)));
    EXPECT_EQ(frame->getZoom(), 2.0);
    EXPECT_TRUE(applyEditorZoom(*view, nullptr, nullptr, 0.0));
    EXPECT_TRUE(same(view->getRect(), ViewRect(0, 0, 720, 500)));
}

}  // namespace
