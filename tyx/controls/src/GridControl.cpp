// GridControl: rows, columns and cells over a list view in report view,
// their rectangles and the sort by one column. The in-place editor and the
// message table are in GridEditing.cpp.

#include "tyx/GridControl.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Rect.h"
#include "tyx/ScrollBar.h"
#include "tyx/UxTheme.h"

#include <algorithm>
#include <string>

namespace tyx {

namespace {

// Keeps cell objects and a list view's items in step. An item's lParam points to a heap
// GridRowRef, the handle of that row's cell list, so a row travels with its item and the grid
// needs no row table of its own. Text is stored in the cell and shown by the list view; rectangles
// are worked out from the list view at the time of the call. Column numbers here leave out
// hiddenColumns_, which is added when a message needs the list view's index. Ending an edit runs
// listeners, so methods that do it first look up rows and check indexes again afterwards.
bool below(int64_t index, int64_t count) { return index >= 0 && index < count; }

// What SortRows hands CompareRows.
struct SortRecord {
    // The grid's column number, without the hidden column: it indexes the cell lists directly.
    int64_t column;
    // Passed through to the compare function untouched.
    void* data;
    GridControl::CompareFunction compare;
};

} // namespace

// --- Cells and row handles ------------------------------------------------------

void GridCell::SetText(const char* newText) {
    // The comparison also ends the mutual calls with SetCellText, which calls SetText again: by
    // then the text is already stored, so the second call returns here.
    String replacement(newText);
    if (replacement == text)
        return;
    text = replacement;
    if (!grid)
        return;
    // A cell knows its grid but not its place, which inserts, deletes and sorts change, so the
    // grid searches for it.
    GridPosition at = grid->FindCell(this);
    if (at.row >= 0)
        grid->SetCellText(at.row, at.column, text.CStr());
}

// BeginEdit refuses a cell whose value is true. The list view's text does not change here, so the
// cell's rectangle is invalidated to have it painted again.
void GridCell::SetValue(bool flag) {
    value = flag;
    if (grid)
        grid->InvalidateCell(this);
}

RECT GridCell::GetRect() const {
    if (!grid)
        return RECT{};
    // A cell that is not found has a negative row, which GetCellRect turns into an empty
    // rectangle.
    GridPosition at = grid->FindCell(this);
    return grid->GetCellRect(at.row, at.column);
}

RECT GridCell::GetTextRect() const {
    if (!grid)
        return RECT{};
    GridPosition at = grid->FindCell(this);
    return grid->GetCellTextRect(at.row, at.column);
}

GridRowRef::GridRowRef() : row_(new GridRow) {}

// Copies of a handle share one list: a cell inserted through one is seen through the others.
// GetRowCells gives a list of its own instead.
GridRowRef::GridRowRef(const GridRowRef& other) : row_(other.row_) { ++row_->refCount; }

GridRowRef& GridRowRef::operator=(const GridRowRef& other) {
    // Without this test, assigning a handle to itself with a count of 1 would delete the list in
    // Release and then use it.
    if (row_ == other.row_)
        return *this;
    Release();
    row_ = other.row_;
    ++row_->refCount;
    return *this;
}

GridRowRef::~GridRowRef() { Release(); }

// Clearing row_ lets a second call do nothing. operator= sets it again straight after.
void GridRowRef::Release() {
    if (row_ && --row_->refCount == 0)
        delete row_;
    row_ = nullptr;
}

// The index may equal the size, which appends. It is not checked here: InsertColumn does that
// before the call.
void GridRowRef::Insert(size_t index, const GridCellRef& cell) {
    row_->cells.insert(row_->cells.begin() + ptrdiff_t(index), cell);
}

// The index must be below the size. Only this list's reference goes; the caller clears the cell's
// grid first where that matters.
void GridRowRef::Erase(size_t index) { row_->cells.erase(row_->cells.begin() + ptrdiff_t(index)); }

GridControlListener::~GridControlListener() = default;

// --- Construction -----------------------------------------------------------------

GridControl::GridControl(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                         int id, Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module) {}

GridControl::GridControl(Window* parent, int id, Module* module) : Control(parent, id, module) {}

// The window exists already, so Setup runs at once; the other constructors leave it to
// SetupWindow.
GridControl::GridControl(HWND hwnd, Application* application) : Control(hwnd, application) { Setup(); }

// The rows' handles belong to the grid: a grid that goes before its window
// deletes them itself, after the edit has ended.
GridControl::~GridControl() {
    // Deleted by a listener of the closing editor's commit, which runs in
    // the editor's own handler: the editor goes once that returned, not
    // with the grid's children now.
    if (closing_ && closing_->IsHandling())
        if (Application* application = GetApplication())
            application->DeleteLater(closing_);
    // The editor's commit sends GRIDM_EDITDONE to the grid, which needs the rows and the
    // listeners: both must still be there.
    EndEdit();
    // The rows are reached through the list view's items, so this needs the window. When the
    // window went first, OnDestroy has deleted them.
    if (GetHandle())
        DeleteAllRows();
    listeners_.clear();
}

void GridControl::SetupWindow() { Setup(); }

// --- Focus cue ----------------------------------------------------------------------

LRESULT GridControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool insert = message == LVM_INSERTITEMW || message == LVM_INSERTITEMA;
    if (message != WM_PAINT && message != WM_SETFOCUS && message != WM_KILLFOCUS && !insert)
        return Control::WindowProc(message, wParam, lParam);
    HWND hwnd = GetHandle();
    // Handlers run by the base class may delete the grid. The watch and the local hwnd can still
    // be tested then, while members can not.
    const LifeWatch alive = Watch();
    // The first row takes the place of the empty grid's cue: all of it
    // painted again.
    if (insert) {
        // Read before the insertion, after which the count is no longer 0.
        const bool wasEmpty = GetItemCount() == 0;
        const LRESULT index = Control::WindowProc(message, wParam, lParam);
        if (alive && wasEmpty && IsWindow(hwnd) && GetFocus() == hwnd)
            InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    HRGN painted = nullptr;
    if (message == WM_PAINT) {
        // The update region must be fetched before the list view paints, since painting validates
        // it. NULLREGION and the error value below it both mean there is nothing to draw the cue
        // into.
        painted = CreateRectRgn(0, 0, 0, 0);
        if (painted && GetUpdateRgn(hwnd, painted, FALSE) <= NULLREGION) {
            DeleteObject(painted);
            painted = nullptr;
        }
    }
    const LRESULT result = Control::WindowProc(message, wParam, lParam);
    if (alive && IsWindow(hwnd)) {
        if (message == WM_PAINT && painted)
            DrawEmptyFocus(painted);
        else if (message == WM_SETFOCUS)
            FocusSomeRow();
        // The empty grid's cue comes and goes with the focus.
        if (message != WM_PAINT && GetItemCount() == 0) {
            const RECT cue = GetEmptyFocusRect();
            InvalidateRect(hwnd, &cue, TRUE);
        }
    }
    if (painted)
        DeleteObject(painted);
    return result;
}

// Gives a grid with rows a focused row when it takes the focus: the first selected one, else row
// 0. The mask names only the focus bit, so the selection stays as it is.
void GridControl::FocusSomeRow() {
    HWND hwnd = GetHandle();
    if (GetItemCount() == 0 || SendMessageW(hwnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED) != -1)
        return;
    const LRESULT selected = SendMessageW(hwnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    SetItemState(selected >= 0 ? selected : 0, LVIS_FOCUSED, LVIS_FOCUSED);
}

// The client area below a visible header, one pixel in from the edges. A client area of 200 by 100
// with a header down to 24 gives 1, 25, 199, 99. If less than 4 pixels remain either way, the
// result is empty and no cue is drawn.
RECT GridControl::GetEmptyFocusRect() const {
    HWND hwnd = GetHandle();
    RECT area = GetClientRect(hwnd);
    HWND header = hwnd ? reinterpret_cast<HWND>(SendMessageW(hwnd, LVM_GETHEADER, 0, 0)) : nullptr;
    if (header && IsWindowVisible(header)) {
        RECT shown{};
        ::GetWindowRect(header, &shown);
        // The two points are the rectangle's corners, taken from screen to client coordinates.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&shown), 2);
        area.top = std::max(area.top, shown.bottom);
    }
    InflateRect(&area, -1, -1);
    if (area.right - area.left < 4 || area.bottom - area.top < 4)
        return RECT{};
    return area;
}

// Drawn over what the list view painted, not inverted, so a second paint
// of the same place leaves it as it is.
void GridControl::DrawEmptyFocus(HRGN painted) {
    HWND hwnd = GetHandle();
    if (GetFocus() != hwnd || GetItemCount() != 0)
        return;
    const RECT cue = GetEmptyFocusRect();
    if (IsRectEmpty(&cue))
        return;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    // Clips to what was just painted. The device context takes a copy of the region, so WindowProc
    // still owns it and deletes it.
    SelectClipRgn(dc, painted);
    LOGBRUSH colour{BS_SOLID, GetSysColor(COLOR_WINDOWTEXT), 0};
    // A cosmetic alternate pen sets every other pixel; the dotted pen stands in if it can not be
    // made.
    HPEN pen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &colour, 0, nullptr);
    if (!pen)
        pen = CreatePen(PS_DOT, 1, colour.lbColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, cue.left, cue.top, cue.right, cue.bottom);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(hwnd, dc);
}

// Runs once the window exists. It sets hiddenColumns_, on which the column numbers in the other
// methods rest, so it must come before columns are used.
void GridControl::Setup() {
    HWND hwnd = GetHandle();
    textColour_ = COLORREF(SendMessageW(hwnd, LVM_GETTEXTCOLOR, 0, 0));
    textBackgroundColour_ = COLORREF(SendMessageW(hwnd, LVM_GETTEXTBKCOLOR, 0, 0));
    SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    int version = UxTheme::Instance().GetComCtlMajorVersion();
    if (version == 5) {
        SendMessageW(hwnd, CCM_SETVERSION, 5, 0);
        return;
    }
    if (version >= 6)
        return;
    // Older list views keep their first column to themselves: it stays
    // hidden, at width 0.
    hiddenColumns_ = 1;
    Window* header = GetHeader();
    // With columns already present none is added, yet hiddenColumns_ stays 1: the first of them
    // counts as the hidden one.
    if (header && SendMessageW(header->GetHandle(), HDM_GETITEMCOUNT, 0, 0) > 0)
        return;
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 0;
    column.pszText = const_cast<wchar_t*>(L"");
    SendMessageW(hwnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
}

// --- Counts and geometry -------------------------------------------------------------

Window* GridControl::GetHeader() const { return GetItemObject(0); }

int64_t GridControl::GetItemCount() const { return int64_t(SendMessageW(GetHandle(), LVM_GETITEMCOUNT, 0, 0)); }

int64_t GridControl::GetColumnCount() const {
    Window* header = GetHeader();
    if (!header)
        return 0;
    // Four header items with one hidden column give 3. The cast to int keeps a failed message's -1
    // negative, so that it ends as 0.
    int64_t count = int64_t(int(SendMessageW(header->GetHandle(), HDM_GETITEMCOUNT, 0, 0))) - hiddenColumns_;
    return count > 0 ? count : 0;
}

bool GridControl::InRange(int64_t row, int64_t column) const {
    return below(row, GetItemCount()) && below(column, GetColumnCount());
}

// Returns -1 for a column out of range and also while the grid has no rows.
int GridControl::GetColumnWidth(int64_t column) const {
    if (GetItemCount() == 0 || !below(column, GetColumnCount()))
        return -1;
    return int(SendMessageW(GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(column + hiddenColumns_), 0));
}

RECT GridControl::GetItemRect(int64_t row, int code) const {
    // LVM_GETITEMRECT reads the wanted part of the item from left before it fills the rectangle.
    RECT rect{code, 0, 0, 0};
    if (!SendMessageW(GetHandle(), LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&rect)))
        return RECT{};
    return rect;
}

String GridControl::GetColumnTitle(int64_t column) const {
    Window* header = GetHeader();
    if (!header || !below(column, GetColumnCount()))
        return String("");
    std::wstring buffer(512, L'\0');
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = buffer.data();
    // One less than the buffer holds, so the last character stays zero and the text is terminated;
    // longer titles are cut.
    item.cchTextMax = 511;
    SendMessageW(header->GetHandle(), HDM_GETITEMW, WPARAM(column + hiddenColumns_), reinterpret_cast<LPARAM>(&item));
    return String(buffer.c_str());
}

RECT GridControl::GetColumnHeaderRect(int64_t column) const {
    Window* header = GetHeader();
    RECT rect{};
    if (header && below(column, GetColumnCount()))
        SendMessageW(header->GetHandle(), HDM_GETITEMRECT, WPARAM(column + hiddenColumns_),
                     reinterpret_cast<LPARAM>(&rect));
    return rect;
}

namespace {

// The horizontal scroll position while the list view shows its bar, else 0.
int horizontalOffset(HWND hwnd) {
    if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_HSCROLL))
        return 0;
    return ScrollBarImp(hwnd, SB_HORZ).GetPos();
}

} // namespace

// Adds up the widths of the columns before this one and takes off the scroll position. With widths
// 80, 50 and 60 and a scroll of 30, column 2 starts at 130 - 30 = 100: left becomes 106 and right
// 160. Column 0 is also adjusted by the icon's rectangle.
RECT GridControl::GetCellRect(int64_t row, int64_t column) const {
    if (!InRange(row, column))
        return RECT{};
    int x = 0;
    for (int64_t c = 0; c < column; ++c)
        x += GetColumnWidth(c);
    RECT rect = GetItemRect(row, LVIR_BOUNDS);
    RECT icon = GetItemRect(row, LVIR_ICON);
    x -= horizontalOffset(GetHandle());
    int width = GetColumnWidth(column);
    rect.left = x;
    rect.right = x + width;
    if (column == 0) {
        rect.left -= icon.left;
        rect.right = x + width + (icon.right - icon.left);
    }
    rect.left += 6;
    rect.bottom -= 1;
    return rect;
}

RECT GridControl::GetCellTextRect(int64_t row, int64_t column) const {
    Rect rect = GetCellRect(row, column);
    // The label's distance from the row's left edge is added in whatever column: with bounds at 0
    // and the label at 20, a cell's left of 6 becomes 26.
    if (!rect.IsEmpty())
        rect.left += GetItemRect(row, LVIR_LABEL).left - GetItemRect(row, LVIR_BOUNDS).left;
    return rect;
}

GridPosition GridControl::HitTest(POINT point) const {
    LVHITTESTINFO info{};
    info.pt = point;
    int64_t item = int(SendMessageW(GetHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // Outside report view there are no columns to tell apart: the item comes back with column 0,
    // and is -1 if none was hit.
    if ((GetWindowLongW(GetHandle(), GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT)
        return GridPosition{item, 0};
    int64_t columns = GetColumnCount();
    if (item == -1 || columns == 0)
        return GridPosition{};
    // The list view names the row and the widths give the column. With widths 80 and 50 and a
    // scroll of 30 the columns span -30 to 50 and 50 to 100, so x = 60 lies in column 1. A point
    // past the last column finds no cell.
    int x = -horizontalOffset(GetHandle());
    RECT bounds = GetItemRect(item, LVIR_BOUNDS);
    for (int64_t c = 0; c < columns; ++c) {
        int width = GetColumnWidth(c);
        if (Rect(x, bounds.top, x + width, bounds.bottom).Contains(point))
            return GridPosition{item, c};
        x += width;
    }
    return GridPosition{};
}

UINT GridControl::GetItemState(int64_t row, UINT mask) const {
    return UINT(SendMessageW(GetHandle(), LVM_GETITEMSTATE, WPARAM(row), mask));
}

// Bits outside the mask keep their state. To the list view a row of -1 means all rows.
bool GridControl::SetItemState(int64_t row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    return SendMessageW(GetHandle(), LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

bool GridControl::EnsureVisible(int64_t row, bool partialOk) {
    return SendMessageW(GetHandle(), LVM_ENSUREVISIBLE, WPARAM(row), partialOk) != 0;
}

bool GridControl::GetItem(LVITEMW& item) const {
    return SendMessageW(GetHandle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

// --- Cells and rows ------------------------------------------------------------------

GridCellRef GridControl::CreateCell() { return GridCellRef(new GridCell); }

// The handle belongs to the grid and is deleted with its row. Callers must not keep the pointer
// across EndEdit, whose listeners may delete rows.
GridRowRef* GridControl::GetRow(int64_t row) const {
    if (!below(row, GetItemCount()))
        return nullptr;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = int(row);
    if (!GetItem(item))
        return nullptr;
    return reinterpret_cast<GridRowRef*>(item.lParam);
}

GridCellRef GridControl::GetCell(int64_t row, int64_t column) const {
    GridRowRef* cells = GetRow(row);
    if (!cells || column < 0 || uint64_t(column) >= cells->Size())
        return GridCellRef();
    return *cells->At(size_t(column));
}

GridCellRef GridControl::GetCellAt(POINT point) const {
    GridPosition at = HitTest(point);
    if (at.row == -1 || at.column == -1)
        return GridCellRef();
    return GetCell(at.row, at.column);
}

// The list is new but the cells are the grid's own: adding to the list leaves the row alone, while
// SetText on a cell shows in the grid.
GridRowRef GridControl::GetRowCells(int64_t row) const {
    GridRowRef copy;
    if (GridRowRef* cells = GetRow(row)) {
        copy.Reserve(size_t(GetColumnCount()));
        for (size_t c = 0; c < cells->Size(); ++c)
            copy.Push_back(*cells->At(c));
    }
    return copy;
}

GridRowRef GridControl::GetColumnCells(int64_t column) const {
    GridRowRef copy;
    if (!below(column, GetColumnCount()))
        return copy;
    int64_t rows = GetItemCount();
    copy.Reserve(size_t(rows));
    for (int64_t r = 0; r < rows; ++r)
        if (GridRowRef* cells = GetRow(r); cells && uint64_t(column) < cells->Size())
            copy.Push_back(*cells->At(size_t(column)));
    return copy;
}

// Compares addresses, not texts, row by row, so the time grows with the number of cells.
GridPosition GridControl::FindCell(const GridCell* cell) const {
    int64_t rows = GetItemCount();
    for (int64_t r = 0; r < rows; ++r) {
        GridRowRef* cells = GetRow(r);
        for (size_t c = 0; cells && c < cells->Size(); ++c)
            if (cells->At(c)->get() == cell)
                return GridPosition{r, int64_t(c)};
    }
    return GridPosition{};
}

bool GridControl::InvalidateCell(const GridCell* cell) {
    GridPosition at = FindCell(cell);
    if (at.row < 0)
        return false;
    RECT rect = GetCellRect(at.row, at.column);
    InvalidateRect(GetHandle(), &rect, TRUE);
    return true;
}

// Changes only what the list view shows, not the cell's text. The list view keeps its own copy, so
// the local buffer may go.
void GridControl::ShowText(int64_t row, int64_t column, const String& text) {
    std::wstring wide = utf8ToWide(text.CStr());
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iSubItem = int(column + hiddenColumns_);
    item.pszText = wide.data();
    SendMessageW(GetHandle(), LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

bool GridControl::SetCellText(int64_t row, int64_t column, const char* text) {
    if (!InRange(row, column))
        return false;
    ShowText(row, column, String(text));
    // If the text is new to the cell, SetText calls back here once and the text is shown a second
    // time; that inner call finds it stored and stops.
    if (GridCellRef cell = GetCell(row, column))
        cell->SetText(text);
    return true;
}

bool GridControl::SetCell(int64_t row, int64_t column, const GridCellRef& cell) {
    if (!cell || !InRange(row, column))
        return false;
    // The editor may hold the cell that goes: it commits first.
    EndEdit();
    // Fetched only after EndEdit, whose listeners may have deleted the row or column checked
    // above.
    GridRowRef* cells = GetRow(row);
    if (!InRange(row, column) || !cells || uint64_t(column) >= cells->Size())
        return false;
    GridCellRef& place = *cells->At(size_t(column));
    // Cleared before the new cell's grid is set: if both are the same cell, it still ends up with
    // its grid.
    place->grid = nullptr;
    cell->grid = this;
    place = cell;
    ShowText(row, column, cell->text);
    return true;
}

bool GridControl::InsertRow(int64_t index, const GridRowRef& cells) {
    int64_t columns = GetColumnCount();
    if (index < 0 || index > GetItemCount() || int64_t(cells.Size()) > columns)
        return false;
    // A row above the edited cell would move the cell under its editor:
    // the editor commits at the cell's present position first.
    if (editor_ && index <= editor_->GetRow()) {
        EndEdit();
        columns = GetColumnCount();
        if (index > GetItemCount() || int64_t(cells.Size()) > columns)
            return false;
    }
    auto* row = new GridRowRef;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = int(index);
    item.lParam = reinterpret_cast<LPARAM>(row);
    // The item is inserted before its cells are filled in, so a notification sent meanwhile finds
    // an empty row, for which GetCell returns no cell.
    int at = int(SendMessageW(GetHandle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at == -1) {
        delete row;
        return false;
    }
    row->Reserve(size_t(columns));
    for (size_t c = 0; c < cells.Size(); ++c) {
        GridCellRef cell = *cells.At(c);
        // A row holds no null cells: other methods follow its entries without a test.
        if (!cell)
            cell = CreateCell();
        cell->grid = this;
        row->Push_back(cell);
    }
    // Two cells given to a grid of five columns are followed by three new ones.
    while (int64_t(row->Size()) < columns) {
        GridCellRef cell = CreateCell();
        cell->grid = this;
        row->Push_back(cell);
    }
    // Uses the index the list view returned, which differs from the one asked for if the list view
    // sorts its items itself.
    for (size_t c = 0; c < row->Size(); ++c)
        ShowText(at, int64_t(c), (*row->At(c))->text);
    return true;
}

bool GridControl::DeleteRow(int64_t row) {
    if (!below(row, GetItemCount()))
        return false;
    // The editor commits to its cell while the cell is still there.
    EndEdit();
    if (!below(row, GetItemCount()))
        return false;
    // Others may still hold these cells. Without a grid, SetText on them changes only their text.
    GridRowRef* cells = GetRow(row);
    for (size_t c = 0; cells && c < cells->Size(); ++c)
        (*cells->At(c))->grid = nullptr;
    // The item goes first: the list view's notifications still find it.
    SendMessageW(GetHandle(), LVM_DELETEITEM, WPARAM(row), 0);
    delete cells;
    return true;
}

void GridControl::DeleteAllRows() {
    EndEdit();
    // The pointers are gathered first because they can not be read back once the items are gone,
    // and are deleted only after the list view has finished with them.
    std::vector<GridRowRef*> rows;
    int64_t count = GetItemCount();
    for (int64_t r = 0; r < count; ++r)
        if (GridRowRef* cells = GetRow(r)) {
            for (size_t c = 0; c < cells->Size(); ++c)
                (*cells->At(c))->grid = nullptr;
            rows.push_back(cells);
        }
    SendMessageW(GetHandle(), LVM_DELETEALLITEMS, 0, 0);
    for (GridRowRef* cells : rows)
        delete cells;
}

bool GridControl::InsertColumn(int64_t column, const char* title, int width) {
    std::wstring wide = utf8ToWide(title);
    if (column < 0 || column > GetColumnCount())
        return false;
    // With column 2 being edited, a new column at 2 would push its cell to 3, so the edit ends;
    // one at 3 leaves it in place.
    if (editor_ && column <= editor_->GetColumn()) {
        EndEdit();
        if (column > GetColumnCount())
            return false;
    }
    if (width == -1) {
        if (Window* header = GetHeader()) {
            auto font = reinterpret_cast<HFONT>(SendMessageW(header->GetHandle(), WM_GETFONT, 0, 0));
            WindowDc dc(GetHandle());
            Font headerFont(font, false);
            if (font)
                dc.SelectFont(headerFont);
            // A title 50 pixels wide in the header's font gives a width of 54.
            width = dc.GetTextExtent(title ? title : "", SIZE_MAX).cx + 4;
        }
    }
    int64_t rows = GetItemCount();
    // The rows get their new cell before the list view gets the column, so they already match when
    // it draws. If the column is refused, the loop at the end takes the cells out again.
    for (int64_t r = 0; r < rows; ++r)
        if (GridRowRef* cells = GetRow(r); cells && uint64_t(column) <= cells->Size()) {
            GridCellRef cell = CreateCell();
            cell->grid = this;
            cells->Insert(size_t(column), cell);
        }
    LVCOLUMNW record{};
    record.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    record.fmt = LVCFMT_LEFT;
    record.cx = width;
    record.pszText = wide.data();
    if (SendMessageW(GetHandle(), LVM_INSERTCOLUMNW, WPARAM(column + hiddenColumns_),
                     reinterpret_cast<LPARAM>(&record)) != -1)
        return true;
    for (int64_t r = 0; r < rows; ++r)
        if (GridRowRef* cells = GetRow(r); cells && uint64_t(column) < cells->Size())
            cells->Erase(size_t(column));
    return false;
}

bool GridControl::DeleteColumn(int64_t column) {
    if (!below(column, GetColumnCount()))
        return false;
    EndEdit();
    if (!below(column, GetColumnCount()))
        return false;
    // Read after EndEdit, since its listeners may have changed the rows.
    int64_t rows = GetItemCount();
    for (int64_t r = 0; r < rows; ++r)
        if (GridRowRef* cells = GetRow(r); cells && uint64_t(column) < cells->Size()) {
            (*cells->At(size_t(column)))->grid = nullptr;
            cells->Erase(size_t(column));
        }
    SendMessageW(GetHandle(), LVM_DELETECOLUMN, WPARAM(column + hiddenColumns_), 0);
    return true;
}

bool GridControl::SortRows(int64_t column, void* data, CompareFunction compare) {
    if (!compare || !below(column, GetColumnCount()))
        return false;
    // Any row may move: the edit ends where its cell is now.
    EndEdit();
    if (!below(column, GetColumnCount()))
        return false;
    // May live on the stack: the message returns only after the sorting is done.
    SortRecord record{column, data, compare};
    return SendMessageW(GetHandle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&record),
                        reinterpret_cast<LPARAM>(&GridControl::CompareRows)) != 0;
}

int CALLBACK GridControl::CompareRows(LPARAM first, LPARAM second, LPARAM sort) {
    auto* a = reinterpret_cast<const GridRowRef*>(first);
    auto* b = reinterpret_cast<const GridRowRef*>(second);
    auto* record = reinterpret_cast<const SortRecord*>(sort);
    // Rows without a cell in this column count as equal to any other.
    if (!a || !b || !record || uint64_t(record->column) >= a->Size() || uint64_t(record->column) >= b->Size())
        return 0;
    size_t column = size_t(record->column);
    // The sign decides the order: negative puts the first row ahead, positive the second.
    return record->compare(a->At(column), b->At(column), record->column, record->data);
}

} // namespace tyx
