// A bitmap from the module's PNG resources. "name.png" gives the size; a
// double-size "name@2x.png" beside it, when present, is what a zoomed frame
// draws, so that 150 % and 200 % stay sharp. A missing or unreadable file
// gives an empty bitmap (size 0 x 0) that draws nothing.
#pragma once

#include <string>

#include "editor/vstgui/VSTGUIBase.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace VSTGUI {

class CBitmap : public CBaseObject {
public:
    explicit CBitmap(const CResourceDescription& desc);
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return surface != nullptr; }
    // The scale of the surface drawn (1, or 2 for the double-size file).
    double getSurfaceScale() const { return surfaceScale; }

    // Draws the part of the bitmap that starts at `offset` (bitmap pixels)
    // into `dest` (in the context's user units).
    void draw(cairo_t* cr, const CRect& dest, const CPoint& offset = {}) const;

    // Where resources are looked up: by default the bundle's
    // Contents/Resources/, found from this module's own path.
    static void setResourceDirectory(const std::string& dir);
    static std::string resourceDirectory();

private:
    cairo_surface_t* surface = nullptr;
    double surfaceScale = 1.0;
    CCoord width = 0;
    CCoord height = 0;
};

}  // namespace VSTGUI
