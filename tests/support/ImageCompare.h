// Editor renders against committed reference images, compared with a
// tolerance for what differs between machines (see compareImages). Set
// TOLMER_UPDATE_REFERENCES=1 to rewrite a reference. Images are the layer's
// PixelImage (a frame's snapshot) on every platform; on Linux the X11 window
// tests' cairo image surfaces are compared too.
#pragma once

#if !defined(_WIN32)
#include <cairo.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "editor/vstgui/IPlatformGraphics.h"
#include "support/PngFile.h"
#include "support/TestPaths.h"

namespace TestHost {

// Where tests write their renders (the build tree).
inline std::string editorOutputPath(const std::string& name) {
    std::filesystem::create_directories(buildPath("tests/editor-renders"));
    return buildPath("tests/editor-renders/" + name);
}

// Writes the image as <name> in the output folder.
inline void writePng(const VSTGUI::PixelImage& image, const std::string& name) {
    EXPECT_TRUE(savePng(image, editorOutputPath(name))) << "cannot write " << name;
}

// The colour of one pixel (0xRRGGBB).
inline uint32_t pixelAt(const VSTGUI::PixelImage& image, int x, int y) { return image.at(x, y) & 0xFFFFFF; }

// Renders differ between machines where fonts, freetype, cairo or pixman
// differ: glyph edges shade differently and may sit a pixel apart. So a pixel
// matches when the other image holds a pixel within kPixelTolerance per
// channel at the same place or one pixel away (both ways round); and a render
// matches when, in every kTileSize square, no more than kTileShare of the
// pixels fail to. A control missing, moved by a few pixels or showing another
// value fails whole squares (ReferenceImageTest shows it).
inline constexpr int kPixelTolerance = 64;
inline constexpr int kTileSize = 16;
inline constexpr double kTileShare = 0.06;

// How far a matching pixel may lie, and the share of a square allowed to
// find none.
struct CompareRule {
    int reach;
    double tileShare;
};
inline constexpr CompareRule kRenderRule{1, kTileShare};
// A Windows render against the Linux reference of the same state:
// DirectWrite's text is narrower and taller than pango's, and what a text's
// size places (a menu's width, a tooltip's box) moves with it, by up to 3
// pixels in what was measured, leaving up to 36 % of a text's square
// unmatched. A control missing, or a knob moved by a quarter of its size,
// still fails its squares (ReferenceImageTest); finer faults are for the
// render rule against Windows' own references.
inline constexpr CompareRule kAcrossPlatformsRule{3, 0.45};

struct ImageDifference {
    bool sameSize = false;
    double unmatchedShare = 0;   // of all pixels
    double worstTileShare = 0;   // of the pixels of the worst square
    int worstTileX = 0;          // its top left corner
    int worstTileY = 0;
    double allowedTileShare = kTileShare;
    bool matches() const { return sameSize && worstTileShare <= allowedTileShare; }
};

// The pixels of an image, read in place.
class PixelView {
public:
    explicit PixelView(const VSTGUI::PixelImage& image)
        : data(image.pixels.data()), width(image.width), height(image.height) {}
    uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    // Whether a pixel of this image within `reach` pixels of (x, y) is
    // within kPixelTolerance of colour c in each channel.
    bool holdsNear(uint32_t c, int x, int y, int reach = 1) const {
        for (int v = std::max(0, y - reach); v <= std::min(height - 1, y + reach); ++v)
            for (int u = std::max(0, x - reach); u <= std::min(width - 1, x + reach); ++u)
                if (channelDistance(c, at(u, v)) <= kPixelTolerance) return true;
        return false;
    }
    static int channelDistance(uint32_t a, uint32_t b) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>((a >> (8 * c)) & 255) -
                                             static_cast<int>((b >> (8 * c)) & 255)));
        return worst;
    }

    const uint32_t* data;
    int width;
    int height;
};

inline ImageDifference compareImages(const VSTGUI::PixelImage& a, const VSTGUI::PixelImage& b,
                                     const CompareRule& rule = kRenderRule) {
    ImageDifference d;
    d.allowedTileShare = rule.tileShare;
    const PixelView pa(a);
    const PixelView pb(b);
    d.sameSize = pa.width == pb.width && pa.height == pb.height;
    if (!d.sameSize) return d;
    long unmatched = 0;
    for (int ty = 0; ty < pa.height; ty += kTileSize) {
        for (int tx = 0; tx < pa.width; tx += kTileSize) {
            const int w = std::min(kTileSize, pa.width - tx);
            const int h = std::min(kTileSize, pa.height - ty);
            int inTile = 0;
            for (int y = ty; y < ty + h; ++y)
                for (int x = tx; x < tx + w; ++x)
                    if (!pb.holdsNear(pa.at(x, y), x, y, rule.reach) || !pa.holdsNear(pb.at(x, y), x, y, rule.reach))
                        ++inTile;
            unmatched += inTile;
            const double share = static_cast<double>(inTile) / (w * h);
            if (share > d.worstTileShare) {
                d.worstTileShare = share;
                d.worstTileX = tx;
                d.worstTileY = ty;
            }
        }
    }
    d.unmatchedShare = static_cast<double>(unmatched) / (static_cast<double>(pa.width) * pa.height);
    return d;
}

inline std::ostream& operator<<(std::ostream& out, const ImageDifference& d) {
    if (!d.sameSize) return out << "the images differ in size";
    return out << "unmatched pixels: " << d.unmatchedShare * 100 << " % of the image, " << d.worstTileShare * 100
               << " % of the worst " << kTileSize << " x " << kTileSize << " square (at " << d.worstTileX << ", "
               << d.worstTileY << "; at most " << d.allowedTileShare * 100 << " % allowed)";
}

// The references of that name: Linux's, and on Windows its own too,
// recorded under Wine (reference/windows/), since DirectWrite lays text out
// a little differently from pango (see kAcrossPlatformsRule). Against its
// own references the render rule holds on Windows as it does on Linux.
inline std::string referencePath(const std::string& name) {
    return sourcePath("tests/editor/reference/" + name);
}
inline std::string windowsReferencePath(const std::string& name) {
    return sourcePath("tests/editor/reference/windows/" + name);
}

inline void expectMatchesFile(const VSTGUI::PixelImage& render, const std::string& name, const std::string& reference,
                              const CompareRule& rule) {
    const VSTGUI::PixelImage expected = loadPng(reference);
    ASSERT_FALSE(expected.pixels.empty()) << "no reference image " << reference;
    const ImageDifference d = compareImages(render, expected, rule);
    EXPECT_TRUE(d.matches()) << name << " against " << reference << ": " << d;
}

// Writes the render as <name> in the output folder and compares it with
// the reference of that name (on Windows: with its own by the render rule,
// with Linux's by the rule across platforms).
inline void expectMatchesReference(const VSTGUI::PixelImage& render, const std::string& name) {
    writePng(render, name);
#if defined(_WIN32)
    const std::string own = windowsReferencePath(name);
#else
    const std::string own = referencePath(name);
#endif
    const char* update = std::getenv("TOLMER_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        EXPECT_TRUE(savePng(render, own)) << "cannot write " << own;
        return;
    }
    expectMatchesFile(render, name, own, kRenderRule);
#if defined(_WIN32)
    expectMatchesFile(render, name, referencePath(name), kAcrossPlatformsRule);
#endif
}

#if !defined(_WIN32)
inline void writePng(cairo_surface_t* s, const std::string& name) { writePng(pixelsOf(s), name); }
inline ImageDifference compareImages(cairo_surface_t* a, cairo_surface_t* b) {
    return compareImages(pixelsOf(a), pixelsOf(b));
}
inline void expectMatchesReference(cairo_surface_t* render, const std::string& name) {
    expectMatchesReference(pixelsOf(render), name);
}
#endif

}  // namespace TestHost
