"""Anti-aliased drawing of small pictures, and writers of the Windows BMP and
ICO files the resource scripts take.

Shapes are signed distance fields over a canvas's pixel centres: negative
inside, positive outside, in pixels. Coordinates are pixels with (0, 0) at
the top-left corner of the top-left pixel, so pixel (x, y) has its centre at
(x + 0.5, y + 0.5); y grows downwards. A distance of d paints the pixel with
coverage 0.5 - d (clipped to 0..1), an edge as soft as one pixel.

Canvases hold colour (0..1) and straight alpha, the form the framework's
blending reads from 32-bit bitmaps (each colour channel mixed by its alpha,
never premultiplied).
"""

import os
import struct
import sys

import numpy as np


def rgb(value):
    """A colour as three floats from 0xRRGGBB or an (r, g, b) of bytes."""
    if isinstance(value, int):
        value = ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)
    return np.array(value[:3], dtype=np.float64) / 255.0


class Canvas:
    def __init__(self, width, height, colour=None):
        self.width, self.height = width, height
        self.rgb = np.zeros((height, width, 3))
        self.alpha = np.zeros((height, width))
        ys, xs = np.mgrid[0:height, 0:width]
        self.x, self.y = xs + 0.5, ys + 0.5
        if colour is not None:
            self.rgb[:] = rgb(colour)
            self.alpha[:] = 1.0

    def fill(self, distance, colour, opacity=1.0):
        """Paints colour (one colour or a per-pixel array) over the canvas
        where the field is inside, with its anti-aliased edge."""
        self.paint(coverage(distance) * opacity, colour)

    def paint(self, amount, colour):
        """Composites colour over the canvas with the per-pixel amount."""
        colour = np.asarray(colour if isinstance(colour, np.ndarray) else rgb(colour), dtype=np.float64)
        a = np.clip(amount, 0.0, 1.0)
        below = self.alpha * (1.0 - a)
        out = a + below
        safe = np.where(out > 0.0, out, 1.0)
        self.rgb = (colour * a[..., None] + self.rgb * below[..., None]) / safe[..., None]
        self.alpha = out

    def erase(self, distance):
        """Makes the canvas transparent where the field is inside."""
        self.alpha = self.alpha * (1.0 - coverage(distance))

    def bytes_rgba(self):
        """Rows top-down of (r, g, b, a) bytes."""
        out = np.empty((self.height, self.width, 4), dtype=np.uint8)
        out[..., :3] = np.clip(np.rint(self.rgb * 255.0), 0, 255)
        out[..., 3] = np.clip(np.rint(self.alpha * 255.0), 0, 255)
        return out

    def over(self, colour):
        """Rows top-down of (r, g, b) bytes composited over an opaque colour."""
        flat = self.rgb * self.alpha[..., None] + rgb(colour) * (1.0 - self.alpha[..., None])
        return np.clip(np.rint(flat * 255.0), 0, 255).astype(np.uint8)


def coverage(distance):
    return np.clip(0.5 - distance, 0.0, 1.0)


# --- Fields ---------------------------------------------------------------------

def union(*fields):
    return np.minimum.reduce(fields)


def intersect(*fields):
    return np.maximum.reduce(fields)


def box(c, x0, y0, x1, y1, radius=0.0):
    """The rectangle from (x0, y0) to (x1, y1), its corners rounded."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius
    qx, qy = np.abs(c.x - cx) - hx, np.abs(c.y - cy) - hy
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    return outside + np.minimum(np.maximum(qx, qy), 0.0) - radius


def disc(c, cx, cy, r):
    return np.hypot(c.x - cx, c.y - cy) - r


def ring(c, cx, cy, r, width):
    return np.abs(np.hypot(c.x - cx, c.y - cy) - r) - width / 2.0


def _segment_distance(c, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = np.zeros_like(c.x) if length2 == 0 else np.clip(((c.x - x0) * dx + (c.y - y0) * dy) / length2, 0.0, 1.0)
    return np.hypot(c.x - (x0 + t * dx), c.y - (y0 + t * dy))


def segment(c, x0, y0, x1, y1, width):
    """A stroke of that width with round ends."""
    return _segment_distance(c, x0, y0, x1, y1) - width / 2.0


def polyline(c, points, width):
    return union(*[segment(c, *points[i], *points[i + 1], width) for i in range(len(points) - 1)])


def polygon(c, points):
    """The polygon's inside (even-odd), exact distance to its edges."""
    n = len(points)
    distance = union(*[_segment_distance(c, *points[i], *points[(i + 1) % n]) for i in range(n)])
    inside = np.zeros(c.x.shape, dtype=bool)
    for i in range(n):
        (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
        crosses = (ya > c.y) != (yb > c.y)
        with np.errstate(divide="ignore", invalid="ignore"):
            at = xa + (c.y - ya) * (xb - xa) / np.where(yb != ya, yb - ya, 1.0)
        inside ^= crosses & (c.x < at)
    return np.where(inside, -distance, distance)


def arc(c, cx, cy, r, width, start, end):
    """A stroke along the circle from angle start to end (degrees, clockwise
    on the screen from the positive x axis), with round ends."""
    angle = np.degrees(np.arctan2(c.y - cy, c.x - cx)) % 360.0
    span = (end - start) % 360.0
    within = (angle - start) % 360.0 <= span
    along = np.abs(np.hypot(c.x - cx, c.y - cy) - r) - width / 2.0
    ends = []
    for a in (start, end):
        ex, ey = cx + r * np.cos(np.radians(a)), cy + r * np.sin(np.radians(a))
        ends.append(np.hypot(c.x - ex, c.y - ey) - width / 2.0)
    return np.where(within, np.minimum(along, union(*ends)), union(*ends))


def point_on(cx, cy, r, angle):
    return cx + r * np.cos(np.radians(angle)), cy + r * np.sin(np.radians(angle))


def arrow_head(c, tip, direction, length, width):
    """A triangle whose tip points along direction (degrees, clockwise)."""
    tx, ty = tip
    a = np.radians(direction)
    bx, by = tx - length * np.cos(a), ty - length * np.sin(a)
    px, py = -np.sin(a) * width / 2.0, np.cos(a) * width / 2.0
    return polygon(c, [(tx, ty), (bx + px, by + py), (bx - px, by - py)])


def arc_arrow(c, cx, cy, r, width, start, end, head_length, head_width):
    """An arc from start to end (clockwise) ending in a head that carries
    the turn on: its base sits on the arc's end, its tip points along it."""
    bx, by = point_on(cx, cy, r, end)
    a = np.radians(end + 90.0)
    tip = (bx + head_length * np.cos(a), by + head_length * np.sin(a))
    return union(arc(c, cx, cy, r, width, start, end), arrow_head(c, tip, end + 90.0, head_length, head_width))


class Turned:
    """The pixel centres of a canvas in a frame turned clockwise by degrees
    about (cx, cy): fields made over it draw shapes turned with the frame."""

    def __init__(self, c, cx, cy, degrees):
        a = np.radians(-degrees)
        dx, dy = c.x - cx, c.y - cy
        self.x = cx + dx * np.cos(a) - dy * np.sin(a)
        self.y = cy + dx * np.sin(a) + dy * np.cos(a)


def rotated(points, cx, cy, degrees):
    """Points turned about (cx, cy), clockwise on the screen."""
    a = np.radians(degrees)
    ca, sa = np.cos(a), np.sin(a)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in points]


# --- Colour fields --------------------------------------------------------------

def gradient(c, x0, y0, x1, y1, stops):
    """Colours along the line from (x0, y0) to (x1, y1): stops are
    (position 0..1, colour) in order; beyond the ends the end colours."""
    dx, dy = x1 - x0, y1 - y0
    t = np.clip(((c.x - x0) * dx + (c.y - y0) * dy) / float(dx * dx + dy * dy), 0.0, 1.0)
    positions = [p for p, _ in stops]
    colours = np.array([rgb(colour) for _, colour in stops])
    return np.stack([np.interp(t, positions, colours[:, k]) for k in range(3)], axis=-1)


def radial(c, cx, cy, r, stops):
    t = np.clip(np.hypot(c.x - cx, c.y - cy) / r, 0.0, 1.0)
    positions = [p for p, _ in stops]
    colours = np.array([rgb(colour) for _, colour in stops])
    return np.stack([np.interp(t, positions, colours[:, k]) for k in range(3)], axis=-1)


# --- Writers --------------------------------------------------------------------

def _bitmap_file(header, table, rows):
    pixels = b"".join(rows)
    offset = 14 + len(header) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + header + table + pixels


def _info_header(width, height, bits, image_size, colours=0):
    # BITMAPINFOHEADER, uncompressed, 72 dpi.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835, colours, colours)


def _padded(row):
    return row + b"\0" * (-len(row) % 4)


def bmp32(canvas):
    """A 32-bit bitmap file: blue, green, red and straight alpha, bottom-up."""
    pixels = canvas.bytes_rgba()[::-1][..., [2, 1, 0, 3]]
    rows = [row.tobytes() for row in pixels]
    return _bitmap_file(_info_header(canvas.width, canvas.height, 32, 4 * canvas.width * canvas.height), b"", rows)


def bmp24(canvas, background):
    """A 24-bit bitmap file, the picture composited over background."""
    pixels = canvas.over(background)[::-1][..., [2, 1, 0]]
    rows = [_padded(row.tobytes()) for row in pixels]
    return _bitmap_file(_info_header(canvas.width, canvas.height, 24, sum(map(len, rows))), b"", rows)


def _bytes(colour):
    return tuple(int(v) for v in np.rint(rgb(colour) * 255.0))


def bmp8(canvas, key, avoid=()):
    """An 8-bit bitmap file with a colour table for a picture without soft
    outer edges: pixels at least half covered keep their own colour, the
    others take the key colour (table entry 0). Colours of the picture that
    equal the key or one of the avoided colours are moved by one step, so
    that a reader that maps those table entries leaves the picture alone."""
    solid = canvas.alpha >= 0.5
    colours = np.clip(np.rint(canvas.rgb * 255.0), 0, 255).astype(np.int64)
    step = 1
    while True:
        levels = np.minimum((colours // step) * step + step // 2, 255)
        codes = levels[..., 0] << 16 | levels[..., 1] << 8 | levels[..., 2]
        used = np.unique(codes[solid])
        if len(used) <= 255:
            break
        step *= 2
    reserved = {_bytes(key)} | {_bytes(colour) for colour in avoid}
    table_colours = []
    for code in used:
        r, g, b = int(code) >> 16 & 0xFF, int(code) >> 8 & 0xFF, int(code) & 0xFF
        while (r, g, b) in reserved:
            r = r + 1 if r < 255 else r - 1
        table_colours.append((r, g, b))
    index = np.zeros(codes.shape, dtype=np.uint8)
    index[solid] = np.searchsorted(used, codes[solid]) + 1
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in [_bytes(key)] + table_colours)
    rows = [_padded(row.tobytes()) for row in index[::-1]]
    header = _info_header(canvas.width, canvas.height, 8, sum(map(len, rows)), len(table) // 4)
    return _bitmap_file(header, table, rows)


def bmp4(rows, palette):
    """A 4-bit bitmap file drawn pixel by pixel: rows top-down, one
    character a pixel, each character a key of palette (character: colour);
    the table lists the palette's colours in the order given."""
    keys = list(palette)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (_bytes(palette[k]) for k in keys))
    table += b"\0" * (64 - len(table))
    packed = []
    for row in rows[::-1]:
        codes = [keys.index(ch) for ch in row] + [0]
        packed.append(_padded(bytes(codes[i] << 4 | codes[i + 1] for i in range(0, len(row), 2))))
    header = _info_header(len(rows[0]), len(rows), 4, sum(map(len, packed)), 16)
    return _bitmap_file(header, table, packed)


def ico(canvases):
    """An icon file of 32-bit images (one per canvas, each square)."""
    images = []
    for canvas in canvases:
        size = canvas.width
        pixels = canvas.bytes_rgba()[::-1]
        colour = b"".join(row[..., [2, 1, 0, 3]].tobytes() for row in pixels)
        # The AND mask: a bit set where the picture is transparent.
        mask = b"".join(_padded(np.packbits(row[..., 3] == 0).tobytes()) for row in pixels)
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        images.append((size, header + colour + mask))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    return directory + entries + blobs


def write_all(pictures):
    """Writes every picture (file name: function making the file's bytes)
    into the folder named by the command line's one argument."""
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in pictures.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(make())
