"""Draws the framework library's small pictures into the folder given as the
only argument (the build runs it; tyx220.rc names the files).

Every picture is 9 x 9 pixels, 4 bits per pixel: a black glyph on light
grey 0xC0C0C0, which the painters treat as transparent.

- arrow_up, arrow_down, arrow_right, arrow_left: the expand button of a
  docked pane, a filled triangle pointing that way.
- close: the default close button, a diagonal cross whose strokes are
  softened by dark grey pixels along their edges.
"""

import raster as r

PALETTE = {".": 0xC0C0C0, "#": 0x000000, "+": 0x808080}

UP = [
    ".........",
    ".........",
    "....#....",
    "...###...",
    "..#####..",
    ".#######.",
    ".........",
    ".........",
    ".........",
]

CLOSE = [
    ".........",
    ".#+...+#.",
    ".+#+.+#+.",
    "..+#+#+..",
    "...+#+...",
    "..+#+#+..",
    ".+#+.+#+.",
    ".#+...+#.",
    ".........",
]


def turned(rows):
    """The picture turned a quarter clockwise."""
    return ["".join(rows[len(rows) - 1 - x][y] for x in range(len(rows))) for y in range(len(rows[0]))]


def arrows():
    right = turned(UP)
    down = turned(right)
    left = turned(down)
    return {"arrow_up.bmp": UP, "arrow_down.bmp": down, "arrow_right.bmp": right, "arrow_left.bmp": left}


pictures = {name: (lambda rows=rows: r.bmp4(rows, PALETTE)) for name, rows in arrows().items()}
pictures["close.bmp"] = lambda: r.bmp4(CLOSE, PALETTE)
r.write_all(pictures)
