#pragma once
// MenuPainter: measures and paints owner-drawn menu items whose item data is
// a MenuEntry, in one of two looks. The bitmap look keeps a column of small
// pictures at the left (the popup-menu window, the dockable menu bar, the
// bars menu); a checked item shows a check box in place of its picture. The
// check-mark look keeps a narrow check-mark column and no pictures.
//
// All operations are static and keep nothing: fonts, brushes and the check
// bitmap are made for one call and released before it returns. Colours are
// the system's menu colours. GUI thread only.

#include "tyx/Dc.h"
#include "tyx/String.h"

namespace tyx {

class Bitmap;
class Window;

class TYX_API MenuPainter {
public:
    MenuPainter() = delete;

    // The item's size in the bitmap look, measured on the window's DC: a
    // separator is SM_CYMENU / 2 high and 0 wide; any other item as high as
    // the largest of SM_CYMENU, its text and the picture cell, and as wide
    // as its text, the cell and 6 pixels.
    static void MeasureItem(Window& window, MEASUREITEMSTRUCT* measure);
    // The same for the check-mark look: the height is that of SM_CYMENU or
    // the text, the width the text, the check mark and 5 pixels.
    static void MeasureCheckItem(Window& window, MEASUREITEMSTRUCT* measure);
    static void DrawItem(DRAWITEMSTRUCT* draw);
    static void DrawCheckItem(DRAWITEMSTRUCT* draw);

    // The system's menu font; the caller deletes it.
    static HFONT CreateMenuFont();
    // SM_CXMENUCHECK by SM_CYMENUCHECK.
    static SIZE GetCheckSize();
    // The picture cell of the bitmap look: the small icon size and 2.
    static SIZE GetBitmapCellSize();
    // Where the text starts in the bitmap look: the cell width and 2.
    static int GetTextIndent();

    static void FillSolidRect(Dc& dc, const RECT* rect, COLORREF colour);
    // One line, tabs expanded, vertically centred, in the menu font.
    static void DrawItemText(Dc& dc, const RECT* rect, const String& text, COLORREF colour);
    // The system's check mark centred in rect.
    static void DrawCheckMark(Dc& dc, const RECT* rect, bool selected);
    // The check mark over a checkered cell in a sunken edge.
    static void DrawCheckBox(Dc& dc, const RECT* rect, bool selected, bool checked);
    // Sets every pixel of rect, column by column from the left and each
    // column from the top, alternating between the two colours (second
    // first) without starting again at a new column: an even height gives
    // rows, an odd height a checkerboard.
    static void CheckerFill(Dc& dc, const RECT* rect, const COLORREF* first, const COLORREF* second);
    // The picture centred in its cell: embossed when grayed (no fill, no
    // edge); else on the menu colour, with a raised edge when selected, its
    // top-left pixel's colour left out.
    static void DrawBitmapCell(Dc& dc, Bitmap* bitmap, const RECT* cell, bool grayed, bool selected);

private:
    static void Measure(Window& window, MEASUREITEMSTRUCT* measure, bool bitmapLook);
    static void Draw(DRAWITEMSTRUCT* draw, bool bitmapLook);
};

} // namespace tyx
