#pragma once
// GridControl: a grid of text cells on a common-controls list view in
// report view. Every row is a list-view item whose item data is a
// GridRowRef, a handle to a shared row of GridCell references; every column
// is a list-view column. A cell carries the text the list view shows, a tag
// (the number mode of the in-place editor), an opaque user value and a value
// flag that keeps the editor away. The grid inserts and deletes rows and
// columns, finds cells by position or point, computes cell, text and header
// rectangles, sorts rows by one column and edits cells in place.
//
// In-place editing: a GridEdit (a NumFormatEdit, child of the grid) sits
// over one cell at a time and writes its text back into the cell when it
// goes away. Enter and Tab move to the next editable cell, Shift+Tab to the
// previous one, Up and Down to the row above or below; Esc and every loss
// of focus end the edit, committing what was typed. Listeners hear, in this
// order per commit and listener, OnEditEnd and (for changed text)
// OnCellChanged; OnRowSelected while an edit begins, then OnEditBegin.
// Removing or replacing cells ends an open edit first, so no commit reaches
// a cell that is gone; so do a sort and an insertion before the edited
// cell, so that the listeners hear of the cell at its present position.
//
// On common controls older than version 5 a zero-width leading list-view
// column is kept hidden; grid column c is list-view column c + the hidden
// columns. Indices are 64-bit; out-of-range indices give false, -1, null,
// an empty row or an all-zero rectangle. GUI thread only.

#include "tyx/CountedRef.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/String.h"

#include <commctrl.h>

#include <cstdint>
#include <vector>

namespace tyx {

class GridControl;
class IScrollBar;

// The grid's private messages, posted or sent to the grid's own window.
enum : UINT {
    GRIDM_ENDEDIT = WM_USER + 60,
    GRIDM_EDITCELL = WM_USER + 61,     // wParam row, lParam column
    GRIDM_COMMITNEXT = WM_USER + 62,
    GRIDM_COMMITPREV = WM_USER + 63,
    GRIDM_EDITDONE = WM_USER + 64,     // wParam 1 when the text changed
    GRIDM_COLUMNCLICK = WM_USER + 65,  // wParam the grid column
};

// A row and a column; -1 each for none.
struct GridPosition {
    int64_t row = -1;
    int64_t column = -1;
    bool operator==(const GridPosition& other) const { return row == other.row && column == other.column; }
};

class TYX_API GridCell {
public:
    // Stores a different text and shows it in the grid the cell is in.
    void SetText(const char* text);
    // Stores the flag and repaints the cell in its grid.
    void SetValue(bool value);
    // The cell's rectangles in its grid; all zero without one.
    RECT GetRect() const;
    RECT GetTextRect() const;

    GridControl* grid = nullptr;  // null while detached
    String text;
    int32_t tag = 0;          // the editor's NumFormatEdit mode
    uint64_t userData = 0;    // never read by the grid
    bool value = false;       // true: not edited in place
};

using GridCellRef = CountedRef<GridCell>;

// The shared row record behind GridRowRef handles.
struct GridRow {
    std::vector<GridCellRef> cells;
    int64_t refCount = 1;
};

// A handle to a shared row of cell references. Copies share the row.
class TYX_API GridRowRef {
public:
    // A new empty row.
    GridRowRef();
    GridRowRef(const GridRowRef& other);
    GridRowRef& operator=(const GridRowRef& other);
    ~GridRowRef();

    size_t Size() const { return row_->cells.size(); }
    // Unchecked.
    GridCellRef* At(size_t index) { return &row_->cells[index]; }
    const GridCellRef* At(size_t index) const { return &row_->cells[index]; }
    // std::length_error beyond what a vector holds.
    void Reserve(size_t count) { row_->cells.reserve(count); }
    void Push_back(const GridCellRef& cell) { row_->cells.push_back(cell); }
    void Insert(size_t index, const GridCellRef& cell);
    void Erase(size_t index);

private:
    void Release();

    GridRow* row_;
};

// What the grid tells about edits, selection and header clicks.
class TYX_API GridControlListener {
public:
    virtual ~GridControlListener();
    virtual void OnEditBegin(GridControl* grid, GridCellRef cell, int64_t row, int64_t column) = 0;
    virtual void OnEditEnd(GridControl* grid, GridCellRef cell, int64_t row, int64_t column) = 0;
    virtual void OnCellChanged(GridControl* grid, GridCellRef cell, int64_t row, int64_t column) = 0;
    virtual void OnRowSelected(GridControl* grid, int64_t row, bool selected) = 0;
    virtual void OnColumnClick(GridControl* grid, int64_t column) = 0;
};

// Every callback empty: override what is wanted.
class TYX_API DefaultGridControlListener : public GridControlListener {
public:
    void OnEditBegin(GridControl*, GridCellRef, int64_t, int64_t) override {}
    void OnEditEnd(GridControl*, GridCellRef, int64_t, int64_t) override {}
    void OnCellChanged(GridControl*, GridCellRef, int64_t, int64_t) override {}
    void OnRowSelected(GridControl*, int64_t, bool) override {}
    void OnColumnClick(GridControl*, int64_t) override {}
};

// The in-place editor: posts the grid its key moves and commits the cell
// it holds once, on its focus loss or its destruction. A text that is no
// number of the cell's kind (its tag as the mode) is shown white on red
// while it is typed and when such a cell is opened, as in every number box:
// the grid answers the editor's colour message with the editor's colours.
class TYX_API GridEdit : public NumFormatEdit {
    TYX_DISPATCH_CLASS(GridEdit)
public:
    // A child of the grid; accepted keys do not notify the grid.
    explicit GridEdit(Window* grid);

    // Commits any cell held, then shows the cell's text, all selected.
    void SetCell(GridCell* cell, int64_t row, int64_t column);
    // Writes the text into the held cell, forgets it and tells the grid
    // (GRIDM_EDITDONE, sent) whether the text changed.
    void Commit();
    // White on red while the text is no number of the mode's kind.
    void MarkText();
    GridCell* GetCell() const { return cell_; }
    int64_t GetRow() const { return row_; }
    int64_t GetColumn() const { return column_; }
    // Whether one of the editor's own handlers is running: a listener that
    // ends the edit from there has the grid delete the editor later.
    bool IsHandling() const { return handling_ > 0; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- Bindings ---------------------------------------------------------------------
    void OnKillFocus(HWND receiving);
    void OnNcDestroy();
    void OnKeyDown(UINT key, UINT keyData);
    void OnChar(UINT character, UINT keyData);
    LRESULT OnGetDlgCode();

private:
    void PostToGrid(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    GridCell* cell_ = nullptr;
    int64_t row_ = -1;
    int64_t column_ = -1;
    int handling_ = 0;
};

class TYX_API GridControl : public Control {
    TYX_DISPATCH_CLASS(GridControl)
public:
    // compare(first row's cell, second row's cell, column, data): the
    // list view's ordering value.
    using CompareFunction = int (*)(const GridCellRef* first, const GridCellRef* second, int64_t column, void* data);

    // --- Construction ------------------------------------------------------------------
    // A new visible child list view, set up when created.
    GridControl(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
                Module* module = nullptr);
    // The parent's dialog item with the id.
    GridControl(Window* parent, int id, Module* module = nullptr);
    // Attaches to a list view and sets it up at once.
    GridControl(HWND hwnd, Application* application);
    ~GridControl() override;

    const wchar_t* GetClassName() const override { return L"SysListView32"; }
    // Grid lines, full-row selection and one-click activation; the hidden
    // column or the list view's version by the common controls' version.
    void SetupWindow() override;
    // The focus cue, whatever handles the messages after the grid: with
    // the keyboard focus, a grid with rows shows the list view's focus
    // rectangle on the focused row (the selected one, else the first, when
    // none has it yet), and an empty grid draws a dotted rectangle inside
    // its rows' area, so that the focus never sits where nothing shows it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The rectangle an empty grid draws with the focus: the client area
    // below the header, 1 pixel in; empty when there is no room.
    RECT GetEmptyFocusRect() const;
    // Destroys and deletes the editor; nothing without one. The edit counts
    // as ended from the start: a listener that ends, begins or deletes from
    // inside the commit finds no open edit. An editor whose own handler is
    // still running is deleted once that handler returned.
    virtual void EndEdit();

    // --- Counts and geometry -------------------------------------------------------------
    int64_t GetItemCount() const;
    int64_t GetColumnCount() const;
    // -1 without rows or for a column out of range.
    int GetColumnWidth(int64_t column) const;
    // code: LVIR_BOUNDS, LVIR_ICON or LVIR_LABEL.
    RECT GetItemRect(int64_t row, int code) const;
    String GetColumnTitle(int64_t column) const;
    RECT GetColumnHeaderRect(int64_t column) const;
    // 6 pixels right of the column's edge to 1 pixel above the row's
    // bottom; column 0 takes the icon into account.
    RECT GetCellRect(int64_t row, int64_t column) const;
    // The cell rectangle from where the row's label starts.
    RECT GetCellTextRect(int64_t row, int64_t column) const;
    // The cell under a client point; (-1, -1) for none.
    GridPosition HitTest(POINT point) const;
    UINT GetItemState(int64_t row, UINT mask) const;
    bool SetItemState(int64_t row, UINT state, UINT mask);
    bool EnsureVisible(int64_t row, bool partialOk);
    bool GetItem(LVITEMW& item) const;

    // --- Cells and rows ------------------------------------------------------------------
    static GridCellRef CreateCell();
    GridCellRef GetCell(int64_t row, int64_t column) const;
    GridCellRef GetCellAt(POINT point) const;
    // New handles holding the row's or the column's cell references.
    GridRowRef GetRowCells(int64_t row) const;
    GridRowRef GetColumnCells(int64_t column) const;
    GridPosition FindCell(const GridCell* cell) const;
    bool InvalidateCell(const GridCell* cell);
    bool SetCellText(int64_t row, int64_t column, const char* text);
    // Places the cell (null is refused) in place of the one there.
    bool SetCell(int64_t row, int64_t column, const GridCellRef& cell);
    // At most one cell per column; missing ones (and null references) are
    // made empty. False at an index beyond the rows.
    bool InsertRow(int64_t index, const GridRowRef& cells);
    bool AppendRow(const GridRowRef& cells) { return InsertRow(GetItemCount(), cells); }
    bool DeleteRow(int64_t row);
    void DeleteAllRows();
    // width -1: the title's extent in the header's font plus 4.
    bool InsertColumn(int64_t column, const char* title, int width);
    bool AddColumn(const char* title, int width) { return InsertColumn(GetColumnCount(), title, width); }
    bool DeleteColumn(int64_t column);
    bool SortRows(int64_t column, void* data, CompareFunction compare);
    static int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM sort);

    // --- Editing -----------------------------------------------------------------------------
    // False, and no edit, when the cell goes or moves, another edit begins
    // or the grid's window (or the grid itself) goes while the previous edit
    // ends or the row is selected (the listeners and queued messages run
    // then).
    bool BeginEdit(int64_t row, int64_t column);
    // False when no cell further on (back) takes the edit; true once one
    // did, a listener began an edit of its own or the grid was deleted.
    bool EditNextCell();
    bool EditPreviousCell();
    void ShowEditor(bool show);
    int64_t GetEditRow() const;
    int64_t GetEditColumn() const;
    GridEdit* GetEditor() const { return editor_; }
    // False for a listener that is there already.
    bool AddListener(const CountedRef<GridControlListener>& listener);
    bool RemoveListener(const GridControlListener* listener);

    // Whether the cell's text is no number of the kind of its tag (a tag
    // for any text never is): such a cell is drawn white on red.
    bool IsCellMarked(const GridCell& cell) const;

    // The decimal point cells are judged and edited with beside '.': the
    // user's locale's from the start.
    char decimalSeparator = helioscribe::system::localeDecimalSeparator();
    COLORREF GetTextColour() const { return textColour_; }
    COLORREF GetTextBackgroundColour() const { return textBackgroundColour_; }
    int64_t GetHiddenColumns() const { return hiddenColumns_; }

    // --- Bindings ---------------------------------------------------------------------------
    void OnLButtonDown(UINT keys, POINT point);
    LRESULT OnEndEdit(WPARAM, LPARAM);
    LRESULT OnEditCell(WPARAM row, LPARAM column);
    LRESULT OnCommitNext(WPARAM, LPARAM);
    LRESULT OnCommitPrevious(WPARAM, LPARAM);
    LRESULT OnEditDone(WPARAM changed, LPARAM);
    LRESULT OnGetEditControl(WPARAM, LPARAM);
    LRESULT OnColumnClick(WPARAM column, LPARAM);
    int OnHeaderColumnClick(UINT id, NMHDR* header);
    int OnItemChanged(UINT id, NMHDR* header);
    int OnCustomDraw(UINT id, NMHDR* header);
    void OnScroll(UINT code, IScrollBar& bar);
    void OnDestroy(WPARAM wParam, LPARAM lParam);

private:
    void Setup();
    // Gives a row the list view's focus when none has it.
    void FocusSomeRow();
    // Draws the empty grid's cue within the region just painted.
    void DrawEmptyFocus(HRGN painted);
    GridRowRef* GetRow(int64_t row) const;
    Window* GetHeader() const;
    bool InRange(int64_t row, int64_t column) const;
    void ShowText(int64_t row, int64_t column, const String& text);
    // Copies, so that listeners may add or remove listeners.
    std::vector<CountedRef<GridControlListener>> Listeners() const { return listeners_; }
    // Calls call(listener) for each listener of the copy, until one of them
    // deletes the grid.
    template <typename Call>
    void NotifyListeners(Call call) {
        const LifeWatch alive = Watch();
        for (const auto& listener : Listeners()) {
            call(*listener);
            if (!alive)
                return;
        }
    }

    GridEdit* editor_ = nullptr;
    GridEdit* closing_ = nullptr;  // the editor EndEdit is destroying
    std::vector<CountedRef<GridControlListener>> listeners_;
    int64_t hiddenColumns_ = 0;
    COLORREF textColour_ = 0;
    COLORREF textBackgroundColour_ = 0;
};

} // namespace tyx
