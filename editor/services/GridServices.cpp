// "hssdk::GridCell" and "hssdk::GridControl": plug-in grids over the
// framework grid, cell handles, listener proxies and sorting through the
// plug-in's compare function.

#include "services/GridServices.h"

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/CountedRef.h"

#include <commctrl.h>

#include <cstring>
#include <map>
#include <new>

namespace hs = helioscribe::system;

namespace helioscribe::services {

using tyx::GridCellRef;
using tyx::GridControl;

// Lets plug-ins drive framework grids through plain function tables. A cell crosses that border as
// a counted block holding its own GridCellRef: made here on the heap for handles a plug-in may
// keep, or on the stack for the length of a callback. Entries resolve their handle inside
// serviceEntry and supply the value to answer on failure, so helpers are free to throw. Listeners
// run the other way: a proxy sits in the grid's list, forwards events to the plug-in's callbacks,
// and is found again through a registry keyed by the plug-in's listener pointer, which its
// destructor clears.
void* makeCellHandle(const GridCellRef& cell) {
    auto* copy = new GridCellRef(cell);
    hs::CountedRefBlock* handle = hs::createCountedHandle(copy, hs::deleteObject<GridCellRef>);
    if (!handle) {
        delete copy;
        throw std::bad_alloc();
    }
    return handle;
}

// Throws on a null handle and relies on the caller's serviceEntry to turn that into a failure
// answer. The reference points into the handle's block, so it must not be used after the handle is
// released. The GridCellRef may itself be empty, which is why the entries below still test the
// cell pointer.
GridCellRef& cellRefOf(void* handle) {
    if (!handle) throw std::invalid_argument("grid cell services: null cell");
    return *static_cast<GridCellRef*>(static_cast<hs::CountedRefBlock*>(handle)->object);
}

namespace {

// A handle on the stack for the length of one call into the plug-in.
struct StackHandle {
    // The count starts at 1 for the caller, so a plug-in's matched addRef and release return it to
    // 1 and never run the deleter on a cell reference that was not made with new. The handle ends
    // with the call, and the plug-in must not keep it.
    explicit StackHandle(GridCellRef& cell) : block{&cell, hs::deleteObject<GridCellRef>, 1} {}
    void* get() { return &block; }
    hs::CountedRefBlock block;
};

// --- Cells ---------------------------------------------------------------------------------

tyx::GridCell* cellOf(void* handle) { return cellRefOf(handle).get(); }

void setText(void* handle, const char* text) {
    serviceEntry([&] {
        if (tyx::GridCell* cell = cellOf(handle)) cell->SetText(text);
    });
}

const char* getText(void* handle) {
    return serviceEntry<const char*>(nullptr, [&] {
        tyx::GridCell* cell = cellOf(handle);
        // The text is lent from the cell, not copied, so the plug-in must not free it and should
        // copy it before changing the cell. An empty reference gives "", while null means that the
        // call failed.
        return cell ? cell->text.CStr() : "";
    });
}

void setEditMode(void* handle, int32_t mode) {
    serviceEntry([&] {
        // The edit mode is kept in the cell's tag field, so other code that writes tag changes the
        // mode as well.
        if (tyx::GridCell* cell = cellOf(handle)) cell->tag = mode;
    });
}

int32_t getEditMode(void* handle) {
    return serviceEntry<int32_t>(0, [&] {
        tyx::GridCell* cell = cellOf(handle);
        return cell ? cell->tag : 0;
    });
}

void setUserData(void* handle, uintptr_t data) {
    serviceEntry([&] {
        if (tyx::GridCell* cell = cellOf(handle)) cell->userData = data;
    });
}

uintptr_t getUserData(void* handle) {
    return serviceEntry<uintptr_t>(0, [&] {
        tyx::GridCell* cell = cellOf(handle);
        return cell ? uintptr_t(cell->userData) : 0;
    });
}

void setReadOnly(void* handle, int32_t flag) {
    serviceEntry([&] {
        // The read-only state is the cell's boolean value, read back by isReadOnly; there is no
        // separate flag.
        if (tyx::GridCell* cell = cellOf(handle)) cell->SetValue(flag != 0);
    });
}

int32_t isReadOnly(void* handle) {
    return serviceEntry<int32_t>(0, [&] {
        tyx::GridCell* cell = cellOf(handle);
        return cell && cell->value ? 1 : 0;
    });
}

void getCellRect(void* handle, hssdk::Rect* rect) {
    serviceEntry([&] {
        tyx::GridCell* cell = cellOf(handle);
        // The cast needs hssdk::Rect to have the same layout as RECT. An empty cell reference
        // clears the rectangle, so old coordinates do not survive.
        if (rect) *reinterpret_cast<RECT*>(rect) = cell ? cell->GetRect() : RECT{};
    });
}

void getTextRect(void* handle, hssdk::Rect* rect) {
    serviceEntry([&] {
        tyx::GridCell* cell = cellOf(handle);
        if (rect) *reinterpret_cast<RECT*>(rect) = cell ? cell->GetTextRect() : RECT{};
    });
}

void* addRef(void* handle) { return hs::addRefCountedHandle(handle); }

void release(void* handle) { hs::releaseCountedHandle(handle); }

// The entries are matched to the structure's fields by position alone. Swapping two with the same
// signature, such as setEditMode and setReadOnly, would still compile and send plug-ins to the
// wrong function.
const hssdk::GridCellServices cellTable{setText,     getText,    setEditMode, getEditMode, setUserData, getUserData,
                                        setReadOnly, isReadOnly, getCellRect, getTextRect, addRef,      release};

// --- Grids -----------------------------------------------------------------------------------

GridControl& gridOf(void* handle) { return controlOf<GridControl>(handle, "grid"); }

// Looks the grid up inside serviceEntry, so a bad handle ends in the same failure answer as an
// exception in the body. Result is deduced from the failed argument, which is why callers write
// int32_t(0) or a cast null pointer: a bare nullptr would deduce the wrong type.
template <typename Result, typename Body>
Result onGrid(void* grid, Result failed, Body body) {
    return serviceEntry<Result>(failed, [&] { return body(gridOf(grid)); });
}

int32_t flag(bool value) { return value ? 1 : 0; }

POINT pointOf(const hssdk::Point* point) {
    // Throwing here makes a null point end as the caller's failure value, without a test in each
    // entry.
    if (!point) throw std::invalid_argument("grid services: null point");
    return *reinterpret_cast<const POINT*>(point);
}

// Answers 1 when the rectangle is not empty; writes it when asked.
int32_t giveRect(const RECT& rect, hssdk::Rect* out) {
    // The rectangle is written even when it is empty, so the caller has to go by the returned
    // flag.
    if (out) *reinterpret_cast<RECT*>(out) = rect;
    return flag(!IsRectEmpty(&rect));
}

void* createCell(void* grid) {
    return serviceEntry<void*>(nullptr, [&] {
        // Called only to check the handle, since CreateCell is static and needs no grid. The new
        // cell belongs to no row until insertRow or setCell places it.
        gridOf(grid);
        return makeCellHandle(GridControl::CreateCell());
    });
}

void* getCell(void* grid, int64_t row, int64_t column) {
    // An empty reference from the grid still gets a handle here, which the cell entries accept.
    // getCellAt differs and answers null when nothing lies under the point.
    return onGrid(grid, static_cast<void*>(nullptr), [&](GridControl& g) { return makeCellHandle(g.GetCell(row, column)); });
}

void* getCellAt(void* grid, const hssdk::Point* point) {
    return onGrid(grid, static_cast<void*>(nullptr), [&](GridControl& g) -> void* {
        GridCellRef cell = g.GetCellAt(pointOf(point));
        return cell ? makeCellHandle(cell) : nullptr;
    });
}

int32_t hitTest(void* grid, const hssdk::Point* point, int64_t* out) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) {
        tyx::GridPosition at = g.HitTest(pointOf(point));
        // Both numbers are written on a miss too. A point in row 3 but beside the columns gives 3
        // and -1 with the answer 0, because a hit needs both.
        if (out) {
            out[0] = at.row;
            out[1] = at.column;
        }
        return flag(at.row != -1 && at.column != -1);
    });
}

int64_t getEditRow(void* grid) { return onGrid(grid, int64_t(-1), [](GridControl& g) { return g.GetEditRow(); }); }
int64_t getEditColumn(void* grid) { return onGrid(grid, int64_t(-1), [](GridControl& g) { return g.GetEditColumn(); }); }
void showEditor(void* grid, int32_t show) { serviceEntry([&] { gridOf(grid).ShowEditor(show != 0); }); }

int32_t beginEdit(void* grid, int64_t row, int64_t column) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.BeginEdit(row, column)); });
}

int32_t editNextCell(void* grid) { return onGrid(grid, int32_t(0), [](GridControl& g) { return flag(g.EditNextCell()); }); }
int32_t editPreviousCell(void* grid) {
    return onGrid(grid, int32_t(0), [](GridControl& g) { return flag(g.EditPreviousCell()); });
}

void deleteAllRows(void* grid) { serviceEntry([&] { gridOf(grid).DeleteAllRows(); }); }

int32_t isEmpty(void* grid) {
    // The grid is a list view and answers its messages. A failed call gives 0 here as well, so 0
    // alone does not prove that there are rows.
    return onGrid(grid, int32_t(0), [](GridControl& g) { return flag(g.SendMessage(LVM_GETITEMCOUNT, 0, 0) == 0); });
}

int64_t getRowCount(void* grid) {
    return onGrid(grid, int64_t(0), [](GridControl& g) { return int64_t(g.SendMessage(LVM_GETITEMCOUNT, 0, 0)); });
}

int64_t getColumnCount(void* grid) { return onGrid(grid, int64_t(0), [](GridControl& g) { return g.GetColumnCount(); }); }

int32_t getRowHeight(void* grid, int64_t row) {
    return onGrid(grid, int32_t(-1), [&](GridControl& g) {
        RECT rect = g.GetItemRect(row, LVIR_BOUNDS);
        // An empty rectangle means that there is no such row to measure, and -1 keeps that apart
        // from a real height. A row from 20 to 38 gives 18.
        return IsRectEmpty(&rect) ? int32_t(-1) : int32_t(rect.bottom - rect.top);
    });
}

int32_t getColumnWidth(void* grid, int64_t column) {
    return onGrid(grid, int32_t(-1), [&](GridControl& g) { return int32_t(g.GetColumnWidth(column)); });
}

int32_t insertRow(void* grid, int64_t position, void** cells, int64_t count) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) {
        tyx::GridRowRef row;
        // A zero count or a null array inserts a row without cells, and a null slot becomes an
        // empty reference in its column. The row is complete before the grid is touched, so an
        // exception while collecting cells leaves the grid as it was.
        if (count > 0 && cells) {
            row.Reserve(size_t(count));
            for (int64_t i = 0; i < count; ++i) row.Push_back(cells[i] ? cellRefOf(cells[i]) : GridCellRef());
        }
        return flag(g.InsertRow(position, row));
    });
}

int32_t deleteRow(void* grid, int64_t row) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.DeleteRow(row)); });
}

int32_t setCell(void* grid, int64_t row, int64_t column, void* cell) {
    // Unlike a null slot in insertRow, a null cell is a failure here: cellRefOf throws and the
    // answer is 0.
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.SetCell(row, column, cellRefOf(cell))); });
}

int32_t setCellText(void* grid, int64_t row, int64_t column, const char* text) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.SetCellText(row, column, text)); });
}

// A null-terminated allocator block of new handles, one per cell; what was
// made is freed again when a later step fails.
void** handleArray(const tyx::GridRowRef& cells) {
    size_t count = cells.Size();
    // One extra slot holds the terminator: 3 cells need 4 pointers, or 32 bytes in a 64-bit
    // process. Even an empty cell reference gets a real handle, so a null in the block can only
    // mean its end.
    auto** block = static_cast<void**>(hs::AllocatorServices::allocate((count + 1) * sizeof(void*)));
    if (!block) return nullptr;
    size_t made = 0;
    try {
        // made is raised only after a handle is stored, so the catch block touches finished slots
        // and not uninitialised memory.
        for (; made < count; ++made) block[made] = makeCellHandle(*cells.At(made));
    } catch (...) {
        for (size_t i = 0; i < made; ++i) {
            // Each handle is given a reference and loses it again, so that this release is the
            // last one and deletes the handle together with its cell reference.
            hs::addRefCountedHandle(block[i]);
            hs::releaseCountedHandle(block[i]);
        }
        hs::AllocatorServices::free(block);
        throw;
    }
    block[count] = nullptr;
    return block;
}

void** getRow(void* grid, int64_t row) {
    return onGrid(grid, static_cast<void**>(nullptr), [&](GridControl& g) -> void** {
        // The index is checked before asking the grid, so a bad row gives null, while a valid row
        // without cells gives a block with just the terminator.
        if (row < 0 || row >= int64_t(g.SendMessage(LVM_GETITEMCOUNT, 0, 0))) return nullptr;
        return handleArray(g.GetRowCells(row));
    });
}

void** getColumn(void* grid, int64_t column) {
    return onGrid(grid, static_cast<void**>(nullptr), [&](GridControl& g) -> void** {
        if (column < 0 || column >= g.GetColumnCount()) return nullptr;
        return handleArray(g.GetColumnCells(column));
    });
}

int32_t addColumn(void* grid, const char* title, int32_t width) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.AddColumn(title, width)); });
}

int32_t insertColumn(void* grid, int64_t column, const char* title, int32_t width) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.InsertColumn(column, title, width)); });
}

int32_t deleteColumn(void* grid, int64_t column) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.DeleteColumn(column)); });
}

char* getColumnTitle(void* grid, int64_t column) {
    return onGrid(grid, static_cast<char*>(nullptr), [&](GridControl& g) -> char* {
        tyx::String title = g.GetColumnTitle(column);
        // The framework string is a local and ends with this call, so the plug-in gets a copy from
        // the shared allocator and has to free it there. An empty title answers null, just as a
        // failure does.
        size_t length = std::strlen(title.CStr());
        if (length == 0) return nullptr;
        auto* copy = static_cast<char*>(hs::AllocatorServices::allocate(length + 1));
        if (copy) std::memcpy(copy, title.CStr(), length + 1);
        return copy;
    });
}

int32_t getColumnHeaderRect(void* grid, int64_t column, hssdk::Rect* rect) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return giveRect(g.GetColumnHeaderRect(column), rect); });
}

uint32_t getTextColor(void* grid) {
    // The failure value 0 is also the colour black, so a plug-in cannot tell the two apart.
    return onGrid(grid, uint32_t(0), [](GridControl& g) { return uint32_t(g.GetTextColour()); });
}

uint32_t getTextBackgroundColor(void* grid) {
    return onGrid(grid, uint32_t(0), [](GridControl& g) { return uint32_t(g.GetTextBackgroundColour()); });
}

int32_t getTopIndex(void* grid) {
    return onGrid(grid, int32_t(0), [](GridControl& g) { return int32_t(g.SendMessage(LVM_GETTOPINDEX, 0, 0)); });
}

int32_t getSelectedCount(void* grid) {
    return onGrid(grid, int32_t(0), [](GridControl& g) { return int32_t(g.SendMessage(LVM_GETSELECTEDCOUNT, 0, 0)); });
}

int32_t getGridCellRect(void* grid, int64_t row, int64_t column, hssdk::Rect* rect) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return giveRect(g.GetCellRect(row, column), rect); });
}

int32_t ensureVisible(void* grid, int64_t row, int32_t partial) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.EnsureVisible(row, partial != 0)); });
}

int32_t isRowSelected(void* grid, int64_t row) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) { return flag(g.GetItemState(row, LVIS_SELECTED) != 0); });
}

// --- Listeners -------------------------------------------------------------------------------

std::map<void*, gridctl::GridControlListenerProxy*>& listenerRegistry() {
    // The map is made on first use and not deleted, so a proxy that is destroyed during program
    // exit can still look itself up in its destructor.
    static auto* registry = new std::map<void*, gridctl::GridControlListenerProxy*>;
    return *registry;
}

int32_t addListener(void* grid, void* context, void* listener, const hssdk::GridListenerCallbacks* callbacks) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) {
        auto* proxy = new gridctl::GridControlListenerProxy(context, listener, callbacks);
        // emplace keeps an existing entry, so when a listener is added twice the registry goes on
        // naming the first proxy. The destructor allows for this by comparing pointers before it
        // erases.
        listenerRegistry().emplace(listener, proxy);
        // The grid's list holds the only reference: when it cannot be made
        // the proxy is deleted, which takes it out of the registry again.
        tyx::CountedRef<tyx::GridControlListener> held(proxy);
        return flag(g.AddListener(held));
    });
}

int32_t removeListener(void* grid, void* listener) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) {
        auto found = listenerRegistry().find(listener);
        if (found == listenerRegistry().end()) return int32_t(0);
        // The registry entry is not erased here. It goes with the proxy, whose destructor runs
        // once the last reference is dropped, so found must not be used after this call.
        return flag(g.RemoveListener(found->second));
    });
}

// --- Sorting ------------------------------------------------------------------------------------

struct SortCall {
    hssdk::GridCompareFunction compare;
    void* data;
};

// Adapts the framework's comparison to the plug-in's: both cells get stack handles, which spares
// an allocation per comparison, and the plug-in's result is passed on unchanged. The const_cast is
// there only because a handle block holds a non-const pointer.
int compareCells(const GridCellRef* first, const GridCellRef* second, int64_t column, void* data) {
    auto* call = static_cast<SortCall*>(data);
    StackHandle a(const_cast<GridCellRef&>(*first));
    StackHandle b(const_cast<GridCellRef&>(*second));
    return call->compare(a.get(), b.get(), column, call->data);
}

int32_t sortRows(void* grid, int64_t column, hssdk::GridCompareFunction compare, void* data) {
    return onGrid(grid, int32_t(0), [&](GridControl& g) {
        if (column < 0 || column >= g.GetColumnCount() || !compare) return int32_t(0);
        // This lives on the stack, so SortRows must finish all its comparisons before it returns.
        SortCall call{compare, data};
        return flag(g.SortRows(column, &call, compareCells));
    });
}

// Matched by position like cellTable. Many entries share a signature, getEditRow and getEditColumn
// for example, so the compiler does not notice a wrong order.
const hssdk::GridControlServices gridTable{
    createCell,     getCell,         getCellAt,        hitTest,        getEditRow,     getEditColumn,
    showEditor,     beginEdit,       editNextCell,     editPreviousCell, deleteAllRows, isEmpty,
    getRowCount,    getColumnCount,  getRowHeight,     getColumnWidth, insertRow,      deleteRow,
    setCell,        setCellText,     getRow,           getColumn,      addColumn,      insertColumn,
    deleteColumn,   getColumnTitle,  getColumnHeaderRect, getTextColor, getTextBackgroundColor, getTopIndex,
    getSelectedCount, getGridCellRect, ensureVisible,  isRowSelected,  addListener,    removeListener,
    sortRows};

// The variables exist for the effect of their initialisers, which register the tables during
// static initialisation; nothing reads the results.
[[maybe_unused]] const bool cellRegistered = registerServiceTable("hssdk::GridCell", &cellTable);
[[maybe_unused]] const bool gridRegistered = registerServiceTable("hssdk::GridControl", &gridTable);

} // namespace

const hssdk::GridCellServices& gridCellServicesTable() { return cellTable; }
const hssdk::GridControlServices& gridControlServicesTable() { return gridTable; }

} // namespace helioscribe::services

namespace gridctl {

using helioscribe::services::listenerRegistry;

// Tells the plug-in that the proxy is ending, then clears its registry entry. The entry is erased
// only if it names this proxy: after a double add, the end of the second proxy must leave the
// first one findable for removeListener.
GridControlListenerProxy::~GridControlListenerProxy() {
    auto& registry = listenerRegistry();
    auto found = registry.find(listener_);
    if (callbacks_ && callbacks_->released) callbacks_->released(listener_, this);
    if (found != registry.end() && found->second == this) registry.erase(found);
}

// A plug-in may leave single callbacks null, and those events are skipped. The cell is the event
// method's own by-value parameter, so it outlives the stack handle that points to it.
void GridControlListenerProxy::CallCell(CellEntry entry, tyx::GridCellRef& cell, int64_t row, int64_t column) {
    if (!entry) return;
    helioscribe::services::StackHandle handle(cell);
    entry(context_, listener_, handle.get(), row, column);
}

void GridControlListenerProxy::OnEditBegin(tyx::GridControl*, tyx::GridCellRef cell, int64_t row, int64_t column) {
    // The table pointer is tested here because reading the member already dereferences it;
    // CallCell can only test the entry itself.
    if (callbacks_) CallCell(callbacks_->onEditBegin, cell, row, column);
}

void GridControlListenerProxy::OnEditEnd(tyx::GridControl*, tyx::GridCellRef cell, int64_t row, int64_t column) {
    if (callbacks_) CallCell(callbacks_->onEditEnd, cell, row, column);
}

void GridControlListenerProxy::OnCellChanged(tyx::GridControl*, tyx::GridCellRef cell, int64_t row, int64_t column) {
    if (callbacks_) CallCell(callbacks_->onCellChanged, cell, row, column);
}

void GridControlListenerProxy::OnRowSelected(tyx::GridControl*, int64_t row, bool selected) {
    // Row and column events carry no cell, so they bypass CallCell and have to test their entry
    // themselves.
    if (callbacks_ && callbacks_->onRowSelected) callbacks_->onRowSelected(context_, listener_, row, selected ? 1 : 0);
}

void GridControlListenerProxy::OnColumnClick(tyx::GridControl*, int64_t column) {
    if (callbacks_ && callbacks_->onColumnClick) callbacks_->onColumnClick(context_, listener_, column);
}

} // namespace gridctl
