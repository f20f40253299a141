#pragma once
// The host side of plug-in grids: cell handles over the framework grid's
// shared cells, and the proxy through which a plug-in's listener table
// hears the grid's events.
//
// A cell handle is a counted block whose object is a heap copy of the
// cell's reference; its count starts at 0 (the receiver takes the first
// reference). Handles passed into listener and compare calls are stack
// blocks with count 1, valid during the call.
//
// Listener proxies are kept by the grid's listener list only; a
// process-wide registry maps each listener identity to the first proxy made
// for it (the one removeListener finds). A proxy tells the plug-in
// (released) when it goes, and leaves the registry only when the registry
// names that very proxy. GUI thread only.

#include "hssdk/gui/GridTables.h"

#include "tyx/GridControl.h"

namespace helioscribe::services {

// A new handle (count 0) holding a copy of the reference; std::bad_alloc
// when it cannot be made.
void* makeCellHandle(const tyx::GridCellRef& cell);
// The reference a handle holds (an empty one for a handle without a cell).
tyx::GridCellRef& cellRefOf(void* handle);

} // namespace helioscribe::services

namespace gridctl {

class GridControlListenerProxy : public tyx::GridControlListener {
public:
    GridControlListenerProxy(void* context, void* listener, const hssdk::GridListenerCallbacks* callbacks)
        : context_(context), listener_(listener), callbacks_(callbacks) {}
    ~GridControlListenerProxy() override;

    void OnEditBegin(tyx::GridControl* grid, tyx::GridCellRef cell, int64_t row, int64_t column) override;
    void OnEditEnd(tyx::GridControl* grid, tyx::GridCellRef cell, int64_t row, int64_t column) override;
    void OnCellChanged(tyx::GridControl* grid, tyx::GridCellRef cell, int64_t row, int64_t column) override;
    void OnRowSelected(tyx::GridControl* grid, int64_t row, bool selected) override;
    void OnColumnClick(tyx::GridControl* grid, int64_t column) override;

    void* Listener() const { return listener_; }

private:
    using CellEntry = int32_t (*)(void*, void*, void*, int64_t, int64_t);
    void CallCell(CellEntry entry, tyx::GridCellRef& cell, int64_t row, int64_t column);

    void* context_;
    void* listener_;
    const hssdk::GridListenerCallbacks* callbacks_;
};

} // namespace gridctl
