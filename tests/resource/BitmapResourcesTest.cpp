// The editor's bitmaps: committed PNGs at the pixel sizes the panel is laid
// out for, each with a double-size copy, and what the generator under tools/
// draws from its description (within the tolerance of support/ImageCompare.h).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/PanelBitmaps.h"
#if !defined(_WIN32)
#include "support/ImageCompare.h"  // cairo
#endif

namespace {

namespace fs = std::filesystem;

using TestHost::kPanelBitmaps;
using Bitmap = TestHost::PanelBitmap;

const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path kResources = kRoot / "resource";
const fs::path kGenerator = kRoot / "tools" / "draw_panel_art.py";
constexpr const char* kPython = "/usr/bin/python3";

std::vector<unsigned char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from the PNG header; {0, 0} when the file is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& path) {
    const std::vector<unsigned char> bytes = readFile(path);
    return TestHost::pngSize(bytes.data(), bytes.size());
}

// A shell command line: the words joined by blanks, each path in single quotes.
std::string command(std::initializer_list<std::string> words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line.append(" ");
        line.append(word);
    }
    return line;
}

std::string quoted(const fs::path& path) {
    std::string text("'");
    text.append(path.string());
    text.append("'");
    return text;
}

TEST(BitmapResources, EveryBitmapHasItsPixelSizeAndADoubleSizeCopy) {
    for (const Bitmap& b : kPanelBitmaps) {
        const fs::path normal = kResources / std::string(b.name).append(".png");
        const fs::path twice = kResources / std::string(b.name).append("@2x.png");
        ASSERT_TRUE(fs::exists(normal)) << normal;
        ASSERT_TRUE(fs::exists(twice)) << twice;
        EXPECT_EQ(pngSize(normal), std::make_pair(b.width, b.height)) << normal;
        EXPECT_EQ(pngSize(twice), std::make_pair(2 * b.width, 2 * b.height)) << twice;
    }
}

// The pixels of a drawn bitmap against the committed one.
#if defined(_WIN32)
void expectSamePixels(const fs::path&, const fs::path&) {}  // the test is skipped there
#else
void expectSamePixels(const fs::path& drawn, const fs::path& committed) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(drawn.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(committed.c_str());
    const bool loaded =
        cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS;
    EXPECT_TRUE(loaded) << drawn << " or " << committed;
    if (loaded) {
        const TestHost::ImageDifference d = TestHost::compareImages(a, b);
        EXPECT_TRUE(d.matches()) << committed << ": " << d << "; run tools/draw_panel_art.py and commit resource/";
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
}
#endif

TEST(BitmapResources, GeneratorRedrawsTheCommittedFiles) {
#if defined(_WIN32)
    GTEST_SKIP() << "the generator runs with the build machine's python3 and shell, which Windows programs lack";
#endif
    const std::string probe = command({kPython, "-c 'import cairo' >/dev/null 2>&1"});
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3-cairo is not installed";
    // Without the fonts cairo would draw the captions in another face.
    if (!fs::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"))
        GTEST_SKIP() << "fonts-liberation2 is not installed";

    std::string folder("tolmer_bitmaps_");
    folder.append(std::to_string(::getpid()));
    const fs::path out = fs::temp_directory_path() / folder;
    fs::remove_all(out);
    const std::string draw = command({kPython, quoted(kGenerator), quoted(out)});
    ASSERT_EQ(std::system(draw.c_str()), 0) << draw;

    // Byte-equal files are the normal case; otherwise the pixels must agree
    // within the tolerance of the editor's reference renders (another zlib
    // packs the same image differently; another cairo, pixman or freetype
    // shades edges and glyphs a little differently).
    for (const Bitmap& b : kPanelBitmaps)
        for (const char* suffix : {".png", "@2x.png"}) {
            std::string file(b.name);
            file.append(suffix);
            if (readFile(out / file) != readFile(kResources / file)) expectSamePixels(out / file, kResources / file);
        }
    fs::remove_all(out);
}

}  // namespace
