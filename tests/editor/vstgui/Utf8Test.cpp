// The UTF-8 encoder of the text entry and the host texts: each length at its
// boundaries, and nothing for a value that is no code point.
#include <gtest/gtest.h>

#include <string>

#include "editor/vstgui/Utf8.h"

namespace {

TEST(Utf8, EncodesEachLengthAtItsBoundsAndNothingBeyondTheLastCodePoint) {
    struct Case {
        char32_t c;
        std::string bytes;
    };
    const Case cases[] = {
        {0x0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},  // é
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},  // €
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F3B8, "\xF0\x9F\x8E\xB8"},  // guitar
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const Case& k : cases) {
        std::string out = "x";
        VSTGUI::appendUtf8(out, k.c);
        EXPECT_EQ(out, "x" + k.bytes) << std::hex << static_cast<unsigned long>(k.c);
    }
}

}  // namespace
