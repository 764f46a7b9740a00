// Tooltips through the host's run loop on a fake clock: none before the
// delay, one at it, several lines and Japanese glyphs, hidden by a click or
// when the pointer leaves, and none while switched off.
#include <gtest/gtest.h>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextLabel.h"
#include "support/FakeRunLoop.h"
#include "support/ImageCompare.h"

using namespace VSTGUI;

namespace {

const char* kTwoLanguages = "Adjusts the threshold of noise gate.\nノイズゲートのしきい値を調節します。";

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 400, 200), nullptr);
        FrameConfig config;
        config.runLoop = &loop;
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen, &config));
        auto* label = new CTextLabel(CRect(10, 10, 110, 30), "Gate");
        label->setTooltipText(kTwoLanguages);
        frame->addView(label);
        auto* plain = new CTextLabel(CRect(10, 40, 110, 60), "No tip");
        frame->addView(plain);
        frame->enableTooltips(true, 1000);
    }
    void TearDown() override { frame->close(); }

    TestHost::FakeRunLoop loop;
    CFrame* frame = nullptr;
};

TEST_F(TooltipTest, ShowsAfterTheDelayWithAllLinesAndGlyphs) {
    frame->platformOnMouseMoved(CPoint(20, 20), 0);
    loop.advance(999);
    EXPECT_EQ(frame->shownTooltip(), "");
    // Moving within the view does not restart the delay.
    frame->platformOnMouseMoved(CPoint(25, 22), 0);
    loop.advance(1);
    EXPECT_EQ(frame->shownTooltip(), kTwoLanguages);
    EXPECT_EQ(CDrawContext::missingGlyphs(kTwoLanguages, kNormalFont), 0);
    const CRect box = frame->tooltipRect();
    const CCoord lineHeight = CDrawContext::textSize("Ag", kNormalFont).y;
    EXPECT_GE(box.getHeight(), 2 * lineHeight);
    EXPECT_GT(box.top, 22);  // below the pointer
    const VSTGUI::PixelImage s = frame->snapshot();
    TestHost::writePng(s, "vstgui_tooltip.png");
    // The timer was one-shot.
    EXPECT_TRUE(loop.timers.empty());
}

TEST_F(TooltipTest, ClickOrLeavingHidesAndNothingShowsWhileOff) {
    frame->platformOnMouseMoved(CPoint(20, 20), 0);
    loop.advance(1000);
    ASSERT_FALSE(frame->shownTooltip().empty());
    frame->platformOnMouseDown(CPoint(20, 20), kLButton);
    EXPECT_EQ(frame->shownTooltip(), "");
    loop.advance(5000);
    EXPECT_EQ(frame->shownTooltip(), "");  // not again until the pointer leaves the view

    frame->platformOnMouseMoved(CPoint(20, 50), 0);  // a view without a tooltip
    loop.advance(2000);
    EXPECT_EQ(frame->shownTooltip(), "");
    frame->platformOnMouseMoved(CPoint(20, 20), 0);
    loop.advance(1000);
    EXPECT_FALSE(frame->shownTooltip().empty());
    frame->platformOnMouseExited();
    EXPECT_EQ(frame->shownTooltip(), "");

    frame->enableTooltips(false);
    frame->platformOnMouseMoved(CPoint(20, 50), 0);
    frame->platformOnMouseMoved(CPoint(20, 20), 0);
    loop.advance(3000);
    EXPECT_EQ(frame->shownTooltip(), "");
    EXPECT_TRUE(loop.timers.empty());
}

}  // namespace
