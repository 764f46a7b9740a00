// Stand-in bitmaps for editor tests, drawn here at the names and sizes of
// the panel's resources (and a double-size copy of some), so that renders
// do not depend on the artwork. Also a broken file. Painted by our own few
// lines (shapes with their edges' coverage), the same on every platform.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/RgbaPng.h"

namespace TestHost {

// Writes a set of small PNG files into a new temporary directory when constructed, and removes
// that directory when destroyed. Tests point the editor at directory(). Each image is drawn by a
// static painter onto a Canvas, in logical units, and written at scale 1, and at scale 2 as well
// when asked.
class PlaceholderBitmaps {
public:
    PlaceholderBitmaps() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        std::error_code error;
        // Up to 100 random names are tried. create_directory returns false for a name that already
        // exists, so a taken name is skipped rather than shared.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / ("tolmer-bitmaps-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) {
                dir = candidate.string();
                break;
            }
        }
        // If every attempt fails, the files go straight into the temp directory. The destructor
        // compares against that same path so that it never removes the shared temp directory.
        if (dir.empty()) dir = base.string();
        // Only knob_L and knob_handle_Br get an @2x copy, drawn at twice the pixel size by the
        // same painter.
        write("panel.png", 720, 500, false, drawPanel);
        write("knob_L.png", 63, 63, true, drawKnob);
        write("knob_S.png", 45, 45, false, drawKnob);
        write("knob_handle_Br.png", 10, 10, true, drawHandle);
        write("knob_handle_Bk.png", 10, 10, false, drawHandle);
        write("slider_h_S.png", 55, 17, false, drawSlider);
        write("slider_h_L.png", 75, 17, false, drawSlider);
        write("slider_h_handle.png", 7, 17, false, drawSliderHandle);
        write("buttonInv.png", 29, 30, false, drawButton);
        // broken.png starts like a PNG but is not a decodable one. If fopen fails, the file is
        // simply not written.
        if (FILE* f = std::fopen((dir + "/broken.png").c_str(), "wb")) {
            std::fputs("\x89PNG not really a picture", f);
            std::fclose(f);
        }
    }
    ~PlaceholderBitmaps() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        if (dir != std::filesystem::temp_directory_path().string()) std::filesystem::remove_all(dir, error);
    }
    const std::string& directory() const { return dir; }

    // A picture in logical units, `scale` pixels to the unit; colours
    // premultiplied by their alpha, channels 0..1.
    class Canvas {
    public:
        struct Colour {
            double r, g, b;
        };
        // Sizes are in device pixels, so the logical size times the scale: 63 x 63 at scale 2
        // holds 126 x 126 pixels, all starting transparent. pixels is declared after width and
        // height, so its initialiser sees their final values.
        Canvas(int w, int h, int s) : width(w * s), height(h * s), scale(s), pixels(static_cast<size_t>(width * height)) {}

        // Each pixel from its centre.
        void fill(const std::function<Colour(double x, double y)>& colour) {
            // Composites at full alpha, so it replaces whatever a pixel held. The painters use it
            // first, as a background.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) over(x, y, colour((x + 0.5) / scale, (y + 0.5) / scale), 1.0);
        }
        // The points where `inside` holds (all within the box l, t, r, b),
        // their edges by the share of a pixel's 4 x 4 samples inside.
        void paint(const std::function<bool(double x, double y)>& inside, Colour c, double l, double t, double r,
                   double b) {
            // 4 x 4 samples give coverage in steps of 1/16: a pixel with 8 samples inside is
            // blended at alpha 0.5.
            constexpr int n = 4;
            // The logical box is turned into pixels and clamped to the canvas. floor and ceil
            // widen it so that partly covered pixels get sampled: l = 0.5 at scale 2 gives x0 = 1.
            const int x0 = std::max(0, static_cast<int>(std::floor(l * scale)));
            const int y0 = std::max(0, static_cast<int>(std::floor(t * scale)));
            const int x1 = std::min(width, static_cast<int>(std::ceil(r * scale)));
            const int y1 = std::min(height, static_cast<int>(std::ceil(b * scale)));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    int hits = 0;
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i)
                            hits += inside((x + (i + 0.5) / n) / scale, (y + (j + 0.5) / n) / scale) ? 1 : 0;
                    // Pixels with no hits are left exactly as they were.
                    if (hits) over(x, y, c, static_cast<double>(hits) / (n * n));
                }
        }
        void rect(double l, double t, double r, double b, Colour c) {
            // Half-open on the right and bottom, so rect(0, 0, w, h) covers the canvas exactly,
            // with no extra row or column.
            paint([=](double x, double y) { return x >= l && x < r && y >= t && y < b; }, c, l, t, r, b);
        }
        // A rectangle's outline of width `line` centred on its edges.
        void frame(double l, double t, double r, double b, double line, Colour c) {
            // The band reaches half the line width to each side of every edge. drawPanel's
            // frame(10, 10, 710, 490, 2) paints from 9 to 711 across, leaving 11 to 709 clear
            // inside.
            const double h = line / 2;
            paint([=](double x, double y) {
                const bool outer = x >= l - h && x < r + h && y >= t - h && y < b + h;
                const bool inner = x >= l + h && x < r - h && y >= t + h && y < b - h;
                return outer && !inner;
            }, c, l - h, t - h, r + h, b + h);
        }
        void disc(double cx, double cy, double radius, Colour c) {
            paint([=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; }, c, cx - radius, cy - radius,
                  cx + radius, cy + radius);
        }
        void circle(double cx, double cy, double radius, double line, Colour c) {
            // A ring of points whose distance from the centre lies within line / 2 of the radius.
            // The box is widened by that half line so the ring's outside edge is sampled.
            const double o = radius + line / 2;
            paint([=](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - radius) <= line / 2; }, c,
                  cx - o, cy - o, cx + o, cy + o);
        }

        // 0xAARRGGBB, not premultiplied.
        std::vector<uint32_t> argb() const {
            std::vector<uint32_t> out;
            out.reserve(pixels.size());
            // Clamps to 0..1, then rounds: 0.5 becomes lround(127.5) = 128.
            auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            for (const Pixel& p : pixels) {
                // Un-premultiplies by dividing by alpha. A pixel with alpha 0 divides by 1
                // instead, and since its colour is 0 too, it comes out as 0x00000000.
                const double a = p.a > 0 ? p.a : 1;
                out.push_back(byte(p.a) << 24 | byte(p.r / a) << 16 | byte(p.g / a) << 8 | byte(p.b / a));
            }
            return out;
        }

        const int width, height, scale;

    private:
        struct Pixel {
            double r = 0, g = 0, b = 0, a = 0;
        };
        // Source-over with a premultiplied result: new = colour x alpha + old x (1 - alpha).
        // Example: colour r = 1 at alpha 0.5 over a transparent pixel stores r 0.5, a 0.5, which
        // argb() writes as red 255, alpha 128.
        void over(int x, int y, Colour c, double alpha) {
            Pixel& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            p = {c.r * alpha + p.r * (1 - alpha), c.g * alpha + p.g * (1 - alpha), c.b * alpha + p.b * (1 - alpha),
                 alpha + p.a * (1 - alpha)};
        }
        std::vector<Pixel> pixels;
    };

private:
    using Painter = std::function<void(Canvas&, double w, double h)>;

    void write(const std::string& name, int w, int h, bool withDouble, const Painter& paint) {
        writeScaled(name, w, h, 1, paint);
        if (withDouble) writeScaled(name.substr(0, name.size() - 4) + "@2x.png", w, h, 2, paint);
    }
    void writeScaled(const std::string& name, int w, int h, int scale, const Painter& paint) {
        Canvas canvas(w, h, scale);
        // The painter receives the logical size whatever the scale, so one drawing serves both
        // resolutions.
        paint(canvas, w, h);
        writeRgbaPng(dir + "/" + name, canvas.width, canvas.height, canvas.argb());
    }

    // A vertical gradient from t = y / h near 0 at the top to near 1 at the bottom. At y = 250 of
    // 500, t = 0.5 and red = 0.35 - 0.23 x 0.5 = 0.235.
    static void drawPanel(Canvas& c, double w, double h) {
        c.fill([h](double, double y) {
            const double t = y / h;
            return Canvas::Colour{0.35 + (0.12 - 0.35) * t, 0.28 + (0.1 - 0.28) * t, 0.2 + (0.08 - 0.2) * t};
        });
        c.frame(10, 10, w - 10, h - 10, 2, {0.8, 0.7, 0.3});
        c.rect(20, 20, 80, 28, {0.8, 0.7, 0.3});
    }
    static void drawKnob(Canvas& c, double w, double h) {
        // For 63 x 63, r = 31.5: a dark disc of radius 30.5, a ring on its edge, and a second ring
        // at radius 15.75.
        const double r = std::min(w, h) / 2;
        c.disc(w / 2, h / 2, r - 1, {0.15, 0.15, 0.15});
        c.circle(w / 2, h / 2, r - 1, 2, {0.75, 0.75, 0.75});
        c.circle(w / 2, h / 2, r * 0.5, 2, {0.75, 0.75, 0.75});
    }
    static void drawHandle(Canvas& c, double w, double h) {
        // A 10 x 10 handle gets a disc of radius 4.5, leaving half a unit clear on each side.
        c.disc(w / 2, h / 2, std::min(w, h) / 2 - 0.5, {0.95, 0.55, 0.1});
    }
    static void drawSlider(Canvas& c, double w, double h) {
        c.rect(0, 0, w, h, {0.1, 0.1, 0.1});
        // A groove two units high, centred, and inset 2 from each end. For a height of 17 it spans
        // 7.5 to 9.5.
        c.rect(2, h / 2 - 1, w - 2, h / 2 + 1, {0.5, 0.5, 0.5});
    }
    static void drawSliderHandle(Canvas& c, double w, double h) { c.rect(0, 0, w, h, {0.85, 0.85, 0.85}); }
    static void drawButton(Canvas& c, double w, double h) {
        // Two equal states stacked vertically, 15 units each for a height of 30.
        c.rect(0, 0, w, h / 2, {0.6, 0.1, 0.1});  // off, on top
        c.rect(0, h / 2, w, h, {0.1, 0.7, 0.2});  // on, below
    }

    // Set once by the constructor, then used both for writing and for the destructor's removal.
    std::string dir;
};

}  // namespace TestHost
