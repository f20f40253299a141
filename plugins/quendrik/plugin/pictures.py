"""Draws the tone-mapping command's tool-bar pictures into the folder given
as the only argument: tonemap_button.bmp (24 x 24, 32 bits with alpha) and
tonemap_small.bmp (16 x 16, 8 bits): a bright sky over a dark ground, cut by
an S-shaped tone curve."""

import math

import raster as r
import motifs as m


def picture(size):
    c = r.Canvas(size, size)
    s = size / 24.0
    frame = r.box(c, 2 * s, 3 * s, 22 * s, 21 * s, 1.5 * s)
    m.outlined(c, frame, m.SKY_LOW, width=1.0)
    c.fill(r.intersect(frame + 1.0, r.box(c, 2 * s, 14 * s, 22 * s, 21 * s)), m.GREEN_DARK)
    c.fill(r.intersect(frame + 1.0, r.disc(c, 16 * s, 8.5 * s, 3 * s)), m.SUN)
    points = []
    for k in range(13):
        t = k / 12.0
        y = 0.5 - 0.5 * math.tanh(4.0 * (t - 0.5)) / math.tanh(2.0)
        points.append((4 * s + t * 16 * s, 5 * s + y * 14 * s))
    c.fill(r.polyline(c, points, 1.6 * s), m.RED)
    return c


if __name__ == "__main__":
    r.write_all({
        "tonemap_button.bmp": lambda: r.bmp32(picture(24)),
        "tonemap_small.bmp": lambda: r.bmp8(picture(16), 0xFF00FF),
    })
