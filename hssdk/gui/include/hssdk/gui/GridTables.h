#pragma once
// The editor's grid tables as plug-ins see them: "hssdk::GridCell" for
// cells and "hssdk::GridControl" for grids of shared cells (a list view in
// report view with an in-place numeric editor), and the listener table a
// plug-in hands to a grid. Rows and columns are 64-bit indices from 0;
// booleans are 0 or 1. Points and rectangles are the Win32 layouts (two and
// four 32-bit integers) in the grid's client coordinates.
//
// Cell handles are counted blocks: a handle a grid entry returns has count 0
// and belongs to nobody yet; the receiver takes a reference with addRef and
// gives it back with release, which frees the handle once the count is 0
// again (the cell itself lives on in its grid). Handles passed into
// listener and compare calls are valid during the call only. Row and column
// arrays come from the allocator table: n handles and a null, freed with
// AllocatorServices::free once the handles are taken or dropped.
//
// Only the editor registers the tables; everything runs on the GUI thread.

#include "hssdk/gui/Rect.h"

#include <cstdint>

namespace hssdk {

struct GridCellServices {
    // Shows a changed text in the cell's grid.
    void (*setText)(void* cell, const char* text);
    // The cell's own text, valid until it changes.
    const char* (*getText)(void* cell);
    // The in-place editor's number mode for the cell.
    void (*setEditMode)(void* cell, int32_t mode);
    int32_t (*getEditMode)(void* cell);
    void (*setUserData)(void* cell, uintptr_t data);
    uintptr_t (*getUserData)(void* cell);
    // A read-only cell is never edited in place.
    void (*setReadOnly)(void* cell, int32_t flag);
    int32_t (*isReadOnly)(void* cell);
    // Empty without a grid.
    void (*getCellRect)(void* cell, Rect* rect);
    void (*getTextRect)(void* cell, Rect* rect);
    void* (*addRef)(void* cell);
    void (*release)(void* cell);
};

// A plug-in's listener: context and listener are the values given to
// addListener; cell handles are valid during the call only.
struct GridListenerCallbacks {
    int32_t (*onEditBegin)(void* context, void* listener, void* cell, int64_t row, int64_t column);
    int32_t (*onEditEnd)(void* context, void* listener, void* cell, int64_t row, int64_t column);
    // After onEditEnd when the committed text differs.
    int32_t (*onCellChanged)(void* context, void* listener, void* cell, int64_t row, int64_t column);
    void (*onRowSelected)(void* context, void* listener, int64_t row, int32_t selected);
    void (*onColumnClick)(void* context, void* listener, int64_t column);
    // The grid dropped its proxy of the listener (removed, or the grid went).
    void (*released)(void* listener, void* proxy);
};

// Negative when the first row goes first, 0 when equal.
using GridCompareFunction = int32_t (*)(void* first, void* second, int64_t column, void* data);

struct GridControlServices {
    void* (*createCell)(void* grid);
    // Outside the grid the handle holds no cell (addRef and release only).
    void* (*getCell)(void* grid, int64_t row, int64_t column);
    void* (*getCellAt)(void* grid, const Point* point);
    // out[0] row, out[1] column, -1 each for none; 1 when a cell was hit.
    int32_t (*hitTest)(void* grid, const Point* point, int64_t* out);
    int64_t (*getEditRow)(void* grid);
    int64_t (*getEditColumn)(void* grid);
    void (*showEditor)(void* grid, int32_t show);
    // 0 out of range or on a read-only cell.
    int32_t (*beginEdit)(void* grid, int64_t row, int64_t column);
    int32_t (*editNextCell)(void* grid);
    int32_t (*editPreviousCell)(void* grid);
    void (*deleteAllRows)(void* grid);
    int32_t (*isEmpty)(void* grid);
    int64_t (*getRowCount)(void* grid);
    int64_t (*getColumnCount)(void* grid);
    // -1 for an empty rectangle.
    int32_t (*getRowHeight)(void* grid, int64_t row);
    // -1 without rows or for a column that does not exist.
    int32_t (*getColumnWidth)(void* grid, int64_t column);
    // The handles' cells are shared, not copied.
    int32_t (*insertRow)(void* grid, int64_t position, void** cells, int64_t count);
    int32_t (*deleteRow)(void* grid, int64_t row);
    int32_t (*setCell)(void* grid, int64_t row, int64_t column, void* cell);
    int32_t (*setCellText)(void* grid, int64_t row, int64_t column, const char* text);
    // Null-terminated arrays of new handles; null out of range.
    void** (*getRow)(void* grid, int64_t row);
    void** (*getColumn)(void* grid, int64_t column);
    int32_t (*addColumn)(void* grid, const char* title, int32_t width);
    // width -1: the title's text width + 4.
    int32_t (*insertColumn)(void* grid, int64_t column, const char* title, int32_t width);
    int32_t (*deleteColumn)(void* grid, int64_t column);
    // An allocator copy; null for an empty title or a missing column.
    char* (*getColumnTitle)(void* grid, int64_t column);
    int32_t (*getColumnHeaderRect)(void* grid, int64_t column, Rect* rect);
    uint32_t (*getTextColor)(void* grid);
    uint32_t (*getTextBackgroundColor)(void* grid);
    int32_t (*getTopIndex)(void* grid);
    int32_t (*getSelectedCount)(void* grid);
    int32_t (*getCellRect)(void* grid, int64_t row, int64_t column, Rect* rect);
    int32_t (*ensureVisible)(void* grid, int64_t row, int32_t partial);
    int32_t (*isRowSelected)(void* grid, int64_t row);
    // Every call makes a new proxy; 1 when the grid took it.
    int32_t (*addListener)(void* grid, void* context, void* listener, const GridListenerCallbacks* callbacks);
    // 0 when the listener is not registered.
    int32_t (*removeListener)(void* grid, void* listener);
    // 0 when the column does not exist.
    int32_t (*sortRows)(void* grid, int64_t column, GridCompareFunction compare, void* data);
};

// Bound by bindWindowServices; null while the tables are not registered.
extern const GridCellServices* gridCellServices;
extern const GridControlServices* gridControlServices;

} // namespace hssdk
