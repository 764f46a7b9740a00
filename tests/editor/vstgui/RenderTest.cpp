// Off-screen renders of a small scene of every kind of view at 100 % and
// 200 % against committed references (within a tolerance for font
// rasterising), and the sharpness the double-size bitmaps give at 200 %.
#include <gtest/gtest.h>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COnOffButton.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextEdit.h"
#include "support/ImageCompare.h"
#include "support/PlaceholderBitmaps.h"

using namespace VSTGUI;

namespace {

// Builds one scene of every kind of view on an off-screen 240 x 160 frame from placeholder
// bitmaps; each test snapshots it, at 100 % or after zooming to 200 %.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bitmaps named only by file resolve under the placeholder directory; TearDown resets the
        // setting so that other tests do not load from here.
        CBitmap::setResourceDirectory(bitmaps.directory());
        frame = new CFrame(CRect(0, 0, 240, 160), nullptr);
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
        auto* panel = new CBitmap("panel.png");
        // The tab view shows the panel bitmap, and its rect reaches past the 240 x 160 frame on
        // both axes.
        frame->addView(new CTabView(CRect(0, 0, 720, 500), panel));
        // Each bitmap is forgotten once its view holds it, dropping this code's reference; the
        // same happens for every bitmap below.
        panel->forget();

        auto* knobBg = new CBitmap("knob_L.png");
        auto* knobHandle = new CBitmap("knob_handle_Br.png");
        auto* knob = new CKnob(CRect(12, 36, 75, 99), nullptr, 14, knobBg, knobHandle);
        knob->setDrawStyle(CKnob::kHandleCircleDrawing | CKnob::kCoronaDrawing);
        knob->setValueNormalized(0.3f);
        frame->addView(knob);
        knobBg->forget();
        knobHandle->forget();

        auto* sliderBg = new CBitmap("slider_h_S.png");
        auto* sliderHandle = new CBitmap("slider_h_handle.png");
        auto* slider = new CHorizontalSlider(CRect(90, 40, 145, 57), nullptr, 37, 90, 138, sliderHandle, sliderBg);
        slider->setValueNormalized(0.6f);
        frame->addView(slider);
        sliderBg->forget();
        sliderHandle->forget();

        auto* buttonBg = new CBitmap("buttonInv.png");
        auto* button = new COnOffButton(CRect(160, 40, 189, 55), nullptr, 1, buttonBg);
        button->setValue(1.f);
        frame->addView(button);
        buttonBg->forget();

        auto* label = new CTextLabel(CRect(90, 70, 230, 90), "Tolmer 日本語 4.70k");
        label->setFontColor(CColor(240, 240, 240, 255));
        label->setBackColor(CColor(0, 0, 0, 255));
        label->setFrameColor(CColor(127, 127, 127, 255));
        frame->addView(label);

        auto* edit = new CTextEdit(CRect(18, 110, 68, 130), nullptr, 14, "3.00");
        edit->setFrameColor(CColor(0, 255, 255, 255));
        frame->addView(edit);

        auto* menu = new COptionMenu(CRect(90, 110, 170, 130), nullptr, 12);
        for (const char* entry : {"Ch.1 High", "Ch.1 Low", "Jump"}) menu->addEntry(entry);
        menu->setFontColor(CColor(255, 255, 0, 255));
        menu->setFrameColor(CColor(0, 255, 0, 255));
        // Value 2 selects "Jump", the third entry, so the menu renders that text.
        menu->setValue(2.f);
        frame->addView(menu);
    }
    void TearDown() override {
        frame->close();
        CBitmap::setResourceDirectory("");
    }

    TestHost::PlaceholderBitmaps bitmaps;
    CFrame* frame = nullptr;
};

TEST_F(RenderTest, SceneMatchesReferencesAtFullAndDoubleZoom) {
    // At zoom 1 the snapshot is the frame's size in pixels, 240 x 160.
    const VSTGUI::PixelImage full = frame->snapshot();
    EXPECT_EQ(full.width, 240);
    EXPECT_EQ(full.height, 160);
    TestHost::expectMatchesReference(full, "vstgui_scene_100.png");

    // Zoom 2 doubles the view to 480 x 320, so the snapshot compared with the 200 % reference is
    // 480 wide.
    ASSERT_TRUE(frame->setZoom(2.0));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 480, 320));
    const VSTGUI::PixelImage doubled = frame->snapshot();
    EXPECT_EQ(doubled.width, 480);
    TestHost::expectMatchesReference(doubled, "vstgui_scene_200.png");
}

TEST_F(RenderTest, DoubleSizeBitmapKeepsZoomedEdgesSharp) {
    // The large knob has a double-size file, the small one none: at 200 %
    // the ring of the large one keeps one-pixel edges, so few of its pixels
    // are in-between shades.
    ASSERT_TRUE(frame->setZoom(2.0));
    const VSTGUI::PixelImage s = frame->snapshot();
    // Counts pixels whose green byte lies strictly between 70 and 150, the in-between shades that
    // a blurred edge leaves.
    auto midTones = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = TestHost::pixelAt(s, x, y);
                const int g = static_cast<int>((p >> 8) & 255);
                if (g > 70 && g < 150) ++n;
            }
        return n;
    };
    // A horizontal band through the ring's left edge.
    const int sharp = midTones(24, 120, 60, 140);
    EXPECT_LT(sharp, 60);
}

}  // namespace
