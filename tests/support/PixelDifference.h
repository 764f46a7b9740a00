// Two images made on the same machine (a window's pixels and the editor's
// own render of the same state): how many pixels differ by more than a few
// steps in a channel, and the largest difference. A patch of the wrong
// colour counts in full here, also where it is close to a dark panel, while
// the rounding of a colour on its way to the screen does not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "editor/vstgui/IPlatformGraphics.h"
#include "support/PngFile.h"

namespace TestHost {

struct PixelDifference {
    long pixels = 0;  // with a channel off by more than the tolerance
    int largest = 0;  // the largest channel difference
    bool sameSize = false;
};

inline PixelDifference pixelDifference(const VSTGUI::PixelImage& a, const VSTGUI::PixelImage& b, int tolerance = 6) {
    PixelDifference d;
    d.sameSize = a.width == b.width && a.height == b.height;
    if (!d.sameSize) return d;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> (8 * c)) & 255) -
                                             static_cast<int>((b.pixels[i] >> (8 * c)) & 255)));
        d.largest = std::max(d.largest, worst);
        d.pixels += worst > tolerance ? 1 : 0;
    }
    return d;
}

#if !defined(_WIN32)
inline PixelDifference pixelDifference(cairo_surface_t* a, cairo_surface_t* b, int tolerance = 6) {
    return pixelDifference(pixelsOf(a), pixelsOf(b), tolerance);
}
#endif

}  // namespace TestHost
