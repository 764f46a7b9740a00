// The cairo and pango drawing context: the views' CDrawContext on a cairo
// context (on an image surface or a window's surface), which it destroys
// with itself when it was handed over.
#pragma once

#include "editor/vstgui/CDrawContext.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {

class CairoDrawContext final : public CDrawContext {
public:
    explicit CairoDrawContext(cairo_t* context, bool takeOver = false) : cr(context), owned(takeOver) {}
    ~CairoDrawContext() override;
    CairoDrawContext(const CairoDrawContext&) = delete;
    CairoDrawContext& operator=(const CairoDrawContext&) = delete;

    void fillRect(const CRect& r, const CColor& c) override;
    void frameRect(const CRect& r, const CColor& c, CCoord lineWidth = 1) override;
    void drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth = 1) override;
    void drawPolyline(const CPoint* points, int count, const CColor& c, CCoord lineWidth = 1) override;
    void fillPolygon(const CPoint* points, int count, const CColor& c) override;
    void drawBitmap(const IPlatformBitmap& bitmap, double scale, const CRect& dest, const CPoint& offset) override;
    void drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                    CHoriTxtAlign align = kCenterText) override;
    void drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c) override;

    // Text measuring for the backend (a context of its own, drawing nothing).
    static CPoint measure(const std::string& text, CFontRef font);
    static int countMissingGlyphs(const std::string& text, CFontRef font);

protected:
    void pushArea(const CRect& area) override;
    void popArea() override;

private:
    cairo_t* cr;
    bool owned;
};

}  // namespace VSTGUI
