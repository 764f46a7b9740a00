// The tests' PNG files (renders written, references read), with the
// platform's own library: cairo on Linux, WIC on Windows.
#pragma once

#include <string>

#include "editor/vstgui/IPlatformGraphics.h"

#if !defined(_WIN32)
typedef struct _cairo_surface cairo_surface_t;
#endif

namespace TestHost {

// False when the file cannot be written.
bool savePng(const VSTGUI::PixelImage& image, const std::string& path);
// Empty (no pixels) when the file is missing or no PNG.
VSTGUI::PixelImage loadPng(const std::string& path);

#if !defined(_WIN32)
// An image surface's pixels (the X11 window tests' screenshots), and an
// image as a new surface (the caller destroys it).
VSTGUI::PixelImage pixelsOf(cairo_surface_t* surface);
cairo_surface_t* surfaceOf(const VSTGUI::PixelImage& image);
#endif

}  // namespace TestHost
