// Through the WIC files of the Windows test host (WicPng.h), whose images
// have the same layout as the layer's.
#include "support/PngFile.h"
#include "support/WicPng.h"

namespace TestHost {

bool savePng(const VSTGUI::PixelImage& image, const std::string& path) {
    ScreenImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels = image.pixels;
    return !out.empty() && writePng(out, path);
}

VSTGUI::PixelImage loadPng(const std::string& path) {
    ScreenImage in = readPng(path);
    VSTGUI::PixelImage image;
    image.width = in.width;
    image.height = in.height;
    image.pixels = std::move(in.pixels);
    return image;
}

}  // namespace TestHost
