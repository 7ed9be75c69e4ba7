#!/usr/bin/env python3
"""Draws the application icon and writes every file made from it.

The mark: an indigo rounded square holding a white notebook page with amber
binder rings and four ruled lines. The geometry is laid out on the 32-pixel
grid so the small icon, which the window shows, has crisp edges; the larger
sizes are the same shapes scaled, and the SVG is those shapes as vectors. The
16 and 24 pixel icons are the mark laid out again on their own pixel grids,
where the scaled shapes would blur.

Outputs (paths relative to the repository root):
  config/icons/NxN.png     for N in 16, 24, 32, 48, 64, 128, 256 and 512
  config/icons/scalable.svg  the same shapes as vector paths, for any other size
  config/window_icon.cpp   the 32 x 32 pixels as a constant array, so the
                           program decodes nothing at start-up or build time

Run it again after changing the drawing and commit what it writes. Only the
standard library is used (zlib for PNG), so any Python 3 runs it.
"""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The sizes the icon theme holds (16, 24, 32 and 48 for menus and lists, the
# rest for launchers, software centres and screens at scale 2), and the one
# the window shows.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
WINDOW_ICON_SIZE = 32

# Colours, straight (not premultiplied) RGB.
INDIGO_TOP = (0x4C, 0x6E, 0xF5)
INDIGO_BOTTOM = (0x36, 0x4F, 0xC7)
PAGE = (0xFF, 0xFF, 0xFF)
RULE = (0x36, 0x4F, 0xC7)
RING = (0xFA, 0xB0, 0x05)
SHADOW = (0x1B, 0x26, 0x6B)


# The drawing, on a grid of 32 units a side (1 unit = 1/32 of the icon side).
# Both the pixel renderer and the SVG are made from these shapes.
class Box:
    """A rectangle with round corners: centre, half width, half height, corner radius."""

    def __init__(self, cx, cy, hw, hh, r):
        self.cx, self.cy, self.hw, self.hh, self.r = cx, cy, hw, hh, r

    def distance(self, px, py):  # signed: negative inside
        qx = abs(px - self.cx) - self.hw + self.r
        qy = abs(py - self.cy) - self.hh + self.r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        inside = min(max(qx, qy), 0.0)
        return outside + inside - self.r

    def grown(self, by, dx=0.0, dy=0.0):
        return Box(self.cx + dx, self.cy + dy, self.hw + by, self.hh + by, self.r + by)

    def svg(self, attributes):
        return (f'<rect x="{fmt(self.cx - self.hw)}" y="{fmt(self.cy - self.hh)}" '
                f'width="{fmt(2 * self.hw)}" height="{fmt(2 * self.hh)}" rx="{fmt(self.r)}" '
                f'{attributes}/>')


class Stroke:
    """A straight line with round ends: from (ax, ay) to (bx, by), half its width r."""

    def __init__(self, ax, ay, bx, by, r):
        self.ax, self.ay, self.bx, self.by, self.r = ax, ay, bx, by, r

    def distance(self, px, py):
        dx, dy = self.bx - self.ax, self.by - self.ay
        t = ((px - self.ax) * dx + (py - self.ay) * dy) / (dx * dx + dy * dy)
        t = min(max(t, 0.0), 1.0)
        return math.hypot(px - (self.ax + t * dx), py - (self.ay + t * dy)) - self.r

    def svg(self, attributes):
        return (f'<line x1="{fmt(self.ax)}" y1="{fmt(self.ay)}" x2="{fmt(self.bx)}" '
                f'y2="{fmt(self.by)}" stroke-width="{fmt(2 * self.r)}" stroke-linecap="round" '
                f'{attributes}/>')


class Drawing:
    """The mark on a grid of `grid` units a side: the background with its
    gradient, the page and its shadow, the ruled lines and the rings."""

    def __init__(self, grid, background, gradient, page, shadow, rules, rings):
        self.grid = grid
        self.background = background
        self.gradient_from, self.gradient_to = gradient  # it runs down between these
        self.page = page
        # A soft shadow below the page lifts it off the background: the page
        # moved by `offset`, at `alpha` inside and fading out over `reach`.
        self.shadow_offset, self.shadow_alpha, self.shadow_reach = shadow
        self.rules = rules
        self.rings = rings


DRAWING = Drawing(
    grid=32,
    background=Box(16, 16, 15, 15, 6),
    gradient=(1, 31),
    page=Box(17, 16, 8, 11, 1.5),
    shadow=((0.4, 0.8), 0.28, 1.6),
    rules=[Stroke(14, y0, x1, y0, 1) for y0, x1 in ((10, 21), (14, 21), (18, 21), (22, 18))],
    rings=[Stroke(7, y0, 11, y0, 1) for y0 in (10, 16, 22)],
)

# At 16 and 24 pixels the drawing above puts edges and lines across pixel
# boundaries, and the lines run together into a grey block. These are the
# same mark laid out on those pixel grids themselves: whole-pixel edges, and
# lines one pixel high with whole pixels between them.
SMALL_DRAWINGS = {
    16: Drawing(
        grid=16,
        background=Box(8, 8, 7, 7, 3),
        gradient=(1, 15),
        page=Box(8.5, 8, 4.5, 6, 1),
        shadow=((0.2, 0.4), 0.28, 0.8),
        rules=[Stroke(7.5, y0, x1, y0, 0.5)
               for y0, x1 in ((4.5, 10.5), (6.5, 10.5), (8.5, 10.5), (10.5, 8.5))],
        rings=[Stroke(3.5, y0, 5.5, y0, 0.5) for y0 in (4.5, 7.5, 10.5)],
    ),
    24: Drawing(
        grid=24,
        background=Box(12, 12, 11, 11, 4.5),
        gradient=(1, 23),
        page=Box(13, 12, 6, 8, 1),
        shadow=((0.3, 0.6), 0.28, 1.2),
        rules=[Stroke(10.5, y0, x1, y0, 0.5)
               for y0, x1 in ((7.5, 15.5), (10.5, 15.5), (13.5, 15.5), (16.5, 12.5))],
        rings=[Stroke(5.5, y0, 7.5, y0, 0.5) for y0 in (7.5, 12.5, 16.5)],
    ),
}


def coverage(distance_units, units_per_pixel):
    # Box-filter approximation: the signed distance in pixels decides how much
    # of the pixel the shape covers.
    return min(max(0.5 - distance_units / units_per_pixel, 0.0), 1.0)


def over(dst, colour, alpha):
    # Porter-Duff "over" on premultiplied RGBA floats.
    r, g, b, a = dst
    k = 1.0 - alpha
    return (colour[0] * alpha + r * k, colour[1] * alpha + g * k,
            colour[2] * alpha + b * k, alpha + a * k)


def pixel(d, x, y, upp):
    c = (0.0, 0.0, 0.0, 0.0)
    bg = coverage(d.background.distance(x, y), upp)
    if bg <= 0.0:
        return c
    t = min(max((y - d.gradient_from) / (d.gradient_to - d.gradient_from), 0.0), 1.0)
    top_colour = tuple(a + (b - a) * t for a, b in zip(INDIGO_TOP, INDIGO_BOTTOM))
    c = over(c, top_colour, bg)
    dx, dy = d.shadow_offset
    shadow_d = d.page.distance(x - dx, y - dy)
    shadow = d.shadow_alpha * min(max(1.0 - shadow_d / d.shadow_reach, 0.0), 1.0) * bg
    c = over(c, SHADOW, shadow)
    c = over(c, PAGE, coverage(d.page.distance(x, y), upp))
    for rule in d.rules:
        c = over(c, RULE, coverage(rule.distance(x, y), upp))
    for ring in d.rings:
        c = over(c, RING, coverage(ring.distance(x, y), upp))
    return c


def render(size):
    drawing = SMALL_DRAWINGS.get(size, DRAWING)
    upp = drawing.grid / size  # grid units per pixel
    out = bytearray()
    for j in range(size):
        for i in range(size):
            r, g, b, a = pixel(drawing, (i + 0.5) * upp, (j + 0.5) * upp, upp)
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            # Straight alpha, as PNG and the window icon both expect.
            out += bytes(min(255, round(v / a)) for v in (r, g, b))
            out.append(round(a * 255))
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def window_icon_source(rgba):
    lines = [
        "// Generated by scripts/draw-icon.py from the 32 x 32 drawing of",
        "// config/icons/32x32.png; run the script again instead of editing.",
        '#include "window_icon.hpp"',
        "",
        "namespace quorvane::config {",
        "namespace {",
        "// 32 rows of 32 pixels, 8-bit RGBA, straight alpha; eight lines per row.",
        "constexpr unsigned char kPixels[32 * 32 * 4] = {",
    ]
    # Sixteen bytes a line, as clang-format lays them out.
    for offset in range(0, len(rgba), 16):
        piece = rgba[offset:offset + 16]
        lines.append("    " + ", ".join(f"0x{v:02x}" for v in piece) + ",")
    lines += [
        "};",
        "static_assert(sizeof kPixels == 4096);",
        "}  // namespace",
        "",
        "RawIcon window_icon() { return {kPixels, 32, 32}; }",
        "",
        "}  // namespace quorvane::config",
        "",
    ]
    return "\n".join(lines)


def fmt(value):
    return f"{value:.4f}".rstrip("0").rstrip(".")


def hex_colour(rgb):
    return "#" + "".join(f"{v:02x}" for v in rgb)


def svg_source():
    # The pixel renderer's shadow fades linearly over its reach; a Gaussian
    # blur with the same slope at the edge is sigma = reach / sqrt(2 pi), on
    # the page grown by half the reach.
    d = DRAWING
    shadow = d.page.grown(d.shadow_reach / 2, *d.shadow_offset)
    sigma = d.shadow_reach / math.sqrt(2 * math.pi)
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Generated by scripts/draw-icon.py; run the script again instead of editing. -->",
        f'<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" '
        f'viewBox="0 0 {d.grid} {d.grid}">',
        "  <defs>",
        f'    <linearGradient id="background" gradientUnits="userSpaceOnUse" x1="0" '
        f'y1="{fmt(d.gradient_from)}" x2="0" y2="{fmt(d.gradient_to)}">',
        f'      <stop offset="0" stop-color="{hex_colour(INDIGO_TOP)}"/>',
        f'      <stop offset="1" stop-color="{hex_colour(INDIGO_BOTTOM)}"/>',
        "    </linearGradient>",
        '    <filter id="shadow" filterUnits="userSpaceOnUse" '
        f'x="0" y="0" width="{d.grid}" height="{d.grid}">',
        f'      <feGaussianBlur stdDeviation="{fmt(sigma)}"/>',
        "    </filter>",
        "  </defs>",
        "  " + d.background.svg('fill="url(#background)"'),
        "  " + shadow.svg(f'fill="{hex_colour(SHADOW)}" fill-opacity="{fmt(d.shadow_alpha)}" '
                          'filter="url(#shadow)"'),
        "  " + d.page.svg(f'fill="{hex_colour(PAGE)}"'),
    ]
    lines += ["  " + rule.svg(f'stroke="{hex_colour(RULE)}"') for rule in d.rules]
    lines += ["  " + ring.svg(f'stroke="{hex_colour(RING)}"') for ring in d.rings]
    lines += ["</svg>", ""]
    return "\n".join(lines)


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(full, mode) as f:
        f.write(data)
    print("wrote", path)


def main():
    for size in ICON_SIZES:
        rgba = render(size)
        write(f"config/icons/{size}x{size}.png", png(size, rgba))
        if size == WINDOW_ICON_SIZE:
            write("config/window_icon.cpp", window_icon_source(rgba))
    write("config/icons/scalable.svg", svg_source())
    return 0


if __name__ == "__main__":
    sys.exit(main())
