// Editor renders against committed reference images: a render matches when
// its mean difference is small and few pixels differ much, so that font
// rasterising or anti-aliasing differences pass and a missing or moved
// element does not. Set TOLMER_UPDATE_REFERENCES=1 to rewrite a reference.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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

struct ImageDifference {
    double meanDifference = 0;   // per channel, 0..255
    double largeFraction = 0;    // pixels with a channel off by more than 64
    bool sameSize = false;
};

inline ImageDifference compareImages(cairo_surface_t* a, cairo_surface_t* b) {
    ImageDifference d;
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a);
    d.sameSize = w == cairo_image_surface_get_width(b) && h == cairo_image_surface_get_height(b);
    if (!d.sameSize) return d;
    double sum = 0;
    long large = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t pa = pixelAt(a, x, y);
            const uint32_t pb = pixelAt(b, x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(static_cast<int>((pa >> (8 * c)) & 255) - static_cast<int>((pb >> (8 * c)) & 255));
                sum += diff;
                worst = std::max(worst, diff);
            }
            if (worst > 64) ++large;
        }
    }
    d.meanDifference = sum / (3.0 * w * h);
    d.largeFraction = static_cast<double>(large) / (static_cast<double>(w) * h);
    return d;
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
    ASSERT_TRUE(d.sameSize) << name;
    EXPECT_LT(d.meanDifference, 4.0) << name;
    EXPECT_LT(d.largeFraction, 0.01) << name;
}

}  // namespace TestHost
