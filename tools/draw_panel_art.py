#!/usr/bin/python3
"""Draws the editor's bitmaps and writes them as PNG files to resource/.

Every bitmap is drawn twice from one description in panel units: at its
own pixel size ("knob_L.png", 63 x 63) and at twice that size
("knob_L@2x.png", 126 x 126), which the editor's bitmap loader takes at
zoom factors above 1 so that the panel stays sharp at 150 % and 200 %.

The panel's captions are placed from the control table below (positions
and sizes of the controls, their value fields and parts labels, in panel
pixels); `--overlay FILE` writes a copy of the panel with those rectangles
drawn over it, to check that no caption lies under a control.

Knob geometry: a knob draws its handle bitmap centred on a circle of
radius (knob width / 2 - handle width / 2 - 3) that sweeps 270 degrees,
from lower left (value 0) over the top to lower right (value 1). The
handle is the pointer dot on the knob's rim; the 0-10 scale is printed
outside that circle.

The output is deterministic: the textures come from a fixed pseudo-random
sequence, text is laid out without hinting, so the same cairo gives the
same files.

Usage:
  draw_panel_art.py [output folder]            (default: resource/ of this tree)
  draw_panel_art.py --overlay FILE             panel with the control rectangles
  draw_panel_art.py --preview FILE [SCALE [IMAGE]]
                                               panel with controls as the editor shows it
                                               (IMAGE: about.png or invalid.png on top)
  draw_panel_art.py --same FOLDER_A FOLDER_B   compare the PNGs of two folders
                                               pixel by pixel (exit 1 if they differ)
"""

import math
import os
import sys

import cairo

FONT = 'Liberation Sans'

# Colours (r, g, b) in 0..1.
CREAM = (0.945, 0.894, 0.741)
GOLD = (0.851, 0.718, 0.384)
GOLD_DARK = (0.478, 0.373, 0.149)
TOLEX = (0.075, 0.071, 0.067)

PANEL_W, PANEL_H = 720, 500
HANDLE_SIZE = 10   # knob handle bitmaps are 10 x 10
KNOB_INSET = 3     # gap between the handle and the knob's edge

# Bitmap name -> (width, height) at 100 %.
SIZES = {
    'panel.png': (720, 500),
    'about.png': (720, 500),
    'invalid.png': (720, 500),
    'buttonInv.png': (29, 30),
    'knob_L.png': (63, 63),
    'knob_S.png': (45, 45),
    'knob_handle_Br.png': (10, 10),
    'knob_handle_Bk.png': (10, 10),
    'slider_h_L.png': (75, 17),
    'slider_h_S.png': (55, 17),
    'slider_h_handle.png': (7, 17),
}

# ---------------------------------------------------------------------------
# The panel's controls: (caption, kind, x, y, w, h) and value fields (x, y).

LARGE_KNOBS = [(name, 49 + 112 * k) for k, name in enumerate(
    ['PRESENCE', 'BASS', 'MIDDLE', 'TREBLE', 'LOUDNESS 1', 'LOUDNESS 2'])]
LARGE_Y = 97
SMALL_KNOBS = [(name, 50 + 82 * k) for k, name in enumerate(
    ['INPUT', 'OUTPUT', 'GATE', 'MASTER', 'PPI VOLUME', 'LOW', 'HIGH', 'AMBIENCE'])]
SMALL_FIELD_SHIFT = [-15, -15, -15, -2, -2, -2, -2, -2]
SMALL_Y = 227
TRIM_COLUMNS = [
    (79, ['DAMPING', 'R9', 'R10', 'R13', 'R21']),
    (243, ['VR5', 'VR6', 'VR7', 'VR8', 'C1']),
    (407, ['C2', 'C3', 'C4', 'C5', 'C6']),
    (571, ['C7', 'C8', 'C9', 'C10', 'C12']),
]
MENUS = [('INPUT SOURCE', 264), ('UP SAMPLING', 376), ('CHANNEL MODE', 488), ('ATTENUATOR', 600)]


def control_rects():
    """Every view of the panel as (kind, x, y, w, h)."""
    rects = [('button', 178, 42, 29, 15)]
    rects += [('menu', x, 40, 80, 20) for _, x in MENUS]
    for k in range(6):
        x = 49 + 112 * k
        rects += [('knob', x, LARGE_Y, 63, 63), ('field', x + 6, 166, 50, 20)]
    for k in range(8):
        x = 50 + 82 * k
        rects += [('knob', x, SMALL_Y, 45, 45), ('field', x + SMALL_FIELD_SHIFT[k], 278, 50, 20)]
    rects += [('slider', 115, 316, 75, 17), ('field', 199, 314, 50, 20)]
    rects += [('slider', 361, 316, 75, 17), ('field', 445, 314, 50, 20)]
    rects += [('menu', 612, 314, 70, 20)]
    for x, _ in TRIM_COLUMNS:
        for r in range(5):
            rects += [('slider', x, 354 + 27 * r, 55, 17), ('field', x + 63, 352 + 27 * r, 50, 20)]
    return rects


# ---------------------------------------------------------------------------
# Helpers.

class Noise:
    """A small linear congruential generator: the same numbers everywhere."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.next()


def font(ctx, size, bold=True, italic=False):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_ITALIC if italic else cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(options)


def text_width(ctx, text, tracking=0.0):
    return ctx.text_extents(text).x_advance + tracking * max(len(text) - 1, 0)


def show(ctx, text, x, y, tracking=0.0):
    """Draws text with its baseline at y, starting at x, with extra letter spacing."""
    if tracking == 0.0:
        ctx.move_to(x, y)
        ctx.show_text(text)
        return
    for ch in text:
        ctx.move_to(x, y)
        ctx.show_text(ch)
        x += ctx.text_extents(ch).x_advance + tracking


# Boxes (x, y, w, h) of the captions drawn so far, for the check against the controls.
CAPTIONS = []


def engraved(ctx, text, x, y, colour, tracking=0.0, align='left'):
    """Light text with a dark shadow below it, as if printed on the plate.
    align: 'left' (x is the left edge), 'centre' or 'right'."""
    w = text_width(ctx, text, tracking)
    if align == 'centre':
        x -= w / 2
    elif align == 'right':
        x -= w
    ascent, descent = ctx.font_extents()[:2]
    CAPTIONS.append((text, x, y - ascent, w + 0.6, ascent + descent + 0.8))
    ctx.set_source_rgba(0, 0, 0, 0.75)
    show(ctx, text, x + 0.6, y + 0.8, tracking)
    ctx.set_source_rgb(*colour)
    show(ctx, text, x, y, tracking)
    return x, w


def circle(ctx, x, y, r):
    ctx.new_path()
    ctx.arc(x, y, r, 0, 2 * math.pi)


def rounded_rect(ctx, x, y, w, h, r):
    ctx.new_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def tolex(ctx, w, h, seed):
    """Black vinyl covering with a fine pebbled grain."""
    ctx.set_source_rgb(*TOLEX)
    ctx.paint()
    noise = Noise(seed)
    for _ in range(int(w * h / 22)):
        x, y = noise.uniform(0, w), noise.uniform(0, h)
        r = noise.uniform(0.5, 1.5)
        light = noise.next() < 0.5
        ctx.set_source_rgba(*((0.24, 0.23, 0.21) if light else (0, 0, 0)),
                            noise.uniform(0.25, 0.6))
        circle(ctx, x, y, r)
        ctx.fill()
    # A soft light from above.
    shade = cairo.LinearGradient(0, 0, 0, h)
    shade.add_color_stop_rgba(0, 1, 1, 1, 0.05)
    shade.add_color_stop_rgba(1, 0, 0, 0, 0.25)
    ctx.set_source(shade)
    ctx.paint()


def plate(ctx, x, y, w, h, seed, radius=5):
    """A brushed dark-metal plate with a gold edge and a slight bevel."""
    ctx.save()
    # Drop shadow on the tolex.
    for i, a in enumerate((0.35, 0.2, 0.1)):
        rounded_rect(ctx, x - 0.5 - i, y + 0.5, w + 1 + 2 * i, h + 1.5 + i, radius + i)
        ctx.set_source_rgba(0, 0, 0, a)
        ctx.fill()
    rounded_rect(ctx, x, y, w, h, radius)
    ctx.clip()
    base = cairo.LinearGradient(0, y, 0, y + h)
    base.add_color_stop_rgb(0, 0.205, 0.197, 0.185)
    base.add_color_stop_rgb(1, 0.135, 0.13, 0.122)
    ctx.set_source(base)
    ctx.paint()
    # Brushing: fine horizontal streaks.
    noise = Noise(seed)
    ctx.set_line_width(0.5)
    yy = y + 0.25
    while yy < y + h:
        ctx.set_source_rgba(1, 1, 1, noise.uniform(0.0, 0.045))
        x0 = x + noise.uniform(-40, w * 0.5)
        ctx.move_to(x0, yy)
        ctx.line_to(x0 + noise.uniform(w * 0.3, w * 1.2), yy)
        ctx.stroke()
        yy += 0.5
    ctx.restore()
    # Gold piping and an inner bevel.
    ctx.set_line_width(1.5)
    rounded_rect(ctx, x + 0.75, y + 0.75, w - 1.5, h - 1.5, radius - 0.5)
    edge = cairo.LinearGradient(0, y, 0, y + h)
    edge.add_color_stop_rgb(0, 0.93, 0.80, 0.45)
    edge.add_color_stop_rgb(0.5, 0.72, 0.58, 0.26)
    edge.add_color_stop_rgb(1, 0.55, 0.42, 0.16)
    ctx.set_source(edge)
    ctx.stroke()
    ctx.set_line_width(1)
    rounded_rect(ctx, x + 2, y + 2, w - 4, h - 4, radius - 1.5)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.stroke()


def screw(ctx, cx, cy, angle):
    grad = cairo.RadialGradient(cx - 1, cy - 1, 0.5, cx, cy, 3.5)
    grad.add_color_stop_rgb(0, 0.85, 0.83, 0.78)
    grad.add_color_stop_rgb(1, 0.33, 0.32, 0.3)
    circle(ctx, cx, cy, 3.2)
    ctx.set_source(grad)
    ctx.fill_preserve()
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.set_line_width(0.6)
    ctx.stroke()
    ctx.set_line_width(0.9)
    for a in (angle, angle + math.pi / 2):
        dx, dy = 2.2 * math.cos(a), 2.2 * math.sin(a)
        ctx.move_to(cx - dx, cy - dy)
        ctx.line_to(cx + dx, cy + dy)
    ctx.set_source_rgba(0.05, 0.05, 0.05, 0.9)
    ctx.stroke()


def engraved_line(ctx, x0, x1, y):
    ctx.set_line_width(1)
    ctx.move_to(x0, y + 0.5)
    ctx.line_to(x1, y + 0.5)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.stroke()
    ctx.move_to(x0, y + 1.5)
    ctx.line_to(x1, y + 1.5)
    ctx.set_source_rgba(1, 1, 1, 0.07)
    ctx.stroke()


def well(ctx, x, y, w, h):
    """The recess around a value field (the field itself draws over the middle)."""
    rounded_rect(ctx, x - 2, y - 2, w + 4, h + 4, 2.5)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.fill()
    ctx.set_line_width(1)
    rounded_rect(ctx, x - 2.5, y - 2.5, w + 5, h + 5, 3)
    ctx.set_source_rgba(*GOLD_DARK, 0.9)
    ctx.stroke()


def knob_seat(ctx, cx, cy, r):
    """A soft shadow under a knob."""
    grad = cairo.RadialGradient(cx + 1, cy + 2, r * 0.8, cx + 1, cy + 2, r + 4)
    grad.add_color_stop_rgba(0, 0, 0, 0, 0.6)
    grad.add_color_stop_rgba(1, 0, 0, 0, 0)
    circle(ctx, cx + 1, cy + 2, r + 4)
    ctx.set_source(grad)
    ctx.fill()


def logo(ctx, x, baseline, size):
    """The product name in gold, with the maker's name under it."""
    font(ctx, size, bold=True, italic=True)
    w = text_width(ctx, 'Tolmer')
    ctx.move_to(x + 1.2, baseline + 1.6)
    ctx.text_path('Tolmer')
    ctx.set_source_rgba(0, 0, 0, 0.8)
    ctx.fill()
    ctx.move_to(x, baseline)
    ctx.text_path('Tolmer')
    grad = cairo.LinearGradient(0, baseline - size * 0.75, 0, baseline)
    grad.add_color_stop_rgb(0, 0.99, 0.91, 0.62)
    grad.add_color_stop_rgb(0.55, 0.85, 0.68, 0.3)
    grad.add_color_stop_rgb(1, 0.62, 0.46, 0.17)
    ctx.set_source(grad)
    ctx.fill_preserve()
    ctx.set_source_rgba(0.25, 0.18, 0.05, 0.9)
    ctx.set_line_width(size / 40)
    ctx.stroke()
    return w


# ---------------------------------------------------------------------------
# The bitmaps. Each function draws in panel units on a context already scaled.

def draw_panel(ctx):
    CAPTIONS.clear()
    tolex(ctx, PANEL_W, PANEL_H, 11)

    # Maker's badge on the covering, top left.
    w = logo(ctx, 18, 40, 34)
    font(ctx, 8)
    engraved(ctx, 'BY  OMVIRA', 18 + w / 2, 56, GOLD, tracking=1.4, align='centre')

    # Top strip: bypass lamp and the four selectors.
    plate(ctx, 168, 8, 544, 58, 3)
    font(ctx, 9)
    engraved(ctx, 'ON', 178 + 14.5, 36, CREAM, tracking=0.8, align='centre')
    for caption, x in MENUS:
        engraved(ctx, caption, x + 40, 36, CREAM, tracking=0.8, align='centre')
    for sx in (176.5, 703.5):
        screw(ctx, sx, 16.5, 0.4)

    # Face plate with all the knobs and trims.
    plate(ctx, 8, 72, 704, 422, 5)
    for (sx, sy), a in zip(((16, 80), (704, 80), (16, 486), (704, 486)), (0.3, 1.1, 0.7, 0.1)):
        screw(ctx, sx, sy, a)
    engraved_line(ctx, 22, 698, 194)
    engraved_line(ctx, 22, 698, 304)
    engraved_line(ctx, 22, 698, 339)

    # Large knobs: caption above, value field below.
    font(ctx, 10)
    for caption, x in LARGE_KNOBS:
        engraved(ctx, caption, x + 31.5, 90, CREAM, tracking=0.9, align='centre')
        knob_seat(ctx, x + 31.5, LARGE_Y + 31.5, 31)
        well(ctx, x + 6, 166, 50, 20)

    # Small knobs.
    font(ctx, 9)
    for (caption, x), shift in zip(SMALL_KNOBS, SMALL_FIELD_SHIFT):
        engraved(ctx, caption, x + 22.5, 220, CREAM, tracking=0.8, align='centre')
        knob_seat(ctx, x + 22.5, SMALL_Y + 22.5, 22)
        well(ctx, x + shift, 278, 50, 20)
    font(ctx, 8, bold=False)
    for caption, x in SMALL_KNOBS[:3]:          # input, output and gate read in dB
        engraved(ctx, 'dB', x - 15 + 54, 292, GOLD)

    # Slider row: boost, tube bias, presence type.
    font(ctx, 9)
    engraved(ctx, 'BOOST', 108, 328, CREAM, tracking=0.8, align='right')
    engraved(ctx, 'P.TUBE BIAS', 354, 328, CREAM, tracking=0.8, align='right')
    engraved(ctx, 'PRESENCE TYPE', 604, 328, CREAM, tracking=0.8, align='right')
    font(ctx, 8, bold=False)
    engraved(ctx, 'dB', 254, 328, GOLD)
    engraved(ctx, 'V', 500, 328, GOLD)
    well(ctx, 199, 314, 50, 20)
    well(ctx, 445, 314, 50, 20)

    # Trims: name left of each slider.
    font(ctx, 9)
    for x, names in TRIM_COLUMNS:
        for r, name in enumerate(names):
            engraved(ctx, name, x - 6, 354 + 27 * r + 12, CREAM, tracking=0.6, align='right')
            well(ctx, x + 63, 352 + 27 * r, 50, 20)

    # No caption may lie under a control, a value field or a parts label.
    for text, cx, cy, cw, ch in CAPTIONS:
        for kind, x, y, w, h in control_rects():
            if cx < x + w and x < cx + cw and cy < y + h and y < cy + ch:
                raise ValueError('caption %r lies under a %s at (%d, %d)' % (text, kind, x, y))


def draw_about(ctx):
    tolex(ctx, PANEL_W, PANEL_H, 23)
    w = logo(ctx, 20, 46, 38)
    font(ctx, 10)
    engraved(ctx, 'BY  OMVIRA', 20 + w + 14, 46, GOLD, tracking=1.6)

    # Dark field behind the six text lines (y 70 to 190, from x 20).
    rounded_rect(ctx, 8, 62, 704, 138, 6)
    ctx.set_source_rgb(0.035, 0.033, 0.03)
    ctx.fill_preserve()
    ctx.set_line_width(1.5)
    ctx.set_source_rgb(*GOLD_DARK)
    ctx.stroke()

    # Close mark in the top-right corner (the 25 x 25 area that closes the box).
    cx, cy = PANEL_W - 12.5, 12.5
    circle(ctx, cx, cy, 9.5)
    ctx.set_source_rgb(0.16, 0.15, 0.13)
    ctx.fill_preserve()
    ctx.set_line_width(1.5)
    ctx.set_source_rgb(*GOLD)
    ctx.stroke()
    ctx.set_line_width(2)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for dx in (-4, 4):
        ctx.move_to(cx - 4, cy - 4 * (1 if dx < 0 else -1))
        ctx.line_to(cx + 4, cy + 4 * (1 if dx < 0 else -1))
    ctx.set_source_rgb(*CREAM)
    ctx.stroke()
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)

    # Four power valves glowing on a plate.
    plate(ctx, 8, 212, 704, 280, 29)
    for k in range(4):
        valve(ctx, 150 + 140 * k, 232, 62, 190)
    font(ctx, 11)
    engraved(ctx, 'TWO-CHANNEL TUBE AMPLIFIER  \u00b7  SPEAKER CABINET', 360, 470, CREAM,
             tracking=1.5, align='centre')


def valve(ctx, x, y, w, h):
    """A power valve: glass envelope, plates, getter and a warm heater glow."""
    cx = x + w / 2
    # Glow behind the glass.
    glow = cairo.RadialGradient(cx, y + h * 0.62, 2, cx, y + h * 0.62, w * 0.95)
    glow.add_color_stop_rgba(0, 1.0, 0.55, 0.15, 0.55)
    glow.add_color_stop_rgba(1, 1.0, 0.4, 0.1, 0.0)
    circle(ctx, cx, y + h * 0.62, w * 0.95)
    ctx.set_source(glow)
    ctx.fill()
    # Base.
    rounded_rect(ctx, x + 4, y + h - 26, w - 8, 26, 4)
    base = cairo.LinearGradient(x, 0, x + w, 0)
    base.add_color_stop_rgb(0, 0.08, 0.07, 0.06)
    base.add_color_stop_rgb(0.4, 0.25, 0.23, 0.2)
    base.add_color_stop_rgb(1, 0.06, 0.05, 0.05)
    ctx.set_source(base)
    ctx.fill()
    # Envelope.
    top = y
    bottom = y + h - 24
    ctx.new_path()
    ctx.move_to(x + 6, bottom)
    ctx.line_to(x + 6, top + 40)
    ctx.curve_to(x + 6, top + 6, x + w - 6, top + 6, x + w - 6, top + 40)
    ctx.line_to(x + w - 6, bottom)
    ctx.close_path()
    glass = cairo.LinearGradient(x, 0, x + w, 0)
    glass.add_color_stop_rgba(0, 0.7, 0.72, 0.75, 0.28)
    glass.add_color_stop_rgba(0.25, 0.9, 0.92, 0.95, 0.1)
    glass.add_color_stop_rgba(0.6, 0.5, 0.5, 0.55, 0.05)
    glass.add_color_stop_rgba(1, 0.7, 0.72, 0.75, 0.22)
    ctx.set_source(glass)
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(0.85, 0.85, 0.85, 0.5)
    ctx.stroke()
    # Getter flash at the top.
    getter = cairo.LinearGradient(0, top + 8, 0, top + 34)
    getter.add_color_stop_rgba(0, 0.55, 0.55, 0.6, 0.85)
    getter.add_color_stop_rgba(1, 0.3, 0.3, 0.35, 0.0)
    ctx.save()
    ctx.new_path()
    ctx.move_to(x + 6, bottom)
    ctx.line_to(x + 6, top + 40)
    ctx.curve_to(x + 6, top + 6, x + w - 6, top + 6, x + w - 6, top + 40)
    ctx.line_to(x + w - 6, bottom)
    ctx.close_path()
    ctx.clip()
    ctx.rectangle(x + 6, top, w - 12, 34)
    ctx.set_source(getter)
    ctx.fill()
    ctx.restore()
    # Plates.
    rounded_rect(ctx, x + 16, top + 56, w - 32, h - 110, 3)
    pl = cairo.LinearGradient(x + 16, 0, x + w - 16, 0)
    pl.add_color_stop_rgb(0, 0.12, 0.12, 0.13)
    pl.add_color_stop_rgb(0.5, 0.32, 0.32, 0.34)
    pl.add_color_stop_rgb(1, 0.1, 0.1, 0.11)
    ctx.set_source(pl)
    ctx.fill()
    # Heater glow through the slot.
    heat = cairo.LinearGradient(0, top + 70, 0, top + h - 60)
    heat.add_color_stop_rgba(0, 1.0, 0.5, 0.1, 0.0)
    heat.add_color_stop_rgba(0.5, 1.0, 0.62, 0.2, 0.95)
    heat.add_color_stop_rgba(1, 1.0, 0.5, 0.1, 0.0)
    ctx.rectangle(cx - 1.5, top + 70, 3, h - 130)
    ctx.set_source(heat)
    ctx.fill()
    # Highlight on the glass.
    ctx.set_line_width(2.5)
    ctx.move_to(x + 12, bottom - 10)
    ctx.line_to(x + 12, top + 44)
    ctx.set_source_rgba(1, 1, 1, 0.18)
    ctx.stroke()


def draw_invalid(ctx):
    # Opaque: darkened covering over the whole panel, with the message in the middle.
    tolex(ctx, PANEL_W, PANEL_H, 37)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.paint()
    # Solid dark behind the status code at the top left.
    ctx.rectangle(0, 0, 40, 22)
    ctx.set_source_rgb(0.02, 0.018, 0.015)
    ctx.fill()

    rounded_rect(ctx, 130, 170, 460, 150, 8)
    ctx.set_source_rgb(0.06, 0.055, 0.05)
    ctx.fill_preserve()
    ctx.set_line_width(2)
    ctx.set_source_rgb(*GOLD)
    ctx.stroke()

    # Warning sign.
    cx, cy = 360, 214
    ctx.move_to(cx, cy - 22)
    ctx.line_to(cx + 25, cy + 20)
    ctx.line_to(cx - 25, cy + 20)
    ctx.close_path()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgb(0.95, 0.62, 0.15)
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    font(ctx, 26)
    ctx.set_source_rgb(0.95, 0.62, 0.15)
    ctx.move_to(cx - text_width(ctx, '!') / 2, cy + 15)
    ctx.show_text('!')

    font(ctx, 17)
    engraved(ctx, 'SAMPLE RATE NOT SUPPORTED', 360, 262, CREAM, tracking=1.2, align='centre')
    font(ctx, 11, bold=False)
    engraved(ctx, 'Set the host to 44.1, 48, 88.2, 96, 176.4, 192, 352.8, 384, 705.6 or 768 kHz.',
             360, 285, CREAM, align='centre')
    engraved(ctx, 'The sound is muted until then.', 360, 302, GOLD, align='centre')


def knob_angle(v):
    """Angle (radians, counter-clockwise from the right, y up) of value v in 0..1."""
    return math.radians(225 - 270 * v)


def handle_radius(size):
    """Radius on which a knob of this size centres its 10 x 10 handle."""
    return size / 2 - HANDLE_SIZE / 2 - KNOB_INSET


def draw_knob(ctx, size, large):
    """A knurled knob whose pointer is the handle bitmap riding on its rim,
    with the 0-10 scale printed round it (into the bitmap's corners)."""
    c = size / 2
    path = handle_radius(size)
    cap_r = path + 1.0
    # The scale: numbers outside the pointer's path, reaching into the corners.
    if large:
        numbers, num_r, num_size = range(11), c - 3.1, 6.2
    else:
        numbers, num_r, num_size = range(0, 11, 2), c - 2.7, 5.4
    font(ctx, num_size)
    for k in numbers:
        a = knob_angle(k / 10)
        text = str(k)
        ext = ctx.text_extents(text)
        x = c + num_r * math.cos(a) - ext.x_advance / 2
        y = c - num_r * math.sin(a) + ext.height / 2
        ctx.set_source_rgba(0, 0, 0, 0.8)
        ctx.move_to(x + 0.4, y + 0.5)
        ctx.show_text(text)
        ctx.set_source_rgb(*GOLD)
        ctx.move_to(x, y)
        ctx.show_text(text)

    # Shadow and body.
    shadow = cairo.RadialGradient(c + 0.8, c + 1.4, cap_r - 2, c + 0.8, c + 1.4, cap_r + 2)
    shadow.add_color_stop_rgba(0, 0, 0, 0, 0.8)
    shadow.add_color_stop_rgba(1, 0, 0, 0, 0)
    circle(ctx, c + 0.8, c + 1.4, cap_r + 2)
    ctx.set_source(shadow)
    ctx.fill()
    body = cairo.RadialGradient(c - cap_r * 0.4, c - cap_r * 0.5, 1, c, c, cap_r)
    body.add_color_stop_rgb(0, 0.2, 0.19, 0.18)
    body.add_color_stop_rgb(1, 0.02, 0.02, 0.02)
    circle(ctx, c, c, cap_r)
    ctx.set_source(body)
    ctx.fill()
    top_r = cap_r - 8.5 if large else cap_r - 5.6
    # Knurling round the skirt, where the pointer rides.
    ridges = 60 if large else 40
    ctx.set_line_width(0.5)
    for k in range(ridges):
        a = 2 * math.pi * k / ridges
        ctx.move_to(c + (top_r + 1.0) * math.cos(a), c + (top_r + 1.0) * math.sin(a))
        ctx.line_to(c + (cap_r - 0.4) * math.cos(a), c + (cap_r - 0.4) * math.sin(a))
    ctx.set_source_rgba(1, 1, 1, 0.13)
    ctx.stroke()
    circle(ctx, c, c, cap_r - 0.3)
    ctx.set_line_width(0.6)
    ctx.set_source_rgba(*GOLD, 0.5)
    ctx.stroke()
    # Metal top: brass on the large knobs, aluminium on the small ones.
    ctx.save()
    circle(ctx, c, c + 0.6, top_r + 0.6)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.fill()
    metal = cairo.LinearGradient(c - top_r, c - top_r, c + top_r, c + top_r)
    if large:
        metal.add_color_stop_rgb(0, 0.99, 0.9, 0.6)
        metal.add_color_stop_rgb(0.5, 0.8, 0.62, 0.27)
        metal.add_color_stop_rgb(1, 0.45, 0.33, 0.11)
    else:
        metal.add_color_stop_rgb(0, 0.95, 0.95, 0.93)
        metal.add_color_stop_rgb(0.5, 0.66, 0.66, 0.64)
        metal.add_color_stop_rgb(1, 0.32, 0.32, 0.32)
    circle(ctx, c, c, top_r)
    ctx.set_source(metal)
    ctx.fill()
    # Lathe rings and a soft sheen.
    ctx.set_line_width(0.3)
    r = top_r - 0.8
    while r > 0.8:
        circle(ctx, c, c, r)
        ctx.set_source_rgba(0, 0, 0, 0.1)
        ctx.stroke()
        r -= 1.0
    sheen = cairo.RadialGradient(c - top_r * 0.35, c - top_r * 0.45, 0.5, c, c, top_r)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.35)
    sheen.add_color_stop_rgba(1, 1, 1, 1, 0)
    circle(ctx, c, c, top_r)
    ctx.set_source(sheen)
    ctx.fill()
    circle(ctx, c, c, top_r)
    ctx.set_line_width(0.6)
    ctx.set_source_rgba(0, 0, 0, 0.7)
    ctx.stroke()
    ctx.restore()


def draw_handle(ctx, brass):
    """The pointer dot: smaller than its 10 x 10 bitmap, so that it stays off the numbers."""
    c, r = HANDLE_SIZE / 2, 3.1
    circle(ctx, c + 0.3, c + 0.5, r + 0.7)
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.fill()
    grad = cairo.RadialGradient(c - 1.1, c - 1.2, 0.2, c, c, r)
    if brass:
        grad.add_color_stop_rgb(0, 1.0, 0.97, 0.82)
        grad.add_color_stop_rgb(0.45, 0.93, 0.75, 0.34)
        grad.add_color_stop_rgb(1, 0.5, 0.36, 0.1)
    else:
        grad.add_color_stop_rgb(0, 0.45, 0.45, 0.45)
        grad.add_color_stop_rgb(0.45, 0.08, 0.08, 0.08)
        grad.add_color_stop_rgb(1, 0.0, 0.0, 0.0)
    circle(ctx, c, c, r)
    ctx.set_source(grad)
    ctx.fill_preserve()
    ctx.set_line_width(0.6 if brass else 0.8)
    ctx.set_source_rgb(*((0.25, 0.17, 0.04) if brass else CREAM))
    ctx.stroke()


def draw_slider(ctx, w):
    h = 17
    travel = w - 7
    # Ticks above and below the slot, at the handle's centre positions.
    for k in range(11):
        x = 3.5 + travel * k / 10
        major = k in (0, 5, 10)
        ctx.set_line_width(0.9 if major else 0.6)
        ctx.set_source_rgba(*CREAM, 0.85 if major else 0.6)
        ctx.move_to(x, 0.5 if major else 2)
        ctx.line_to(x, 4.5)
        ctx.move_to(x, 12.5)
        ctx.line_to(x, 16.5 if major else 15)
        ctx.stroke()
    # The slot.
    rounded_rect(ctx, 1, 5.5, w - 2, 6, 3)
    ctx.set_source_rgba(1, 1, 1, 0.12)
    ctx.fill()
    rounded_rect(ctx, 1, 5, w - 2, 6, 3)
    slot = cairo.LinearGradient(0, 5, 0, 11)
    slot.add_color_stop_rgb(0, 0.0, 0.0, 0.0)
    slot.add_color_stop_rgb(1, 0.09, 0.085, 0.08)
    ctx.set_source(slot)
    ctx.fill()
    ctx.set_line_width(0.8)
    ctx.move_to(4, 8)
    ctx.line_to(w - 4, 8)
    ctx.set_source_rgba(*GOLD, 0.35)
    ctx.stroke()


def draw_slider_handle(ctx):
    rounded_rect(ctx, 0.5, 0.5, 6, 16, 1.6)
    grad = cairo.LinearGradient(0, 0, 7, 0)
    grad.add_color_stop_rgb(0, 0.98, 0.95, 0.86)
    grad.add_color_stop_rgb(0.5, 0.82, 0.77, 0.64)
    grad.add_color_stop_rgb(1, 0.5, 0.46, 0.37)
    ctx.set_source(grad)
    ctx.fill_preserve()
    ctx.set_line_width(0.7)
    ctx.set_source_rgb(0.12, 0.1, 0.07)
    ctx.stroke()
    ctx.set_line_width(1.2)
    ctx.move_to(3.5, 2.5)
    ctx.line_to(3.5, 14.5)
    ctx.set_source_rgb(0.08, 0.07, 0.05)
    ctx.stroke()


def draw_button(ctx):
    """Two states, each 29 x 15: top while processing (lamp lit), bottom while bypassed."""
    for state in (0, 1):
        ctx.save()
        ctx.translate(0, 15 * state)
        rounded_rect(ctx, 0.5, 0.5, 28, 14, 3.5)
        bezel = cairo.LinearGradient(0, 0, 0, 15)
        bezel.add_color_stop_rgb(0, 0.3, 0.29, 0.27)
        bezel.add_color_stop_rgb(1, 0.08, 0.075, 0.07)
        ctx.set_source(bezel)
        ctx.fill_preserve()
        ctx.set_line_width(1)
        ctx.set_source_rgb(*GOLD_DARK)
        ctx.stroke()
        # Jewel lamp.
        lit = state == 0
        cx, cy = 8.5, 7.5
        if lit:
            glow = cairo.RadialGradient(cx, cy, 0.5, cx, cy, 6.5)
            glow.add_color_stop_rgba(0, 1.0, 0.45, 0.2, 0.9)
            glow.add_color_stop_rgba(1, 1.0, 0.2, 0.05, 0.0)
            circle(ctx, cx, cy, 6.5)
            ctx.set_source(glow)
            ctx.fill()
        jewel = cairo.RadialGradient(cx - 1.2, cy - 1.3, 0.3, cx, cy, 4.2)
        if lit:
            jewel.add_color_stop_rgb(0, 1.0, 0.95, 0.75)
            jewel.add_color_stop_rgb(0.4, 1.0, 0.35, 0.12)
            jewel.add_color_stop_rgb(1, 0.6, 0.05, 0.02)
        else:
            jewel.add_color_stop_rgb(0, 0.55, 0.3, 0.25)
            jewel.add_color_stop_rgb(0.4, 0.28, 0.05, 0.03)
            jewel.add_color_stop_rgb(1, 0.12, 0.02, 0.01)
        circle(ctx, cx, cy, 4)
        ctx.set_source(jewel)
        ctx.fill_preserve()
        ctx.set_line_width(0.7)
        ctx.set_source_rgb(0.55, 0.45, 0.2)
        ctx.stroke()
        # Rocker: pressed to the right while processing, to the left while bypassed.
        rounded_rect(ctx, 15.5, 3, 10.5, 9, 1.5)
        ctx.set_source_rgb(0.02, 0.02, 0.02)
        ctx.fill()
        lo, hi = (0.13, 0.42) if lit else (0.42, 0.13)
        rocker = cairo.LinearGradient(16, 0, 25.5, 0)
        rocker.add_color_stop_rgb(0, lo, lo * 0.97, lo * 0.92)
        rocker.add_color_stop_rgb(1, hi, hi * 0.97, hi * 0.92)
        rounded_rect(ctx, 16.5, 4, 8.5, 7, 1)
        ctx.set_source(rocker)
        ctx.fill()
        ctx.restore()


DRAWERS = {
    'panel.png': draw_panel,
    'about.png': draw_about,
    'invalid.png': draw_invalid,
    'buttonInv.png': draw_button,
    'knob_L.png': lambda ctx: draw_knob(ctx, 63, True),
    'knob_S.png': lambda ctx: draw_knob(ctx, 45, False),
    'knob_handle_Br.png': lambda ctx: draw_handle(ctx, True),
    'knob_handle_Bk.png': lambda ctx: draw_handle(ctx, False),
    'slider_h_L.png': lambda ctx: draw_slider(ctx, 75),
    'slider_h_S.png': lambda ctx: draw_slider(ctx, 55),
    'slider_h_handle.png': draw_slider_handle,
}


def render(name, scale):
    w, h = SIZES[name]
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w * scale, h * scale)
    ctx = cairo.Context(surface)
    ctx.scale(scale, scale)
    DRAWERS[name](ctx)
    surface.flush()
    return surface


def scaled_name(name, scale):
    return name if scale == 1 else name.replace('.png', '@%dx.png' % scale)


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    for name in SIZES:
        for scale in (1, 2):
            render(name, scale).write_to_png(os.path.join(folder, scaled_name(name, scale)))


def write_overlay(path):
    """The panel at 200 % with every control, value field and knob bitmap drawn
    over it as translucent boxes."""
    surface = render('panel.png', 2)
    ctx = cairo.Context(surface)
    ctx.scale(2, 2)
    colours = {'knob': (1, 0, 0), 'field': (0, 0.8, 1), 'slider': (0, 1, 0), 'menu': (1, 1, 0),
               'button': (1, 0, 1)}
    for kind, x, y, w, h in control_rects():
        ctx.rectangle(x, y, w, h)
        ctx.set_source_rgba(*colours[kind], 0.35)
        ctx.fill_preserve()
        ctx.set_source_rgba(*colours[kind], 0.9)
        ctx.set_line_width(0.5)
        ctx.stroke()
    for _, x, y, w, h in CAPTIONS:
        ctx.rectangle(x, y, w, h)
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.set_line_width(0.5)
        ctx.stroke()
    surface.write_to_png(path)


def write_preview(path, scale, over=None):
    """The panel as the editor shows it, the controls at sample values, at the given
    zoom; with over ('about.png' or 'invalid.png') that image laid on top."""
    surface = render('panel.png', scale)
    ctx = cairo.Context(surface)

    def put(name, x, y, src_y=0, src_h=None):
        bitmap = render(name, scale)
        ctx.save()
        ctx.rectangle(x * scale, y * scale, bitmap.get_width(),
                      (src_h or bitmap.get_height() / scale) * scale)
        ctx.clip()
        ctx.set_source_surface(bitmap, x * scale, (y - src_y) * scale)
        ctx.paint()
        ctx.restore()

    def box(x, y, w, h, text, fg, frame):
        ctx.save()
        ctx.scale(scale, scale)
        ctx.rectangle(x, y, w, h)
        ctx.set_source_rgb(0, 0, 0)
        ctx.fill()
        ctx.rectangle(x + 0.5, y + 0.5, w - 1, h - 1)
        ctx.set_source_rgb(*frame)
        ctx.set_line_width(1)
        ctx.stroke()
        font(ctx, 12, bold=False)
        ctx.set_source_rgb(*fg)
        ctx.move_to(x + (w - text_width(ctx, text)) / 2, y + h / 2 + 4.5)
        ctx.show_text(text)
        ctx.restore()

    noise = Noise(5)
    v = 0.0
    for kind, x, y, w, h in control_rects():
        if kind != 'field':
            v = noise.next()
        if kind == 'knob':
            large = w == 63
            put('knob_L.png' if large else 'knob_S.png', x, y)
            a = knob_angle(v)
            r = handle_radius(w)
            put('knob_handle_Br.png' if large else 'knob_handle_Bk.png',
                x + w / 2 + r * math.cos(a) - 5, y + h / 2 - r * math.sin(a) - 5)
        elif kind == 'slider':
            put('slider_h_L.png' if w == 75 else 'slider_h_S.png', x, y)
            put('slider_h_handle.png', x + round(v * (w - 7)), y)
        elif kind == 'button':
            put('buttonInv.png', x, y, src_y=0, src_h=15)
        elif kind == 'field':
            box(x, y, w, h, '%.2f' % (10 * v), (0.94, 0.94, 0.94), (0, 1, 1))
        elif kind == 'menu':
            box(x, y, w, h, 'Ch.1 High' if w == 80 else '1959/1987', (1, 1, 0), (0, 1, 0))
    if over:
        put(over, 0, 0)
    if over == 'about.png':
        # Sample about lines where the editor writes them: white, from x 20, 20 apart.
        ctx.save()
        ctx.scale(scale, scale)
        font(ctx, 12, bold=False)
        ctx.set_source_rgb(1, 1, 1)
        for n, line in enumerate(['version: 1.0.3.11,  64 bit', 'Copyright (c) Omvira. All rights reserved.',
                                  'VST is a trademark of Steinberg Media Technologies GmbH.',
                                  '"FFT package" is used to perfome FFT.',
                                  'We are not liable for any damages resulting from the use of this software.',
                                  'The analytics results of this software must not be used for commercial purposes.']):
            ctx.move_to(20, 70 + 20 * n + 14)
            ctx.show_text(line)
        ctx.restore()
    surface.write_to_png(path)


def same(folder_a, folder_b, tolerance=2):
    """True when every bitmap (both sizes) has equal pixels in the two folders,
    each channel within tolerance."""
    ok = True
    for name in SIZES:
        for scale in (1, 2):
            file = scaled_name(name, scale)
            try:
                a = cairo.ImageSurface.create_from_png(os.path.join(folder_a, file))
                b = cairo.ImageSurface.create_from_png(os.path.join(folder_b, file))
            except (cairo.Error, OSError) as error:
                print('%s: %s' % (file, error))
                ok = False
                continue
            if (a.get_width(), a.get_height()) != (b.get_width(), b.get_height()):
                print('%s: sizes differ' % file)
                ok = False
                continue
            da, db = bytes(a.get_data()), bytes(b.get_data())
            worst = max((abs(p - q) for p, q in zip(da, db) if p != q), default=0)
            if worst > tolerance:
                print('%s: pixels differ by up to %d' % (file, worst))
                ok = False
    return ok


def main(argv):
    if len(argv) >= 2 and argv[1] == '--overlay':
        write_overlay(argv[2])
        return 0
    if len(argv) >= 2 and argv[1] == '--preview':
        write_preview(argv[2], int(argv[3]) if len(argv) > 3 else 1,
                      argv[4] if len(argv) > 4 else None)
        return 0
    if len(argv) >= 2 and argv[1] == '--same':
        return 0 if same(argv[2], argv[3]) else 1
    folder = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'resource')
    write_all(folder)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
