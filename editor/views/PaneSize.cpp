/*
 * Answers the docking's size requests for a pane from three remembered sizes, and supplies the
 * floating rectangle and the font. calcPaneSize sorts the side flags into three cases, picks or
 * updates a size by mode, then applies the least width and height. The caller owns the sizes, so
 * each pane keeps its own.
 */
#include "views/PaneSize.h"

#include "tyx/Gdi.h"
#include "tyx/Trace.h"

#include <algorithm>

void calcPaneSize(PaneSizes& sizes, const PaneSizeRules& rules, int side, const SIZE* available, SIZE* out, int mode) {
    tyx::trace("OnRequestSize: ctxl %d  dock side %d\n", mode, side);
    // Top or bottom wins if flags of both kinds are set; with none of the four the pane counts as
    // floating.
    const bool topBottom = (side & (1 | 8)) != 0;
    const bool sides = !topBottom && (side & (2 | 4)) != 0;
    const bool floating = !topBottom && !sides;
    bool width = false, height = false;
    switch (mode) {
    case 0:
    case 2:
        if (topBottom) {
            if (available->cy == 0) sizes.topBottom.cx = available->cx;
            *out = sizes.topBottom;
        } else if (sides) {
            *out = *available;
            sizes.sides = *available;
        }
        width = true;
        break;
    case 1:
    case 3:
        if (topBottom) {
            *out = *available;
            sizes.topBottom = *available;
        } else if (sides) {
            if (available->cx == 0) sizes.sides.cy = available->cy;
            *out = sizes.sides;
        }
        height = true;
        break;
    case 8:
        *out = topBottom ? sizes.topBottom : sides ? sizes.sides : sizes.floating;
        width = height = true;
        break;
    case 10:
    case 11:
        if (floating || rules.storeDockedToo) {
            sizes.floating = *available;
            *out = *available;
        }
        width = height = true;
        break;
    case 12:
        *out = sizes.floating;
        break;
    case 13:
        *out = SIZE{sizes.floating.cy, sizes.floating.cx};
        break;
    default:
        break;
    }
    // Only the answer is raised, not the remembered size. For a pane docked left, mode 0 with 60
    // available and a minimum of 100 answers 100 but remembers 60.
    if (width && rules.minWidth > 0) out->cx = std::max<LONG>(out->cx, rules.minWidth);
    if (height && rules.minHeight > 0) out->cy = std::max<LONG>(out->cy, rules.minHeight);
    tyx::trace("OnRequestSize: real size %d %d  proposed size %d %d\n", int(out->cx), int(out->cy),
               int(available->cx), int(available->cy));
}

RECT floatingPaneRect(HWND window, const PaneSizes& sizes) {
    RECT rect{};
    // Without a window the rectangle starts at 0, 0.
    if (window) GetWindowRect(window, &rect);
    rect.right = rect.left + sizes.floating.cx;
    rect.bottom = rect.top + sizes.floating.cy;
    return rect;
}

tyx::Font* newPaneFont() {
    HDC screen = GetDC(nullptr);
    const int height = GetDeviceCaps(screen, LOGPIXELSY) / -9;
    ReleaseDC(nullptr, screen);
    return new tyx::Font("MS Sans Serif", height, 0, 0, 0, FW_NORMAL, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                         0);
}
