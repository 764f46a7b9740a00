// A bitmap from the module's PNG resources. "name.png" gives the size; a
// double-size "name@2x.png" beside it, when present, is what a zoomed frame
// draws, so that 150 % and 200 % stay sharp. A missing or unreadable file
// gives an empty bitmap (size 0 x 0) that draws nothing.
#pragma once

#include <memory>
#include <string>

#include "editor/vstgui/IPlatformGraphics.h"
#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

class CDrawContext;

class CBitmap : public CBaseObject {
public:
    explicit CBitmap(const CResourceDescription& desc);
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return image != nullptr; }
    // The scale of the image drawn (1, or 2 for the double-size file).
    double getSurfaceScale() const { return surfaceScale; }

    // Draws the part of the bitmap that starts at `offset` (bitmap pixels)
    // into `dest` (view units).
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = {}) const;

    // Where resources are looked up: by default the module's own (the
    // bundle's Contents/Resources on Linux, built into the module on
    // Windows), as the graphics backend finds them.
    static void setResourceDirectory(const std::string& dir);
    static std::string resourceDirectory();

private:
    std::unique_ptr<IPlatformBitmap> image;
    double surfaceScale = 1.0;
    CCoord width = 0;
    CCoord height = 0;
};

}  // namespace VSTGUI
