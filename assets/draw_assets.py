#!/usr/bin/python3
"""Draws the skinned window's artwork: the background, the title plate, the
title buttons and Apply in their resting and pressed faces, and the icon.

Run with Debian's interpreter, which has Pillow:

    /usr/bin/python3 assets/draw_assets.py [--preview /tmp/preview.png]

The pictures are written beside this file, the same byte for byte on every
run: nothing random, no time stamps, only Pillow and the fonts of the
fonts-wine and fonts-dejavu-core packages. --preview also composes the whole
window at rest, its labels and options drawn roughly, into a PNG.

Curved shapes are drawn at SCALE times the final size and reduced with a
Lanczos filter; small text and one-pixel rules are drawn at the final size so
that they stay sharp. Coordinates are pixels of the finished picture, (column,
row); a box (x0, y0, x1, y1) runs from its left/top edge to its right/bottom
edge, x1 and y1 excluded.
"""

import argparse
import math
import pathlib
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

OUT = pathlib.Path(__file__).resolve().parent
SCALE = 4

WINDOW_W, WINDOW_H = 464, 525
BAND_ROWS = 35  # the title band: rows 0..34 across the whole window
BODY_GREY = (222, 222, 222)

# Where the window shows the title plate's pictures (window columns). Image2
# covers 17..59, Image3 is stretched over 58..202 and lies in front of Image2,
# Image4 covers 203..218. The plate is drawn whole and cut into the three.
PLATE_LEFT, PLATE_RIGHT = 17, 219    # the pictures' outer edges
FIELD_LEFT, FIELD_RIGHT = 58, 203    # Image3's span: the field's plain middle
PLATE_ROWS = 32
NAME_BOX = (64, 14, 136, 11)         # Image1: left, top, width, height

# The plate's rows: band 0..4, black rim 5..7, light grey field 8..27,
# black rim 28..29, band 30..31.
PLATE_TOP, PLATE_BOTTOM = 5, 30
FIELD_TOP, FIELD_BOTTOM = 8, 28

FONT_DIRS = [pathlib.Path("/usr/share/wine/fonts"),
             pathlib.Path("/usr/share/fonts/truetype/dejavu")]


def font(name, px):
    for folder in FONT_DIRS:
        path = folder / name
        if path.exists():
            return ImageFont.truetype(str(path), px)
    raise SystemExit(f"font {name} not found: install fonts-wine and fonts-dejavu-core")


def tahoma(px, bold=False):
    return font("tahomabd.ttf" if bold else "tahoma.ttf", px)


# ---------------------------------------------------------------- colours

def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def ramp(stops, t):
    """The colour at t on a piecewise linear ramp of (position, rgb) stops."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


def band_rgb(row):
    """The title band's colour at a window row (0..34); the same all along the row.

    Every picture on the band fills its band rows from here, so they meet bg.jpg
    without a seam. JPEG keeps colour at half resolution in pairs of rows (0-1,
    2-3, ...): the highlight's lower edge spreads over rows 16 and 17, one pair,
    whose shared colour then suits both rows in every picture alike.
    """
    if row <= 0:
        return (150, 26, 30)
    if row == 1:
        return (226, 126, 128)
    if row <= 15:  # the glossy highlight
        t = (row - 2) / 13.0
        return mix((255, 218, 218), (240, 146, 148), t * t * 0.6 + t * 0.4)
    if row == 16:
        return (230, 104, 108)
    if row == 17:
        return (214, 52, 58)
    if row <= 33:
        t = (row - 18) / 15.0
        return ramp([(0.0, (204, 22, 28)), (0.45, (174, 10, 16)), (1.0, (118, 2, 8))], t)
    return (84, 0, 4)


def field_rgb(row):
    """The plate's light grey field at a window row; Image1 is drawn on it too."""
    t = (row - FIELD_TOP) / float(FIELD_BOTTOM - FIELD_TOP - 1)
    return ramp([(0.0, (250, 250, 250)), (0.18, (236, 236, 236)),
                 (0.75, (214, 214, 214)), (1.0, (190, 190, 190))], t)


def plate_bar_rgb(row):
    """The dark grey bar in the plate's left end."""
    t = (row - FIELD_TOP) / float(FIELD_BOTTOM - FIELD_TOP - 1)
    return ramp([(0.0, (150, 150, 154)), (0.45, (78, 78, 82)), (1.0, (38, 38, 40))], t)


# ---------------------------------------------------------------- drawing helpers

def rows_image(w, h, colour_of_row, top=0):
    """An RGB picture at final size whose row y has colour_of_row(top + y)."""
    im = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(im)
    for y in range(h):
        d.line([(0, y), (w - 1, y)], fill=colour_of_row(top + y))
    return im


def band_strip(w, h):
    return rows_image(w, h, band_rgb)


def hi_box(box):
    """A box in picture pixels as ImageDraw's inclusive box on the SCALE canvas."""
    x0, y0, x1, y1 = box
    return [x0 * SCALE, y0 * SCALE, x1 * SCALE - 1, y1 * SCALE - 1]


def hi_pts(points):
    return [(x * SCALE, y * SCALE) for x, y in points]


def hi_rows(w, h, value_of_row, mode="RGB"):
    """A SCALE-size picture whose rows follow value_of_row(row in picture pixels, float)."""
    im = Image.new(mode, (w * SCALE, h * SCALE))
    d = ImageDraw.Draw(im)
    for y in range(h * SCALE):
        d.line([(0, y), (w * SCALE - 1, y)], fill=value_of_row((y + 0.5) / SCALE))
    return im


def text_box(text, fnt, **kw):
    """(width, height, left offset, top offset) of text's ink."""
    x0, y0, x1, y1 = ImageDraw.Draw(Image.new("L", (1, 1))).textbbox((0, 0), text, font=fnt, **kw)
    return x1 - x0, y1 - y0, x0, y0


class Layer:
    """A transparent canvas at SCALE times a picture's size."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.im = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))

    def mask(self):
        return Image.new("L", self.im.size, 0)

    def paint(self, src, mask):
        """Lays src (an RGB or RGBA colour, or a SCALE-size picture) over the layer through
        mask."""
        if isinstance(src, tuple):
            strength = src[3] if len(src) == 4 else 255
            alpha = mask.point(lambda v: v * strength // 255)
            src = Image.new("RGBA", self.im.size, src[:3] + (255,))
        else:
            src = src.convert("RGBA")
            alpha = ImageChops.multiply(src.getchannel("A"), mask)
        src.putalpha(alpha)
        self.im.alpha_composite(src)

    def rrect_mask(self, box, radius):
        m = self.mask()
        ImageDraw.Draw(m).rounded_rectangle(hi_box(box), radius * SCALE, fill=255)
        return m

    def rrect(self, box, radius, src):
        self.paint(src, self.rrect_mask(box, radius))

    def rrect_line(self, box, radius, colour):
        m = self.mask()
        ImageDraw.Draw(m).rounded_rectangle(hi_box(box), radius * SCALE, outline=255, width=SCALE)
        self.paint(colour, m)

    def polygon(self, points, src):
        m = self.mask()
        ImageDraw.Draw(m).polygon(hi_pts(points), fill=255)
        self.paint(src, m)

    def ellipse(self, box, src):
        m = self.mask()
        ImageDraw.Draw(m).ellipse(hi_box(box), fill=255)
        self.paint(src, m)

    def gloss(self, clip, top, length, peak):
        """A white sheen through clip, strongest (alpha peak) at row top, gone length rows
        below."""
        sheen = Image.new("RGBA", self.im.size, (255, 255, 255, 0))
        sheen.putalpha(hi_rows(self.w, self.h,
                               lambda y: int(max(0.0, 1.0 - (y - top) / length) * peak), "L"))
        self.paint(sheen, clip)

    def down(self):
        return self.im.resize((self.w, self.h), Image.LANCZOS)

    def onto(self, base, at=(0, 0)):
        """Reduces the layer and lays it over the RGB picture base with its top left at at."""
        region = base.crop((at[0], at[1], at[0] + self.w, at[1] + self.h)).convert("RGBA")
        region.alpha_composite(self.down())
        base.paste(region.convert("RGB"), at)


def save_jpeg(im, name):
    # Baseline, 4:2:0: what the window's picture loaders read.
    im.save(OUT / name, "JPEG", quality=92, subsampling=2, progressive=False, optimize=True)


# ---------------------------------------------------------------- bg.jpg

def draw_frames(bg):
    """The dark red side and bottom frames, with a bevel."""
    d = ImageDraw.Draw(bg)
    frame, dark, light, inner_light = (112, 6, 10), (70, 0, 4), (150, 28, 32), (160, 40, 44)
    d.rectangle([0, BAND_ROWS, 10, WINDOW_H - 1], fill=frame)
    d.rectangle([454, BAND_ROWS, WINDOW_W - 1, WINDOW_H - 1], fill=frame)
    d.rectangle([0, 514, WINDOW_W - 1, WINDOW_H - 1], fill=frame)
    d.line([(1, BAND_ROWS), (1, WINDOW_H - 2)], fill=light)
    d.line([(0, BAND_ROWS), (0, WINDOW_H - 1)], fill=dark)
    d.line([(WINDOW_W - 1, BAND_ROWS), (WINDOW_W - 1, WINDOW_H - 1)], fill=dark)
    d.line([(0, WINDOW_H - 1), (WINDOW_W - 1, WINDOW_H - 1)], fill=dark)
    d.line([(2, WINDOW_H - 2), (WINDOW_W - 2, WINDOW_H - 2)], fill=(92, 2, 6))
    # The body sits in the frame: dark on the inner left, light on the inner right and foot.
    d.line([(10, BAND_ROWS), (10, 514)], fill=dark)
    d.line([(454, BAND_ROWS), (454, 514)], fill=inner_light)
    d.line([(10, 514), (454, 514)], fill=inner_light)


def draw_outline(bg):
    """The bevelled, rounded groove from (21, 42) to (444, 477): a dark grey line with a
    white one inside and below it."""
    x0, y0, x1, y1 = 21, 42, 445, 478
    w, h = x1 - x0, y1 - y0
    layer = Layer(w, h)
    layer.rrect_line((1, 1, w, h), 7, (255, 255, 255))
    layer.rrect_line((0, 0, w - 1, h - 1), 7, (150, 150, 150))
    layer.onto(bg, (x0, y0))


def draw_monitor(layer, ox, oy):
    """A computer-monitor pictogram, 30 x 28, with its top left at (ox, oy)."""
    # The stand.
    layer.polygon([(ox + 12, oy + 21), (ox + 18, oy + 21), (ox + 19.5, oy + 25.5),
                   (ox + 10.5, oy + 25.5)], (210, 210, 214))
    layer.rrect((ox + 7, oy + 25, ox + 23, oy + 27.5), 1.2, (236, 236, 240))
    # Bezel and screen.
    bezel = hi_rows(layer.w, layer.h, lambda y: ramp(
        [(oy, (250, 250, 252)), (oy + 22, (176, 176, 184))], y))
    layer.rrect((ox, oy, ox + 30, oy + 22), 2.5, (60, 10, 10))
    layer.rrect((ox + 0.6, oy + 0.6, ox + 29.4, oy + 21.4), 2.2, bezel)
    screen = hi_rows(layer.w, layer.h, lambda y: ramp(
        [(oy + 2.5, (255, 196, 90)), (oy + 10, (232, 96, 24)), (oy + 18, (120, 16, 10))], y))
    layer.rrect((ox + 2.5, oy + 2.5, ox + 27.5, oy + 18.5), 1.0, screen)
    # A glare across the screen's upper left.
    layer.polygon([(ox + 2.5, oy + 2.5), (ox + 17, oy + 2.5), (ox + 8, oy + 18.5),
                   (ox + 2.5, oy + 18.5)], (255, 255, 255, 60))
    # A speedometer dial on the screen, and the power light.
    layer.ellipse((ox + 10, oy + 8, ox + 20, oy + 18), (255, 236, 200, 90))
    layer.polygon([(ox + 14.4, oy + 13.8), (ox + 15.6, oy + 14.2), (ox + 20.5, oy + 8.5),
                   (ox + 20, oy + 8.2)], (255, 255, 255))
    layer.ellipse((ox + 24.5, oy + 19.3, ox + 26, oy + 20.8), (255, 120, 20))


def draw_sphere(layer, cx, cy, r):
    """A glowing orange sphere of radius r centred at (cx, cy): an outer glow, a body lit
    from the top left, and light thrown back onto its lower right rim."""
    lw, lh = layer.im.size
    x0, y0 = max(0, int((cx - r * 2.6) * SCALE)), max(0, int((cy - r * 2.6) * SCALE))
    x1 = min(lw, int(math.ceil((cx + r * 2.6) * SCALE)))
    y1 = min(lh, int(math.ceil((cy + r * 2.6) * SCALE)))
    bw, bh = x1 - x0, y1 - y0
    scx, scy, sr = cx * SCALE - x0, cy * SCALE - y0, r * SCALE
    hx, hy = scx - sr * 0.38, scy - sr * 0.42
    glow_radius, glow_reach = sr * 0.9, sr * 1.6
    glow = Image.new("RGBA", (bw, bh), (255, 150, 40, 0))
    body = Image.new("RGBA", (bw, bh), (0, 0, 0, 0))
    gp, bp = glow.load(), body.load()
    for y in range(bh):
        for x in range(bw):
            fx, fy = x + 0.5, y + 0.5
            d = math.hypot(fx - scx, fy - scy)
            if d < glow_radius + glow_reach:
                t = max(0.0, (d - glow_radius) / glow_reach)
                gp[x, y] = (255, 150, 40, int(round(150 * (1.0 - t) ** 2)))
            if d > sr + 1:
                continue
            a = 255 if d <= sr - 1 else int(round(255 * (sr + 1 - d) / 2))
            c = ramp([(0.0, (255, 250, 220)), (0.18, (255, 214, 120)), (0.5, (250, 140, 30)),
                      (0.85, (200, 70, 8)), (1.0, (150, 36, 4))],
                     math.hypot(fx - hx, fy - hy) / (sr * 1.45))
            rim = max(0.0, (d / sr - 0.78) / 0.22) * max(0.0, (fx - scx + fy - scy) / (sr * 1.42))
            bp[x, y] = mix(c, (255, 190, 90), rim * 0.7) + (a,)
    part = layer.im.crop((x0, y0, x1, y1))
    part.alpha_composite(glow)
    part.alpha_composite(body)
    layer.im.paste(part, (x0, y0))


def draw_banner(bg):
    """The banner, (33, 49) to (431, 88)."""
    x0, y0, x1, y1 = 33, 49, 432, 89
    w, h = x1 - x0, y1 - y0
    # Dark red at the left shading to orange, lit from above, with soft sweeping bands.
    base = Image.new("RGB", (w * SCALE, h * SCALE))
    px = base.load()
    for y in range(h * SCALE):
        v = (y + 0.5) / (h * SCALE)
        for x in range(w * SCALE):
            u = (x + 0.5) / (w * SCALE)
            c = ramp([(0.0, (92, 0, 6)), (0.35, (150, 10, 10)), (0.72, (214, 70, 14)),
                      (1.0, (246, 128, 26))], u)
            c = mix(c, (255, 200, 150), max(0.0, 0.42 - v) * 0.45)
            c = mix(c, (40, 0, 0), max(0.0, v - 0.55) * 0.9)
            s = math.sin(u * 19.0 - v * 5.5) * math.sin(u * 7.0 + v * 3.0 + 1.3)
            if s > 0.55:
                c = mix(c, (255, 170, 110), (s - 0.55) * 0.35)
            px[x, y] = c
    layer = Layer(w, h)
    layer.rrect((0, 0, w, h), 4, (70, 0, 0))
    layer.rrect((0.6, 0.6, w - 0.6, h - 0.6), 3.5, base)
    # Thin speed streaks.
    for i in range(9):
        sy = 6 + i * 3.6
        sx = 70 + (i * 37) % 130
        length = 60 + (i * 53) % 120
        layer.polygon([(sx, sy), (sx + length, sy - 6), (sx + length, sy - 5.4), (sx, sy + 0.7)],
                      (255, 210, 170, 34 + (i % 3) * 12))
    # Arcs sweeping out of the left.
    for i, rad in enumerate((52, 66, 82, 100)):
        m = layer.mask()
        ImageDraw.Draw(m).arc(hi_box((10 - rad, 20 - rad, 10 + rad, 20 + rad)), 300, 60,
                              fill=255, width=int(SCALE * (1.2 + i * 0.5)))
        layer.paint((255, 200, 160, 46 - i * 8), m)
    layer.gloss(layer.rrect_mask((1, 1, w - 1, 17), 3), 0, 18, 80)
    draw_monitor(layer, 9, 5)
    draw_sphere(layer, w - 27, 19, 10.5)
    draw_sphere(layer, w - 52, 25, 6.5)
    draw_sphere(layer, w - 68, 14, 3.8)
    draw_sphere(layer, w - 9.5, 32, 3.2)
    layer.onto(bg, (x0, y0))
    # Welcome at the centre, over a soft shadow.
    word = "Welcome"
    fnt = font("DejaVuSans-BoldOblique.ttf", 23 * SCALE)
    tw, th, ox, oy = text_box(word, fnt)
    tx = (w * SCALE - tw) / 2 - ox
    ty = (h * SCALE - th) / 2 - oy - SCALE
    words = Layer(w, h)
    shadow = words.mask()
    ImageDraw.Draw(shadow).text((tx + 1.5 * SCALE, ty + 1.8 * SCALE), word, font=fnt, fill=200)
    words.paint((60, 0, 0), shadow.filter(ImageFilter.GaussianBlur(2.2 * SCALE)))
    m = words.mask()
    ImageDraw.Draw(m).text((tx, ty), word, font=fnt, fill=255)
    words.paint(hi_rows(w, h, lambda y: ramp([(10, (255, 255, 255)), (26, (255, 226, 200))], y)),
                m)
    words.onto(bg, (x0, y0))


def draw_tab(bg):
    """The tab heading, (33, 97) to (157, 111)."""
    x0, y0, x1, y1 = 33, 97, 158, 112
    w, h = x1 - x0, y1 - y0
    edge = (96, 96, 102)
    layer = Layer(w, h)
    layer.rrect((0, 0, w, h + 4), 4, edge)
    layer.rrect((1, 1, w - 1, h + 4), 3, hi_rows(w, h, lambda y: ramp(
        [(1, (236, 236, 238)), (6, (206, 206, 210)), (14, (174, 174, 180))], y)))
    layer.onto(bg, (x0, y0))
    d = ImageDraw.Draw(bg)
    d.line([(x0, y1 - 1), (x1 - 1, y1 - 1)], fill=edge)
    label, fnt = "Product Features", tahoma(11)
    tw, _, ox, _ = text_box(label, fnt)
    d.text((x0 + (w - tw) // 2 - ox, y0 + 2), label, font=fnt, fill=(0, 0, 0))


def draw_content_box(bg):
    """(52, 112) to (431, 463): plain white, for the labels and options drawn on it."""
    d = ImageDraw.Draw(bg)
    d.rectangle([52, 112, 431, 463], fill=(255, 255, 255), outline=(0, 0, 0))
    for i, c in enumerate(((176, 176, 176), (200, 200, 200), (214, 214, 214))):
        d.line([(432 + i, 114 + i), (432 + i, 464 + i)], fill=c)
        d.line([(54 + i, 464 + i), (432 + i, 464 + i)], fill=c)


def draw_bg():
    bg = Image.new("RGB", (WINDOW_W, WINDOW_H), BODY_GREY)
    bg.paste(band_strip(WINDOW_W, BAND_ROWS), (0, 0))
    draw_frames(bg)
    d = ImageDraw.Draw(bg)
    d.line([(11, BAND_ROWS), (453, BAND_ROWS)], fill=(176, 168, 168))  # shade under the band
    d.line([(11, BAND_ROWS + 1), (453, BAND_ROWS + 1)], fill=(206, 204, 204))
    draw_outline(bg)
    draw_banner(bg)
    draw_tab(bg)
    draw_content_box(bg)
    return bg


# ---------------------------------------------------------------- the title plate

def draw_plate_columns(left, w):
    """Window columns left..left+w-1 of the whole title plate on the band."""
    o = PLATE_LEFT - 2                  # the canvas's left edge, in window columns
    cw = PLATE_RIGHT + 2 - o
    x_left, x_right = PLATE_LEFT + 3 - o, PLATE_RIGHT - 3 - o
    end_radius = (PLATE_BOTTOM - PLATE_TOP) / 2.0
    layer = Layer(cw, PLATE_ROWS)
    # The black plate, rounded at both ends, over a soft dark edge on the band.
    layer.rrect((x_left - 1, PLATE_TOP, x_right + 1, PLATE_BOTTOM + 0.5), end_radius,
                (120, 20, 24, 120))
    layer.rrect((x_left, PLATE_TOP, x_right, PLATE_BOTTOM), end_radius, (6, 6, 8))
    layer.gloss(layer.rrect_mask((x_left + 1, PLATE_TOP + 0.5, x_right - 1, FIELD_TOP),
                                 end_radius), PLATE_TOP, 4, 70)
    # The dark grey gradient bar in the left end, up to the field.
    bar_right = FIELD_LEFT - 2 - o
    m = layer.rrect_mask((x_left + 3, FIELD_TOP, bar_right + 8, FIELD_BOTTOM),
                         (FIELD_BOTTOM - FIELD_TOP) / 2.0)
    ImageDraw.Draw(m).rectangle(hi_box((bar_right, 0, cw, PLATE_ROWS)), fill=0)
    layer.paint(hi_rows(cw, PLATE_ROWS, plate_bar_rgb), m)
    # Three slanted notches across the bar, the last one red.
    for i in range(3):
        nx = x_left + 14 + i * 6
        layer.polygon([(nx + 3, FIELD_TOP + 4), (nx + 5.5, FIELD_TOP + 4),
                       (nx + 2.5, FIELD_BOTTOM - 4), (nx, FIELD_BOTTOM - 4)],
                      (200, 30, 30) if i == 2 else (150, 150, 156))
    plate = band_strip(cw, PLATE_ROWS)
    layer.onto(plate)
    # The field goes in at final size, so that each of its middle columns is exactly
    # Image3's; only its rounded right end is drawn at SCALE.
    fl, fr = FIELD_LEFT - o, FIELD_RIGHT + 3 - o
    m = layer.rrect_mask((fl - 20, FIELD_TOP, fr, FIELD_BOTTOM), 2.5)
    d = ImageDraw.Draw(m)
    d.rectangle(hi_box((0, 0, fl, PLATE_ROWS)), fill=0)
    d.rectangle(hi_box((fl, FIELD_TOP, fr - 4, FIELD_BOTTOM)), fill=255)
    plate.paste(rows_image(cw, PLATE_ROWS, field_rgb), (0, 0),
                m.resize((cw, PLATE_ROWS), Image.LANCZOS))
    return plate.crop((left - o, 0, left - o + w, PLATE_ROWS))


def blocky_letters():
    """The name's letters on a grid 10 units high: letter -> (advance, [(polygon, ink)]),
    ink 255 to fill and 0 to cut a hole."""
    t, H = 2.5, 10.0

    def rect(x0, y0, x1, y1):
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]

    return {
        "V": (13, [([(0, 0), (t + 0.3, 0), (6.5, 7.0), (12.7 - t, 0), (13, 0), (7.8, H),
                     (5.2, H)], 255)]),
        "E": (11, [(rect(0, 0, 11, t), 255), (rect(0, 0, t, H), 255),
                   (rect(0, 3.9, 9.5, 6.1), 255), (rect(0, H - t, 11, H), 255)]),
        "L": (9.0, [(rect(0, 0, t, H), 255), (rect(0, H - t, 10.0, H), 255)]),
        "T": (12, [(rect(0, 0, 12, t), 255), (rect(4.75, 0, 7.25, H), 255)]),
        "R": (12, [([(0, 0), (10, 0), (12, 2), (12, 4.4), (10.2, 6.2), (0, 6.2)], 255),
                   ([(t, t), (9.0, t), (9.5, 2.9), (9.5, 3.4), (9.1, 3.8), (t, 3.8)], 0),
                   (rect(0, 0, t, H), 255),
                   ([(6.2, 5.2), (9.0, 5.2), (12.4, H), (9.4, H)], 255)]),
        "A": (12.5, [([(0, H), (0, 2.2), (2.2, 0), (12.5, 0), (12.5, H)], 255),
                     ([(t, 3.8), (t, 3.2), (3.2, t), (12.5 - t, t), (12.5 - t, 3.8)], 0),
                     (rect(t, 6.2, 12.5 - t, H + 1), 0)]),
        "S": (12, [([(2.2, 0), (12, 0), (12, t), (t, t), (t, 3.9), (12, 3.9), (12, H),
                     (0, H), (0, H - t), (12 - t, H - t), (12 - t, 6.1), (0, 6.1), (0, 2.2)],
                    255)]),
        "K": (12.5, [(rect(0, 0, t, H), 255),
                     ([(t - 0.2, 3.8), (9.2, 0), (12.8, 0), (t + 1.0, 6.4), (t - 0.2, 6.4)], 255),
                     ([(4.6, 4.0), (12.6, H), (9.0, H), (3.0, 5.6)], 255)]),
    }


def draw_name():
    """Image1: VELTRASK in blocky, forward-leaning black letters on the field."""
    _, top, w, h = NAME_BOX
    letters = blocky_letters()
    word = "VELTRASK"
    gap, unit, lean, y0 = 2.6, 0.82, 0.22, 0.3   # unit: pixels per grid unit
    units_w = sum(letters[c][0] for c in word) + gap * (len(word) - 1)
    x = (w - (units_w + 10.0 * lean) * unit) / 2.0
    shadow, ink = Layer(w, h), Layer(w, h)
    for c in word:
        advance, parts = letters[c]
        m = ink.mask()
        d = ImageDraw.Draw(m)
        for poly, fill in parts:
            d.polygon(hi_pts([(x + (px + (10.0 - py) * lean) * unit, y0 + py * unit)
                              for px, py in poly]), fill=fill)
        ink.paint((12, 12, 14), m)
        shifted = ink.mask()
        shifted.paste(m, (int(0.6 * SCALE), int(0.7 * SCALE)))
        shadow.paint((120, 120, 124, 150), shifted)
        x += (advance + gap) * unit
    name = rows_image(w, h, field_rgb, top=top)
    shadow.onto(name)
    ink.onto(name)
    return name


# ---------------------------------------------------------------- title buttons

BLACK_FACE = [(6, (58, 58, 62)), (12, (14, 14, 16)), (20, (2, 2, 2)), (26, (30, 30, 34))]
GREY_FACE = [(6, (170, 170, 176)), (13, (120, 120, 126)), (20, (96, 96, 102)),
             (26, (136, 136, 142))]


def title_button(face_stops, draw_symbol):
    """A rounded square on the band, 24 x 30, its face shaded by face_stops (by row)."""
    w, h = 24, 30
    box = (2, 6, 22, 26)
    face_box = (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1)
    layer = Layer(w, h)
    layer.rrect((box[0], box[1] + 0.6, box[2], box[3] + 1.4), 4.5, (80, 0, 0, 120))
    layer.rrect(box, 4.5, (0, 0, 0))
    layer.rrect(face_box, 3.6, hi_rows(w, h, lambda y: ramp(face_stops, y)))
    # A grey gloss at the top left.
    clip = layer.mask()
    ImageDraw.Draw(clip).ellipse(hi_box((box[0] - 3, box[1] - 5, box[0] + 15, box[1] + 9)),
                                 fill=255)
    layer.gloss(ImageChops.multiply(clip, layer.rrect_mask(face_box, 3.6)), box[1], 8.5, 120)
    draw_symbol(layer, box)
    button = band_strip(w, h)
    layer.onto(button)
    return button


def minimize_symbol(layer, box):
    x0, _, x1, y1 = box
    layer.rrect((x0 + 6, y1 - 7.5, x1 - 6, y1 - 4.8), 0.8, (0, 0, 0, 120))
    layer.rrect((x0 + 5.5, y1 - 8, x1 - 6.5, y1 - 5.3), 0.8, (255, 255, 255))


def close_symbol(layer, box):
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    reach, k = 4.6, 1.35 / math.sqrt(2)   # half length; half width across the diagonal

    def stroke(slope, colour, dx=0.0, dy=0.0):
        pts = [(cx - reach + k, cy - slope * (reach + k)),
               (cx - reach - k, cy - slope * (reach - k)),
               (cx + reach - k, cy + slope * (reach + k)),
               (cx + reach + k, cy + slope * (reach - k))]
        layer.polygon([(px + dx, py + dy) for px, py in pts], colour)

    for slope in (1, -1):
        stroke(slope, (0, 0, 0, 110), 0.5, 0.6)
    for slope in (1, -1):
        stroke(slope, (255, 255, 255))


# ---------------------------------------------------------------- apply

def apply_button(pressed):
    """Apply, 75 x 24, on the button strip's grey: black at rest, dark grey pressed."""
    w, h = 75, 24
    layer = Layer(w, h)
    layer.rrect((0.5, 1, w - 0.5, h), 6, (0, 0, 0, 40))
    layer.rrect((0, 0, w, h - 1), 6,
                hi_rows(w, h, lambda y: ramp([(0, (200, 200, 204)), (h, (96, 96, 100))], y)))
    if pressed:
        stops = [(1, (100, 100, 104)), (10, (68, 68, 72)), (12, (52, 52, 56)), (22, (74, 74, 78))]
    else:
        stops = [(1, (70, 70, 74)), (10, (26, 26, 28)), (12, (4, 4, 4)), (22, (30, 30, 34))]
    layer.rrect((1.3, 1.3, w - 1.3, h - 2.3), 4.8, hi_rows(w, h, lambda y: ramp(stops, y)))
    layer.gloss(layer.rrect_mask((2.2, 1.8, w - 2.2, 11), 4), 1.8, 9.5, 95)
    # The word, its A underlined: the keyboard shortcut.
    word = "Apply"
    fnt = tahoma(12 * SCALE, bold=True)
    tw, th, ox, oy = text_box(word, fnt)
    tx = round((w * SCALE - tw) / 2 - ox)
    ty = round(((h - 1) * SCALE - th) / 2 - oy - 0.5 * SCALE)
    a_left, _, a_right, _ = ImageDraw.Draw(layer.mask()).textbbox((0, 0), "A", font=fnt)
    underline = [tx + a_left, ty + oy + th + int(1.2 * SCALE),
                 tx + a_right, ty + oy + th + int(2.3 * SCALE)]
    m = layer.mask()
    d = ImageDraw.Draw(m)
    if pressed:  # outlined in grey
        d.text((tx, ty), word, font=fnt, fill=255, stroke_width=int(1.25 * SCALE))
        x0, y0, x1, y1 = underline
        d.rectangle([x0 - SCALE, y0 - SCALE, x1 + SCALE, y1 + SCALE], fill=255)
        layer.paint((150, 150, 156), m)
    else:        # a dark shadow below and to the right
        d.text((tx + SCALE // 2, ty + SCALE // 2), word, font=fnt, fill=255)
        layer.paint((0, 0, 0, 200), m)
    m = layer.mask()
    d = ImageDraw.Draw(m)
    d.text((tx, ty), word, font=fnt, fill=255)
    d.rectangle(underline, fill=255)
    layer.paint((255, 255, 255), m)
    button = Image.new("RGB", (w, h), BODY_GREY)
    layer.onto(button)
    return button


# ---------------------------------------------------------------- the icon

ICON_SIZES = (48, 64, 128, 256)   # the desktop's icon sizes, beside the 56 of veltrask.ico


def draw_icon_tile(n):
    """The icon drawn at n x n pixels, as RGBA with smooth edges. The design is laid out
    on a 56-unit grid, scaled to n, so that each size is drawn at its own resolution."""
    def u(v):
        return v * n / 56 if n != 56 else v

    layer = Layer(n, n)
    layer.rrect((0, 0, n, n), u(7), (96, 0, 4))
    layer.rrect((u(1), u(1), n - u(1), n - u(1)), u(6.2), hi_rows(n, n, lambda y: ramp(
        [(u(0), (255, 132, 120)), (u(28), (222, 40, 40)), (u(56), (120, 4, 8))], y)))
    layer.rrect((u(5), u(5), n - u(5), n - u(5)), u(3.6), (110, 0, 6))
    layer.rrect((u(5.8), u(5.8), n - u(5.8), n - u(5.8)), u(3.0), hi_rows(n, n, lambda y: ramp(
        [(u(4), (168, 14, 18)), (u(30), (204, 22, 26)), (u(52), (236, 58, 40))], y)))
    layer.gloss(layer.rrect_mask((u(6), u(6), n - u(6), u(26)), u(3)), u(6), u(20), 70)
    # The monogram: a bold V leaning forward, outlined in orange, over a soft shadow.
    v = [(11, 12), (22.5, 12), (29.5, 33), (36.5, 12), (47, 12), (34.5, 45), (23.5, 45)]
    v = [(u(x + (28 - y) * 0.12), u(y)) for x, y in v]
    shadow = layer.mask()
    ImageDraw.Draw(shadow).polygon(hi_pts([(x + u(1.2), y + u(1.5)) for x, y in v]), fill=255)
    layer.paint((60, 0, 0, 170), shadow.filter(ImageFilter.GaussianBlur(u(1.2) * SCALE)))
    m = layer.mask()
    ImageDraw.Draw(m).polygon(hi_pts(v), fill=255, outline=255)
    # The outline: the V grown by a square of side 2 * reach + 1. Repeated 3 x 3 maximum
    # filters grow it exactly so, and stay quick where one large filter would not.
    outline = m
    for _ in range(int(u(1.6) * SCALE)):
        outline = outline.filter(ImageFilter.MaxFilter(3))
    layer.paint((255, 150, 20), outline)
    layer.paint(hi_rows(n, n, lambda y: ramp([(u(12), (255, 255, 255)),
                                               (u(45), (255, 232, 214))], y)), m)
    return layer.down()


def draw_icon():
    """The 56 x 56 tile of veltrask.ico: (RGB picture, L picture 255 where opaque)."""
    n = 56
    tile = draw_icon_tile(n)
    opaque = tile.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    # Edge pixels keep their own colour at full strength: the mask is either on or off.
    rgb = Image.composite(tile.convert("RGB"), Image.new("RGB", (n, n)), opaque)
    return rgb, opaque


def save_icon_png(n):
    """veltrask-<n>.png: the icon at n x n for the desktop's icon theme."""
    draw_icon_tile(n).save(OUT / f"veltrask-{n}.png", "PNG", optimize=True)


def write_ico(rgb, opaque, name):
    """A one-image .ico: a BITMAPINFOHEADER, 24-bit colour rows, then the 1-bit AND mask
    (bit set: transparent). The header's height counts both, so it is twice the image's."""
    n = rgb.size[0]
    xor_stride = (n * 3 + 3) // 4 * 4         # DIB rows are padded to 4 bytes
    and_stride = (n + 31) // 32 * 4
    pixels, mask = rgb.load(), opaque.load()
    xor_rows, and_rows = [], []
    for y in range(n - 1, -1, -1):            # DIB rows run bottom-up
        row = bytearray()
        for x in range(n):
            r, g, b = pixels[x, y]
            row += bytes((b, g, r))
        xor_rows.append(bytes(row.ljust(xor_stride, b"\0")))
        bits = bytearray(and_stride)
        for x in range(n):
            if not mask[x, y]:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_rows.append(bytes(bits))
    bitmap = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 24, 0, len(bitmap), 0, 0, 0, 0)
    image = header + bitmap
    icondir = struct.pack("<HHH", 0, 1, 1)   # reserved, type 1 (icon), one image
    entry = struct.pack("<BBBBHHII", n, n, 0, 0, 1, 24, len(image), 6 + 16)
    (OUT / name).write_bytes(icondir + entry + image)


# ---------------------------------------------------------------- the preview

def draw_preview(pictures, path):
    """The whole window at rest, its labels and options drawn roughly; the pressed faces
    go into a second PNG beside it."""
    win = pictures["bg.jpg"].copy()
    win.paste(pictures["Image2.jpg"], (17, 0))
    win.paste(pictures["Image3.jpg"].resize((145, 32)), (58, 0))
    win.paste(pictures["Image4.jpg"], (203, 0))
    win.paste(pictures["Image1.jpg"], (64, 14))
    win.paste(pictures["minimize_def.jpg"], (397, 0))
    win.paste(pictures["close_def.jpg"], (424, 0))
    win.paste(pictures["apply_def.jpg"], (369, 485))
    d = ImageDraw.Draw(win)
    for text, (left, top, width), fnt in (
            ("Need For Speed : Most Wanted", (56, 118, 369), tahoma(13, True)),
            ("- drovane -", (57, 131, 369), tahoma(13))):
        d.text((left + (width - d.textlength(text, font=fnt)) / 2, top), text, font=fnt,
               fill=(0, 0, 0))
    d.text((66, 160), "Select your desired menu background :", font=tahoma(13), fill=(0, 0, 0))
    d.text((55, 448), "http://www.veltrask.example/", font=tahoma(11), fill=(255, 0, 0))
    captions = ["Original (platform_crib)", "Car Lot", "Career SafeHouse", "Customization Shop",
                "Customization Shop - Backroom", "Empty black screen with reflections"]
    for i, (caption, top) in enumerate(zip(captions, (182, 198, 215, 231, 248, 265))):
        d.ellipse([67, top + 2, 79, top + 14], fill=(255, 255, 255), outline=(120, 120, 120))
        if i == 0:
            d.ellipse([71, top + 6, 75, top + 10], fill=(0, 0, 0))
        d.text((84, top + 2), caption, font=tahoma(11), fill=(0, 0, 0))
    win.save(path)
    pressed = Image.new("RGB", (140, 34), (90, 90, 90))
    pressed.paste(pictures["minimize_on.jpg"], (2, 2))
    pressed.paste(pictures["close_on.jpg"], (28, 2))
    pressed.paste(pictures["apply_on.jpg"], (60, 5))
    pressed.save(pathlib.Path(path).with_name(pathlib.Path(path).stem + "_pressed.png"))


# ---------------------------------------------------------------- main

# Every picture of the window, by file name, and how it is drawn.
DRAWINGS = {
    "bg.jpg": draw_bg,
    "Image1.jpg": draw_name,
    "Image2.jpg": lambda: draw_plate_columns(PLATE_LEFT, FIELD_LEFT + 2 - PLATE_LEFT),
    "Image3.jpg": lambda: draw_plate_columns((FIELD_LEFT + FIELD_RIGHT) // 2, 1),
    "Image4.jpg": lambda: draw_plate_columns(FIELD_RIGHT, PLATE_RIGHT - FIELD_RIGHT),
    "minimize_def.jpg": lambda: title_button(BLACK_FACE, minimize_symbol),
    "minimize_on.jpg": lambda: title_button(GREY_FACE, minimize_symbol),
    "close_def.jpg": lambda: title_button(BLACK_FACE, close_symbol),
    "close_on.jpg": lambda: title_button(GREY_FACE, close_symbol),
    "apply_def.jpg": lambda: apply_button(pressed=False),
    "apply_on.jpg": lambda: apply_button(pressed=True),
}


def main():
    parser = argparse.ArgumentParser(description="Draws the window's pictures and icon.")
    parser.add_argument("--preview", metavar="PNG", help="also compose the window into this PNG")
    args = parser.parse_args()

    pictures = {name: draw() for name, draw in DRAWINGS.items()}
    for name, im in pictures.items():
        save_jpeg(im, name)
    write_ico(*draw_icon(), "veltrask.ico")
    for n in ICON_SIZES:
        save_icon_png(n)
    if args.preview:
        draw_preview(pictures, args.preview)


if __name__ == "__main__":
    main()
