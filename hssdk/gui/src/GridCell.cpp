/*
 * Manages references to host grid cells and turns the host's grid callbacks into
 * GridControlListener calls. A GridCell with a non-null handle takes one reference when built and
 * gives it back when destroyed, so copies can outlive each other.
 */
#include "hssdk/gui/GridCell.h"

#include "hssdk/Exceptions.h"
#include "hssdk/gui/Controls.h"

namespace hssdk {

namespace {

const GridCellServices& cells() { return requireService(gridCellServices, "hssdk::GridCell"); }

// Testing for null first means an empty cell needs no bound grid service.
void takeReference(void* cell) {
    if (cell) cells().addRef(cell);
}

void giveBack(void* cell) {
    if (cell) cells().release(cell);
}

// Entries 0 to 2: the listener sees a copy of a client of the host's cell,
// both holding their own reference for the length of the call.
template <void (GridControlListener::*Member)(GridControl*, GridCell&, int64_t, int64_t)>
int32_t cellEvent(void* context, void* listener, void* cell, int64_t row, int64_t column) {
    // Both references are given back on return. A listener that wants the cell for longer must
    // copy the GridCell, not keep its address.
    GridCell wrapped(cell);
    GridCell copy(wrapped);
    (static_cast<GridControlListener*>(listener)->*Member)(static_cast<GridControl*>(context), copy, row, column);
    return 0;
}

void rowSelected(void* context, void* listener, int64_t row, int32_t selected) {
    static_cast<GridControlListener*>(listener)->onRowSelected(static_cast<GridControl*>(context), row,
                                                               selected != 0);
}

void columnClick(void* context, void* listener, int64_t column) {
    static_cast<GridControlListener*>(listener)->onColumnClick(static_cast<GridControl*>(context), column);
}

// The listener is deleted here, so it must have been allocated with new and must not be deleted
// elsewhere as well.
void released(void* listener, void*) { delete static_cast<GridControlListener*>(listener); }

} // namespace

// The order is the contract: the first three entries share one signature, so swapping them would
// still compile but deliver the wrong events.
const GridListenerCallbacks gridListenerAdapters{
    cellEvent<&GridControlListener::onEditBegin>, cellEvent<&GridControlListener::onEditEnd>,
    cellEvent<&GridControlListener::onCellChanged>, rowSelected, columnClick, released};

GridCell::GridCell(void* cellHandle) {
    takeReference(cellHandle);
    handle = cellHandle;
}

GridCell::GridCell(const GridCell& other) : Object() {
    takeReference(other.handle);
    handle = other.handle;
}

GridCell& GridCell::operator=(const GridCell& other) {
    // Without this test, self-assignment could release the last reference before taking it again.
    // Two different clients of one cell are fine, because other still holds its own reference.
    if (this == &other) return *this;
    giveBack(handle);
    takeReference(other.handle);
    handle = other.handle;
    return *this;
}

GridCell::~GridCell() { giveBack(handle); }

void GridCell::setText(const char* text) { cells().setText(handle, text); }
const char* GridCell::getText() { return cells().getText(handle); }
// The tag is kept through the table's edit mode entries, so it shares that one value with the
// host.
void GridCell::setTag(int32_t tag) { cells().setEditMode(handle, tag); }
int32_t GridCell::getTag() { return cells().getEditMode(handle); }
void GridCell::setUserData(uintptr_t data) { cells().setUserData(handle, data); }
uintptr_t GridCell::getUserData() { return cells().getUserData(handle); }
// Sets the read-only state; the cell's text is changed by setText.
void GridCell::setValue(int32_t readOnly) { cells().setReadOnly(handle, readOnly); }

} // namespace hssdk
