// The grid tables over real framework grids: cell handles and their
// counts, the answers out of range, row arrays, in-place editing through
// the tables, plug-in listeners through their proxies, and sorting through
// a plug-in compare function.

#include "GridFixture.h"

#include "services/ControlTables.h"
#include "services/GridServices.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/CountedRef.h"

#include <gtest/gtest.h>

#include <string>

using namespace helioscribe::services;
namespace hs = helioscribe::system;
using tyx::testing::GridTest;
using tyx::testing::Log;

namespace {

// The tests act through these two tables and then look at the GridControl itself, so a wrong
// answer from a table is not confirmed by the same table.
const hssdk::GridCellServices& cells = gridCellServicesTable();
const hssdk::GridControlServices& grids = gridControlServicesTable();

// What a plug-in's listener writes: "<who> begin r c <text> (<count>)",
// "<who> end r c <text>", "<who> changed r c", "<who> select r s",
// "<who> column c", "<who> released".
struct PlugInListener {
    // Not owned. The log must outlive the registration, because the released callback still writes
    // to it when a proxy goes.
    Log* log;
    std::string who;
};

// The text is copied into a string at once. A null answer would be undefined here, so the tables
// must give "" for an empty handle.
std::string cellText(void* cell) { return cells.getText(cell); }

// The cast holds because every test registers the same PlugInListener as listener and as context.
void add(void* context, const std::string& line) { static_cast<PlugInListener*>(context)->log->push_back(line); }
std::string who(void* listener) { return static_cast<PlugInListener*>(listener)->who; }

int32_t onEditBegin(void* context, void* listener, void* cell, int64_t row, int64_t column) {
    // The count is read while the callback runs, which is the only time the handle is known to be
    // held for the listener.
    add(context, who(listener) + " begin " + std::to_string(row) + " " + std::to_string(column) + " " + cellText(cell) +
                     " (" + std::to_string(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(cell))) + ")");
    return 0;
}
int32_t onEditEnd(void* context, void* listener, void* cell, int64_t row, int64_t column) {
    add(context, who(listener) + " end " + std::to_string(row) + " " + std::to_string(column) + " " + cellText(cell));
    return 0;
}
int32_t onCellChanged(void* context, void* listener, void*, int64_t row, int64_t column) {
    add(context, who(listener) + " changed " + std::to_string(row) + " " + std::to_string(column));
    return 0;
}
void onRowSelected(void* context, void* listener, int64_t row, int32_t selected) {
    add(context, who(listener) + " select " + std::to_string(row) + " " + std::to_string(selected));
}
void onColumnClick(void* context, void* listener, int64_t column) {
    add(context, who(listener) + " column " + std::to_string(column));
}
// Writes through the listener and leaves the second argument alone, so it works whatever is passed
// there.
void released(void* listener, void*) {
    auto* l = static_cast<PlugInListener*>(listener);
    l->log->push_back(l->who + " released");
}

// Filled by position. The first three callbacks have the same signature, so swapping them would
// still compile and only show as wrong lines in the log.
const hssdk::GridListenerCallbacks callbacks{onEditBegin, onEditEnd, onCellChanged, onRowSelected, onColumnClick, released};

// Lines of the log that start with the prefix.
Log linesOf(const Log& log, const std::string& prefix) {
    // Order is kept, so a test can compare the result with the exact sequence of one kind of event
    // and ignore the others in between.
    Log lines;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// Larger numbers first; counts its calls and the handles' counts seen.
int32_t descending(void* first, void* second, int64_t column, void* data) {
    // Each call appends "column:count ", which is four characters while both numbers have one
    // digit. The sort test steps through the string on that basis.
    auto* seen = static_cast<std::string*>(data);
    *seen += std::to_string(column) + ":" +
             std::to_string(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(first))) + " ";
    // A negative result puts the first cell before the second: for "21" against "01" it is 1 - 21
    // = -20, so 21 comes first. std::stoi throws on text without a number, so the sorted column
    // must hold numbers.
    return std::stoi(cells.getText(second)) - std::stoi(cells.getText(first));
}

} // namespace

TEST_F(GridTest, CellHandlesCountTheirHolders) {
    tyx::GridControl* grid = MakeGrid(2, 3);
    void* cell = grids.getCell(grid, 1, 2);
    ASSERT_NE(cell, nullptr);
    // A handle comes with a count of 0, so the caller must add a reference before releasing it.
    // The text "12" below is the fixture's row digit followed by its column digit.
    EXPECT_EQ(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(cell)), 0);
    EXPECT_EQ(cellText(cell), "12");
    // The cell is shared with the grid: a change through the handle shows.
    cells.setText(cell, "7.5");
    EXPECT_STREQ(grid->GetCell(1, 2)->text.CStr(), "7.5");
    cells.setEditMode(cell, 3);
    cells.setUserData(cell, 0xBEEF);
    EXPECT_EQ(cells.getEditMode(cell), 3);
    EXPECT_EQ(cells.getUserData(cell), 0xBEEFu);
    RECT rect{};
    cells.getCellRect(cell, reinterpret_cast<hssdk::Rect*>(&rect));
    RECT expected = grid->GetCellRect(1, 2);
    EXPECT_TRUE(EqualRect(&rect, &expected));
    // addRef then release frees the handle; the cell lives on in the grid.
    EXPECT_EQ(cells.addRef(cell), cell);
    // The count goes from 1 to 0 here and the handle is gone, so the last check has to reach the
    // cell through the grid.
    cells.release(cell);
    EXPECT_STREQ(grid->GetCell(1, 2)->text.CStr(), "7.5");

    // A release without an addRef leaves -1 and frees nothing.
    void* orphan = grids.createCell(grid);
    cells.release(orphan);
    EXPECT_EQ(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(orphan)), -1);
    // Two references lift the count from -1 to 1, and the release then reaches 0 and frees the
    // handle. With one reference the release would only return to -1.
    cells.addRef(orphan);
    cells.addRef(orphan);
    cells.release(orphan);

    // A detached cell has empty rectangles; a handle outside the grid holds
    // no cell and answers emptily.
    void* fresh = grids.createCell(grid);
    cells.addRef(fresh);
    // The rectangle still holds the place of cell 1 2, so finding it empty shows that the call
    // wrote to it.
    cells.getTextRect(fresh, reinterpret_cast<hssdk::Rect*>(&rect));
    EXPECT_TRUE(IsRectEmpty(&rect));
    EXPECT_EQ(cellText(fresh), "");
    cells.release(fresh);
    void* outside = grids.getCell(grid, 5, 0);
    // Row 5 of a two-row grid still gives a handle, not null, and that handle has to be released
    // like the others.
    ASSERT_NE(outside, nullptr);
    cells.addRef(outside);
    EXPECT_EQ(cellText(outside), "");
    EXPECT_EQ(cells.isReadOnly(outside), 0);
    cells.release(outside);
}

TEST_F(GridTest, OutOfRangeAnswers) {
    tyx::GridControl* grid = MakeGrid(0, 2);
    // A column that exists has no width while the grid has no rows.
    EXPECT_EQ(grids.getColumnWidth(grid, 0), -1);
    EXPECT_EQ(grids.isEmpty(grid), 1);
    // A null array with a count of 0 adds a row without given cells. The cases below need it, as
    // they test limits of a grid with one row and two columns.
    ASSERT_TRUE(grids.insertRow(grid, 0, nullptr, 0));
    EXPECT_EQ(grids.getColumnWidth(grid, 1), 60);
    // All the calls run in order while the array is built, before the first check. Pointers are
    // cast to integers so that null compares as 0. The sort passes null data, which the compare
    // function would write through, so it must be refused without a compare.
    struct Case {
        const char* what;
        int64_t got;
        int64_t expected;
    } cases[] = {
        {"width of column 2", grids.getColumnWidth(grid, 2), -1},
        {"row 1", reinterpret_cast<int64_t>(grids.getRow(grid, 1)), 0},
        {"row -1", reinterpret_cast<int64_t>(grids.getRow(grid, -1)), 0},
        {"column 2", reinterpret_cast<int64_t>(grids.getColumn(grid, 2)), 0},
        {"title of 5", reinterpret_cast<int64_t>(grids.getColumnTitle(grid, 5)), 0},
        {"height of row 4", grids.getRowHeight(grid, 4), -1},
        {"begin edit 0 2", grids.beginEdit(grid, 0, 2), 0},
        {"delete row 3", grids.deleteRow(grid, 3), 0},
        {"set text 0 9", grids.setCellText(grid, 0, 9, "x"), 0},
        {"insert row at 5", grids.insertRow(grid, 5, nullptr, 0), 0},
        {"sort column 2", grids.sortRows(grid, 2, descending, nullptr), 0},
        {"edit row", grids.getEditRow(grid), -1},
        {"edit column", grids.getEditColumn(grid), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_GT(grids.getRowHeight(grid, 0), 0);
    char* title = grids.getColumnTitle(grid, 1);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "B");
    // The title is a buffer handed to the caller, who returns it to the allocator services.
    hs::AllocatorServices::free(title);
    // The hit test beside the last column finds no cell.
    RECT row = grid->GetItemRect(0, LVIR_BOUNDS);
    // Column 1 is 60 wide and contains x = 70, so it ends at 130 at the latest and 200 lies beyond
    // it. The height is the middle of row 0, so only the column misses.
    POINT beside{200, (row.top + row.bottom) / 2};
    // The sevens are neither a hit nor the -1 of a miss, so they show that a miss writes both
    // numbers.
    int64_t at[2] = {7, 7};
    EXPECT_EQ(grids.hitTest(grid, reinterpret_cast<hssdk::Point*>(&beside), at), 0);
    EXPECT_EQ(at[0], -1);
    EXPECT_EQ(at[1], -1);
    EXPECT_EQ(grids.getCellAt(grid, reinterpret_cast<hssdk::Point*>(&beside)), nullptr);
    POINT inside{70, beside.y};
    EXPECT_EQ(grids.hitTest(grid, reinterpret_cast<hssdk::Point*>(&inside), at), 1);
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1], 1);
}

TEST_F(GridTest, RowsComeAsNullTerminatedHandleArraysAndGoInShared) {
    tyx::GridControl* grid = MakeGrid(2, 3);
    void** row = grids.getRow(grid, 1);
    ASSERT_NE(row, nullptr);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(row[c], nullptr);
        EXPECT_EQ(cellText(row[c]), std::to_string(10 + c));
    }
    EXPECT_EQ(row[3], nullptr);
    // Inserted again as a new row: the same cells, shared.
    ASSERT_TRUE(grids.insertRow(grid, 0, row, 2));
    EXPECT_EQ(grids.getRowCount(grid), 3);
    EXPECT_EQ(grid->GetCell(0, 0).get(), grid->GetCell(2, 0).get());
    EXPECT_STREQ(grid->GetCell(0, 2)->text.CStr(), "");
    // The handles are freed one by one before the array, since freeing the array does not release
    // them.
    for (int c = 0; c < 3; ++c) {
        cells.addRef(row[c]);
        cells.release(row[c]);
    }
    hs::AllocatorServices::free(row);
    EXPECT_STREQ(grid->GetCell(2, 1)->text.CStr(), "11");

    void** column = grids.getColumn(grid, 0);
    ASSERT_NE(column, nullptr);
    // The inserted row shares the cell with "10", so it now stands above the old row 0 with "00".
    // The null follows the third row.
    EXPECT_EQ(cellText(column[0]), "10");
    EXPECT_EQ(cellText(column[1]), "00");
    EXPECT_EQ(column[3], nullptr);
    for (int r = 0; r < 3; ++r) {
        cells.addRef(column[r]);
        cells.release(column[r]);
    }
    hs::AllocatorServices::free(column);

    void* lone = grids.createCell(grid);
    cells.addRef(lone);
    cells.setText(lone, "42");
    EXPECT_EQ(grids.setCell(grid, 1, 1, lone), 1);
    // The grid holds the cell after setCell, so releasing the caller's handle leaves the text in
    // place.
    cells.release(lone);
    EXPECT_STREQ(grid->GetCell(1, 1)->text.CStr(), "42");
}

TEST_F(GridTest, PlugInListenersHearEditsThroughStackHandles) {
    tyx::GridControl* grid = MakeGrid(2, 2);
    Log heard;
    PlugInListener listener{&heard, "p"};
    ASSERT_EQ(grids.addListener(grid, &listener, &listener, &callbacks), 1);
    // A read-only cell is not edited and raises nothing; the next edit
    // skips it.
    void* readOnly = grids.getCell(grid, 0, 1);
    cells.addRef(readOnly);
    cells.setReadOnly(readOnly, 1);
    EXPECT_EQ(cells.isReadOnly(readOnly), 1);
    cells.release(readOnly);
    EXPECT_EQ(grids.beginEdit(grid, 0, 1), 0);
    EXPECT_TRUE(linesOf(heard, "p begin").empty());

    ASSERT_EQ(grids.beginEdit(grid, 0, 0), 1);
    EXPECT_EQ(grids.getEditRow(grid), 0);
    EXPECT_EQ(grids.getEditColumn(grid), 0);
    // From 0 0 the next cell would be 0 1, which is read-only, so the edit lands on 1 0.
    ASSERT_EQ(grids.editNextCell(grid), 1);
    EXPECT_EQ(grids.getEditRow(grid), 1);
    EXPECT_EQ(grids.getEditColumn(grid), 0);
    Type(*grid, "5\x1b");
    Settle();
    EXPECT_STREQ(grid->GetCell(1, 0)->text.CStr(), "5");
    // The count of 1 differs from the 0 of a handle from getCell: the caller already holds this
    // one during the callback. Cell 0 0 ends unchanged, so it has no "changed" line below.
    EXPECT_EQ(linesOf(heard, "p begin"), (Log{"p begin 0 0 00 (1)", "p begin 1 0 10 (1)"}));
    EXPECT_EQ(linesOf(heard, "p end"), (Log{"p end 0 0 00", "p end 1 0 5"}));
    EXPECT_EQ(linesOf(heard, "p changed"), (Log{"p changed 1 0"}));
    EXPECT_FALSE(linesOf(heard, "p select").empty());
    EXPECT_EQ(grids.removeListener(grid, &listener), 1);
    EXPECT_EQ(heard.back(), "p released");
}

TEST_F(GridTest, OneIdentityAddedTwiceMakesTwoProxiesAndIsRemovedOnce) {
    Log heard;
    PlugInListener listener{&heard, "p"};
    {
        tyx::GridControl* grid = MakeGrid(1, 1);
        ASSERT_EQ(grids.addListener(grid, &listener, &listener, &callbacks), 1);
        ASSERT_EQ(grids.addListener(grid, &listener, &listener, &callbacks), 1);
        SendMessageW(grid->GetHandle(), tyx::GRIDM_COLUMNCLICK, 0, 0);
        EXPECT_EQ(linesOf(heard, "p column"), (Log{"p column 0", "p column 0"}));
        EXPECT_EQ(grids.removeListener(grid, &listener), 1);
        EXPECT_EQ(linesOf(heard, "p released").size(), 1u);
        // The first removal forgets the identity, so the second finds nothing although one proxy
        // still listens, as the single line after the next click shows.
        EXPECT_EQ(grids.removeListener(grid, &listener), 0);
        heard.clear();
        SendMessageW(grid->GetHandle(), tyx::GRIDM_COLUMNCLICK, 0, 0);
        EXPECT_EQ(linesOf(heard, "p column"), (Log{"p column 0"}));
        // The second proxy goes with its grid.
        heard.clear();
        // Deleting the pane destroys the grid, and the remaining proxy is released with it. The
        // log and listener are declared outside the block because they are written to here.
        delete pane;
        pane = nullptr;
        EXPECT_EQ(heard, (Log{"p released"}));
    }
}

TEST_F(GridTest, OneIdentityOnTwoGridsIsFoundOnTheFirst) {
    Log heard;
    PlugInListener listener{&heard, "p"};
    tyx::GridControl* first = MakeGrid(1, 1);
    // MakeGrid sets the pane anew, so the first one is kept to be put back after the second is
    // deleted.
    tyx::Window* firstPane = pane;
    tyx::GridControl* second = MakeGrid(1, 1);
    ASSERT_EQ(grids.addListener(first, &listener, &listener, &callbacks), 1);
    ASSERT_EQ(grids.addListener(second, &listener, &listener, &callbacks), 1);
    // The identity leads to the proxy on the first grid, which the second grid does not have, so
    // nothing is removed from either.
    EXPECT_EQ(grids.removeListener(second, &listener), 0);
    // The second grid going does not take the first grid's registration.
    delete pane;
    pane = firstPane;
    EXPECT_EQ(heard, (Log{"p released"}));
    EXPECT_EQ(grids.removeListener(first, &listener), 1);
    EXPECT_EQ(heard, (Log{"p released", "p released"}));
}

TEST_F(GridTest, RowsAreSortedByThePlugInsCompare) {
    tyx::GridControl* grid = MakeGrid(3, 2);
    std::string seen;
    // Column 2 does not exist in a two-column grid, and the empty string shows the compare
    // function was not called.
    EXPECT_EQ(grids.sortRows(grid, 2, descending, &seen), 0);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(grids.sortRows(grid, 1, descending, &seen), 1);
    EXPECT_STREQ(grid->GetCell(0, 1)->text.CStr(), "21");
    EXPECT_STREQ(grid->GetCell(2, 1)->text.CStr(), "01");
    // Every call saw column 1 and stack handles of count 1.
    ASSERT_FALSE(seen.empty());
    for (size_t at = 0; at < seen.size(); at += 4) EXPECT_EQ(seen.substr(at, 4), "1:1 ");
}
