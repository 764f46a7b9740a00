/*
 * Draws the views' shapes, bitmaps and text on a Direct2D render target, mapping view units to
 * device pixels through one transform. Nested areas are kept as a stack of origins, each the sum
 * of those before it, and a count of the axis-aligned clips pushed lets the destructor pop any
 * still open before EndDraw. Brushes and path geometries are made per call, and when one cannot be
 * made the drawing is skipped. Bitmaps are drawn from device copies held by the cache given at
 * construction, and text through DirectWrite layouts.
 */
#include "editor/vstgui/direct2d/D2DDrawContext.h"

namespace VSTGUI {

namespace {

// D2D rectangles are given by their edges, as CRect is, so the values only narrow to float.
D2D1_RECT_F rectF(const CRect& r) {
    return {static_cast<FLOAT>(r.left), static_cast<FLOAT>(r.top), static_cast<FLOAT>(r.right),
            static_cast<FLOAT>(r.bottom)};
}

D2D1_POINT_2F pointF(const CPoint& p) { return {static_cast<FLOAT>(p.x), static_cast<FLOAT>(p.y)}; }

}  // namespace

D2DDrawContext::D2DDrawContext(ComPtr<ID2D1RenderTarget> target, D2DBitmapCache* cache, double s, const CRect& clip)
    : rt(std::move(target)), bitmaps(cache), scale(s) {
    // BeginDraw here and EndDraw in the destructor bracket every drawing call of this context in
    // one draw of the target.
    rt->BeginDraw();
    rt->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    rt->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // The base origin at (0, 0) is never popped, so origins.back() always has an element.
    origins.push_back({});
    setOrigin();
    if (!clip.isEmpty()) {
        rt->PushAxisAlignedClip(rectF(clip), D2D1_ANTIALIAS_MODE_ALIASED);
        ++clips;
    }
}

D2DDrawContext::~D2DDrawContext() {
    for (; clips > 0; --clips) rt->PopAxisAlignedClip();
    rt->EndDraw();
}

void D2DDrawContext::setOrigin() {
    const CPoint o = origins.back();
    const FLOAT k = static_cast<FLOAT>(scale);
    // A view point p lands on (p + o) * scale: at scale 2 and origin (10, 5) the point (3, 4)
    // lands on pixel (26, 18).
    const D2D1_MATRIX_3X2_F m = {k, 0, 0, k, static_cast<FLOAT>(o.x * scale), static_cast<FLOAT>(o.y * scale)};
    rt->SetTransform(&m);
}

void D2DDrawContext::pushArea(const CRect& area) {
    origins.push_back(CPoint(origins.back().x + area.left, origins.back().y + area.top));
    setOrigin();
    // The clip is given in the area's own coordinates and Direct2D transforms it by the matrix
    // just set, so it covers the area's rectangle on the target.
    rt->PushAxisAlignedClip(rectF(CRect(0, 0, area.getWidth(), area.getHeight())), D2D1_ANTIALIAS_MODE_ALIASED);
    ++clips;
}

void D2DDrawContext::popArea() {
    // With no area pushed there is nothing to pop, and the base origin stays.
    if (origins.size() < 2) return;
    rt->PopAxisAlignedClip();
    --clips;
    origins.pop_back();
    setOrigin();
}

ComPtr<ID2D1SolidColorBrush> D2DDrawContext::brush(const CColor& c) {
    ComPtr<ID2D1SolidColorBrush> b;
    const D2D1_COLOR_F color = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
    // When creation fails b stays null, and the callers then draw nothing.
    rt->CreateSolidColorBrush(&color, nullptr, &b);
    return b;
}

ComPtr<ID2D1PathGeometry> D2DDrawContext::path(const CPoint* points, int count, bool closed) {
    ComPtr<ID2D1PathGeometry> geometry;
    ComPtr<ID2D1GeometrySink> sink;
    // Null when the geometry cannot be made or opened; points has to hold count entries, at least
    // one.
    if (FAILED(d2dFactories().d2d->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) return nullptr;
    // Closed figures are filled, for polygons; open ones are hollow, for polylines.
    sink->BeginFigure(pointF(points[0]), closed ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    for (int i = 1; i < count; ++i) sink->AddLine(pointF(points[i]));
    sink->EndFigure(closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    if (FAILED(sink->Close())) return nullptr;
    return geometry;
}

void D2DDrawContext::fillRect(const CRect& r, const CColor& c) {
    if (c.alpha == 0 || r.isEmpty()) return;
    if (auto b = brush(c)) rt->FillRectangle(rectF(r), b.Get());
}

void D2DDrawContext::frameRect(const CRect& r, const CColor& c, CCoord lineWidth) {
    if (c.alpha == 0 || r.isEmpty()) return;
    // The half-width inset keeps the centred stroke inside r: with r from 10 to 30 and width 2 the
    // rectangle runs from 11 to 29.
    const double h = lineWidth / 2;
    if (auto b = brush(c))
        rt->DrawRectangle(rectF(CRect(r.left + h, r.top + h, r.right - h, r.bottom - h)), b.Get(),
                          static_cast<FLOAT>(lineWidth));
}

void D2DDrawContext::drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth) {
    if (auto br = brush(c))
        rt->DrawLine(pointF(a), pointF(b), br.Get(), static_cast<FLOAT>(lineWidth), d2dFactories().roundCaps.Get());
}

void D2DDrawContext::drawPolyline(const CPoint* points, int count, const CColor& c, CCoord lineWidth) {
    if (count < 2) return;
    auto b = brush(c);
    auto geometry = path(points, count, false);
    if (b && geometry) rt->DrawGeometry(geometry.Get(), b.Get(), static_cast<FLOAT>(lineWidth), nullptr);
}

void D2DDrawContext::fillPolygon(const CPoint* points, int count, const CColor& c) {
    if (count < 3) return;
    auto b = brush(c);
    auto geometry = path(points, count, true);
    if (b && geometry) rt->FillGeometry(geometry.Get(), b.Get(), nullptr);
}

void D2DDrawContext::drawBitmap(const IPlatformBitmap& bitmap, double bitmapScale, const CRect& dest,
                                const CPoint& offset) {
    // Empty destinations and zero, negative or NaN scales draw nothing.
    if (dest.isEmpty() || !(bitmapScale > 0)) return;
    const auto& source = static_cast<const D2DBitmap&>(bitmap);
    // Device bitmaps belong to one target, so the cache makes one per source bitmap at first use;
    // with no cache nothing is drawn.
    ID2D1Bitmap* drawn = bitmaps ? bitmaps->get(rt.Get(), source) : nullptr;
    if (!drawn) return;
    // The whole bitmap in view units, placed so that offset lands at dest's corner: 200 pixels at
    // scale 2 are 100 units, and with dest.left 50 and offset.x 20 it spans 30 to 130 before the
    // clip to dest.
    const CRect whole(dest.left - offset.x, dest.top - offset.y, dest.left - offset.x + source.pixelWidth() / bitmapScale,
                      dest.top - offset.y + source.pixelHeight() / bitmapScale);
    rt->PushAxisAlignedClip(rectF(dest), D2D1_ANTIALIAS_MODE_ALIASED);
    const D2D1_RECT_F target = rectF(whole);
    rt->DrawBitmap(drawn, &target, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    rt->PopAxisAlignedClip();
}

void D2DDrawContext::drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                                CHoriTxtAlign align) {
    if (text.empty() || r.isEmpty() || c.alpha == 0) return;
    auto layout = d2dTextLayout(text, font);
    auto b = brush(c);
    DWRITE_TEXT_METRICS metrics{};
    if (!layout || !b || FAILED(layout->GetMetrics(&metrics))) return;
    // Trailing spaces count toward the width, so right and centred alignment leave room for them.
    const double w = metrics.widthIncludingTrailingWhitespace;
    double x = r.left;
    // A text wider than r starts left of it and the clip cuts it on both sides.
    if (align == kCenterText) x = r.left + (r.getWidth() - w) / 2;
    else if (align == kRightText) x = r.right - w;
    const double y = r.top + (r.getHeight() - metrics.height) / 2;
    rt->PushAxisAlignedClip(rectF(r), D2D1_ANTIALIAS_MODE_ALIASED);
    rt->DrawTextLayout(pointF(CPoint(x, y)), layout.Get(), b.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
    rt->PopAxisAlignedClip();
}

void D2DDrawContext::drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c) {
    if (text.empty()) return;
    auto layout = d2dTextLayout(text, font);
    auto b = brush(c);
    // where is the layout's top-left corner, not its baseline.
    if (layout && b) rt->DrawTextLayout(pointF(where), layout.Get(), b.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE);
}

}  // namespace VSTGUI
