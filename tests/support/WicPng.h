// PNG files on Windows, through the Windows Imaging Component: the test
// programs there write their screenshots with it and read the references
// (the Linux renders) back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestHost {

// Pixels as shown: one word per pixel, 0x00RRGGBB, rows top down.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// False when the file cannot be written.
bool writePng(const ScreenImage& image, const std::string& path);
// Empty when the file is missing or no PNG.
ScreenImage readPng(const std::string& path);

}  // namespace TestHost
