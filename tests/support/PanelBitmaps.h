// The editor's bitmaps, their pixel sizes (each also exists at twice the size
// as <name>@2x.png), and the size a PNG's header gives.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace TestHost {

struct PanelBitmap {
    const char* name;
    uint32_t width;
    uint32_t height;
};

inline constexpr std::array<PanelBitmap, 11> kPanelBitmaps = {{
    {"panel", 720, 500},
    {"about", 720, 500},
    {"invalid", 720, 500},
    {"buttonInv", 29, 30},  // two 29 x 15 states, one above the other
    {"knob_L", 63, 63},
    {"knob_S", 45, 45},
    {"knob_handle_Br", 10, 10},
    {"knob_handle_Bk", 10, 10},
    {"slider_h_L", 75, 17},
    {"slider_h_S", 55, 17},
    {"slider_h_handle", 7, 17},
}};

// Width and height from a PNG's header; {0, 0} when the bytes are no PNG.
inline std::pair<uint32_t, uint32_t> pngSize(const unsigned char* bytes, std::size_t size) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char kHeader[4] = {'I', 'H', 'D', 'R'};
    if (!bytes || size < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes) ||
        !std::equal(std::begin(kHeader), std::end(kHeader), bytes + 12))
        return {0, 0};
    auto bigEndian = [bytes](std::size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    return {bigEndian(16), bigEndian(20)};
}

}  // namespace TestHost
