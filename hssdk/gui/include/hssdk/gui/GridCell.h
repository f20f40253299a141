#pragma once
// The client side of the editor's grid cells and grid listeners: a cell
// client that holds one counted reference on the host's cell, the listener
// interface a plug-in implements, and the adapter table through which the
// host's plain callbacks reach a listener object.
//
// A listener handed to GridControl::addListener belongs to the host from
// then on: the host lets it go through entry 5 of gridListenerAdapters,
// which deletes it. GUI thread only.

#include "hssdk/PlugIn.h"
#include "hssdk/gui/GridTables.h"

#include <cstdint>

namespace hssdk {

class GridControl;

// One cell of a grid. Every client object holds its own reference on the
// host's cell: a copy outlives the object it was copied from.
class GridCell : public Object {
public:
    // Takes a reference on the host's cell; a null handle stays null.
    explicit GridCell(void* cellHandle);
    GridCell(const GridCell& other);
    GridCell& operator=(const GridCell& other);
    ~GridCell() override;

    void setText(const char* text);
    // The cell's own text, valid until the text changes.
    const char* getText();
    // The in-place editor's number modes, which a tag names. They are the
    // editor's own numbers, not those of NumFormatEdit::mode.
    enum EditMode : int32_t { anyText = 0, wholeNumber = 1, fractionNumber = 2, decimalNumber = 3 };
    // The in-place editor's number mode (an EditMode).
    void setTag(int32_t tag);
    int32_t getTag();
    void setUserData(uintptr_t data);
    uintptr_t getUserData();
    // Nonzero: the in-place editor leaves the cell alone.
    void setValue(int32_t readOnly);
};

// What a grid tells a plug-in. grid is the client the listener was added
// with; rows and columns count from 0.
class GridControlListener {
public:
    virtual ~GridControlListener() = default;
    virtual void onEditBegin(GridControl* grid, GridCell& cell, int64_t row, int64_t column) = 0;
    virtual void onEditEnd(GridControl* grid, GridCell& cell, int64_t row, int64_t column) = 0;
    // After onEditEnd, when the committed text differs from the old one.
    virtual void onCellChanged(GridControl* grid, GridCell& cell, int64_t row, int64_t column) = 0;
    virtual void onRowSelected(GridControl* grid, int64_t row, bool selected) = 0;
    virtual void onColumnClick(GridControl* grid, int64_t column) = 0;
};

// Ignores everything; a subclass overrides what it needs.
class DefaultGridControlListener : public GridControlListener {
public:
    void onEditBegin(GridControl*, GridCell&, int64_t, int64_t) override {}
    void onEditEnd(GridControl*, GridCell&, int64_t, int64_t) override {}
    void onCellChanged(GridControl*, GridCell&, int64_t, int64_t) override {}
    void onRowSelected(GridControl*, int64_t, bool) override {}
    void onColumnClick(GridControl*, int64_t) override {}
};

// Negative when A's row goes first, positive when it goes after, 0 when
// equal; A and B are cells of the sorted column.
using GridCellComparison = int (*)(GridCell& a, GridCell& b, int64_t column, void* data);

// The six host callbacks for a GridControlListener: context is the
// GridControl client, the user word the listener.
extern const GridListenerCallbacks gridListenerAdapters;

} // namespace hssdk
