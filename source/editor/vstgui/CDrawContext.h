// Drawing in view units (the frame's zoom is the context's scale): filled and
// framed rectangles, lines, polygons, bitmaps, and text (several lines where
// the text holds line feeds). The graphics backend of the build (see
// IPlatformGraphics.h) implements it.
#pragma once

#include <string>

#include "editor/vstgui/IPlatformGraphics.h"
#include "editor/vstgui/VSTGUIBase.h"

namespace VSTGUI {

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

class CDrawContext {
public:
    virtual ~CDrawContext() = default;

    // While it lives, drawing goes into `area`: the origin at its top-left
    // corner, clipped to it.
    class AreaScope {
    public:
        AreaScope(CDrawContext& context, const CRect& area) : context(context) { context.pushArea(area); }
        ~AreaScope() { context.popArea(); }
        AreaScope(const AreaScope&) = delete;
        AreaScope& operator=(const AreaScope&) = delete;

    private:
        CDrawContext& context;
    };

    virtual void fillRect(const CRect& r, const CColor& c) = 0;
    // A frame of `lineWidth` inside `r`.
    virtual void frameRect(const CRect& r, const CColor& c, CCoord lineWidth = 1) = 0;
    // A line with round ends.
    virtual void drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth = 1) = 0;
    // An open path through the points, square-cut ends and mitred joins.
    virtual void drawPolyline(const CPoint* points, int count, const CColor& c, CCoord lineWidth = 1) = 0;
    virtual void fillPolygon(const CPoint* points, int count, const CColor& c) = 0;
    // The part of `bitmap` (drawn `scale` bitmap pixels to the view unit)
    // that starts at `offset` (view units) into `dest`, clipped to `dest`.
    virtual void drawBitmap(const IPlatformBitmap& bitmap, double scale, const CRect& dest, const CPoint& offset) = 0;
    // Text in `r`, vertically centred, aligned as asked; clipped to `r`.
    virtual void drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                            CHoriTxtAlign align = kCenterText) = 0;
    // Text whose top-left corner is at `where`, lines as the text breaks them.
    virtual void drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c) = 0;

    // Size of the text in view units (several lines where it breaks).
    static CPoint textSize(const std::string& text, CFontRef font) {
        return getPlatformGraphics().textSize(text, font);
    }
    // Characters of the text that the fonts have no glyph for.
    static int missingGlyphs(const std::string& text, CFontRef font) {
        return getPlatformGraphics().missingGlyphs(text, font);
    }

protected:
    virtual void pushArea(const CRect& area) = 0;
    virtual void popArea() = 0;
};

}  // namespace VSTGUI
