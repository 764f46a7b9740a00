// Editor renders against committed reference images, compared with a
// tolerance for what differs between machines (see compareImages). Set
// TOLMER_UPDATE_REFERENCES=1 to rewrite a reference.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace TestHost {

#ifndef TOLMER_EDITOR_TEST_OUTPUT
#define TOLMER_EDITOR_TEST_OUTPUT "."
#endif
#ifndef TOLMER_EDITOR_REFERENCE_DIR
#define TOLMER_EDITOR_REFERENCE_DIR "."
#endif

// Where tests write their renders (the build tree).
inline std::string editorOutputPath(const std::string& name) {
    std::filesystem::create_directories(TOLMER_EDITOR_TEST_OUTPUT);
    return std::string(TOLMER_EDITOR_TEST_OUTPUT) + "/" + name;
}

inline void writePng(cairo_surface_t* surface, const std::string& name) {
    cairo_surface_write_to_png(surface, editorOutputPath(name).c_str());
}

// The colour of one pixel (0xRRGGBB) of an image surface.
inline uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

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

struct ImageDifference {
    bool sameSize = false;
    double unmatchedShare = 0;   // of all pixels
    double worstTileShare = 0;   // of the pixels of the worst square
    int worstTileX = 0;          // its top left corner
    int worstTileY = 0;
    bool matches() const { return sameSize && worstTileShare <= kTileShare; }
};

// The pixels of an image surface, read in place.
class PixelView {
public:
    explicit PixelView(cairo_surface_t* s)
        : data(cairo_image_surface_get_data(s)),
          stride(cairo_image_surface_get_stride(s)),
          width(cairo_image_surface_get_width(s)),
          height(cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
    }
    uint32_t at(int x, int y) const { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4); }
    // Whether a pixel of this image within one pixel of (x, y) is within
    // kPixelTolerance of colour c in each channel.
    bool holdsNear(uint32_t c, int x, int y) const {
        for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v)
            for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u)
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

    const unsigned char* data;
    int stride;
    int width;
    int height;
};

inline ImageDifference compareImages(cairo_surface_t* a, cairo_surface_t* b) {
    ImageDifference d;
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
                    if (!pb.holdsNear(pa.at(x, y), x, y) || !pa.holdsNear(pb.at(x, y), x, y)) ++inTile;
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
               << d.worstTileY << "; at most " << kTileShare * 100 << " % allowed)";
}

// Writes the render as <name> in the output folder and compares it with
// the reference of that name.
inline void expectMatchesReference(cairo_surface_t* render, const std::string& name) {
    writePng(render, name);
    const std::string reference = std::string(TOLMER_EDITOR_REFERENCE_DIR) + "/" + name;
    const char* update = std::getenv("TOLMER_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        cairo_surface_write_to_png(render, reference.c_str());
        return;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "no reference image " << reference;
    const ImageDifference d = compareImages(render, expected);
    cairo_surface_destroy(expected);
    EXPECT_TRUE(d.matches()) << name << " against " << reference << ": " << d;
}

}  // namespace TestHost
