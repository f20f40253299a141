"""Draws the HDR-merge plug-in's pictures into the folder given as the only
argument (the build runs it; qorvex.rc names the files), 24 bits over the
colour they stand on.

- qorvex_menu (16 x 16) and qorvex_button (24 x 24): three exposures of one
  scene fanned out, dark, right and bright, on the menu's white.
- qorvex_logo (100 x 36): the fan on the information panel's grey.
- qorvex_side (60 x 40): a dark-to-bright strip, the series merged.
- qorvex_warning (32 x 32): a warning sign on the warning's panel grey.
"""

import numpy as np

import motifs as m
import raster as r

PANEL = 0xF0F0F0


def fan(size):
    c = r.Canvas(size, size)
    tones = [lambda colour: colour * 0.4, lambda colour: colour, lambda colour: colour * 0.4 + 0.6]
    s = size / 24.0
    for (cx, cy), tone in zip([(8.0, 9.0), (12.0, 12.0), (16.0, 15.0)], tones):
        m.landscape(c, (cx - 7.0) * s, (cy - 5.5) * s, (cx + 7.0) * s, (cy + 5.5) * s, 1.0 * s, tone=tone)
    return c


def logo():
    c = r.Canvas(100, 36)
    tones = [lambda colour: colour * 0.4, lambda colour: colour, lambda colour: colour * 0.4 + 0.6]
    for i, tone in enumerate(tones):
        x = 4.0 + 32.0 * i
        m.landscape(c, x, 4.0, x + 28.0, 32.0, 2.0, tone=tone)
    return c


def side():
    c = r.Canvas(60, 40)
    strip = r.box(c, 1.0, 1.0, 59.0, 39.0, 3.0)
    c.fill(strip, r.gradient(c, 1, 0, 59, 0, [(0.0, 0x101018), (0.5, m.SUN), (1.0, 0xFFFFF0)]))
    return c


def warning():
    c = r.Canvas(32, 32)
    triangle = r.polygon(c, [(16.0, 1.5), (30.5, 29.0), (1.5, 29.0)])
    c.fill(triangle, 0xA66F00)
    c.fill(triangle + 2.0, 0xF6C530)
    c.fill(r.box(c, 14.4, 10.0, 17.6, 20.0, 1.0), 0x2B2B2B)
    c.fill(r.disc(c, 16.0, 24.5, 1.9), 0x2B2B2B)
    return c


if __name__ == "__main__":
    r.write_all({
        "qorvex_menu.bmp": lambda: r.bmp24(fan(16), 0xFFFFFF),
        "qorvex_button.bmp": lambda: r.bmp24(fan(24), 0xFFFFFF),
        "qorvex_logo.bmp": lambda: r.bmp24(logo(), PANEL),
        "qorvex_side.bmp": lambda: r.bmp24(side(), PANEL),
        "qorvex_warning.bmp": lambda: r.bmp24(warning(), PANEL),
    })
