// Measuring and painting owner-drawn menu items in the bitmap look and the
// check-mark look.

#include "tyx/MenuPainter.h"

#include "tyx/MenuEntry.h"
#include "tyx/Module.h"
#include "tyx/Window.h"

#include <cstddef>

namespace tyx {

namespace {

// Measures and paints owner-drawn menu items whose item data points to a MenuEntry. Both looks run
// through one Measure and one Draw, told apart by a flag. Measure reserves width for the cell left
// of the text, and Draw places cell and text from the same system metrics, so a change to one
// needs the matching change in the other. Draw paints the cell first, then any row background to
// the right of it, and the text last.
constexpr int kObmCheck = 32760;  // OBM_CHECK
// Without DT_VCENTER: centring an empty rectangle makes some DrawText
// implementations answer half the height.
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE;
constexpr UINT kTextFormat = DT_SINGLELINE | DT_EXPANDTABS | DT_VCENTER;

MenuEntry* entryOf(ULONG_PTR data) { return reinterpret_cast<MenuEntry*>(data); }

int width(const RECT& rect) { return rect.right - rect.left; }
int height(const RECT& rect) { return rect.bottom - rect.top; }

// The system's check mark, a new monochrome bitmap for each call.
HBITMAP loadCheck() { return Module::LoadSystemBitmap(MAKEINTRESOURCEW(kObmCheck)); }

} // namespace

// Makes a new font on each call, which the caller has to free; Measure and DrawItemText leave that
// to a Font object.
HFONT MenuPainter::CreateMenuFont() {
    NONCLIENTMETRICSW metrics{};
    // The size ends before iPaddedBorderWidth, a member that older systems do not know and refuse;
    // the menu font lies in the part before it.
    metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    return CreateFontIndirectW(&metrics.lfMenuFont);
}

SIZE MenuPainter::GetCheckSize() { return {GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK)}; }

// The small icon with one pixel to spare on each side: 16 by 16 gives 18 by 18.
SIZE MenuPainter::GetBitmapCellSize() {
    return {GetSystemMetrics(SM_CXSMICON) + 2, GetSystemMetrics(SM_CYSMICON) + 2};
}

int MenuPainter::GetTextIndent() { return GetSystemMetrics(SM_CXSMICON) + 4; }

// --- Measuring ------------------------------------------------------------------------

void MenuPainter::MeasureItem(Window& window, MEASUREITEMSTRUCT* measure) { Measure(window, measure, true); }

void MenuPainter::MeasureCheckItem(Window& window, MEASUREITEMSTRUCT* measure) { Measure(window, measure, false); }

void MenuPainter::Measure(Window& window, MEASUREITEMSTRUCT* measure, bool bitmapLook) {
    MenuEntry* entry = entryOf(measure->itemData);
    if (!entry)
        return;
    int menuHeight = GetSystemMetrics(SM_CYMENU);
    if (entry->GetType() & MF_SEPARATOR) {
        // Half a menu line, so 20 gives 10; Draw puts the etched line in the middle of it.
        measure->itemHeight = UINT(menuHeight >> 1);
        measure->itemWidth = 0;
        return;
    }
    // The entry's font is borrowed; the menu font is made for this call.
    HFONT own = entry->GetFont();
    Font font(own ? own : CreateMenuFont(), own == nullptr);
    WindowDc dc(window.Window::GetHandle());
    dc.SelectFont(font);
    // DT_CALCRECT draws nothing and grows this empty rectangle to the extent of the text.
    RECT text{};
    dc.DrawText(entry->GetText().CStr(), SIZE_MAX, text, kMeasureFormat);
    dc.RestoreFont();
    int itemHeight = menuHeight > height(text) ? menuHeight : height(text);
    if (bitmapLook) {
        SIZE cell = GetBitmapCellSize();
        measure->itemHeight = UINT(itemHeight > cell.cy ? itemHeight : cell.cy);
        // With text 80 wide and a cell of 18 this asks for 104: Draw starts the text at 18 + 3 =
        // 21, which leaves 3 pixels after it.
        measure->itemWidth = UINT(width(text) + cell.cx + 6);
    } else {
        measure->itemHeight = UINT(itemHeight);
        measure->itemWidth = UINT(width(text) + GetCheckSize().cx + 5);
    }
}

// --- Painting -------------------------------------------------------------------------

void MenuPainter::DrawItem(DRAWITEMSTRUCT* draw) { Draw(draw, true); }

void MenuPainter::DrawCheckItem(DRAWITEMSTRUCT* draw) { Draw(draw, false); }

void MenuPainter::Draw(DRAWITEMSTRUCT* draw, bool bitmapLook) {
    MenuEntry* entry = entryOf(draw->itemData);
    if (!entry)
        return;
    Dc dc(draw->hDC);
    const RECT item = draw->rcItem;
    if (entry->GetType() & MF_SEPARATOR) {
        RECT line = item;
        // BF_TOP draws the upper edge alone, so moving the top down by half the height centres the
        // line.
        line.top += height(item) >> 1;
        DrawEdge(dc.GetDc(), &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    bool checked = (draw->itemState & ODS_CHECKED) != 0;
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    bool grayed = (draw->itemState & ODS_GRAYED) != 0;
    SIZE check = GetCheckSize();
    SIZE cellSize = GetBitmapCellSize();
    Bitmap* bitmap = entry->GetBitmap();
    int textLeft = 0;
    int fillLeft = item.left;
    if (bitmapLook) {
        // A checked item shows the check box where its picture would be.
        RECT cell{};
        if (checked)
            cell = {item.left, item.top, item.left + check.cx, item.top + check.cy};
        else if (bitmap)
            cell = {item.left, item.top, item.left + cellSize.cx, item.top + cellSize.cy};
        // Centred vertically and one pixel in from the left. MulDiv rounds halves up here: a cell
        // of 18 in an item of 21 moves down by 2.
        OffsetRect(&cell, 1, MulDiv(height(item) - height(cell), 1, 2));
        if (checked)
            DrawCheckBox(dc, &cell, selected, checked);
        else if (bitmap)
            DrawBitmapCell(dc, bitmap, &cell, grayed, selected);
        // Reckoned from the picture cell even when there is none or the smaller check box stands
        // in it, so that the texts of all items line up.
        textLeft = item.left + cellSize.cx + 3;
        if (checked || bitmap)
            fillLeft += cellSize.cx + 1;
    } else {
        if (checked) {
            // The mark is painted ahead of the row, whose fill then starts 3 pixels to the right
            // of it and leaves it intact.
            RECT cell{item.left, item.top, item.left + check.cx, item.top + check.cy};
            DrawCheckMark(dc, &cell, selected);
            fillLeft += check.cx + 3;
        }
        textLeft = item.left + check.cx + 3;
    }
    RECT text{textLeft, item.top, item.right, item.bottom};
    dc.SetBkMode(TRANSPARENT);
    COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    COLORREF colour = GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    // Drawn whole and not selected: the menu has painted the row already.
    if (selected || (draw->itemAction & ODA_SELECT)) {
        // A row that has just lost its selection comes with ODA_SELECT but not ODS_SELECTED;
        // filling it with the menu colour wipes the highlight.
        RECT row{fillLeft, item.top, item.right, item.bottom};
        FillSolidRect(dc, &row, background);
    }
    // Grayed text gets a light copy one pixel down and to the right, which makes it look engraved.
    // A selected row goes without, unless the gray equals the highlight colour and the text would
    // vanish.
    if (grayed && (colour == background || !selected)) {
        RECT shadow = text;
        OffsetRect(&shadow, 1, 1);
        DrawItemText(dc, &shadow, entry->GetText(), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    DrawItemText(dc, &text, entry->GetText(), colour);
}

void MenuPainter::FillSolidRect(Dc& dc, const RECT* rect, COLORREF colour) {
    Brush brush(colour);
    FillRect(dc.GetDc(), rect, brush.GetBrush());
}

void MenuPainter::DrawItemText(Dc& dc, const RECT* rect, const String& text, COLORREF colour) {
    Font font(CreateMenuFont(), true);
    dc.SelectFont(font);
    COLORREF previous = dc.SetTextColor(colour);
    RECT area = *rect;
    dc.DrawText(text.CStr(), SIZE_MAX, area, kTextFormat);
    dc.SetTextColor(previous);
    // The font has to leave the device context before its object ends, since GDI does not delete a
    // font that is still selected.
    dc.RestoreFont();
}

void MenuPainter::DrawCheckMark(Dc& dc, const RECT* rect, bool selected) {
    Bitmap check(loadCheck(), 1);
    if (!check.GetBitmap())
        return;
    SIZE size = check.GetSize();
    MemoryDc memory(dc);
    memory.SelectBitmap(check);
    // The mark is monochrome: its background takes the target's colour.
    COLORREF previous = dc.SetBkColor(GetSysColor(selected ? COLOR_MENU : COLOR_3DLIGHT));
    // Copying from monochrome to colour turns 0 bits into the target's text colour and 1 bits into
    // the background colour set above. The mark is centred in the rectangle.
    BitBlt(dc.GetDc(), rect->left + ((width(*rect) - size.cx) >> 1), rect->top + ((height(*rect) - size.cy) >> 1),
           size.cx, size.cy, memory.GetDc(), 0, 0, SRCCOPY);
    dc.SetBkColor(previous);
}

void MenuPainter::DrawCheckBox(Dc& dc, const RECT* rect, bool selected, bool) {
    COLORREF menu = GetSysColor(COLOR_MENU);
    // Unselected, both colours are the same and the pattern comes out as a plain menu-coloured
    // area; selected, it alternates with the button highlight.
    COLORREF second = selected ? GetSysColor(COLOR_BTNHIGHLIGHT) : menu;
    Bitmap check(loadCheck(), 1);
    if (!check.GetBitmap())
        return;
    SIZE size = check.GetSize();
    Bitmap checkered(dc, size.cx, size.cy);
    POINT at{rect->left + MulDiv(width(*rect) - size.cx, 1, 2), rect->top + MulDiv(height(*rect) - size.cy, 1, 2)};
    COLORREF previous = dc.SetBkColor(menu);
    {
        MemoryDc memory(dc);
        memory.SelectBitmap(checkered);
        RECT all{0, 0, size.cx, size.cy};
        // The pattern is set pixel by pixel in memory and reaches the target in a single copy,
        // before the mark is drawn over it.
        CheckerFill(memory, &all, &menu, &second);
        BitBlt(dc.GetDc(), at.x, at.y, size.cx, size.cy, memory.GetDc(), 0, 0, SRCCOPY);
    }
    dc.DrawTransparentBitmap(at, check.GetBitmap(), CLR_INVALID);
    dc.SetBkColor(previous);
    RECT edge = *rect;
    // When the mark is narrower than the box, the sunken edge goes one pixel outside the
    // rectangle.
    if (size.cx < width(*rect))
        InflateRect(&edge, 1, 1);
    DrawEdge(dc.GetDc(), &edge, BDR_SUNKENOUTER, BF_RECT);
}

void MenuPainter::CheckerFill(Dc& dc, const RECT* rect, const COLORREF* first, const COLORREF* second) {
    // The flag runs on from one column to the next. With a height of 3 the first column is second,
    // first, second and the next one starts with first.
    bool useSecond = true;
    for (int x = rect->left; x < rect->right; ++x)
        for (int y = rect->top; y < rect->bottom; ++y) {
            SetPixel(dc.GetDc(), x, y, useSecond ? *second : *first);
            useSecond = !useSecond;
        }
}

void MenuPainter::DrawBitmapCell(Dc& dc, Bitmap* bitmap, const RECT* cell, bool grayed, bool selected) {
    if (!bitmap || !bitmap->GetBitmap())
        return;
    SIZE size = bitmap->GetSize();
    POINT at{cell->left, cell->top};
    // A smaller picture is centred and then moved back by one pixel: 12 in a cell of 18 starts at
    // 3 - 1 = 2. One that fills the cell or exceeds it starts at the corner.
    if (size.cx < width(*cell))
        at.x += MulDiv(width(*cell) - size.cx, 1, 2) - 1;
    if (size.cy < height(*cell))
        at.y += MulDiv(height(*cell) - size.cy, 1, 2) - 1;
    if (grayed) {
        dc.DrawDisabledBitmap(at, bitmap->GetBitmap(), CLR_INVALID, CLR_INVALID);
        return;
    }
    // Draw's row fill starts to the right of this cell, so the raised edge of an earlier selection
    // has to be wiped here.
    FillSolidRect(dc, cell, GetSysColor(COLOR_MENU));
    if (selected) {
        RECT edge = *cell;
        DrawEdge(dc.GetDc(), &edge, BDR_RAISEDINNER, BF_RECT);
    }
    dc.DrawTransparentBitmap(at, bitmap->GetBitmap(), CLR_INVALID);
}

} // namespace tyx
