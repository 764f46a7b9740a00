// Stand-in bitmaps for editor tests, drawn here at the names and sizes of
// the panel's resources (and a double-size copy of some), so that renders
// do not depend on the artwork. Also a broken file.
#pragma once

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace TestHost {

class PlaceholderBitmaps {
public:
    PlaceholderBitmaps() {
        char pattern[] = "/tmp/tolmer-bitmaps-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        write("panel.png", 720, 500, false, drawPanel);
        write("knob_L.png", 63, 63, true, drawKnob);
        write("knob_S.png", 45, 45, false, drawKnob);
        write("knob_handle_Br.png", 10, 10, true, drawHandle);
        write("knob_handle_Bk.png", 10, 10, false, drawHandle);
        write("slider_h_S.png", 55, 17, false, drawSlider);
        write("slider_h_L.png", 75, 17, false, drawSlider);
        write("slider_h_handle.png", 7, 17, false, drawSliderHandle);
        write("buttonInv.png", 29, 30, false, drawButton);
        if (FILE* f = std::fopen((dir + "/broken.png").c_str(), "wb")) {
            std::fputs("\x89PNG not really a picture", f);
            std::fclose(f);
        }
    }
    ~PlaceholderBitmaps() { std::filesystem::remove_all(dir); }
    const std::string& directory() const { return dir; }

private:
    using Painter = std::function<void(cairo_t*, double w, double h)>;

    void write(const std::string& name, int w, int h, bool withDouble, const Painter& paint) {
        writeScaled(name, w, h, 1, paint);
        if (withDouble) writeScaled(name.substr(0, name.size() - 4) + "@2x.png", w, h, 2, paint);
    }
    void writeScaled(const std::string& name, int w, int h, int scale, const Painter& paint) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        paint(cr, w, h);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir + "/" + name).c_str());
        cairo_surface_destroy(s);
    }

    static void drawPanel(cairo_t* cr, double w, double h) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.35, 0.28, 0.2);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.1, 0.08);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        cairo_set_source_rgb(cr, 0.8, 0.7, 0.3);
        cairo_set_line_width(cr, 2);
        cairo_rectangle(cr, 10, 10, w - 20, h - 20);
        cairo_stroke(cr);
        cairo_rectangle(cr, 20, 20, 60, 8);
        cairo_fill(cr);
    }
    static void drawKnob(cairo_t* cr, double w, double h) {
        const double r = std::min(w, h) / 2;
        cairo_arc(cr, w / 2, h / 2, r - 1, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_arc(cr, w / 2, h / 2, r * 0.5, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    static void drawHandle(cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
        cairo_fill(cr);
    }
    static void drawSlider(cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_rectangle(cr, 2, h / 2 - 1, w - 4, 2);
        cairo_fill(cr);
    }
    static void drawSliderHandle(cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
    }
    static void drawButton(cairo_t* cr, double w, double h) {
        cairo_set_source_rgb(cr, 0.6, 0.1, 0.1);  // off, on top
        cairo_rectangle(cr, 0, 0, w, h / 2);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.7, 0.2);  // on, below
        cairo_rectangle(cr, 0, h / 2, w, h / 2);
        cairo_fill(cr);
    }

    std::string dir;
};

}  // namespace TestHost
