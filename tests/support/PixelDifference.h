// Two images made on the same machine (a window's pixels and the editor's
// own render of the same state): how many pixels differ by more than a few
// steps in a channel, and the largest difference. A patch of the wrong
// colour counts in full here, also where it is close to a dark panel, while
// the rounding of a colour on its way to the screen does not.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace TestHost {

struct PixelDifference {
    long pixels = 0;  // with a channel off by more than the tolerance
    int largest = 0;  // the largest channel difference
    bool sameSize = false;
};

inline PixelDifference pixelDifference(cairo_surface_t* a, cairo_surface_t* b, int tolerance = 6) {
    PixelDifference d;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a);
    d.sameSize = w == cairo_image_surface_get_width(b) && h == cairo_image_surface_get_height(b);
    if (!d.sameSize) return d;
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    const int sa = cairo_image_surface_get_stride(a);
    const int sb = cairo_image_surface_get_stride(b);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t pa = *reinterpret_cast<const uint32_t*>(da + y * sa + x * 4);
            const uint32_t pb = *reinterpret_cast<const uint32_t*>(db + y * sb + x * 4);
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(static_cast<int>((pa >> (8 * c)) & 255) -
                                                 static_cast<int>((pb >> (8 * c)) & 255)));
            d.largest = std::max(d.largest, worst);
            d.pixels += worst > tolerance ? 1 : 0;
        }
    }
    return d;
}

}  // namespace TestHost
