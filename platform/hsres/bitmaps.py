"""Draws the bitmaps of the resource module into the folder given as the
only argument (the build runs it; hsres.rc names the files).

- Tool-bar buttons, 24 x 24, 8 bits with a colour table: the glyph on light
  grey 0xC0C0C0, the table entry the tool bar maps to the button face, so
  the grey is the transparent background. No glyph pixel uses a colour the
  tool bar maps (black, grey, light grey, white).
- close_glyph (9 x 9) and cancel (11 x 11), 24 bits: small self-contained
  tiles, copied as they are next to the painters' own shadows.
- task_row, 24 bits: the task list's row background; only its first column
  is read, and the row is as high as the picture. The task list frames its
  progress box by adding to and subtracting from these colours as whole
  32-bit values, so rows 25, 39 and 47 keep every channel within the
  range where that arithmetic cannot carry from one channel into the next.
- The image frame's strip pictures, 16 x 16, 32 bits with alpha.
"""

import numpy as np

import motifs as m
import raster as r

BACKGROUND = 0xC0C0C0
MAPPED = (0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF)


def toolbar(draw):
    c = r.Canvas(24, 24)
    draw(c)
    return r.bmp8(c, BACKGROUND, MAPPED)


def thick(c, field, colour, outline=m.INK):
    """A stroke with a dark rim."""
    c.fill(field - 1.0, outline)
    c.fill(field, colour)


def open_folder(c):
    back = r.polygon(c, [(2.5, 5.5), (9.0, 5.5), (11.0, 7.5), (20.5, 7.5), (20.5, 19.5), (2.5, 19.5)])
    m.outlined(c, back, m.AMBER_DARK)
    front = r.polygon(c, [(6.0, 10.5), (23.0, 10.5), (19.5, 19.5), (2.5, 19.5)])
    m.outlined(c, front, m.AMBER)


def save_disk(c):
    m.outlined(c, r.box(c, 3.5, 3.5, 20.5, 20.5, 1.5), m.BLUE)
    m.outlined(c, r.box(c, 7.0, 3.5, 17.0, 10.0), 0xDCE3EB)
    c.fill(r.box(c, 13.0, 5.0, 15.0, 8.5), m.BLUE)
    m.outlined(c, r.box(c, 6.5, 12.5, 17.5, 20.5, 0.5), m.PAPER)
    for y in (15.0, 17.5):
        c.fill(r.box(c, 8.5, y - 0.5, 15.5, y + 0.5), m.BLUE_LIGHT)


def turn_arrow(c, mirror):
    def x(v):
        return 24.0 - v if mirror else v
    # Shaft: along the top, round the right, back along the bottom.
    top, bottom, cx = 8.5, 17.5, 14.0
    radius = (bottom - top) / 2.0
    start, end = (90.0, 270.0) if mirror else (270.0, 90.0)
    shaft = r.union(r.segment(c, x(8.0), top, x(cx), top, 3.0),
                    r.arc(c, x(cx), top + radius, radius, 3.0, start, end),
                    r.segment(c, x(cx), bottom, x(8.5), bottom, 3.0))
    head = r.arrow_head(c, (x(2.0), top), 0.0 if mirror else 180.0, 7.0, 9.0)
    thick(c, r.union(shaft, head), m.BLUE)


def resize_image(c):
    c.fill(r.box(c, 2.5, 2.5, 21.5, 21.5, 1.0), m.INK_SOFT)
    c.erase(r.box(c, 2.5, 2.5, 21.5, 21.5, 1.0) + 1.2)
    m.landscape(c, 2.5, 11.5, 13.5, 21.5)
    arrow = r.union(r.segment(c, 13.0, 11.0, 17.5, 6.5, 2.2),
                    r.arrow_head(c, (20.0, 4.0), -45.0, 6.5, 7.0))
    thick(c, arrow, m.BLUE)


def rotate_image(c):
    corners = r.rotated([(2.5, 11.5), (14.5, 11.5), (14.5, 20.5), (2.5, 20.5)], 8.5, 16.0, -18.0)
    card = r.polygon(c, corners)
    c.fill(card, m.INK)
    inner = card + 1.0
    c.fill(inner, r.gradient(c, 0, 10, 0, 22, [(0.0, m.SKY_TOP), (1.0, m.SKY_LOW)]))
    c.fill(r.intersect(inner, r.disc(c, 6.0, 27.0, 8.0)), m.GREEN_DARK)
    c.fill(r.intersect(inner, r.disc(c, 11.0, 14.0, 1.7)), m.SUN)
    # A turn clockwise over the card's upper right, its head pointing down.
    arrow = r.arc_arrow(c, 9.5, 13.0, 8.0, 2.4, 235.0, 350.0, 5.0, 7.5)
    thick(c, arrow, m.BLUE)


def zoom(sign):
    def draw(c):
        lens = m.magnifier(c, 10.0, 10.0, 7.0, (20.5, 20.5))
        if sign == "1:1":
            # One to one in pixels: a stem with its flag, a colon, a stem.
            for stem in (7, 13):
                c.fill(r.box(c, stem, 7, stem + 1, 13), m.INK)
                c.fill(r.box(c, stem - 1, 8, stem, 9), m.INK)
            c.fill(r.box(c, 10, 8, 11, 9), m.INK)
            c.fill(r.box(c, 10, 11, 11, 12), m.INK)
            return
        bars = [r.segment(c, 6.5, 10.0, 13.5, 10.0, 2.4)]
        if sign == "+":
            bars.append(r.segment(c, 10.0, 6.5, 10.0, 13.5, 2.4))
        c.fill(r.intersect(lens, r.union(*bars)), m.BLUE)
    return draw


def fit_to_view(c):
    m.landscape(c, 6.5, 7.5, 17.5, 16.5)
    corner = []
    for (x, y, dx, dy) in ((2.5, 3.5, 1, 1), (21.5, 3.5, -1, 1), (2.5, 20.5, 1, -1), (21.5, 20.5, -1, -1)):
        corner.append(r.polyline(c, [(x + 5.0 * dx, y), (x, y), (x, y + 4.5 * dy)], 2.0))
    brackets = r.union(*corner)
    c.fill(brackets, m.BLUE)


def close_glyph():
    c = r.Canvas(9, 9, 0x4A5563)
    cross = r.union(r.segment(c, 2.5, 2.5, 6.5, 6.5, 1.3), r.segment(c, 6.5, 2.5, 2.5, 6.5, 1.3))
    c.fill(cross, 0xF2F4F7)
    return r.bmp24(c, 0x4A5563)


def cancel_button():
    c = r.Canvas(11, 11, m.RED_DARK)
    c.fill(r.box(c, 1, 1, 10, 10), m.RED)
    cross = r.union(r.segment(c, 3.5, 3.5, 7.5, 7.5, 1.6), r.segment(c, 7.5, 3.5, 3.5, 7.5, 1.6))
    c.fill(cross, 0xFDF3F2)
    return r.bmp24(c, m.RED_DARK)


def task_row():
    c = r.Canvas(16, 48)
    c.paint(np.ones((48, 16)), r.gradient(c, 0, 0.5, 0, 47.5, [
        (0.0, 0xF6F9FD), (24.0 / 47.0, 0xE2EAF4), (39.0 / 47.0, 0xC4D0DC), (1.0, 0xB8C6D4)]))
    return r.bmp24(c, 0xFFFFFF)


def strip(draw):
    c = r.Canvas(16, 16)
    draw(c)
    return r.bmp32(c)


def image_size(c):
    m.landscape(c, 1.0, 1.0, 11.5, 9.5)
    ink = m.INK
    c.fill(r.union(r.segment(c, 1.5, 13.5, 10.5, 13.5, 1.0),
                   r.arrow_head(c, (0.5, 13.5), 180.0, 3.0, 4.0),
                   r.arrow_head(c, (11.5, 13.5), 0.0, 3.0, 4.0)), ink)
    c.fill(r.union(r.segment(c, 14.0, 1.5, 14.0, 8.5, 1.0),
                   r.arrow_head(c, (14.0, 0.5), 270.0, 3.0, 4.0),
                   r.arrow_head(c, (14.0, 9.5), 90.0, 3.0, 4.0)), ink)


def cursor_position(c):
    c.fill(r.ring(c, 8.0, 8.0, 4.5, 1.6), m.BLUE)
    lines = r.union(r.segment(c, 8.0, 0.5, 8.0, 5.0, 1.2), r.segment(c, 8.0, 11.0, 8.0, 15.5, 1.2),
                    r.segment(c, 0.5, 8.0, 5.0, 8.0, 1.2), r.segment(c, 11.0, 8.0, 15.5, 8.0, 1.2))
    c.fill(lines, m.INK)
    c.fill(r.disc(c, 8.0, 8.0, 1.0), m.INK)


def dynamic_range(c):
    bar = r.box(c, 0.5, 4.5, 15.5, 11.5, 1.5)
    c.fill(bar, m.INK)
    c.fill(bar + 1.0, r.gradient(c, 1.5, 0, 14.5, 0, [(0.0, 0x1B222B), (0.5, 0xB4753A), (1.0, 0xFFF6D2)]))


def exposure(c):
    tile = r.box(c, 0.5, 0.5, 15.5, 15.5, 2.0)
    c.fill(tile, m.INK)
    lower = r.intersect(tile + 1.0, r.polygon(c, [(16.0, 0.0), (16.0, 16.0), (0.0, 16.0)]))
    c.fill(lower, m.PAPER)
    c.fill(r.union(r.segment(c, 2.5, 5.0, 7.5, 5.0, 1.5), r.segment(c, 5.0, 2.5, 5.0, 7.5, 1.5)), m.PAPER)
    c.fill(r.segment(c, 8.5, 11.5, 13.5, 11.5, 1.5), m.INK)


PICTURES = {
    "open.bmp": lambda: toolbar(open_folder),
    "save.bmp": lambda: toolbar(save_disk),
    "undo.bmp": lambda: toolbar(lambda c: turn_arrow(c, False)),
    "redo.bmp": lambda: toolbar(lambda c: turn_arrow(c, True)),
    "resize.bmp": lambda: toolbar(resize_image),
    "rotate.bmp": lambda: toolbar(rotate_image),
    "zoom_in.bmp": lambda: toolbar(zoom("+")),
    "zoom_out.bmp": lambda: toolbar(zoom("-")),
    "actual_size.bmp": lambda: toolbar(zoom("1:1")),
    "fit.bmp": lambda: toolbar(fit_to_view),
    "close_glyph.bmp": close_glyph,
    "cancel.bmp": cancel_button,
    "task_row.bmp": task_row,
    "image_size.bmp": lambda: strip(image_size),
    "cursor_position.bmp": lambda: strip(cursor_position),
    "dynamic_range.bmp": lambda: strip(dynamic_range),
    "exposure.bmp": lambda: strip(exposure),
}


if __name__ == "__main__":
    r.write_all(PICTURES)
