// The about box on an off-screen frame with the bundle's about image: its
// lines in both languages (rendered: every glyph present), the close corner
// at 100 % and 200 %, clicks that go nowhere while it is shown, and showing
// it again without a second set of views.
#include <gtest/gtest.h>

#include "editor/CAbout.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextLabel.h"
#include "support/ImageCompare.h"

using namespace VSTGUI;

namespace {

// Counts the closes: only a valueChanged call with a null control adds one, and the corner tests
// expect exactly one per closing click.
struct Listener : IControlListener {
    int closed = 0;
    void valueChanged(CControl* c) override {
        if (!c) ++closed;
    }
};

// A view below the box that counts the clicks reaching it.
class Target : public CView {
public:
    // It covers the frame's whole 720 by 500, so any click the box lets through lands on it.
    Target() : CView(CRect(0, 0, 720, 500)) {}
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        ++clicks;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    int clicks = 0;
};

class CAboutTest : public ::testing::Test {
protected:
    // Set once for the suite, before any about box loads its image from the resource directory.
    static void SetUpTestSuite() {
        CBitmap::setResourceDirectory(TestHost::sourcePath("resource"));
    }
    void SetUp() override {
        // The target is added before the box, both over the same rectangle; the tests check which
        // of the two a click reaches while the box is hidden or shown.
        frame = new CFrame(CRect(0, 0, 720, 500), nullptr);
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
        target = new Target;
        frame->addView(target);
        about = new CAbout(CRect(0, 0, 720, 500), &listener, frame);
        frame->addView(about);
    }
    void TearDown() override { frame->close(); }

    Listener listener;
    CFrame* frame = nullptr;
    Target* target = nullptr;
    CAbout* about = nullptr;
};

TEST(AboutLines, SixLinesInEachLanguageWithTheDisclaimersJoined) {
    const auto english = aboutLines(0);
    // The width the module is built for (32 bit on Windows' x86).
    EXPECT_EQ(english[0], std::string("version: 1.0.3.11,  ") + (sizeof(void*) == 8 ? "64" : "32") + " bit");
    EXPECT_EQ(english[2], "VST is a trademark of Steinberg Media Technologies GmbH.");
    EXPECT_EQ(english[4], "We are not liable for any damages resulting from the use of this software.");
    EXPECT_EQ(english[6], "The analytics results of this software must not be used for commercial purposes.");
    EXPECT_TRUE(english[3].ends_with("\" is used to perfome FFT."));
    const auto japanese = aboutLines(1);
    EXPECT_EQ(japanese[4], "本件ソフトウェアを利用した事によるいかなる損害について、Omvira は一切責任を負いません。");
    EXPECT_EQ(japanese[6], "本件ソフトウェアを分析して得られた結果の商用利用は禁止します。");
    EXPECT_TRUE(japanese[3].ends_with("\" を FFT の演算で使用しています。"));
    for (const auto* lines : {&english, &japanese}) {
        EXPECT_TRUE((*lines)[5].empty());
        EXPECT_TRUE((*lines)[7].empty());
        for (int i : {0, 1, 2}) EXPECT_EQ((*lines)[static_cast<size_t>(i)], english[static_cast<size_t>(i)]);
    }
    // Any language but English is Japanese.
    EXPECT_EQ(aboutLines(7), japanese);
    // Too wide for the panel: two lines.
    std::array<std::string, kNumAboutLines> lines;
    joinAboutLines(lines, 4, "a", "b", 721);
    EXPECT_EQ(lines[4], "a");
    EXPECT_EQ(lines[5], "b");
    joinAboutLines(lines, 4, "a", "b", 720);
    EXPECT_EQ(lines[4], "ab");
    EXPECT_EQ(lines[5], "");
}

TEST_F(CAboutTest, HiddenItIsTransparentAndDeafAndShownItLaysOutSixLines) {
    EXPECT_FALSE(about->isShown());
    EXPECT_TRUE(about->getTransparency());
    EXPECT_FALSE(about->getMouseEnabled());
    // While hidden, the box lets a click in its close corner through, and the target counts it.
    frame->platformOnMouseDown(CPoint(700, 10), kLButton);
    EXPECT_EQ(target->clicks, 1);

    about->show(0);
    ASSERT_TRUE(about->isShown());
    EXPECT_FALSE(about->getTransparency());
    EXPECT_TRUE(about->getMouseEnabled());
    EXPECT_EQ(about->getImageView()->getViewSize(), CRect(0, 0, 720, 500));
    const auto lines = aboutLines(0);
    // Labels start at 70 and step 20 for each non-empty line. Empty lines get no label and no
    // step, so the six non-empty lines end at 70 + 6·20 = 190.
    CCoord top = 70;
    for (int32_t i = 0; i < kNumAboutLines; ++i) {
        CTextLabel* label = about->getTextView(i);
        if (lines[static_cast<size_t>(i)].empty()) {
            EXPECT_EQ(label, nullptr) << i;
            continue;
        }
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(label->getText(), lines[static_cast<size_t>(i)]);
        EXPECT_EQ(label->getViewSize().left, 20);
        EXPECT_EQ(label->getViewSize().top, top) << i;
        EXPECT_EQ(label->getViewSize().getHeight(), 20);
        EXPECT_LT(label->getViewSize().right, 700) << i;  // fitted to its text
        EXPECT_EQ(label->getFontColor(), (CColor{255, 255, 255, 255}));
        top += 20;
    }
    EXPECT_EQ(top, 190);
}

TEST_F(CAboutTest, ClosesOnlyOnALeftClickInItsCornerAtAnyZoom) {
    for (double zoom : {1.0, 2.0}) {
        frame->setZoom(zoom);
        struct Click {
            CPoint where;
            int32_t buttons;
            bool closes;
        };
        // Only a left click inside the corner closes, with Shift or without. At these points the
        // corner takes x 695 and y 25 but not x 694 or y 26, and right and middle clicks do
        // nothing. Each point must give the same result at both zooms.
        const Click clicks[] = {
            {CPoint(694, 10), kLButton, false}, {CPoint(700, 26), kLButton, false},
            {CPoint(360, 250), kLButton, false}, {CPoint(700, 10), kRButton, false},
            {CPoint(700, 10), kMButton, false},  {CPoint(700, 10), kLButton | kShift, true},
            {CPoint(695, 25), kLButton, true},   {CPoint(700, 10), kLButton, true},
        };
        for (const Click& c : clicks) {
            // Each click starts from a box shown in language 1 and ends with it hidden, so one
            // click's result never carries into the next.
            about->show(1);
            const int before = listener.closed;
            frame->platformOnMouseDown(c.where, c.buttons);
            EXPECT_EQ(!about->isShown(), c.closes) << zoom << " " << c.where.x << "," << c.where.y;
            EXPECT_EQ(listener.closed - before, c.closes ? 1 : 0);
            // Nothing reaches the panel below while the box is shown (or as it closes).
            EXPECT_EQ(target->clicks, 0);
            about->hide();
        }
    }
    // After the last hide it is transparent and deaf again, as it was before the first show.
    EXPECT_TRUE(about->getTransparency());
    EXPECT_FALSE(about->getMouseEnabled());
}

TEST_F(CAboutTest, ShowingItAgainBuildsOneSetOfViews) {
    const int32_t alone = frame->getNbViews();
    about->show(0);
    const int32_t shown = frame->getNbViews();
    EXPECT_EQ(shown, alone + 7);  // the image and six lines
    // Showing it while it is already shown replaces the texts, now Japanese, without adding views.
    about->show(1);
    EXPECT_EQ(frame->getNbViews(), shown);
    EXPECT_EQ(about->getTextView(4)->getText(), aboutLines(1)[4]);
    about->hide();
    EXPECT_EQ(frame->getNbViews(), alone);
    // A second hide removes nothing more.
    about->hide();
    EXPECT_EQ(frame->getNbViews(), alone);
    // After closing, the box can be shown again.
    about->show(0);
    EXPECT_EQ(frame->getNbViews(), shown);
}

TEST_F(CAboutTest, RendersInBothLanguages) {
    for (int32_t language : {0, 1}) {
        for (const auto& line : aboutLines(language))
            EXPECT_EQ(CDrawContext::missingGlyphs(line, kNormalFont), 0) << line;
        about->show(language);
        const VSTGUI::PixelImage s = frame->snapshot();
        TestHost::expectMatchesReference(s, language == 0 ? "about_english.png" : "about_japanese.png");
    }
    // The box is still shown in Japanese from the last pass; the 200 % snapshot is written out,
    // not compared.
    frame->setZoom(2.0);
    const VSTGUI::PixelImage s = frame->snapshot();
    TestHost::writePng(s, "about_japanese_200.png");
}

}  // namespace
