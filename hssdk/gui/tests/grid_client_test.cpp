// The grid client against stand-in tables that count each cell's
// references: cell clients and their copies, the six listener adapters,
// row insertion, the row arrays and sorting through a comparison of cells.

#include "hssdk/Allocator.h"
#include "hssdk/gui/Controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A host cell: its text and the references clients hold on it.
struct FakeCell {
    std::string text;
    // Starts at 0 because the test itself holds none, so a return to 0 shows that the clients gave
    // back what they took.
    int references = 0;
    uintptr_t userData = 0;
    int32_t mode = 0;
    int32_t readOnly = 0;
};

FakeCell* fake(void* handle) { return static_cast<FakeCell*>(handle); }

std::string calls;
int freedBlocks = 0;
// The block the fake getRow hands over: cell handles ended by a null entry, made with malloc
// because the client frees it through the bound allocator table.
void** rowAnswer = nullptr;
char* titleAnswer = nullptr;
// Raw handles, not clients, so the column itself holds no reference. SetUp does not reset it; a
// test fills it before sorting.
std::vector<void*> sortCells;  // the column the fake sort orders

hssdk::GridCellServices makeCells() {
    hssdk::GridCellServices table{};
    table.setText = [](void* cell, const char* text) { fake(cell)->text = text; };
    table.getText = [](void* cell) { return fake(cell)->text.c_str(); };
    table.setEditMode = [](void* cell, int32_t mode) { fake(cell)->mode = mode; };
    table.getEditMode = [](void* cell) { return fake(cell)->mode; };
    table.setUserData = [](void* cell, uintptr_t data) { fake(cell)->userData = data; };
    table.getUserData = [](void* cell) { return fake(cell)->userData; };
    table.setReadOnly = [](void* cell, int32_t flag) { fake(cell)->readOnly = flag; };
    table.addRef = [](void* cell) {
        // Dereferences the handle, so a client without a cell must not call this entry or release.
        ++fake(cell)->references;
        return cell;
    };
    table.release = [](void* cell) { --fake(cell)->references; };
    return table;
}

hssdk::GridControlServices makeGrids() {
    hssdk::GridControlServices table{};
    table.insertRow = [](void*, int64_t position, void** cells, int64_t count) -> int32_t {
        calls += "insert " + std::to_string(position);
        for (int64_t i = 0; i < count; ++i) calls += " " + fake(cells[i])->text;
        return 1;
    };
    table.getRow = [](void*, int64_t) { return rowAnswer; };
    table.getColumnTitle = [](void*, int64_t) { return titleAnswer; };
    // Orders sortCells as a host would, through the client's compare.
    table.sortRows = [](void*, int64_t column, hssdk::GridCompareFunction compare, void* data) -> int32_t {
        // Insertion sort that swaps only on a result above 0, so equal cells keep their order.
        // With 30 2 250 8, the first pass gives 2 30 250 8, the second changes nothing, and the
        // third moves 8 past 250 and 30 and stops at 2: five comparisons in all.
        for (size_t i = 1; i < sortCells.size(); ++i)
            for (size_t j = i; j > 0 && compare(sortCells[j - 1], sortCells[j], column, data) > 0; --j)
                std::swap(sortCells[j - 1], sortCells[j]);
        return 1;
    };
    return table;
}

hssdk::AllocatorServices makeAllocator() {
    hssdk::AllocatorServices table{};
    table.allocate = [](uint64_t size) { return std::malloc(size_t(size)); };
    table.free = [](void* block) {
        // Counts calls, null included, so the exact totals in the tests also show that a null
        // answer is not passed here.
        ++freedBlocks;
        std::free(block);
    };
    return table;
}

const hssdk::GridCellServices cellTable = makeCells();
const hssdk::GridControlServices gridTable = makeGrids();
const hssdk::AllocatorServices allocatorTable = makeAllocator();

struct GridClient : ::testing::Test {
    void SetUp() override {
        hssdk::gridCellServices = &cellTable;
        hssdk::gridControlServices = &gridTable;
        hssdk::allocatorServices = &allocatorTable;
        calls.clear();
        freedBlocks = 0;
        rowAnswer = nullptr;
        titleAnswer = nullptr;
    }
    void TearDown() override {
        hssdk::gridCellServices = nullptr;
        hssdk::gridControlServices = nullptr;
        hssdk::allocatorServices = nullptr;
    }
    // Built before SetUp binds the tables and destroyed after TearDown unbinds them. The fakes
    // ignore the handle; its value 7 only shows up in the listener's log.
    hssdk::GridControl grid{reinterpret_cast<void*>(uintptr_t(7))};
};

// Writes what it hears, with the references its cell holds meanwhile.
struct RecordingListener : hssdk::GridControlListener {
    // Both references must outlive the listener, since its destructor still writes to gone.
    explicit RecordingListener(std::string& log, bool& gone) : log(log), gone(gone) {}
    ~RecordingListener() override { gone = true; }
    void cell(const char* what, hssdk::GridCell& cell, int64_t row, int64_t column) {
        log += std::string(what) + " " + cell.getText() + " " + std::to_string(row) + " " + std::to_string(column) +
               " (" + std::to_string(fake(cell.handle)->references) + ") ";
    }
    void onEditBegin(hssdk::GridControl*, hssdk::GridCell& c, int64_t r, int64_t col) override { cell("begin", c, r, col); }
    void onEditEnd(hssdk::GridControl*, hssdk::GridCell& c, int64_t r, int64_t col) override { cell("end", c, r, col); }
    void onCellChanged(hssdk::GridControl*, hssdk::GridCell& c, int64_t r, int64_t col) override {
        cell("changed", c, r, col);
    }
    void onRowSelected(hssdk::GridControl* g, int64_t row, bool selected) override {
        log += "select " + std::to_string(row) + " " + (selected ? "true" : "false") + " " +
               std::to_string(reinterpret_cast<uintptr_t>(g->getHandle())) + " ";
    }
    void onColumnClick(hssdk::GridControl*, int64_t column) override { log += "column " + std::to_string(column) + " "; }
    std::string& log;
    bool& gone;
};

// By the number each cell's text holds.
int byNumber(hssdk::GridCell& a, hssdk::GridCell& b, int64_t, void* data) {
    // data is the caller's int, passed through the sort untouched, and counts the comparisons.
    ++*static_cast<int*>(data);
    return std::atoi(a.getText()) - std::atoi(b.getText());
}

} // namespace

TEST_F(GridClient, EveryCellClientHoldsItsOwnReference) {
    FakeCell host{"a.tif"};
    FakeCell other{"b.tif"};
    {
        // On the heap so that the original can end before its copy does.
        auto* first = new hssdk::GridCell(&host);
        hssdk::GridCell copy(*first);
        EXPECT_EQ(host.references, 2);
        delete first;
        // The copy outlives its original.
        EXPECT_EQ(host.references, 1);
        EXPECT_STREQ(copy.getText(), "a.tif");

        hssdk::GridCell moved(&other);
        // Gives back the only reference on other and takes a second one on host, next to the one
        // copy holds.
        moved = copy;
        EXPECT_EQ(other.references, 0);
        EXPECT_EQ(host.references, 2);
        // Self-assignment must leave the count balanced and the cell held.
        moved = moved;
        EXPECT_EQ(host.references, 2);

        // A client may hold no cell; copying it, assigning to it and destroying it must not reach
        // the fakes with null.
        hssdk::GridCell none(nullptr);
        hssdk::GridCell noneCopy(none);
        EXPECT_EQ(noneCopy.handle, nullptr);
        noneCopy = copy;
        none = noneCopy;
        // The four are copy, moved, noneCopy and none; first is already deleted.
        EXPECT_EQ(host.references, 4);
    }
    EXPECT_EQ(host.references, 0);
}

TEST_F(GridClient, TheSixAdaptersReachTheListenerAndTheLastDeletesIt) {
    std::string log;
    bool gone = false;
    // Not deleted by the test: the released adapter ends its life, and the pointer must not be
    // used after that.
    auto* listener = new RecordingListener(log, gone);
    FakeCell host{"1/60"};
    const hssdk::GridListenerCallbacks& adapters = hssdk::gridListenerAdapters;
    adapters.onEditBegin(&grid, listener, &host, 1, 2);
    adapters.onEditEnd(&grid, listener, &host, 3, 1);
    adapters.onCellChanged(&grid, listener, &host, 3, 1);
    // The flag arrives as an integer: 5 is heard as true, and 0 below as false.
    adapters.onRowSelected(&grid, listener, 4, 5);
    adapters.onRowSelected(&grid, listener, 4, 0);
    adapters.onColumnClick(&grid, listener, 2);
    // The wrapped cell and the listener's copy hold a reference each, and
    // both are given back.
    EXPECT_EQ(log, "begin 1/60 1 2 (2) end 1/60 3 1 (2) changed 1/60 3 1 (2) select 4 true 7 select 4 false 7 "
                   "column 2 ");
    EXPECT_EQ(host.references, 0);
    EXPECT_FALSE(gone);
    adapters.released(listener, nullptr);
    EXPECT_TRUE(gone);
    // A null listener has to be accepted without effect.
    adapters.released(nullptr, nullptr);
}

TEST_F(GridClient, InsertRowHandsTheCellsInOrderAndRefusesNone) {
    // An empty row is refused before the table is called, which the empty log confirms.
    EXPECT_FALSE(grid.insertRow(0, std::vector<hssdk::GridCell>{}));
    EXPECT_EQ(calls, "");
    FakeCell a{"a"}, b{"b"}, c{"c"};
    // The temporary clients last until the end of this statement, so the counts checked afterwards
    // are back to 0.
    EXPECT_TRUE(grid.insertRow(3, {hssdk::GridCell(&a), hssdk::GridCell(&b), hssdk::GridCell(&c)}));
    EXPECT_EQ(calls, "insert 3 a b c");
    EXPECT_EQ(a.references + b.references + c.references, 0);
}

TEST_F(GridClient, RowArraysBecomeClientsAndAreFreed) {
    std::vector<hssdk::GridCell> cells;
    EXPECT_FALSE(grid.getRowCells(0, cells));
    EXPECT_TRUE(cells.empty());

    FakeCell a{"a"}, b{"b"};
    // Two cells and the null entry that ends the array; the client finds the length from that
    // entry alone.
    rowAnswer = static_cast<void**>(std::malloc(3 * sizeof(void*)));
    rowAnswer[0] = &a;
    rowAnswer[1] = &b;
    rowAnswer[2] = nullptr;
    ASSERT_TRUE(grid.getRowCells(0, cells));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_STREQ(cells[1].getText(), "b");
    // The fake getRow adds no reference, so this one belongs to the client in the vector. The
    // array is freed, the cells are not.
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(freedBlocks, 1);

    titleAnswer = static_cast<char*>(std::malloc(5));
    // Five bytes take the terminating zero along. The title is returned as text of its own, since
    // its block is freed within the call.
    std::memcpy(titleAnswer, "Time", 5);
    EXPECT_EQ(grid.getColumnTitle(2), "Time");
    EXPECT_EQ(freedBlocks, 2);
    // The old block is gone, so the pointer must be cleared before the next call; a null title
    // reads as empty text.
    titleAnswer = nullptr;
    EXPECT_EQ(grid.getColumnTitle(9), "");
}

TEST_F(GridClient, SortingComparesCellClientsWithTheCallersData) {
    FakeCell cells[] = {{"30"}, {"2"}, {"250"}, {"8"}};
    sortCells = {&cells[0], &cells[1], &cells[2], &cells[3]};
    int compared = 0;
    EXPECT_TRUE(grid.sortRows(2, &compared, byNumber));
    std::string order;
    for (void* cell : sortCells) order += fake(cell)->text + " ";
    // Numeric order shows that byNumber decided: comparing the texts would give 2 250 30 8.
    EXPECT_EQ(order, "2 8 30 250 ");
    EXPECT_GT(compared, 0);
    // The clients made for each comparison must give their references back, however often a cell
    // was compared.
    for (const FakeCell& cell : cells) EXPECT_EQ(cell.references, 0);
}
