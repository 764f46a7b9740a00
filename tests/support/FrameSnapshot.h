// A frame's snapshot as a cairo image surface (the caller destroys it), for
// the comparisons and PNGs of the tests on Linux.
#pragma once

#include <cairo.h>

#include <cstring>

#include "editor/vstgui/CFrame.h"
#include "support/FrameSnapshot.h"

namespace TestHost {

inline cairo_surface_t* snapshotSurface(VSTGUI::CFrame* frame) {
    const VSTGUI::PixelImage image = frame->snapshot();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || image.pixels.empty()) return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + y * stride, &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)],
                    static_cast<size_t>(image.width) * 4);
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace TestHost
