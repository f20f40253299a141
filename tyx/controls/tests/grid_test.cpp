// Grid control: rows and columns of shared cells over the list view, the
// rectangles and hit tests, the sort, how the common controls' version
// decides the hidden leading column, and the cue of the keyboard focus.

#include "GridFixture.h"

#include "../../core/tests/Seams.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::byNumberDescending;
using tyx::testing::GridTest;
using tyx::testing::Log;
using tyx::testing::RecordingListener;

namespace {

std::wstring listViewText(HWND list, int row, int subItem) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.iSubItem = subItem;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

RECT listViewRect(HWND list, int row, int code) {
    RECT rect{code, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&rect));
    return rect;
}

std::vector<LONG> edges(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Records the CCM_SETVERSION requests the grid's window receives.
class VersionRequests : public MessageListener {
public:
    explicit VersionRequests(std::vector<WPARAM>& requests) : requests_(requests) {}
    void OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == CCM_SETVERSION)
            requests_.push_back(wParam);
    }

private:
    std::vector<WPARAM>& requests_;
};

} // namespace

TEST_F(GridTest, CellRectanglesHitTestsAndColumnWidths) {
    GridControl* grid = MakeGrid(0, 3);
    EXPECT_EQ(grid->GetColumnWidth(0), -1);  // no rows yet
    for (int r = 0; r < 3; ++r)
        ASSERT_TRUE(grid->AppendRow(GridRowRef()));
    EXPECT_EQ(grid->GetColumnWidth(1), 60);
    EXPECT_EQ(grid->GetColumnWidth(3), -1);
    EXPECT_EQ(grid->GetColumnWidth(-1), -1);
    // Small icons give column 0 an icon rectangle.
    HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    SendMessageW(grid->GetHandle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));

    HWND list = grid->GetHandle();
    RECT bounds = listViewRect(list, 1, LVIR_BOUNDS);
    RECT icon = listViewRect(list, 1, LVIR_ICON);
    RECT label = listViewRect(list, 1, LVIR_LABEL);
    ASSERT_GT(icon.right - icon.left, 0);
    // 6 pixels in from the column's edge, one above the row's bottom; the
    // first column moves by the icon.
    EXPECT_EQ(edges(grid->GetCellRect(1, 0)),
              (std::vector<LONG>{6 - icon.left, bounds.top, 60 + icon.right - icon.left, bounds.bottom - 1}));
    EXPECT_EQ(edges(grid->GetCellRect(1, 2)), (std::vector<LONG>{126, bounds.top, 180, bounds.bottom - 1}));
    EXPECT_EQ(edges(grid->GetCellTextRect(1, 2)),
              (std::vector<LONG>{126 + label.left - bounds.left, bounds.top, 180, bounds.bottom - 1}));
    EXPECT_EQ(edges(grid->GetCellRect(3, 0)), (std::vector<LONG>{0, 0, 0, 0}));
    EXPECT_EQ(edges(grid->GetCellRect(0, 3)), (std::vector<LONG>{0, 0, 0, 0}));
    EXPECT_EQ(edges(grid->GetCell(1, 2)->GetRect()), edges(grid->GetCellRect(1, 2)));

    int middle = (bounds.top + bounds.bottom) / 2;
    EXPECT_EQ(grid->HitTest(POINT{130, middle}), GridPosition({1, 2}));
    EXPECT_EQ(grid->HitTest(POINT{2, middle}), GridPosition({1, 0}));  // no icon correction here
    EXPECT_EQ(grid->HitTest(POINT{250, middle}), GridPosition());      // right of the last column
    EXPECT_EQ(grid->HitTest(POINT{30, 190}), GridPosition());          // below the rows
    EXPECT_EQ(grid->GetCellAt(POINT{70, middle}).get(), grid->GetCell(1, 1).get());
    EXPECT_FALSE(grid->GetCellAt(POINT{250, middle}));

    // A width of -1 fits the title in the header's font, plus 4.
    const char* title = "Exposure time";
    ASSERT_TRUE(grid->InsertColumn(1, title, -1));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, L"Exposure time", 13, &extent);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    EXPECT_EQ(grid->GetColumnWidth(1), extent.cx + 4);
    EXPECT_STREQ(grid->GetColumnTitle(1).CStr(), title);
    EXPECT_STREQ(grid->GetColumnTitle(4).CStr(), "");
    RECT headerRect = grid->GetColumnHeaderRect(1);
    EXPECT_EQ(headerRect.left, 60);
    EXPECT_EQ(headerRect.right, 60 + extent.cx + 4);
    EXPECT_EQ(edges(grid->GetColumnHeaderRect(4)), (std::vector<LONG>{0, 0, 0, 0}));
    ImageList_Destroy(icons);
}

TEST_F(GridTest, RowsAndColumnsShareTheirCellsAndLetRemovedOnesGo) {
    GridControl* grid = MakeGrid(2, 3);
    HWND list = grid->GetHandle();

    // More cells than columns, or an index past the end: nothing.
    GridRowRef tooMany;
    for (int c = 0; c < 4; ++c)
        tooMany.Push_back(GridControl::CreateCell());
    EXPECT_FALSE(grid->InsertRow(0, tooMany));
    EXPECT_FALSE(grid->InsertRow(3, GridRowRef()));
    EXPECT_FALSE(grid->InsertRow(-1, GridRowRef()));
    EXPECT_EQ(grid->GetItemCount(), 2);
    // Fewer cells: the rest are new and empty, as is a null one.
    GridRowRef given;
    GridCellRef first = GridControl::CreateCell();
    first->text = "given";
    given.Push_back(first);
    given.Push_back(GridCellRef());
    ASSERT_TRUE(grid->InsertRow(1, given));
    EXPECT_EQ(grid->GetItemCount(), 3);
    EXPECT_EQ(grid->GetCell(1, 0).get(), first.get());
    EXPECT_EQ(first->grid, grid);
    EXPECT_EQ(listViewText(list, 1, 0), L"given");
    for (int c : {1, 2}) {
        ASSERT_TRUE(grid->GetCell(1, c));
        EXPECT_STREQ(grid->GetCell(1, c)->text.CStr(), "");
        EXPECT_EQ(grid->GetCell(1, c)->grid, grid);
    }
    EXPECT_FALSE(grid->GetCell(1, 3));
    EXPECT_FALSE(grid->GetCell(3, 0));

    // A cell's text reaches the list view, the same text sends nothing.
    GridCellRef cell = grid->GetCell(2, 1);
    cell->SetText("new");
    EXPECT_EQ(listViewText(list, 2, 1), L"new");
    LVITEMW behind{};
    behind.iSubItem = 1;
    behind.pszText = const_cast<wchar_t*>(L"behind");
    SendMessageW(list, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&behind));
    cell->SetText("new");
    EXPECT_EQ(listViewText(list, 2, 1), L"behind");

    // Rows and columns of cells are new handles on the same cells.
    GridRowRef row = grid->GetRowCells(2);
    GridRowRef column = grid->GetColumnCells(1);
    ASSERT_EQ(row.Size(), 3u);
    ASSERT_EQ(column.Size(), 3u);
    EXPECT_EQ(row.At(1)->get(), cell.get());
    EXPECT_EQ(column.At(2)->get(), cell.get());
    EXPECT_EQ(grid->GetRowCells(7).Size(), 0u);
    EXPECT_EQ(grid->GetColumnCells(3).Size(), 0u);
    EXPECT_EQ(grid->FindCell(cell.get()), GridPosition({2, 1}));
    EXPECT_THROW(row.Reserve(size_t(1) << 60), std::length_error);

    // Another cell in its place: shown, and the old one detached; a null
    // cell is refused.
    GridCellRef replacement = GridControl::CreateCell();
    replacement->text = "swapped";
    ASSERT_TRUE(grid->SetCell(2, 1, replacement));
    EXPECT_EQ(cell->grid, nullptr);
    EXPECT_EQ(replacement->grid, grid);
    EXPECT_EQ(listViewText(list, 2, 1), L"swapped");
    EXPECT_FALSE(grid->SetCell(2, 1, GridCellRef()));
    EXPECT_FALSE(grid->SetCell(2, 3, replacement));
    ASSERT_TRUE(grid->SetCell(2, 1, replacement));  // the same again stays placed
    EXPECT_EQ(replacement->grid, grid);

    // Removed cells live on, without a grid.
    GridCellRef inColumn = grid->GetCell(0, 2);
    ASSERT_TRUE(grid->DeleteColumn(2));
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(inColumn->grid, nullptr);
    EXPECT_STREQ(inColumn->text.CStr(), "02");
    EXPECT_FALSE(grid->DeleteColumn(2));
    GridCellRef inRow = grid->GetCell(0, 0);
    ASSERT_TRUE(grid->DeleteRow(0));
    EXPECT_FALSE(grid->DeleteRow(2));
    EXPECT_EQ(inRow->grid, nullptr);
    EXPECT_EQ(grid->GetCell(0, 0).get(), first.get());
    grid->DeleteAllRows();
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_EQ(first->grid, nullptr);
    EXPECT_EQ(replacement->grid, nullptr);
    EXPECT_STREQ(replacement->text.CStr(), "swapped");
}

TEST_F(GridTest, RowsSortByOneColumnThroughTheCallersComparison) {
    GridControl* grid = MakeGrid(4, 2);
    const char* numbers[] = {"3", "12", "7", "1"};
    for (int r = 0; r < 4; ++r)
        grid->SetCellText(r, 1, numbers[r]);
    GridCellRef seven = grid->GetCell(2, 0);
    int calls = 0;
    ASSERT_TRUE(grid->SortRows(1, &calls, &byNumberDescending));
    EXPECT_GT(calls, 0);
    std::vector<std::string> sorted;
    for (int r = 0; r < 4; ++r)
        sorted.push_back(grid->GetCell(r, 1)->text.CStr());
    EXPECT_EQ(sorted, (std::vector<std::string>{"12", "7", "3", "1"}));
    EXPECT_EQ(grid->GetCell(1, 0).get(), seven.get());  // rows move whole
    EXPECT_EQ(listViewText(grid->GetHandle(), 1, 0), L"20");
    EXPECT_FALSE(grid->SortRows(2, &calls, &byNumberDescending));
}

// Version 4: a hidden zero-width first list-view column that carries no
// cell; version 5: the list view is told it runs as version 5; version 6:
// neither. A header click reports the grid's column.
TEST_F(GridTest, TheCommonControlsVersionDecidesTheHiddenColumn) {
    struct Case {
        DWORD version;
        int64_t hidden;
        std::vector<WPARAM> versionRequests;
    };
    for (const Case& expected : {Case{4, 1, {}}, Case{5, 0, {5}}, Case{6, 0, {}}}) {
        SCOPED_TRACE(expected.version);
        tyx::testing::ThemeBinding theme(expected.version, false);
        std::vector<WPARAM> requests;
        auto* grid = new GridControl(host.get(), "", LVS_REPORT, 0, 0, 0, 300, 150, 91);
        grid->SetListener(new VersionRequests(requests));
        ASSERT_TRUE(grid->Create());
        EXPECT_EQ(grid->GetHiddenColumns(), expected.hidden);
        EXPECT_EQ(requests, expected.versionRequests);
        EXPECT_EQ(SendMessageW(grid->GetHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x61);
        ASSERT_TRUE(grid->AddColumn("first", 70));
        ASSERT_TRUE(grid->AddColumn("second", 70));
        ASSERT_TRUE(grid->AppendRow(GridRowRef()));
        grid->SetCellText(0, 0, "cell");
        EXPECT_EQ(grid->GetColumnCount(), 2);
        EXPECT_EQ(listViewText(grid->GetHandle(), 0, int(expected.hidden)), L"cell");
        EXPECT_STREQ(grid->GetColumnTitle(0).CStr(), "first");
        EXPECT_EQ(grid->GetCellRect(0, 1).left, 70 + 6);

        Log heard;
        grid->AddListener(CountedRef<GridControlListener>(new RecordingListener(heard)));
        ASSERT_TRUE(grid->BeginEdit(0, 1));
        RECT column = grid->GetColumnHeaderRect(0);
        HWND header = reinterpret_cast<HWND>(SendMessageW(grid->GetHandle(), LVM_GETHEADER, 0, 0));
        LPARAM at = MAKELPARAM((column.left + column.right) / 2, (column.top + column.bottom) / 2);
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(header, WM_LBUTTONUP, 0, at);
        Settle();
        // The click ends the edit before the listeners hear of it.
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), "column 0");
        EXPECT_EQ(grid->GetEditRow(), -1);
        delete grid;
    }
}

// With the keyboard focus the grid shows where the keys act: the selected
// row, else the first, takes the list view's focus rectangle; an empty
// grid draws a dotted rectangle inside its rows' area, gone with the focus.
TEST_F(GridTest, TheKeyboardFocusAlwaysShows) {
    struct Case {
        const char* what;
        int selected;
        LRESULT focused;
    } cases[] = {
        {"no row selected: the first", -1, 0},
        {"the selected row", 2, 2},
    };
    for (const Case& c : cases) {
        GridControl* grid = MakeGrid(3, 2);
        if (c.selected >= 0)
            grid->SetItemState(c.selected, LVIS_SELECTED, LVIS_SELECTED);
        SetFocus(grid->GetHandle());
        Settle();
        EXPECT_EQ(SendMessageW(grid->GetHandle(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), c.focused) << c.what;
        delete pane;
        pane = nullptr;
    }

    GridControl* empty = MakeGrid(0, 2);
    HWND list = empty->GetHandle();
    const RECT cue = empty->GetEmptyFocusRect();
    ASSERT_GT(cue.right - cue.left, 40);
    ASSERT_GT(cue.bottom - cue.top, 40);
    // The dark pixels along the cue's top and left edges as the screen shows them.
    const auto darkOnEdges = [&] {
        Settle();
        auto canvas = tyx::testing::snapshot(list);
        int dark = 0;
        const auto isDark = [&](int x, int y) {
            const COLORREF c = canvas->Pixel(x, y);
            return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
        };
        for (int x = cue.left; x < cue.right; ++x)
            dark += isDark(x, cue.top);
        for (int y = cue.top + 1; y < cue.bottom; ++y)
            dark += isDark(cue.left, y);
        return dark;
    };
    SetFocus(pane->GetHandle());
    const int before = darkOnEdges();
    SetFocus(list);
    const int focused = darkOnEdges();
    SetFocus(pane->GetHandle());
    const int after = darkOnEdges();
    const int length = (cue.right - cue.left) + (cue.bottom - cue.top);
    EXPECT_GT(focused, before + length / 3);
    EXPECT_EQ(after, before);
}
