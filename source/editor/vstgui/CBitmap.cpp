/*
 * Loads a bitmap and its double-size variant from a resource directory and draws whichever image
 * it kept. The directory is a process-wide override guarded by a mutex; when the override is
 * empty, the graphics backend's module directory is used. The constructor asks the backend for
 * both files and keeps the double one only when its size matches, recording its scale so that
 * draw() can pass it to the context.
 */
#include "editor/vstgui/CBitmap.h"

#include <mutex>

#include "editor/vstgui/CDrawContext.h"

namespace VSTGUI {

namespace {

// A function-local static, created on first use, so the static setter works before any other
// static is ready.
std::mutex& directoryMutex() {
    static std::mutex m;
    return m;
}

std::string& directoryOverride() {
    static std::string dir;
    return dir;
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

// The override is copied out under the lock, and the backend is asked outside it. Setting an empty
// directory restores the default.
std::string CBitmap::resourceDirectory() {
    {
        std::lock_guard<std::mutex> lock(directoryMutex());
        if (!directoryOverride().empty()) return directoryOverride();
    }
    return getPlatformGraphics().moduleResourceDirectory();
}

CBitmap::CBitmap(const CResourceDescription& desc) {
    const std::string& name = desc.name();
    // Only plain file names: a resource name never leaves the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
    const IPlatformGraphics& graphics = getPlatformGraphics();
    const std::string dir = resourceDirectory();
    std::unique_ptr<IPlatformBitmap> normal = graphics.loadResource(dir, name);
    std::unique_ptr<IPlatformBitmap> doubled = graphics.loadResource(dir, doubleSizeName(name));
    // A double-size file of the wrong size is released when the constructor ends.
    if (normal) {
        width = normal->pixelWidth();
        height = normal->pixelHeight();
        // The double-size file serves only when it is exactly twice the size.
        if (doubled && doubled->pixelWidth() == 2 * normal->pixelWidth() &&
            doubled->pixelHeight() == 2 * normal->pixelHeight()) {
            image = std::move(doubled);
            surfaceScale = 2.0;
        } else {
            image = std::move(normal);
        }
    } else if (doubled) {
        // Only the double file exists, so its size is halved: 200 x 80 pixels give a 100 x 40
        // bitmap.
        width = doubled->pixelWidth() / 2;
        height = doubled->pixelHeight() / 2;
        image = std::move(doubled);
        surfaceScale = 2.0;
    }
}

CBitmap::~CBitmap() = default;

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) const {
    if (!image || !context || dest.isEmpty()) return;
    context->drawBitmap(*image, surfaceScale, dest, offset);
}

}  // namespace VSTGUI
