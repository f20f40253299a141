"""Draws the glyphs of the menu bar's MDI buttons into the folder given as
the only argument (the build runs it; tyx220.rc names the files).

Both are 18 x 18 pixels, 4 bits per pixel, black on white; the painter
stretches them to the button and leaves out the colour of their top-left
pixel (white).

- mdi_minimize: a short thick bar low in the picture.
- mdi_restore: two overlapping window outlines, each with a thick title
  bar; the front one, lower left, hides what lies behind it.
"""

import raster as r

SIZE = 18
PALETTE = {".": 0xFFFFFF, "#": 0x000000}


def blank():
    return [["."] * SIZE for _ in range(SIZE)]


def bar(grid, x0, x1, y0, y1):
    """Fills columns x0..x1 and rows y0..y1 (both inclusive) black."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            grid[y][x] = "#"


def window(grid, x0, y0, x1, y1):
    """A window outline from (x0, y0) to (x1, y1) inclusive: a white inside,
    a one-pixel frame and a title bar two pixels thick."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            grid[y][x] = "."
    bar(grid, x0, x1, y0, y0 + 1)
    bar(grid, x0, x1, y1, y1)
    bar(grid, x0, x0, y0, y1)
    bar(grid, x1, x1, y0, y1)


def minimize():
    grid = blank()
    bar(grid, 5, 11, 12, 13)
    return ["".join(row) for row in grid]


def restore():
    grid = blank()
    window(grid, 7, 3, 14, 10)
    window(grid, 3, 7, 10, 14)
    return ["".join(row) for row in grid]


r.write_all({
    "mdi_minimize.bmp": lambda: r.bmp4(minimize(), PALETTE),
    "mdi_restore.bmp": lambda: r.bmp4(restore(), PALETTE),
})
