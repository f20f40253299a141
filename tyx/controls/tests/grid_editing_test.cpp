// Grid in-place editing: the keys a user types into the editor and what the
// listeners hear, in order; the editor's answers to the dialog manager; a
// click with and without LVS_EDITLABELS; an editor whose window cannot be
// made; and edits that end because their cell goes away or moves.

#include "GridFixture.h"

#include "helioscribe/testing/FreedMemory.h"
#include "helioscribe/testing/StartProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tyx;
using tyx::testing::byNumberDescending;
using tyx::testing::GridTest;
using tyx::testing::Log;
using tyx::testing::RecordingListener;

namespace {

struct KeyPath {
    const char* name;
    GridPosition start;
    std::string keys;  // as GridTest::Type takes them
    Log heard;
    GridPosition end;  // the edit open afterwards, (-1, -1) for none
    // Cells whose value flag is set before the edit starts.
    std::vector<GridPosition> valueCells = {};
    bool twoListeners = false;
};

const KeyPath kKeyPaths[] = {
    {"Enter commits and edits the next cell", {0, 0}, "7\r", {"end 0 0 7", "changed 0 0", "begin 0 1"}, {0, 1}},
    {"Tab at the row's end selects the next row",
     {0, 3},
     "\t",
     {"end 0 3 03", "select 0 0", "select 1 1", "begin 1 0"},
     {1, 0}},
    {"Shift+Tab at the row's start goes back a row",
     {1, 0},
     "^",
     {"end 1 0 10", "select 1 0", "select 0 1", "begin 0 3"},
     {0, 3}},
    {"Up in row 0 does nothing", {0, 2}, "U", {}, {0, 2}},
    {"Up edits the row above", {1, 2}, "U", {"end 1 2 12", "select 1 0", "select 0 1", "begin 0 2"}, {0, 2}},
    {"Down past the last row keeps the editor", {2, 1}, "D", {}, {2, 1}},
    {"Esc commits and closes", {1, 1}, "9\x1b", {"end 1 1 9", "changed 1 1"}, {-1, -1}},
    {"Unchanged text is no change", {1, 1}, "\r", {"end 1 1 11", "begin 1 2"}, {1, 2}},
    {"Enter in the last cell moves the dialog focus on", {2, 3}, "\r", {"nextdlgctl 0 0"}, {2, 3}},
    {"Shift+Tab in the first cell moves the dialog focus back", {0, 0}, "^", {"nextdlgctl 1 0"}, {0, 0}},
    {"A value cell is skipped", {1, 1}, "\t", {"end 1 1 11", "begin 1 3"}, {1, 3}, {{1, 2}}},
    {"A row of value cells is skipped",
     {0, 3},
     "\t",
     {"end 0 3 03", "select 0 0", "select 2 1", "begin 2 0"},
     {2, 0},
     {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
    {"Each listener hears the end and the change before the next",
     {1, 1},
     "5\r",
     {"end 1 1 5", "changed 1 1", "second end 1 1 5", "second changed 1 1", "begin 1 2", "second begin 1 2"},
     {1, 2},
     {},
     true},
};

} // namespace

TEST_F(GridTest, KeysMoveTheEditAndListenersHearEachStepInOrder) {
    for (const KeyPath& path : kKeyPaths) {
        SCOPED_TRACE(path.name);
        GridControl* grid = MakeGrid(3, 4);
        for (GridPosition at : path.valueCells)
            grid->GetCell(at.row, at.column)->value = true;
        if (path.twoListeners) {
            EXPECT_TRUE(grid->AddListener(CountedRef<GridControlListener>(new RecordingListener(log, "second "))));
        }
        ASSERT_TRUE(grid->BeginEdit(path.start.row, path.start.column));
        Settle();
        log.clear();
        Type(*grid, path.keys);
        EXPECT_EQ(log, path.heard);
        EXPECT_EQ(GridPosition({grid->GetEditRow(), grid->GetEditColumn()}), path.end);
        if (path.end.row >= 0) {
            // The whole text stays selected: an arrow that moved nothing
            // never reached the edit control.
            DWORD first = 0, last = 0;
            SendMessageW(EditorOf(*grid), EM_GETSEL, WPARAM(&first), LPARAM(&last));
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(int(last), GetWindowTextLengthW(EditorOf(*grid)));
        }
        delete pane;
        log.clear();
    }
}

TEST_F(GridTest, TheEditorAnswersTheDialogManagerAndTakesTheCellsTag) {
    GridControl* grid = MakeGrid(2, 2);
    grid->GetCell(0, 1)->tag = NumFormatEdit::kDecimal;
    // Without an edit the next cell is the first one and the previous one
    // the last.
    ASSERT_TRUE(grid->EditPreviousCell());
    EXPECT_EQ(GridPosition({grid->GetEditRow(), grid->GetEditColumn()}), GridPosition({1, 1}));
    grid->EndEdit();
    ASSERT_TRUE(grid->EditNextCell());
    EXPECT_EQ(GridPosition({grid->GetEditRow(), grid->GetEditColumn()}), GridPosition({0, 0}));

    HWND editor = EditorOf(*grid);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor, grid->GetEditor()->GetHandle());
    EXPECT_EQ(GetParent(editor), grid->GetHandle());
    EXPECT_EQ(SendMessageW(editor, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    Settle();
    log.clear();
    Type(*grid, "\t1x.5");  // every key stays, 'x' too
    EXPECT_STREQ(grid->GetEditor()->GetText(), "1x.5");
    EXPECT_EQ(grid->GetEditor()->mode, NumFormatEdit::kDecimal);
    grid->EndEdit();
    EXPECT_STREQ(grid->GetCell(0, 1)->text.CStr(), "1x.5");
    EXPECT_EQ(log, (Log{"end 0 0 00", "begin 0 1", "end 0 1 1x.5", "changed 0 1"}));
    EXPECT_EQ(EditorOf(*grid), nullptr);

    // A second registration of a listener is refused and hears nothing twice.
    auto listener = CountedRef<GridControlListener>(new RecordingListener(log, "extra "));
    EXPECT_TRUE(grid->AddListener(listener));
    EXPECT_FALSE(grid->AddListener(listener));
    log.clear();
    grid->SetItemState(0, 0, LVIS_SELECTED);
    EXPECT_EQ(log, (Log{"select 0 0", "extra select 0 0"}));
    EXPECT_TRUE(grid->RemoveListener(listener.get()));
    EXPECT_FALSE(grid->RemoveListener(listener.get()));
}

// A text that is no number of the kind of the cell's tag stays as typed
// and is marked white on red: in the editor while it is typed and when the
// cell is opened again (the colours the edit control paints with), and in the
// grid's drawing of the committed cell (its parent passes the list view's
// drawing notices on), a selected row's included. Any-text cells never are.
// Every key typed into a cell's editor stays, however narrow the cell: the
// text scrolls within it.
TEST_F(GridTest, ATextWiderThanItsCellIsTypedWhole) {
    GridControl* grid = MakeGrid(1, 2);
    grid->GetCell(0, 0)->tag = NumFormatEdit::kFraction;
    SendMessageW(grid->GetHandle(), LVM_SETCOLUMNWIDTH, WPARAM(grid->GetHiddenColumns()), 24);
    ASSERT_TRUE(grid->BeginEdit(0, 0));
    Settle();
    const std::string typed = "1.500-02/4000.125";
    Type(*grid, typed);
    EXPECT_EQ(std::string(grid->GetEditor()->GetText()), typed);
    Type(*grid, "\t");
    EXPECT_EQ(std::string(grid->GetCell(0, 0)->text.CStr()), typed);
    grid->EndEdit();
}

TEST_F(GridTest, ATextThatIsNoNumberOfTheCellsKindIsMarkedInTheEditorAndTheGrid) {
    GridControl* grid = MakeGrid(2, 2);
    grid->GetCell(0, 0)->tag = NumFormatEdit::kDecimal;
    grid->GetCell(0, 1)->tag = NumFormatEdit::kFraction;
    grid->GetCell(1, 0)->tag = NumFormatEdit::kInteger;
    // What the edit control paints its text with: the colours its parent,
    // the grid, answers its colour message with.
    const auto editorMarked = [&] {
        if (!grid->GetEditor()) return false;
        HDC dc = CreateCompatibleDC(nullptr);
        SendMessageW(grid->GetHandle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(grid->GetEditor()->GetHandle()));
        const bool red = GetTextColor(dc) == COLORREF(0xFAFAFA) && GetBkColor(dc) == COLORREF(0x5050FF);
        DeleteDC(dc);
        return red;
    };
    ASSERT_TRUE(grid->BeginEdit(0, 0));
    Settle();
    const struct {
        const char* keys;  // typed over the selected text, then Tab
        const char* text;
        bool marked;
    } steps[] = {{"1e999", "1e999", true}, {"1/32", "1/32", false}, {"0x10", "0x10", true}, {"1.5", "1.5", false}};
    std::vector<std::string> seen;
    for (const auto& step : steps) {
        Type(*grid, step.keys);
        seen.push_back(std::string(grid->GetEditor()->GetText()) + (editorMarked() ? " marked" : ""));
        Type(*grid, "\t");
    }
    grid->EndEdit();
    std::vector<std::string> wanted;
    for (const auto& step : steps) wanted.push_back(std::string(step.text) + (step.marked ? " marked" : ""));
    EXPECT_EQ(seen, wanted);
    // The next cell's editor opens marked on a marked text.
    ASSERT_TRUE(grid->BeginEdit(0, 0));
    EXPECT_TRUE(editorMarked());
    grid->EndEdit();

    const auto drawn = [&](int64_t row, int64_t column, bool selected) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = grid->GetHandle();
        draw.nmcd.hdr.idFrom = kGridId;
        draw.nmcd.hdr.code = UINT(NM_CUSTOMDRAW);
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        draw.nmcd.dwItemSpec = DWORD_PTR(row);
        draw.nmcd.uItemState = selected ? CDIS_SELECTED : 0;
        draw.iSubItem = int(column + grid->GetHiddenColumns());
        grid->SetItemState(row, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
        const LRESULT answer = SendMessageW(pane->GetHandle(), WM_NOTIFY, kGridId, reinterpret_cast<LPARAM>(&draw));
        const bool red = draw.clrText == COLORREF(0xFAFAFA) && draw.clrTextBk == COLORREF(0x5050FF);
        return std::to_string(answer == CDRF_NEWFONT) + (red ? " red" : " plain") +
               ((draw.nmcd.uItemState & CDIS_SELECTED) ? " selected" : "");
    };
    EXPECT_EQ(drawn(0, 0, false), "1 red");
    EXPECT_EQ(drawn(0, 0, true), "1 red");
    EXPECT_EQ(drawn(0, 1, true), "1 plain selected");
    EXPECT_EQ(drawn(1, 0, false), "1 red");
    EXPECT_EQ(drawn(1, 1, false), "1 plain");
}

TEST_F(GridTest, AClickEditsTheCellOnlyWithEditLabels) {
    for (bool editLabels : {false, true}) {
        SCOPED_TRACE(editLabels ? "LVS_EDITLABELS" : "without LVS_EDITLABELS");
        GridControl* grid = MakeGrid(3, 3, LVS_REPORT | (editLabels ? LVS_EDITLABELS : 0));
        RECT cell = grid->GetCellRect(1, 2);
        LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        // The list view waits for the button to come up before it returns.
        PostMessageW(grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(grid->GetHandle(), WM_LBUTTONUP, 0, at);
        Settle();
        EXPECT_EQ(grid->GetItemState(1, LVIS_SELECTED), UINT(LVIS_SELECTED));
        GridPosition expected = editLabels ? GridPosition{1, 2} : GridPosition{};
        EXPECT_EQ(GridPosition({grid->GetEditRow(), grid->GetEditColumn()}), expected);
        delete pane;
        log.clear();
    }
}

// Removing cells ends the edit first: the editor commits to its cell while
// the cell is in the grid, and never to one that is gone.
TEST_F(GridTest, RemovingTheEditedCellCommitsItFirst) {
    GridControl* grid = MakeGrid(3, 3);
    GridCellRef edited = grid->GetCell(1, 1);
    ASSERT_TRUE(grid->BeginEdit(1, 1));
    Type(*grid, "42");
    log.clear();
    ASSERT_TRUE(grid->DeleteRow(1));
    // The commit comes first; the selected row then goes.
    EXPECT_EQ(log, (Log{"end 1 1 42", "changed 1 1", "select 1 0"}));
    EXPECT_EQ(grid->GetEditRow(), -1);
    EXPECT_STREQ(edited->text.CStr(), "42");
    EXPECT_EQ(edited->grid, nullptr);

    ASSERT_TRUE(grid->BeginEdit(0, 2));
    Type(*grid, "8");
    log.clear();
    ASSERT_TRUE(grid->SetCell(0, 2, GridControl::CreateCell()));
    EXPECT_EQ(log, (Log{"end 0 2 8", "changed 0 2"}));
    EXPECT_EQ(grid->GetEditRow(), -1);
}

TEST_F(GridTest, DestroyingTheGridWhileEditingCommitsToTheLiveCell) {
    GridControl* grid = MakeGrid(3, 3);
    // Hidden, the grid keeps the focus in its editor until the editor goes.
    grid->ShowWindow(SW_HIDE);
    GridCellRef edited = grid->GetCell(2, 0);
    ASSERT_TRUE(grid->BeginEdit(2, 0));
    Type(*grid, "6");
    log.clear();
    DestroyWindow(grid->GetHandle());
    EXPECT_EQ(log, (Log{"end 2 0 6", "changed 2 0"}));
    EXPECT_STREQ(edited->text.CStr(), "6");
    EXPECT_EQ(edited->grid, nullptr);
    EXPECT_EQ(grid->GetEditor(), nullptr);
}

// An editor whose window cannot be made: the edit fails with the creation's
// exception and leaves no windowless editor among the grid's children.
TEST_F(GridTest, AnEditorThatCannotBeMadeLeavesNothingBehind) {
    GridControl* grid = MakeGrid(2, 2);
    int children = grid->ChildCount();
    static HWND refusedParent = nullptr;
    refusedParent = grid->GetHandle();
    HHOOK hook = SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (code == HCBT_CREATEWND && reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->hwndParent == refusedParent)
                return 1;
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_THROW(grid->BeginEdit(0, 1), Window::XWindow);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(grid->ChildCount(), children);
    EXPECT_EQ(grid->GetEditor(), nullptr);

    ASSERT_TRUE(grid->BeginEdit(0, 1));
    EXPECT_EQ(grid->ChildCount(), children + 1);
    grid->EndEdit();
    EXPECT_EQ(grid->ChildCount(), children);
}

// A change that moves the edited cell ends the edit first, so that the
// listeners hear of the cell where it was edited and not of the one that
// took its place; a row added below leaves the edit open until it ends.
TEST_F(GridTest, MovingTheEditedCellCommitsItWhereItWasEdited) {
    struct Case {
        const char* name;
        bool (*change)(GridControl&);
        bool editStaysOpen;
    };
    const Case cases[] = {
        {"a row inserted above", [](GridControl& grid) { return grid.InsertRow(0, GridRowRef()); }, false},
        {"a column inserted before", [](GridControl& grid) { return grid.InsertColumn(0, "N", 40); }, false},
        {"the rows sorted", [](GridControl& grid) { return grid.SortRows(0, nullptr, &byNumberDescending); }, false},
        {"a row appended below", [](GridControl& grid) { return grid.AppendRow(GridRowRef()); }, true},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.name);
        GridControl* grid = MakeGrid(3, 3);
        GridCellRef edited = grid->GetCell(0, 1);
        ASSERT_TRUE(grid->BeginEdit(0, 1));
        Type(*grid, "9");
        log.clear();
        ASSERT_TRUE(expected.change(*grid));
        EXPECT_EQ(grid->GetEditRow(), expected.editStaysOpen ? 0 : -1);
        grid->EndEdit();
        EXPECT_EQ(log, (Log{"end 0 1 9", "changed 0 1"}));
        EXPECT_STREQ(edited->text.CStr(), "9");
        delete pane;
        log.clear();
    }
}

namespace {

// Runs its action once, from the first callback of the kind it is set for.
class ActingListener : public DefaultGridControlListener {
public:
    using Action = std::function<void(GridControl&)>;
    Action onEnd, onChanged, onSelected;

    void OnEditEnd(GridControl* grid, GridCellRef, int64_t, int64_t) override { Run(onEnd, *grid); }
    void OnCellChanged(GridControl* grid, GridCellRef, int64_t, int64_t) override { Run(onChanged, *grid); }
    void OnRowSelected(GridControl* grid, int64_t, bool) override { Run(onSelected, *grid); }

private:
    static void Run(Action& action, GridControl& grid) {
        Action once = std::move(action);
        action = nullptr;
        if (once)
            once(grid);
    }
};

// Its cases run in child processes only. What the framework and the test
// free is overwritten and kept from reuse, and a fault ends the child also
// inside a window procedure: an editor used after its deletion is caught.
class GridReentryTest : public GridTest {
protected:
    helioscribe::testing::FreedMemoryTrap freed{{GetModuleHandleW(L"tyx220.dll"), GetModuleHandleW(nullptr)}};

    // A grid of 3 x 4 with an edit open at (0, 0) and the acting listener.
    GridControl* EditWith(ActingListener* listener) {
        GridControl* grid = MakeGrid(3, 4);
        grid->AddListener(CountedRef<GridControlListener>(listener));
        EXPECT_TRUE(grid->BeginEdit(0, 0));
        Settle();
        log.clear();
        return grid;
    }
    static GridPosition EditAt(const GridControl& grid) { return {grid.GetEditRow(), grid.GetEditColumn()}; }

    // A window of the host that deletes the grid when it gets WM_APP, as an
    // owner that closes while the grid pumps its messages would.
    HWND Courier(GridControl* grid) {
        struct DeleteGrid : MessageListener {
            GridControl* grid;
            explicit DeleteGrid(GridControl* g) : grid(g) {}
            void OnMessage(UINT message, WPARAM, LPARAM) override {
                if (message == WM_APP && grid)
                    delete std::exchange(grid, nullptr);
            }
        };
        auto* courier = new Window(host.get(), "courier", WS_CHILD, 0, 0, 0, 10, 10);
        EXPECT_TRUE(courier->Create());
        courier->SetListener(new DeleteGrid(grid));
        return courier->GetHandle();
    }
};

} // namespace

// Each case runs in a child process: a listener that ends, begins or
// empties the edit from inside the grid's own commit must leave a grid
// that works, without touching an editor that is gone.
TEST(GridReentry, ListenersThatChangeTheGridInsideItsCommitLeaveItWhole) {
    for (const char* name : {"EndEditFromTheEnd", "DeleteAllRowsOnAChange", "DeleteTheFirstColumnOnAChange",
                             "DeleteAllRowsWhenTheFocusGoes", "BeginAnotherEditFromTheEnd",
                             "BeginAnotherEditWhileEnterMovesOn", "DestroyTheGridWhenTheRowIsSelected",
                             "DeleteTheGridWhileItsEditBegins", "DeleteTheGridFromTheEnd"}) {
        SCOPED_TRACE(name);
        const DWORD code = helioscribe::testing::runTestInChild(std::string("GridReentryTest.DISABLED_") + name, 60000);
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
    }
}

TEST_F(GridReentryTest, DISABLED_EndEditFromTheEnd) {
    auto* listener = new ActingListener;
    listener->onEnd = [](GridControl& grid) { grid.EndEdit(); };
    GridControl* grid = EditWith(listener);
    Type(*grid, "5\x1b");
    EXPECT_EQ(log, (Log{"end 0 0 5", "changed 0 0"}));
    EXPECT_EQ(EditorOf(*grid), nullptr);
    EXPECT_TRUE(grid->BeginEdit(1, 1));
}

TEST_F(GridReentryTest, DISABLED_DeleteAllRowsOnAChange) {
    auto* listener = new ActingListener;
    listener->onChanged = [](GridControl& grid) { grid.DeleteAllRows(); };
    GridControl* grid = EditWith(listener);
    Type(*grid, "5\r");
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_EQ(EditorOf(*grid), nullptr);
    EXPECT_TRUE(grid->AppendRow(GridRowRef()));
    EXPECT_TRUE(grid->BeginEdit(0, 3));
}

TEST_F(GridReentryTest, DISABLED_DeleteTheFirstColumnOnAChange) {
    auto* listener = new ActingListener;
    listener->onChanged = [](GridControl& grid) { grid.DeleteColumn(0); };
    GridControl* grid = EditWith(listener);
    Type(*grid, "5\x1b");
    EXPECT_EQ(grid->GetColumnCount(), 3);
    EXPECT_EQ(EditorOf(*grid), nullptr);
    EXPECT_STREQ(grid->GetCell(0, 0)->text.CStr(), "01");
}

// The editor commits from its own focus-loss handler here: the grid
// deletes it once that handler returned.
TEST_F(GridReentryTest, DISABLED_DeleteAllRowsWhenTheFocusGoes) {
    auto* listener = new ActingListener;
    listener->onChanged = [](GridControl& grid) { grid.DeleteAllRows(); };
    GridControl* grid = EditWith(listener);
    const int children = grid->ChildCount();
    Type(*grid, "5");
    SetFocus(pane->GetHandle());
    Settle();
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_EQ(EditorOf(*grid), nullptr);
    EXPECT_EQ(grid->ChildCount(), children - 1) << "the editor is no longer the grid's";
}

TEST_F(GridReentryTest, DISABLED_BeginAnotherEditFromTheEnd) {
    auto* listener = new ActingListener;
    listener->onEnd = [](GridControl& grid) { EXPECT_TRUE(grid.BeginEdit(1, 1)); };
    GridControl* grid = EditWith(listener);
    Type(*grid, "5\x1b");
    EXPECT_EQ(EditAt(*grid), GridPosition({1, 1}));
    EXPECT_STREQ(grid->GetCell(0, 0)->text.CStr(), "5");
    Type(*grid, "7\x1b");
    EXPECT_STREQ(grid->GetCell(1, 1)->text.CStr(), "7");
    EXPECT_EQ(EditorOf(*grid), nullptr);
}

// The listener's edit stands: Enter's move to the next cell gives way.
TEST_F(GridReentryTest, DISABLED_BeginAnotherEditWhileEnterMovesOn) {
    auto* listener = new ActingListener;
    listener->onEnd = [](GridControl& grid) { grid.BeginEdit(2, 2); };
    GridControl* grid = EditWith(listener);
    const int children = grid->ChildCount();
    Type(*grid, "5\r");
    EXPECT_EQ(EditAt(*grid), GridPosition({2, 2}));
    EXPECT_EQ(grid->ChildCount(), children) << "one editor";
    Type(*grid, "\r");
    EXPECT_EQ(EditAt(*grid), GridPosition({2, 3}));
}

// The grid's window goes while the edit begins: no edit is reported open.
TEST_F(GridReentryTest, DISABLED_DestroyTheGridWhenTheRowIsSelected) {
    GridControl* grid = MakeGrid(3, 4);
    auto* listener = new ActingListener;
    listener->onSelected = [](GridControl& grid) { grid.Destroy(); };
    grid->AddListener(CountedRef<GridControlListener>(listener));
    EXPECT_FALSE(grid->BeginEdit(1, 1));
    EXPECT_EQ(grid->GetHandle(), nullptr);
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetEditRow(), -1);
}

// The grid object goes while an edit begins: at each of the edit's messages
// pumps (its owner closes), from a listener of the row's selection, and
// from a listener of the selection through a posted message. No edit
// begins, and nothing of the grid is read again.
TEST_F(GridReentryTest, DISABLED_DeleteTheGridWhileItsEditBegins) {
    const struct {
        const char* when;
        bool postFirst;  // posted before the edit begins: the first pump
        bool inListener, postFromListener;
    } cases[] = {
        {"first pump", true, false, false},
        {"selection", false, true, false},
        {"second pump", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        GridControl* grid = MakeGrid(3, 4);
        HWND courier = Courier(grid);
        auto* listener = new ActingListener;
        if (c.inListener)
            listener->onSelected = [](GridControl& selected) { delete &selected; };
        if (c.postFromListener)
            listener->onSelected = [courier](GridControl&) { PostMessageW(courier, WM_APP, 0, 0); };
        grid->AddListener(CountedRef<GridControlListener>(listener));
        if (c.postFirst)
            PostMessageW(courier, WM_APP, 0, 0);
        const int children = pane->ChildCount();
        EXPECT_FALSE(grid->BeginEdit(1, 1));
        EXPECT_EQ(pane->ChildCount(), children - 1) << "the grid is gone";
        Settle();
    }
}

// A listener of the edit's end deletes the grid while Enter moves the edit
// on: the move stops there.
TEST_F(GridReentryTest, DISABLED_DeleteTheGridFromTheEnd) {
    auto* listener = new ActingListener;
    listener->onEnd = [](GridControl& grid) { delete &grid; };
    GridControl* grid = EditWith(listener);
    HWND editor = EditorOf(*grid);
    const int children = pane->ChildCount();
    PostMessageW(editor, WM_CHAR, '5', 1);
    PostMessageW(editor, WM_CHAR, VK_RETURN, 1);
    Settle();
    EXPECT_EQ(pane->ChildCount(), children - 1) << "the grid is gone";
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(log, (Log{"end 0 0 5", "changed 0 0"})) << "the listeners after the deleting one hear nothing";
}

