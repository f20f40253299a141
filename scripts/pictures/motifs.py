"""The program's colours and the small compositions its pictures share."""

import raster as r

INK = 0x27313D          # outlines and dark strokes
INK_SOFT = 0x5B6675
BLUE = 0x2F6FBF
BLUE_DARK = 0x1F4F8F
BLUE_LIGHT = 0x8DB9EC
GLASS = 0xDCEBFA
SKY_TOP = 0x6FA8E6
SKY_LOW = 0xBFE0FA
SUN = 0xF6B73C
SUN_LIGHT = 0xFFE08A
GREEN = 0x4E9A52
GREEN_DARK = 0x35733A
RED = 0xD0453B
RED_DARK = 0x9E2F27
AMBER = 0xF1BE4F
AMBER_DARK = 0xC98E2A
PAPER = 0xFBFBF8


def outlined(c, field, colour, outline=INK, width=1.0):
    """The shape in outline colour with its inside, inset by width, in colour."""
    c.fill(field, outline)
    c.fill(field + width, colour)


def landscape(c, x0, y0, x1, y1, radius=1.0, outline=INK, width=1.0, frame=None, tone=None):
    """A small photograph: sky, sun and two hills inside an outlined card.
    Fields are made over frame (a turned frame turns the card) and colours
    pass through tone (a function of an rgb array) when one is given."""
    f = frame or c
    tone = tone or (lambda colour: colour)
    card = r.box(f, x0, y0, x1, y1, radius)
    w, h = x1 - x0, y1 - y0
    c.fill(card, outline)
    inner = card + width
    c.fill(inner, tone(r.gradient(f, x0, y0, x0, y1, [(0.0, SKY_TOP), (1.0, SKY_LOW)])))
    sun = r.disc(f, x0 + 0.72 * w, y0 + 0.32 * h, 0.14 * min(w, h) + 0.6)
    c.fill(r.intersect(inner, sun), tone(r.rgb(SUN)))
    far = r.disc(f, x0 + 0.78 * w, y1 + 0.55 * h, 0.95 * h)
    near = r.disc(f, x0 + 0.18 * w, y1 + 0.62 * h, 0.95 * h)
    c.fill(r.intersect(inner, far), tone(r.rgb(GREEN)))
    c.fill(r.intersect(inner, near), tone(r.rgb(GREEN_DARK)))


def magnifier(c, cx, cy, radius, handle_end, glass=GLASS, ring=INK, ring_width=2.0):
    """A lens with its handle toward handle_end; returns the lens's inside."""
    hx, hy = handle_end
    c.fill(r.segment(c, cx, cy, hx, hy, ring_width * 1.7), ring)
    lens = r.disc(c, cx, cy, radius)
    c.fill(lens, ring)
    inside = lens + ring_width
    c.fill(inside, glass)
    return inside
