// The graphics backend's contract, which every backend keeps and the frame
// relies on: images it cannot make or read are null (never a crash), a
// context scales and clips as asked, copies are independent, and pixels come
// out as 0x00RRGGBB whatever the library's own order; text finds a font for
// Japanese, and bitmaps draw from the module's PNGs.
#include <gtest/gtest.h>

#include <iostream>
#include <fstream>

#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/IPlatformGraphics.h"
#ifdef _WIN32
#include "editor/vstgui/direct2d/D2DGraphics.h"
#endif
#include "support/ImageCompare.h"
#include "support/TestPaths.h"

using namespace VSTGUI;

namespace {

constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kBlue{0, 0, 255, 255};
constexpr CColor kGreen{0, 255, 0, 255};
constexpr CColor kWhite{255, 255, 255, 255};
constexpr CColor kBlack{0, 0, 0, 255};

// Pixels that differ from white in a rectangle of the image.
int inkIn(const PixelImage& image, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += image.at(x, y) != 0xFFFFFFu;
    return n;
}

// The image as a binary PPM in the test output, to be looked at.
void writePpm(const PixelImage& image, const std::string& name) {
    std::ofstream out(TestHost::editorOutputPath(name), std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (uint32_t p : image.pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

TEST(GraphicsBackendTest, ImpossibleImagesAndMissingResourcesAreNull) {
    const IPlatformGraphics& g = getPlatformGraphics();
    for (const auto& size : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 5}})
        EXPECT_EQ(g.createOffscreen(size.first, size.second), nullptr) << size.first << "x" << size.second;
    EXPECT_EQ(g.loadResource("/nonexistent", "panel.png"), nullptr);
    EXPECT_EQ(g.loadResource("/etc", "passwd"), nullptr);  // a file that is no PNG
}

TEST(GraphicsBackendTest, ScaledClippedDrawingAndIndependentCopies) {
    auto image = getPlatformGraphics().createOffscreen(40, 20);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->pixelHeight(), 20);
    {
        auto context = image->createDrawContext(1.0);
        context->fillRect(CRect(0, 0, 40, 20), kBlue);
    }
    {
        // At scale 2, clipped to the left half of the view (10 x 10 units):
        // a fill of the whole view reaches device pixels 0..19 only.
        auto context = image->createDrawContext(2.0, CRect(0, 0, 10, 10));
        context->fillRect(CRect(0, 0, 20, 10), kRed);
    }
    image->flush();
    auto copy = image->copy();
    ASSERT_NE(copy, nullptr);
    // The copy starts as the image is (the frame's snapshots are copies).
    EXPECT_EQ(copy->pixels().pixels, image->pixels().pixels);
    {
        auto context = copy->createDrawContext(1.0);
        context->fillRect(CRect(0, 0, 20, 20), kGreen);
    }
    copy->flush();
    const PixelImage pixels = image->pixels();
    ASSERT_EQ(pixels.width, 40);
    ASSERT_EQ(pixels.height, 20);
    ASSERT_EQ(pixels.pixels.size(), 800u);
    EXPECT_EQ(pixels.at(0, 0), 0xFF0000u);
    EXPECT_EQ(pixels.at(19, 19), 0xFF0000u);
    EXPECT_EQ(pixels.at(20, 0), 0x0000FFu);
    EXPECT_EQ(pixels.at(39, 19), 0x0000FFu);
    EXPECT_EQ(copy->pixels().at(0, 0), 0x00FF00u);
    EXPECT_EQ(copy->pixels().at(39, 19), 0x0000FFu);
}

TEST(GraphicsBackendTest, AreasMoveTheOriginAndClip) {
    auto image = getPlatformGraphics().createOffscreen(30, 30);
    ASSERT_NE(image, nullptr);
    {
        auto context = image->createDrawContext(1.0);
        context->fillRect(CRect(0, 0, 30, 30), kBlue);
        CDrawContext::AreaScope area(*context, CRect(10, 10, 20, 20));
        context->fillRect(CRect(0, 0, 30, 30), kRed);
    }
    const PixelImage pixels = image->pixels();
    EXPECT_EQ(pixels.at(10, 10), 0xFF0000u);
    EXPECT_EQ(pixels.at(19, 19), 0xFF0000u);
    EXPECT_EQ(pixels.at(9, 15), 0x0000FFu);
    EXPECT_EQ(pixels.at(20, 15), 0x0000FFu);
    EXPECT_EQ(pixels.at(25, 25), 0x0000FFu);
}

TEST(GraphicsBackendTest, TextFindsJapaneseGlyphsAndBitmapsDrawClipped) {
    const std::string mixed = "\xE5\x85\xA5\xE5\x8A\x9B Input";  // "入力 Input"
    EXPECT_EQ(CDrawContext::missingGlyphs(mixed, kNormalFont), 0);
    const CPoint line = CDrawContext::textSize("Ag", kNormalFont);
    EXPECT_GT(line.y, 10);
    EXPECT_LT(line.y, 20);
    EXPECT_NEAR(CDrawContext::textSize("Ag\nAg", kNormalFont).y, 2 * line.y, 2);
    EXPECT_EQ(CDrawContext::textSize("", kNormalFont).x, 0);

    const IPlatformGraphics& g = getPlatformGraphics();
    auto knob = g.loadResource(TestHost::sourcePath("resource"), "knob_L.png");
    ASSERT_NE(knob, nullptr);
    auto image = g.createOffscreen(200, 100);
    ASSERT_NE(image, nullptr);
    {
        auto context = image->createDrawContext(1.0);
        context->fillRect(CRect(0, 0, 200, 100), kWhite);
        context->drawString(mixed, CRect(0, 0, 200, 30), kNormalFont, kBlack, kLeftText);
        // The knob's top-left 40 x 40 from (10, 10) of the bitmap.
        context->drawBitmap(*knob, 1.0, CRect(100, 40, 140, 80), CPoint(10, 10));
    }
    image->flush();
    const PixelImage pixels = image->pixels();
    writePpm(pixels, "graphics_backend_text_bitmap.ppm");
    const int em = 12;
    EXPECT_GT(inkIn(pixels, 0, 0, 2 * em, 30), 20);      // the two kanji
    EXPECT_GT(inkIn(pixels, 2 * em + 4, 0, 80, 30), 20);  // "Input"
    EXPECT_EQ(inkIn(pixels, 0, 30, 100, 100), 0);
    EXPECT_GT(inkIn(pixels, 100, 40, 140, 80), 800);
    EXPECT_EQ(inkIn(pixels, 140, 30, 200, 100), 0);  // clipped to the destination
    EXPECT_EQ(inkIn(pixels, 100, 80, 140, 100), 0);
}

#ifdef _WIN32
// On Windows the bitmaps are built into the module (here, the test program)
// and WIC decodes them from there, the double-size set as well.
TEST(GraphicsBackendTest, ModuleResourcesDecode) {
    const IPlatformGraphics& g = getPlatformGraphics();
    EXPECT_EQ(g.moduleResourceDirectory(), "");
    auto file = g.loadResource(TestHost::sourcePath("resource"), "knob_L.png");
    auto built = g.loadResource("", "knob_L.png");
    auto doubled = g.loadResource("", "knob_L@2x.png");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(built, nullptr);
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(built->pixelWidth(), file->pixelWidth());
    EXPECT_EQ(built->pixelHeight(), file->pixelHeight());
    EXPECT_EQ(doubled->pixelWidth(), 2 * file->pixelWidth());
    EXPECT_EQ(g.loadResource("", "nothing.png"), nullptr);
}

// Japanese falls back to a font of ours that is installed (under Wine, what
// fontconfig gives); the test's output names it.
TEST(GraphicsBackendTest, JapaneseFallsBackToAnInstalledFamily) {
    const std::wstring family = d2dJapaneseFamily();
    ASSERT_FALSE(family.empty());
    std::string name(family.begin(), family.end());
    std::cout << "Japanese text falls back to " << name << std::endl;
    ::testing::Test::RecordProperty("japanese_family", name);
}

// A bitmap goes to a render target once however often it is drawn there
// (each paint draws every bitmap of the panel); the target's copies go with
// it, and a bitmap that goes is copied anew, never drawn from a stale copy.
TEST(GraphicsBackendTest, BitmapsGoToATargetOnce) {
    const IPlatformGraphics& g = getPlatformGraphics();
    auto knob = g.loadResource("", "knob_L.png");
    ASSERT_NE(knob, nullptr);
    const long made = D2DBitmapCache::created();
    const long alive = D2DBitmapCache::alive();
    auto image = g.createOffscreen(100, 100);
    ASSERT_NE(image, nullptr);
    for (int paint = 0; paint < 5; ++paint) {
        auto context = image->createDrawContext(1.0);
        for (int i = 0; i < 20; ++i) context->drawBitmap(*knob, 1.0, CRect(i, i, i + 63, i + 63), CPoint());
    }
    EXPECT_EQ(D2DBitmapCache::created(), made + 1);
    EXPECT_EQ(D2DBitmapCache::alive(), alive + 1);
    const PixelImage pixels = image->pixels();
    EXPECT_NE(pixels.at(50, 50), 0u);  // drawn
    // Another target makes its own copy.
    auto other = g.createOffscreen(100, 100);
    ASSERT_NE(other, nullptr);
    other->createDrawContext(1.0)->drawBitmap(*knob, 1.0, CRect(0, 0, 63, 63), CPoint());
    EXPECT_EQ(D2DBitmapCache::created(), made + 2);
    other.reset();
    EXPECT_EQ(D2DBitmapCache::alive(), alive + 1);
    // A new bitmap (perhaps where the old one was) is copied anew; the old
    // copy goes at that lookup.
    knob.reset();
    knob = g.loadResource("", "knob_S.png");
    ASSERT_NE(knob, nullptr);
    image->createDrawContext(1.0)->drawBitmap(*knob, 1.0, CRect(0, 0, 45, 45), CPoint());
    EXPECT_EQ(D2DBitmapCache::created(), made + 3);
    EXPECT_EQ(D2DBitmapCache::alive(), alive + 1);
    image.reset();
    EXPECT_EQ(D2DBitmapCache::alive(), alive);
}
#endif

}  // namespace
