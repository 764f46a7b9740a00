/*
 * Walks the UTF-16 code units and appends each code point as UTF-8. A high surrogate followed by a
 * low one makes one code point, and any half left without its partner becomes U+FFFD.
 */
#include "editor/HostText.h"

#include "editor/vstgui/Utf8.h"

namespace Tolmer {

namespace {

using VSTGUI::appendUtf8;

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string utf16ToUtf8(const char16_t* text, std::size_t maxUnits) {
    std::string out;
    if (!text) return out;
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                ++i;
            } else {
                appendUtf8(out, kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace Tolmer
