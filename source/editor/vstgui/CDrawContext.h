// Drawing into a cairo context in view units (the frame's zoom is the
// context's scale): filled and framed rectangles, lines, and text laid out
// with pango (several lines where the text holds line feeds).
#pragma once

#include <string>

#include "editor/vstgui/VSTGUIBase.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

class CDrawContext {
public:
    explicit CDrawContext(cairo_t* context) : cr(context) {}
    cairo_t* cairo() const { return cr; }

    // While it lives, drawing goes into `area`: the origin at its top-left
    // corner, clipped to it.
    class AreaScope {
    public:
        AreaScope(CDrawContext& context, const CRect& area);
        ~AreaScope();
        AreaScope(const AreaScope&) = delete;
        AreaScope& operator=(const AreaScope&) = delete;

    private:
        cairo_t* cr;
    };

    void fillRect(const CRect& r, const CColor& c);
    // A one-pixel frame inside `r`.
    void frameRect(const CRect& r, const CColor& c, CCoord lineWidth = 1);
    void drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth = 1);
    void fillPolygon(const CPoint* points, int count, const CColor& c);
    // Text in `r`, vertically centred, aligned as asked; clipped to `r`.
    void drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                    CHoriTxtAlign align = kCenterText);
    // Text whose top-left corner is at `where`, lines as the text breaks them.
    void drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c);

    // Size of the text in view units (several lines where it breaks).
    static CPoint textSize(const std::string& text, CFontRef font);
    // Characters of the text that the fonts have no glyph for.
    static int missingGlyphs(const std::string& text, CFontRef font);

private:
    cairo_t* cr;
};

}  // namespace VSTGUI
