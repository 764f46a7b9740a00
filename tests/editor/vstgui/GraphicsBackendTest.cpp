// The graphics backend's contract, which every backend keeps and the frame
// relies on: images it cannot make or read are null (never a crash), a
// context scales and clips as asked, copies are independent, and pixels come
// out as 0x00RRGGBB whatever the library's own order.
#include <gtest/gtest.h>

#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/IPlatformGraphics.h"

using namespace VSTGUI;

namespace {

constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kBlue{0, 0, 255, 255};
constexpr CColor kGreen{0, 255, 0, 255};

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
    {
        auto context = copy->createDrawContext(1.0);
        context->fillRect(CRect(0, 0, 40, 20), kGreen);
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

}  // namespace
