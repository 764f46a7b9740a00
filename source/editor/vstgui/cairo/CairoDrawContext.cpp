/*
 * Draws the views' shapes, bitmaps and text through cairo, with text laid out by pango. Each text
 * call builds a fresh PangoLayout through makeLayout and releases it after use. The static
 * measuring calls lay text out on a 1x1 context of their own, so sizes can be had without any
 * surface to draw on. Areas nest through cairo's save and restore, so each pushArea has to be
 * matched by a popArea on the same context.
 */
#include "editor/vstgui/cairo/CairoDrawContext.h"

#include <cairo.h>
#include <dlfcn.h>
#include <pango/pangocairo.h>

#include <mutex>

#include "editor/vstgui/cairo/CairoGraphics.h"

namespace VSTGUI {

namespace {

// Colour channels run from 0 to 255 and cairo takes 0 to 1, so 255 becomes 1.0 and 128 about 0.5.
void setColor(cairo_t* cr, const CColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Pango registers its types with GLib (its font maps among them) when first
// used, and GLib keeps them for the life of the process, pointing into
// pango's code, as GLib stays loaded itself. A host that unloads this module
// (and with it pango, where nothing else had loaded it) and loads it again
// would find them there pointing into unmapped code. So from the first
// text, pangocairo and the libraries it links (pango, pangoft2, cairo,
// fontconfig, GLib) stay loaded until the process ends; this module still
// unloads, and its next load starts afresh.
void keepTextLibrariesLoaded() {
    // call_once takes a single reference per load of this module, however many texts are laid out.
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        // dladdr names the file of the shared library that holds pango_cairo_create_layout; when
        // it cannot, nothing is pinned and text is still drawn.
        if (dladdr(reinterpret_cast<void*>(&pango_cairo_create_layout), &info) == 0 || !info.dli_fname) return;
        // A reference of its own, never dropped, on the library already loaded.
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

// Layout of valid UTF-8 text (invalid bytes are replaced, never passed on).
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, CFontRef font) {
    keepTextLibrariesLoaded();
    // The layout takes cr's font map and transform; the caller owns it and has to g_object_unref
    // it.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string((font ? font : kNormalFont)->getName().c_str());
    // The absolute size is in device units times PANGO_SCALE, so a font of size 12 asks for an em
    // of 12 units (12288 pango units), with no conversion from points.
    pango_font_description_set_absolute_size(desc, (font ? font : kNormalFont)->getSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting of metrics and outlines is off, so glyph advances are not rounded to whole pixels
    // and a width measured on the 1x1 context matches the width drawn at any scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // This is needed after the context's font options change, or the layout keeps the metrics it
    // had before them.
    pango_layout_context_changed(layout);
    const char* end = nullptr;
    // Valid text goes to pango as it is, with its byte length.
    if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), &end)) {
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    } else {
        // g_utf8_make_valid replaces each invalid sequence with U+FFFD and returns a
        // nul-terminated copy, hence the -1 length and the g_free.
        gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    return layout;
}

// A context for measuring text without drawing, made at the first
// measure and destroyed with the module.
class MeasuringContext {
public:
    // A 1x1 surface is enough because measuring only lays text out; surface is made before cr
    // because members are initialized in declaration order.
    MeasuringContext() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr(cairo_create(surface)) {}
    ~MeasuringContext() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    MeasuringContext(const MeasuringContext&) = delete;
    MeasuringContext& operator=(const MeasuringContext&) = delete;
    cairo_t* context() const { return cr; }

private:
    cairo_surface_t* surface;
    cairo_t* cr;
};

cairo_t* measuringContext() {
    // A function-local static is built once, thread-safely, at the first measure.
    static const MeasuringContext measuring;
    return measuring.context();
}

}  // namespace

CairoDrawContext::~CairoDrawContext() {
    // Only a context handed over with takeOver is destroyed; a borrowed one stays with its owner.
    if (owned) cairo_destroy(cr);
}

void CairoDrawContext::pushArea(const CRect& area) {
    // popArea's restore undoes both the translation and the clip, so nested areas add up: an area
    // at (10, 20) inside one at (5, 5) draws its (0, 0) at (15, 25).
    cairo_save(cr);
    cairo_translate(cr, area.left, area.top);
    cairo_rectangle(cr, 0, 0, area.getWidth(), area.getHeight());
    cairo_clip(cr);
}

void CairoDrawContext::popArea() { cairo_restore(cr); }

void CairoDrawContext::fillRect(const CRect& r, const CColor& c) {
    // A fully transparent colour or an empty rectangle draws nothing and skips the cairo calls.
    if (c.alpha == 0 || r.isEmpty()) return;
    setColor(cr, c);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_fill(cr);
}

void CairoDrawContext::frameRect(const CRect& r, const CColor& c, CCoord lineWidth) {
    if (c.alpha == 0 || r.isEmpty()) return;
    setColor(cr, c);
    cairo_set_line_width(cr, lineWidth);
    // The stroke is centred on the path, so the inset of half the line width keeps the frame
    // inside r: with r from 10 to 30 and width 2 the path runs from 11 to 29 and the ink covers 10
    // to 30.
    const double h = lineWidth / 2;
    cairo_rectangle(cr, r.left + h, r.top + h, r.getWidth() - lineWidth, r.getHeight() - lineWidth);
    cairo_stroke(cr);
}

void CairoDrawContext::drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth) {
    setColor(cr, c);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void CairoDrawContext::drawPolyline(const CPoint* points, int count, const CColor& c, CCoord lineWidth) {
    if (count < 2) return;
    // Saved and restored so that the butt cap and miter join set here do not outlast the call.
    cairo_save(cr);
    setColor(cr, c);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CairoDrawContext::fillPolygon(const CPoint* points, int count, const CColor& c) {
    // A polygon needs at least three points to enclose an area.
    if (count < 3) return;
    setColor(cr, c);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void CairoDrawContext::drawBitmap(const IPlatformBitmap& bitmap, double scale, const CRect& dest,
                                  const CPoint& offset) {
    // The negated comparison turns away zero, negative and NaN scales alike.
    if (dest.isEmpty() || !(scale > 0)) return;
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
    cairo_clip(cr);
    // offset is the point of the bitmap, in view units, that lands at dest's top-left corner; the
    // 1/scale factor turns pixels into view units, so a bitmap 200 pixels wide at scale 2 covers
    // 100 units.
    cairo_translate(cr, dest.left - offset.x, dest.top - offset.y);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, static_cast<const CairoBitmap&>(bitmap).surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CairoDrawContext::drawString(const std::string& text, const CRect& r, CFontRef font, const CColor& c,
                                  CHoriTxtAlign align) {
    if (text.empty() || r.isEmpty() || c.alpha == 0) return;
    PangoLayout* layout = makeLayout(cr, text, font);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango extents come in PANGO_SCALE units (1024 to the unit), so a logical width of 40960 is
    // 40 units.
    const double w = static_cast<double>(logical.width) / PANGO_SCALE;
    const double h = static_cast<double>(logical.height) / PANGO_SCALE;
    double x = r.left;
    // A 40-unit text centred in r from 0 to 100 starts at x 30; a text wider than r starts left of
    // r.left and the clip below cuts it on both sides.
    if (align == kCenterText) x = r.left + (r.getWidth() - w) / 2;
    else if (align == kRightText) x = r.right - w;
    // Vertical centring uses the logical height, which spans the font's ascent and descent and not
    // only the inked glyphs.
    const double y = r.top + (r.getHeight() - h) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    setColor(cr, c);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void CairoDrawContext::drawText(const std::string& text, const CPoint& where, CFontRef font, const CColor& c) {
    if (text.empty()) return;
    PangoLayout* layout = makeLayout(cr, text, font);
    setColor(cr, c);
    // The current point becomes the layout's top-left corner, so where is the text's top-left and
    // not its baseline.
    cairo_move_to(cr, where.x, where.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

CPoint CairoDrawContext::measure(const std::string& text, CFontRef font) {
    // Empty text measures zero by zero without building a layout.
    if (text.empty()) return {};
    // The shared 1x1 context is used with the same font options as drawing, so nothing needs a
    // window to measure.
    PangoLayout* layout = makeLayout(measuringContext(), text, font);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

int CairoDrawContext::countMissingGlyphs(const std::string& text, CFontRef font) {
    if (text.empty()) return 0;
    PangoLayout* layout = makeLayout(measuringContext(), text, font);
    // Pango counts the glyphs for which no font, after its own fallback, had the character.
    const int n = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return n;
}

}  // namespace VSTGUI
