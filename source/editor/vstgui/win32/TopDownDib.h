// The description of a 32-bit top-down DIB of opaque BGRA words: what the
// frame paints from its back buffer and what a capture of a window reads.
// Windows only: include after <windows.h>.
#pragma once

namespace VSTGUI {

inline BITMAPINFO topDownDib(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace VSTGUI
