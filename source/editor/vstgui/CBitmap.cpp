#include "editor/vstgui/CBitmap.h"

#include <cairo.h>
#include <dlfcn.h>

#include <mutex>

namespace VSTGUI {

namespace {

std::mutex& directoryMutex() {
    static std::mutex m;
    return m;
}

std::string& directoryOverride() {
    static std::string dir;
    return dir;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder of the module that holds this code: the bundle's
// Contents/<arch>-linux/, so the resources are in ../Resources.
std::string moduleResourceDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleResourceDirectory), &info) == 0 || !info.dli_fname) return {};
    return parentOf(parentOf(info.dli_fname)) + "/Resources";
}

cairo_surface_t* loadPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(s) <= 0 ||
        cairo_image_surface_get_height(s) <= 0) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

std::string doubleSizeName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return name + "@2x";
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

}  // namespace

void CBitmap::setResourceDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(directoryMutex());
    directoryOverride() = dir;
}

std::string CBitmap::resourceDirectory() {
    {
        std::lock_guard<std::mutex> lock(directoryMutex());
        if (!directoryOverride().empty()) return directoryOverride();
    }
    return moduleResourceDirectory();
}

CBitmap::CBitmap(const CResourceDescription& desc) {
    const std::string& name = desc.name();
    // Only plain file names: a resource name never leaves the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
    const std::string dir = resourceDirectory() + "/";
    cairo_surface_t* normal = loadPng(dir + name);
    cairo_surface_t* doubled = loadPng(dir + doubleSizeName(name));
    if (normal) {
        width = cairo_image_surface_get_width(normal);
        height = cairo_image_surface_get_height(normal);
        // The double-size file serves only when it is exactly twice the size.
        if (doubled && cairo_image_surface_get_width(doubled) == 2 * width &&
            cairo_image_surface_get_height(doubled) == 2 * height) {
            cairo_surface_destroy(normal);
            surface = doubled;
            surfaceScale = 2.0;
        } else {
            if (doubled) cairo_surface_destroy(doubled);
            surface = normal;
        }
    } else if (doubled) {
        surface = doubled;
        surfaceScale = 2.0;
        width = cairo_image_surface_get_width(doubled) / 2;
        height = cairo_image_surface_get_height(doubled) / 2;
    }
}

CBitmap::~CBitmap() {
    if (surface) cairo_surface_destroy(surface);
}

void CBitmap::draw(cairo_t* cr, const CRect& dest, const CPoint& offset) const {
    if (!surface || !cr || dest.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
    cairo_clip(cr);
    cairo_translate(cr, dest.left - offset.x, dest.top - offset.y);
    cairo_scale(cr, 1.0 / surfaceScale, 1.0 / surfaceScale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace VSTGUI
