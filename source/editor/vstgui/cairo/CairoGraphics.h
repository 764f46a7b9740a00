// The cairo backend's images: PNG bitmaps decoded by cairo and image surfaces
// to draw into. The window code of the same platform copies them to its
// windows through the surfaces.
#pragma once

#include "editor/vstgui/IPlatformGraphics.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

// An image surface that the object owns (and destroys).
class CairoSurface {
public:
    explicit CairoSurface(cairo_surface_t* s) : surface_(s) {}
    ~CairoSurface();
    CairoSurface(const CairoSurface&) = delete;
    CairoSurface& operator=(const CairoSurface&) = delete;
    cairo_surface_t* surface() const { return surface_; }
    int width() const;
    int height() const;

private:
    cairo_surface_t* surface_;
};

class CairoBitmap final : public IPlatformBitmap, public CairoSurface {
public:
    using CairoSurface::CairoSurface;
    int pixelWidth() const override { return width(); }
    int pixelHeight() const override { return height(); }
};

class CairoOffscreen final : public IPlatformOffscreen, public CairoSurface {
public:
    using CairoSurface::CairoSurface;
    int pixelWidth() const override { return width(); }
    int pixelHeight() const override { return height(); }
    std::unique_ptr<CDrawContext> createDrawContext(double scale, const CRect& clip = {}) override;
    void flush() override;
    std::unique_ptr<IPlatformOffscreen> copy() const override;
    PixelImage pixels() const override;
};

}  // namespace VSTGUI
