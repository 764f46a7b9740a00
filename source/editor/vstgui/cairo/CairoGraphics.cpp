// The cairo backend of the view layer: its getPlatformGraphics() and the
// panel's normal font as fontconfig names it.
#include "editor/vstgui/cairo/CairoGraphics.h"

#include <cairo.h>

#include <cstring>

#include "editor/vstgui/cairo/CairoDrawContext.h"
#include "sdk/ModuleServices.h"

namespace VSTGUI {

namespace {

// The families are in the order pango tries them, with a size of 12 units.
const CFontDesc normalFont("Liberation Sans, IPAGothic", 12);

std::string parentOf(const std::string& path) {
    // "/p/X.vst3/Contents/x86_64-linux" gives "/p/X.vst3/Contents"; a path without a slash gives
    // ".", and "/lib" gives an empty string.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

cairo_surface_t* loadPng(const std::string& path) {
    // cairo returns an error surface rather than null when the file is missing or not a PNG, and
    // it still has to be destroyed; a zero-sized image counts as a failure too.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) <= 0 ||
        cairo_image_surface_get_height(s) <= 0) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

class CairoGraphics final : public IPlatformGraphics {
public:
    std::unique_ptr<IPlatformBitmap> loadResource(const std::string& directory,
                                                  const std::string& name) const override {
        cairo_surface_t* s = loadPng(directory + "/" + name);
        return s ? std::make_unique<CairoBitmap>(s) : nullptr;
    }

    // The module lies in the bundle's Contents/<arch>-linux/, so the
    // resources are in ../Resources.
    std::string moduleResourceDirectory() const override {
        const std::string folder = Tolmer::moduleFolder();
        // When the module's folder is not known, the directory is empty rather than one relative
        // to the current folder.
        return folder.empty() ? std::string() : parentOf(folder) + "/Resources";
    }

    std::unique_ptr<IPlatformOffscreen> createOffscreen(int width, int height) const override {
        if (width <= 0 || height <= 0) return nullptr;
        // cairo starts the pixels at zero, which in RGB24 is opaque black; a size that is too
        // large gives an error surface, which the next line catches.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        return std::make_unique<CairoOffscreen>(s);
    }

    CPoint textSize(const std::string& text, CFontRef font) const override {
        return CairoDrawContext::measure(text, font);
    }

    int missingGlyphs(const std::string& text, CFontRef font) const override {
        return CairoDrawContext::countMissingGlyphs(text, font);
    }
};

}  // namespace

const CFontRef kNormalFont = &normalFont;

const IPlatformGraphics& getPlatformGraphics() {
    static const CairoGraphics graphics;
    return graphics;
}

CairoSurface::~CairoSurface() { cairo_surface_destroy(surface_); }

int CairoSurface::width() const { return cairo_image_surface_get_width(surface_); }

int CairoSurface::height() const { return cairo_image_surface_get_height(surface_); }

std::unique_ptr<CDrawContext> CairoOffscreen::createDrawContext(double scale, const CRect& clip) {
    cairo_t* cr = cairo_create(surface());
    // Scaling before clipping puts the clip in view units: a clip 10 units wide at scale 2 covers
    // 20 pixels.
    cairo_scale(cr, scale, scale);
    if (!clip.isEmpty()) {
        cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
        cairo_clip(cr);
    }
    // The draw context takes over cr and destroys it with itself; the surface stays with this
    // offscreen.
    return std::make_unique<CairoDrawContext>(cr, true);
}

void CairoOffscreen::flush() { cairo_surface_flush(surface()); }

std::unique_ptr<IPlatformOffscreen> CairoOffscreen::copy() const {
    // The copy has the same size and format and owns a surface of its own.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width(), height());
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return std::make_unique<CairoOffscreen>(out);
}

PixelImage CairoOffscreen::pixels() const {
    // The flush is needed before the surface's memory is read directly, so that drawing still
    // pending is in it.
    cairo_surface_flush(surface());
    PixelImage image;
    image.width = width();
    image.height = height();
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const unsigned char* data = cairo_image_surface_get_data(surface());
    const int stride = cairo_image_surface_get_stride(surface());
    // Rows are copied one at a time because cairo's stride can be wider than width * 4 bytes.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)], data + y * stride,
                    static_cast<size_t>(image.width) * 4);
    // cairo leaves the top byte of an RGB24 pixel undefined, so it is cleared and each pixel reads
    // 0x00RRGGBB.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFFu;
    return image;
}

}  // namespace VSTGUI
