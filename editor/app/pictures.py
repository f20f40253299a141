"""Draws the editor's own pictures and icons into the folder given as the
only argument (the build runs it; helioscribe.rc names the files).

- about_top: the about box's banner, 24 bits, drawn as it is; its width
  is the box's width.
- about_centre (the program's emblem, 32 x 32: the box's height leaves
  room for that much above the text lines), about_left, panel_picture,
  panel_warning and panel_header: 32 bits with straight alpha, composited
  once over the dialogs' panel colour 0xF0F0F0.
- helioscribe.ico (the main frame) and display_options.ico (the HDR
  display options): 16, 32 and 48 pixels, 32 bits with alpha.
"""

import numpy as np

import motifs as m
import raster as r

DUSK_TOP = 0x1B2A5A
DUSK_MID = 0x6A4C8C
DUSK_LOW = 0xF29A4A
GLOW = 0xFFF1C2
RIDGE_FAR = 0x4A3F6B
RIDGE_NEAR = 0x272443


def emblem(size):
    """The program's emblem: a sun rising over hills on a dusk tile."""
    c = r.Canvas(size, size)
    s = float(size)
    tile = r.box(c, 0.5, 0.5, s - 0.5, s - 0.5, 0.2 * s)
    c.fill(tile, m.INK)
    inner = tile + max(1.0, s / 32.0)
    c.fill(inner, r.gradient(c, 0, 0.1 * s, 0, 0.75 * s, [(0.0, DUSK_TOP), (0.55, DUSK_MID), (1.0, DUSK_LOW)]))
    sx, sy, sr = 0.5 * s, 0.66 * s, 0.2 * s
    glow = r.radial(c, sx, sy, 2.4 * sr, [(0.0, GLOW), (1.0, DUSK_LOW)])
    c.paint(r.coverage(inner) * np.clip(1.0 - np.hypot(c.x - sx, c.y - sy) / (2.4 * sr), 0.0, 1.0) ** 1.5, glow)
    if size >= 32:
        for angle in (200.0, 235.0, 270.0, 305.0, 340.0):
            x0, y0 = r.point_on(sx, sy, 1.35 * sr, angle)
            x1, y1 = r.point_on(sx, sy, 2.05 * sr, angle)
            c.fill(r.intersect(inner, r.segment(c, x0, y0, x1, y1, s / 24.0)), GLOW, 0.9)
    c.fill(r.intersect(inner, r.disc(c, sx, sy, sr)), 0xFFD86B)
    far = r.polygon(c, [(0, 0.74 * s), (0.3 * s, 0.6 * s), (0.55 * s, 0.72 * s), (0.8 * s, 0.58 * s),
                        (s, 0.7 * s), (s, s), (0, s)])
    c.fill(r.intersect(inner, far), RIDGE_FAR)
    near = r.polygon(c, [(0, 0.84 * s), (0.4 * s, 0.76 * s), (0.7 * s, 0.86 * s), (s, 0.8 * s), (s, s), (0, s)])
    c.fill(r.intersect(inner, near), RIDGE_NEAR)
    return c


def display_options(size):
    """A screen showing a tone curve over a dark-to-bright ramp."""
    c = r.Canvas(size, size)
    s = float(size)
    stroke = max(1.0, s / 16.0)
    screen = r.box(c, 0.5, 0.12 * s, s - 0.5, 0.78 * s, 0.08 * s)
    c.fill(r.union(r.segment(c, 0.5 * s, 0.78 * s, 0.5 * s, 0.9 * s, 0.16 * s),
                   r.box(c, 0.25 * s, 0.88 * s, 0.75 * s, s - 0.5, 0.04 * s)), m.INK_SOFT)
    c.fill(screen, m.INK)
    glass = screen + stroke
    c.fill(glass, r.gradient(c, 0.1 * s, 0, 0.9 * s, 0, [(0.0, 0x141A24), (0.6, 0x8A6A48), (1.0, 0xFFF2CC)]))
    left, right, top, bottom = 0.16 * s, 0.84 * s, 0.22 * s, 0.68 * s
    points = []
    for t in np.linspace(0.0, 1.0, 24):
        y = 1.0 / (1.0 + np.exp(-9.0 * (t - 0.45)))
        points.append((left + t * (right - left), bottom - y * (bottom - top)))
    curve = r.polyline(c, points, max(1.2, s / 14.0))
    c.fill(r.intersect(glass, curve - 0.6 * stroke), m.INK)
    c.fill(r.intersect(glass, curve), m.SUN_LIGHT)
    return c


def about_top():
    """A dusk over hills and water, the sun on the horizon: 360 x 100."""
    w, h, horizon = 360, 100, 74.0
    c = r.Canvas(w, h)
    c.paint(np.ones((h, w)), r.gradient(c, 0, 0, 0, horizon, [(0.0, DUSK_TOP), (0.6, DUSK_MID), (1.0, DUSK_LOW)]))
    sx, sy = 252.0, 60.0
    distance = np.hypot(c.x - sx, (c.y - sy) * 1.6)
    c.paint(np.clip(1.0 - distance / 150.0, 0.0, 1.0) ** 2.2, GLOW)
    c.fill(r.disc(c, sx, sy, 12.0), 0xFFE79A)
    far = [(0, 64), (40, 52), (78, 60), (120, 44), (165, 58), (205, 50), (252, 68), (300, 48), (340, 57), (w, 52),
           (w, horizon), (0, horizon)]
    c.fill(r.polygon(c, far), RIDGE_FAR, 0.85)
    near = [(0, 70), (55, 60), (100, 68), (150, 62), (190, 72), (w, horizon), (0, horizon)]
    c.fill(r.polygon(c, near), RIDGE_NEAR)
    water = r.box(c, -1, horizon, w + 1, h + 1)
    c.fill(water, r.gradient(c, 0, horizon, 0, h, [(0.0, 0xB9735A), (1.0, 0x2C2A52)]))
    # The sun's path on the water: a column that rippled light breaks up.
    depth = np.clip(c.y - horizon, 0.0, None)
    spread = np.exp(-((c.x - sx) / (7.0 + 0.5 * depth)) ** 2)
    ripple = 0.55 + 0.45 * np.sin(depth * 1.9 + np.sin(c.x * 0.35) * 1.5)
    c.paint(r.coverage(water) * spread * ripple * np.clip(1.0 - depth / 30.0, 0.0, 1.0), GLOW)
    return c


def bracketed_series():
    """Three photographs of one scene, dark, right and bright: 48 x 48."""
    c = r.Canvas(48, 48)
    tones = [lambda colour: colour * 0.45,
             lambda colour: colour,
             lambda colour: colour * 0.45 + 0.55]
    for (cx, cy, turn), tone in zip([(14.0, 20.0, -16.0), (24.0, 24.0, 0.0), (34.0, 28.0, 16.0)], tones):
        frame = r.Turned(c, cx, cy, turn)
        m.landscape(c, cx - 12.5, cy - 9.5, cx + 12.5, cy + 9.5, 2.0, frame=frame, tone=tone)
    return c


def panel_picture():
    """The panels' accent: a rule under the header and a ribbon down the
    left edge, both fading out, 155 x 210."""
    w, h = 155, 210
    c = r.Canvas(w, h)
    colours = [(0.0, DUSK_LOW), (0.5, DUSK_MID), (1.0, m.BLUE)]
    rule = r.box(c, 8.0, 1.0, 147.0, 3.0, 1.0)
    fade = np.clip(np.minimum(c.x - 8.0, 147.0 - c.x) / 30.0, 0.0, 1.0)
    c.paint(r.coverage(rule) * fade, r.gradient(c, 8, 0, 147, 0, colours))
    ribbon = r.box(c, 0.0, 6.0, 3.0, float(h), 0.0)
    c.paint(r.coverage(ribbon) * np.clip((h - c.y) / 120.0, 0.0, 1.0), r.gradient(c, 0, 6, 0, h, colours))
    return c


def warning_sign():
    c = r.Canvas(16, 16)
    triangle = r.polygon(c, [(8.0, 0.8), (15.4, 14.6), (0.6, 14.6)])
    c.fill(triangle, 0xA66F00)
    c.fill(triangle + 1.0, 0xF6C530)
    c.fill(r.box(c, 7.2, 5.0, 8.8, 10.2, 0.6), 0x2B2B2B)
    c.fill(r.disc(c, 8.0, 12.3, 0.95), 0x2B2B2B)
    return c


def panel_header():
    """A photograph turned on its way round, and the turn: 64 x 64."""
    c = r.Canvas(64, 64)
    frame = r.Turned(c, 30.0, 36.0, -10.0)
    m.landscape(c, 11.0, 22.0, 49.0, 50.0, 2.5, width=1.5, frame=frame)
    arrow = r.arc_arrow(c, 32.0, 34.0, 26.0, 4.0, 205.0, 315.0, 10.0, 13.0)
    c.fill(arrow - 1.2, m.INK)
    c.fill(arrow, m.BLUE)
    return c


PICTURES = {
    "about_top.bmp": lambda: r.bmp24(about_top(), 0xF0F0F0),
    "about_centre.bmp": lambda: r.bmp32(emblem(32)),
    "about_left.bmp": lambda: r.bmp32(bracketed_series()),
    "panel_picture.bmp": lambda: r.bmp32(panel_picture()),
    "panel_warning.bmp": lambda: r.bmp32(warning_sign()),
    "panel_header.bmp": lambda: r.bmp32(panel_header()),
    "helioscribe.ico": lambda: r.ico([emblem(size) for size in (16, 32, 48)]),
    "display_options.ico": lambda: r.ico([display_options(size) for size in (16, 32, 48)]),
}


if __name__ == "__main__":
    r.write_all(PICTURES)
