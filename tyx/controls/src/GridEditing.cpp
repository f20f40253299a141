// Grid in-place editing: the editor, the moves between cells, the
// listeners and the grid's message table. The order of the steps and of the
// listener calls is the protocol the grid's users build on.

#include "tyx/GridControl.h"

#include "tyx/Application.h"
#include "tyx/Links.h"
#include "tyx/ScrollBar.h"
#include "tyx/Seams.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tyx {

// --- The editor ---------------------------------------------------------------------

TYX_DISPATCH_TOKEN(GridEdit)

void* GridEdit::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<GridEdit*>(this) : NumFormatEdit::CastTo(token);
}

void GridEdit::RegisterEvents() {
    static LinkVoid_WHWND<GridEdit> killFocus(&GridEdit::OnKillFocus);
    static LinkVoid<GridEdit> ncDestroy(&GridEdit::OnNcDestroy);
    static LinkKey<GridEdit> keyDown(&GridEdit::OnKeyDown);
    static LinkKey<GridEdit> character(&GridEdit::OnChar);
    static LinkLResult<GridEdit> dialogCode(&GridEdit::OnGetDlgCode);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_NCDESTROY, &ncDestroy);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_CHAR, &character);
    AddLink(WM_GETDLGCODE, &dialogCode);
    NumFormatEdit::RegisterEvents();
}

// The text scrolls within the cell: an edit control that does not scroll
// takes no character past its right edge, and a key typed into a narrow
// cell would be lost.
GridEdit::GridEdit(Window* grid) : NumFormatEdit(grid) {
    notifyParent = 0;
    Attributes().style |= ES_AUTOHSCROLL;
}

void GridEdit::SetCell(GridCell* cell, int64_t row, int64_t column) {
    std::wstring text = utf8ToWide(cell ? cell->text.CStr() : "");
    Commit();
    cell_ = cell;
    row_ = row;
    column_ = column;
    HWND hwnd = GetHandle();
    SetWindowText("");
    SendMessageW(hwnd, EM_SETSEL, 0, 0);
    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(hwnd, EM_SETSEL, 0, LPARAM(text.size()));
    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    SendMessageW(hwnd, EM_SETMODIFY, FALSE, 0);
    MarkText();
}

void GridEdit::MarkText() {
    if (GetHandle())
        ShowValid(KindOf(mode) == helioscribe::system::NumberKind::anyText || ReadNumber().has_value());
}

void GridEdit::Commit() {
    if (!cell_)
        return;
    String text(GetTitle());
    bool changed = !(text == cell_->text);
    cell_->SetText(text.CStr());
    cell_ = nullptr;
    if (Window* grid = GetParent())
        grid->SendMessage(GRIDM_EDITDONE, changed ? 1 : 0, 0);
}

void GridEdit::PostToGrid(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Window* grid = GetParent())
        PostMessageW(grid->GetHandle(), message, wParam, lParam);
}

LRESULT GridEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The grid's EndEdit reads the count while this handler runs, so it
    // must come down also when the handler throws.
    struct Handling {
        int& count;
        ~Handling() { --count; }
    } handling{++handling_};
    return NumFormatEdit::WindowProc(message, wParam, lParam);
}

void GridEdit::OnKillFocus(HWND) {
    Commit();
    // A listener may have ended the edit from the commit (the window is
    // gone then) or begun another one: only the grid's open edit ends.
    HWND own = GetHandle();
    if (!own)
        return;
    Window* grid = GetParent();
    if (grid && reinterpret_cast<HWND>(SendMessageW(grid->GetHandle(), LVM_GETEDITCONTROL, 0, 0)) == own)
        PostToGrid(GRIDM_ENDEDIT);
    DefaultHandler();
}

void GridEdit::OnNcDestroy() {
    Commit();
    DefaultHandler();
}

// Up and Down move the edit and never reach the edit control.
void GridEdit::OnKeyDown(UINT key, UINT keyData) {
    if (key == VK_UP) {
        if (row_ >= 1)
            PostToGrid(GRIDM_EDITCELL, WPARAM(row_ - 1), LPARAM(column_));
    } else if (key == VK_DOWN) {
        PostToGrid(GRIDM_EDITCELL, WPARAM(row_ + 1), LPARAM(column_));
    } else {
        DefaultHandler();
        if (key == VK_DELETE)
            MarkText();
    }
}

void GridEdit::OnChar(UINT character, UINT keyData) {
    switch (character) {
    case VK_RETURN:
        PostToGrid(GRIDM_COMMITNEXT);
        break;
    case VK_ESCAPE:
        PostToGrid(GRIDM_ENDEDIT);
        break;
    case VK_TAB:
        PostToGrid(keyState(VK_SHIFT) < 0 ? GRIDM_COMMITPREV : GRIDM_COMMITNEXT);
        break;
    default:
        NumFormatEdit::OnChar(character, keyData);  // the mode's filter
        MarkText();
        break;
    }
}

LRESULT GridEdit::OnGetDlgCode() { return DLGC_WANTALLKEYS; }

// --- Editing -----------------------------------------------------------------------------

void GridControl::EndEdit() {
    GridEdit* editor = editor_;
    if (!editor)
        return;
    editor_ = nullptr;
    closing_ = editor;
    // Also when a handler's exception comes out of the destruction. Ended
    // from inside the editor's own handler (its commit on losing the
    // focus), the object lives on until that handler returned. A listener
    // of the commit may delete the grid: its destructor has then seen to
    // the editor.
    struct Closed {
        GridControl& grid;
        GridEdit* editor;
        LifeWatch alive;
        ~Closed() {
            if (!alive)
                return;
            grid.closing_ = nullptr;
            Application* application = grid.GetApplication();
            if (editor->IsHandling() && application)
                application->DeleteLater(editor);
            else
                delete editor;
        }
    } closed{*this, editor, Watch()};
    editor->Destroy();
}

bool GridControl::BeginEdit(int64_t row, int64_t column) {
    if (!InRange(row, column))
        return false;
    RECT rect = GetCellRect(row, column);
    HFONT font = GetFont();
    GridCellRef cell = GetCell(row, column);
    Application* application = GetApplication();
    // The pumps and the listeners may delete the grid itself (its owner
    // closes meanwhile): nothing of it is touched once it is gone.
    const LifeWatch alive = Watch();
    // The previous editor's GRIDM_ENDEDIT goes now, before a new editor
    // could take it for its own.
    if (application)
        application->PumpMessages();
    if (!alive)
        return false;
    EndEdit();
    // The listeners heard the previous edit end: they may have removed or
    // moved the cell, begun another edit or destroyed the grid's window.
    if (!alive || !cell || cell->value || editor_ || !GetHandle() || GetCell(row, column).get() != cell.get())
        return false;
    // An editor whose window cannot be made goes again with the exception,
    // rather than staying among the grid's children without a window.
    std::unique_ptr<GridEdit> made(new GridEdit(this));
    made->Create();
    GridEdit* editor = made.release();
    editor->mode = cell->tag;
    editor->separator = decimalSeparator;
    // A grid that goes takes the new editor, its child, along.
    int64_t rows = GetItemCount();
    for (int64_t r = 0; r < rows && alive; ++r)
        if (r != row && GetItemState(r, LVIS_SELECTED | LVIS_FOCUSED))
            SetItemState(r, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (alive)
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (alive && application)
        application->PumpMessages();
    if (!alive)
        return false;
    // The listeners heard the selection: the same holds for what they did.
    if (editor_ || !GetHandle() || !editor->GetHandle() || GetCell(row, column).get() != cell.get()) {
        editor->Destroy();
        delete editor;
        return false;
    }
    EnsureVisible(row, false);
    editor->SetFont(font, false);
    MoveWindow(editor->GetHandle(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    editor->SetCell(cell.get(), row, column);
    if (!IsWindowVisible(editor->GetHandle()))
        editor->ShowWindow(SW_SHOW);
    UpdateWindow(editor->GetHandle());
    SetFocus(editor->GetHandle());
    editor_ = editor;
    NotifyListeners([&](GridControlListener& listener) { listener.OnEditBegin(this, cell, row, column); });
    return true;
}

bool GridControl::EditNextCell() {
    int64_t rows = GetItemCount();
    int64_t columns = GetColumnCount();
    int64_t row = editor_ ? editor_->GetRow() : 0;
    int64_t column = editor_ ? editor_->GetColumn() + 1 : 0;
    const LifeWatch alive = Watch();
    // An edit that a listener began meanwhile ends the move, and so does
    // the grid's going.
    for (; row < rows; ++row, column = 0)
        for (; column < columns; ++column)
            if (BeginEdit(row, column) || !alive || editor_)
                return true;
    return false;
}

bool GridControl::EditPreviousCell() {
    int64_t columns = GetColumnCount();
    int64_t row = editor_ ? editor_->GetRow() : GetItemCount() - 1;
    int64_t column = editor_ ? editor_->GetColumn() - 1 : columns - 1;
    const LifeWatch alive = Watch();
    for (; row >= 0; --row, column = columns - 1)
        for (; column >= 0; --column)
            if (BeginEdit(row, column) || !alive || editor_)
                return true;
    return false;
}

void GridControl::ShowEditor(bool show) {
    if (editor_)
        editor_->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

int64_t GridControl::GetEditRow() const { return editor_ ? editor_->GetRow() : -1; }

int64_t GridControl::GetEditColumn() const { return editor_ ? editor_->GetColumn() : -1; }

bool GridControl::AddListener(const CountedRef<GridControlListener>& listener) {
    if (!listener)
        return false;
    for (const auto& present : listeners_)
        if (present.get() == listener.get())
            return false;
    listeners_.push_back(listener);
    return true;
}

bool GridControl::RemoveListener(const GridControlListener* listener) {
    auto found = std::find_if(listeners_.begin(), listeners_.end(),
                              [listener](const auto& present) { return present.get() == listener; });
    if (found == listeners_.end())
        return false;
    listeners_.erase(found);
    return true;
}

// --- Message table --------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(GridControl)

void* GridControl::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<GridControl*>(this) : Control::CastTo(token);
}

void GridControl::RegisterEvents() {
    static LinkButton<GridControl> leftButton(&GridControl::OnLButtonDown);
    static LinkParamL<GridControl> endEdit(&GridControl::OnEndEdit);
    static LinkParamL<GridControl> editCell(&GridControl::OnEditCell);
    static LinkParamL<GridControl> commitNext(&GridControl::OnCommitNext);
    static LinkParamL<GridControl> commitPrevious(&GridControl::OnCommitPrevious);
    static LinkParamL<GridControl> editDone(&GridControl::OnEditDone);
    static LinkParamL<GridControl> editControl(&GridControl::OnGetEditControl);
    static LinkParamL<GridControl> columnClick(&GridControl::OnColumnClick);
    static LinkNotify<GridControl> headerClick(&GridControl::OnHeaderColumnClick);
    static LinkNotify<GridControl> itemChanged(&GridControl::OnItemChanged);
    static LinkNotify<GridControl> customDraw(&GridControl::OnCustomDraw);
    static LinkScroll<GridControl> verticalScroll(&GridControl::OnScroll, WM_VSCROLL);
    static LinkScroll<GridControl> horizontalScroll(&GridControl::OnScroll, WM_HSCROLL);
    static LinkParam<GridControl> destroy(&GridControl::OnDestroy);
    // The in-place editor asks its parent, the grid, for its colours: it
    // answers with its own, white on red while its text is no number.
    static LinkCtlColorReflect<GridControl> ctlColor(&GridControl::OnCtlColor);
    AddLink(WM_LBUTTONDOWN, &leftButton);
    AddLink(GRIDM_ENDEDIT, &endEdit);
    AddLink(GRIDM_EDITCELL, &editCell);
    AddLink(GRIDM_COMMITNEXT, &commitNext);
    AddLink(GRIDM_COMMITPREV, &commitPrevious);
    AddLink(GRIDM_EDITDONE, &editDone);
    AddLink(LVM_GETEDITCONTROL, &editControl);
    AddLink(GRIDM_COLUMNCLICK, &columnClick);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, LVN_COLUMNCLICK), &headerClick);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, LVN_ITEMCHANGED), &itemChanged);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, NM_CUSTOMDRAW), &customDraw);
    AddLink(WM_VSCROLL, &verticalScroll);
    AddLink(WM_HSCROLL, &horizontalScroll);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_CTLCOLOR, &ctlColor);
    Control::RegisterEvents();
}

void GridControl::OnLButtonDown(UINT, POINT point) {
    DefaultHandler();
    if (!(GetWindowLongW(GetHandle(), GWL_STYLE) & LVS_EDITLABELS))
        return;
    GridPosition at = HitTest(point);
    if (at.row != -1 && at.column != -1)
        BeginEdit(at.row, at.column);
}

LRESULT GridControl::OnEndEdit(WPARAM, LPARAM) {
    EndEdit();
    return 0;
}

LRESULT GridControl::OnEditCell(WPARAM row, LPARAM column) {
    BeginEdit(int64_t(row), int64_t(column));
    return 0;
}

LRESULT GridControl::OnCommitNext(WPARAM, LPARAM) {
    if (!EditNextCell())
        PostMessageW(::GetParent(GetHandle()), WM_NEXTDLGCTL, 0, 0);
    return 0;
}

LRESULT GridControl::OnCommitPrevious(WPARAM, LPARAM) {
    if (!EditPreviousCell())
        PostMessageW(::GetParent(GetHandle()), WM_NEXTDLGCTL, 1, 0);
    return 0;
}

// The editor sends this from its commit and still exists meanwhile.
LRESULT GridControl::OnEditDone(WPARAM changed, LPARAM) {
    GridEdit* editor = editor_ ? editor_ : closing_;
    if (!editor)
        return 0;
    int64_t row = editor->GetRow();
    int64_t column = editor->GetColumn();
    GridCellRef cell = GetCell(row, column);
    const LifeWatch alive = Watch();
    NotifyListeners([&](GridControlListener& listener) {
        listener.OnEditEnd(this, cell, row, column);
        if (alive && changed)
            listener.OnCellChanged(this, cell, row, column);
    });
    return 0;
}

LRESULT GridControl::OnGetEditControl(WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(editor_ ? editor_->GetHandle() : nullptr);
}

LRESULT GridControl::OnColumnClick(WPARAM column, LPARAM) {
    const LifeWatch alive = Watch();
    EndEdit();
    if (alive)
        NotifyListeners([&](GridControlListener& listener) { listener.OnColumnClick(this, int64_t(INT_PTR(column))); });
    return 0;
}

int GridControl::OnHeaderColumnClick(UINT, NMHDR* header) {
    auto* click = reinterpret_cast<NMLISTVIEW*>(header);
    PostMessageW(GetHandle(), GRIDM_COLUMNCLICK, WPARAM(INT_PTR(click->iSubItem - hiddenColumns_)), 0);
    return 0;
}

int GridControl::OnItemChanged(UINT, NMHDR* header) {
    auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    if ((change->uNewState | change->uOldState) & LVIS_SELECTED)
        NotifyListeners([&](GridControlListener& listener) {
            listener.OnRowSelected(this, change->iItem, (change->uNewState & LVIS_SELECTED) != 0);
        });
    return 0;
}

bool GridControl::IsCellMarked(const GridCell& cell) const {
    const helioscribe::system::NumberKind kind = NumFormatEdit::KindOf(cell.tag);
    return kind != helioscribe::system::NumberKind::anyText &&
           !helioscribe::system::readOneNumber(cell.text.CStr(), decimalSeparator, kind);
}

// The list view's own drawing, but for a cell whose text is no number of
// its kind: white on red, in a selected row too.
int GridControl::OnCustomDraw(UINT, NMHDR* header) {
    // The header's drawing reaches the list view as well: it is the list
    // view's own.
    if (header->hwndFrom != GetHandle())
        return int(DefaultHandler());
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int64_t row = int64_t(draw->nmcd.dwItemSpec);
        const GridCellRef cell = GetCell(row, int64_t(draw->iSubItem) - hiddenColumns_);
        if (cell && IsCellMarked(*cell)) {
            // The list view would paint a selected row's colours over it.
            draw->clrText = helioscribe::system::wrongNumberText;
            draw->clrTextBk = helioscribe::system::wrongNumberBackground;
            draw->nmcd.uItemState &= ~UINT(CDIS_SELECTED);
        } else {
            // The record goes on to the row's next cell: what a marked cell
            // was given goes back to the list's own.
            draw->clrText = COLORREF(SendMessageW(GetHandle(), LVM_GETTEXTCOLOR, 0, 0));
            draw->clrTextBk = COLORREF(SendMessageW(GetHandle(), LVM_GETTEXTBKCOLOR, 0, 0));
            if (GetItemState(row, LVIS_SELECTED))
                draw->nmcd.uItemState |= CDIS_SELECTED;
        }
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

void GridControl::OnScroll(UINT, IScrollBar&) {
    const LifeWatch alive = Watch();
    EndEdit();
    if (alive)
        DefaultHandler();
}

void GridControl::OnDestroy(WPARAM wParam, LPARAM lParam) {
    DeleteAllRows();
    Window::OnDestroy(wParam, lParam);
}

} // namespace tyx
