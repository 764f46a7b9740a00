// A screenshot from another platform against the Linux reference render of
// the same state, region by region (a control's bitmap, a value's text).
// What differs between the platforms' renderers passes: shape edges drawn
// without antialiasing, bitmaps scaled with another filter, glyphs shaded,
// hinted and advanced differently. A bitmap missing or moved by a few
// pixels, or a text of another length, fails its region: a pixel matches
// when the other image holds one within kPixelTolerance per channel within
// `reach` pixels (both ways round), and a region passes when no more than
// its share of pixels fails to; a text region also needs its ink (the
// pixels that stand out from the region's background) in the same box and
// of about the same amount. One digit for another of the same width may
// pass (the two renderers' glyphs differ by as much): tests read value
// texts as strings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "editor/vstgui/IPlatformGraphics.h"
#include "support/ImageCompare.h"

namespace TestHost {

inline constexpr int kInkContrast = 80;  // from the region's most common colour
inline constexpr double kInkRatio = 0.75;  // the less ink to the more

struct ImageRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct RegionCheck {
    std::string name;
    ImageRect rect;       // device pixels
    double share;         // of pixels allowed to find no match
    bool text = false;    // compare the ink's box and amount too
};

struct RegionResult {
    double unmatched = 0;    // share of the region's pixels
    ImageRect inkA, inkB;    // text regions: the ink's boxes
    long inkPixelsA = 0, inkPixelsB = 0;
    bool passes = false;
    std::string why;
};

// The most common colour of a region (to a few steps): its background.
inline uint32_t backgroundOf(const VSTGUI::PixelImage& image, const ImageRect& r) {
    std::map<uint32_t, int> counts;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++counts[image.at(x, y) & 0xF0F0F0u];
    uint32_t background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, background = colour;
    return background;
}

inline bool isInk(const VSTGUI::PixelImage& image, int x, int y, uint32_t background) {
    return PixelView::channelDistance(image.at(x, y) & 0xF0F0F0u, background) > kInkContrast;
}

// The ink of a region: how many pixels, and the box they lie in (empty
// when there are none).
inline long inkOf(const VSTGUI::PixelImage& image, const ImageRect& r, ImageRect& box) {
    const uint32_t background = backgroundOf(image, r);
    long ink = 0;
    box = {r.right, r.bottom, r.left, r.top};
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (isInk(image, x, y, background)) {
                ++ink;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    if (ink == 0) box = {};
    return ink;
}

// The box of the pixels of one colour (empty when there are none): a
// tooltip, say, by its background.
inline ImageRect boxOfColour(const VSTGUI::PixelImage& image, uint32_t colour) {
    ImageRect box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right > box.left ? box : ImageRect{};
}

inline bool overlaps(const ImageRect& a, const ImageRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline RegionResult compareRegion(const VSTGUI::PixelImage& a, const VSTGUI::PixelImage& b, const RegionCheck& check, int reach) {
    RegionResult result;
    const ImageRect& r = check.rect;
    if (r.left < 0 || r.top < 0 || r.right > std::min(a.width, b.width) || r.bottom > std::min(a.height, b.height) ||
        r.width() <= 0 || r.height() <= 0) {
        result.why = "outside the images";
        return result;
    }
    const PixelView viewA(a);
    const PixelView viewB(b);
    long unmatched = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (!viewB.holdsNear(a.at(x, y), x, y, reach) || !viewA.holdsNear(b.at(x, y), x, y, reach)) ++unmatched;
    result.unmatched = static_cast<double>(unmatched) / (static_cast<double>(r.width()) * r.height());
    result.passes = result.unmatched <= check.share;
    if (!result.passes) result.why = "unmatched " + std::to_string(result.unmatched * 100) + " %";
    if (check.text) {
        result.inkPixelsA = inkOf(a, r, result.inkA);
        result.inkPixelsB = inkOf(b, r, result.inkB);
        // The ink's box within a pixel or two a side (the renderers place
        // and hint glyphs apart by that much), a little more along a long
        // text or a tall one (glyph advances and line heights add up).
        const int wide = std::max(result.inkA.width(), result.inkB.width());
        const int tall = std::max(result.inkA.height(), result.inkB.height());
        const int slackX = reach + 1 + wide / 32;
        const int slackY = reach + 1 + tall / 8;
        const bool sameBox = std::abs(result.inkA.left - result.inkB.left) <= slackX &&
                             std::abs(result.inkA.right - result.inkB.right) <= slackX &&
                             std::abs(result.inkA.top - result.inkB.top) <= slackY &&
                             std::abs(result.inkA.bottom - result.inkB.bottom) <= slackY;
        const long more = std::max(result.inkPixelsA, result.inkPixelsB);
        const long less = std::min(result.inkPixelsA, result.inkPixelsB);
        const bool sameAmount = static_cast<double>(less) >= kInkRatio * static_cast<double>(more);
        auto text = [](const ImageRect& b) {
            return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) + "," +
                   std::to_string(b.bottom);
        };
        if (!sameBox) result.why += " ink box " + text(result.inkA) + " against " + text(result.inkB);
        if (!sameAmount)
            result.why += " ink " + std::to_string(result.inkPixelsA) + " against " + std::to_string(result.inkPixelsB);
        result.passes = result.passes && sameBox && sameAmount;
    }
    return result;
}

}  // namespace TestHost
