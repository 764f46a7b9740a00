// The Direct2D drawing context: the views' CDrawContext on a render target,
// between BeginDraw (at construction) and EndDraw (at destruction).
#pragma once

#include <vector>

#include "editor/vstgui/CDrawContext.h"
#include "editor/vstgui/direct2d/D2DGraphics.h"

namespace VSTGUI {

class D2DDrawContext final : public CDrawContext {
public:
    // Draws in view units, `scale` device pixels to the unit, clipped to
    // `clip` (view units; empty for all); bitmaps through the target's cache.
    D2DDrawContext(ComPtr<ID2D1RenderTarget> target, D2DBitmapCache* bitmaps, double scale, const CRect& clip);
    ~D2DDrawContext() override;
    D2DDrawContext(const D2DDrawContext&) = delete;
    D2DDrawContext& operator=(const D2DDrawContext&) = delete;

    void fillRect(const CRect& r, const CColor& c) override;
    void frameRect(const CRect& r, const CColor& c, CCoord lineWidth = 1) override;
    void drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth = 1) override;
    void drawPolyline(const CPoint* points, int count, const CColor& c, CCoord lineWidth = 1) override;
    void fillPolygon(const CPoint* points, int count, const CColor& c) override;
    void drawBitmap(const IPlatformBitmap& bitmap, double scale, const CRect& dest, const CPoint& offset) override;
    void drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                    CHoriTxtAlign align = kCenterText) override;
    void drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c) override;

protected:
    void pushArea(const CRect& area) override;
    void popArea() override;

private:
    ComPtr<ID2D1SolidColorBrush> brush(const CColor& c);
    ComPtr<ID2D1PathGeometry> path(const CPoint* points, int count, bool closed);
    void setOrigin();

    ComPtr<ID2D1RenderTarget> rt;
    D2DBitmapCache* bitmaps;
    double scale;
    std::vector<CPoint> origins;  // of the areas pushed
    int clips = 0;
};

}  // namespace VSTGUI
