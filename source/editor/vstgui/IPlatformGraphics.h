// The seam between the view layer and the drawing library: bitmaps decoded
// from the module's resources, images drawn into (the frame's back buffer and
// its snapshots) and the measuring of text. The build compiles one graphics
// backend's sources (the folder named after it beside this file), and that
// backend defines getPlatformGraphics() and its CDrawContext; the views draw
// through CDrawContext alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

class CDrawContext;

// Pixels as the frame shows them: one 32-bit word per pixel, 0x00RRGGBB,
// rows top down without padding.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A decoded bitmap, in device pixels.
class IPlatformBitmap {
public:
    virtual ~IPlatformBitmap() = default;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
};

// An opaque image to draw into.
class IPlatformOffscreen {
public:
    virtual ~IPlatformOffscreen() = default;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // A context that draws into the image in view units: `scale` device
    // pixels to the unit, clipped to `clip` (view units; empty for all).
    virtual std::unique_ptr<CDrawContext> createDrawContext(double scale, const CRect& clip = {}) = 0;
    // Drawing done through the contexts is in the image when this returns.
    virtual void flush() = 0;
    virtual std::unique_ptr<IPlatformOffscreen> copy() const = 0;
    virtual PixelImage pixels() const = 0;
};

class IPlatformGraphics {
public:
    virtual ~IPlatformGraphics() = default;
    // The PNG resource `name` (a plain file name) from the files of
    // `directory`, or, where that is empty, from the module's built-in
    // resources; null when it is missing or cannot be decoded.
    virtual std::unique_ptr<IPlatformBitmap> loadResource(const std::string& directory,
                                                          const std::string& name) const = 0;
    // Where the module's resources are when no directory was set: the
    // bundle's folder, or empty where they are built into the module.
    virtual std::string moduleResourceDirectory() const = 0;
    // Null when the size cannot be had.
    virtual std::unique_ptr<IPlatformOffscreen> createOffscreen(int width, int height) const = 0;
    // Size of the text in view units (several lines where it breaks).
    virtual CPoint textSize(const std::string& text, CFontRef font) const = 0;
    // Characters of the text that the fonts have no glyph for.
    virtual int missingGlyphs(const std::string& text, CFontRef font) const = 0;
};

// The graphics backend this build is for.
const IPlatformGraphics& getPlatformGraphics();

}  // namespace VSTGUI
