/*
 * Reads and writes the tests' PNG files through cairo image surfaces in RGB24 format, whose 32-bit
 * words keep the colour in the low 24 bits and leave the top byte unused. surfaceOf copies a
 * PixelImage into a new surface row by row, and savePng writes such a surface to disk. pixelsOf
 * copies a surface's words back out with the top byte cleared, and loadPng decodes a file with
 * cairo and hands the surface to pixelsOf. Each function that creates a surface also destroys it.
 */
#include <cairo.h>

#include <cstring>

#include "support/PngFile.h"

namespace TestHost {

cairo_surface_t* surfaceOf(const VSTGUI::PixelImage& image) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    // The surface is returned even on error or for an empty image, so the caller always has one to
    // check and to destroy.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || image.pixels.empty()) return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because cairo's stride can exceed width x 4 bytes.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + y * stride, &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)],
                    static_cast<size_t>(image.width) * 4);
    // flush before writing and mark_dirty afterwards are cairo's required steps around direct
    // access to a surface's data.
    cairo_surface_mark_dirty(s);
    return s;
}

bool savePng(const VSTGUI::PixelImage& image, const std::string& path) {
    // An empty image writes no file.
    if (image.pixels.empty()) return false;
    cairo_surface_t* s = surfaceOf(image);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

VSTGUI::PixelImage pixelsOf(cairo_surface_t* s) {
    VSTGUI::PixelImage image;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return image;
    cairo_surface_flush(s);
    image.width = cairo_image_surface_get_width(s);
    image.height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
                *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    return image;
}

VSTGUI::PixelImage loadPng(const std::string& path) {
    // A missing or undecodable file yields an error surface rather than null. pixelsOf then
    // returns an empty image, and the surface still has to be destroyed.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    VSTGUI::PixelImage image = pixelsOf(s);
    cairo_surface_destroy(s);
    return image;
}

}  // namespace TestHost
