#pragma once
// The SDK's control clients over the editor's control tables: the generic
// control, edit fields, buttons, labels, sliders, combo boxes, tab controls
// and grids, the scroll bar of a scroll event, the factories that make the
// client of an existing control, and two composites: a numeric edit that
// filters keys and reads fractions, and a slider tied to the text that
// shows its value.
//
// A control made by a creating constructor is registered and owned by
// ObjectUtil (make it with new, never delete it); one made from a handle
// wraps it without registering. Members forward to their table with the
// control's handle first; a table that is not bound raises
// ServiceException. GUI thread only.

#include "hssdk/gui/ControlTables.h"
#include "hssdk/gui/GridCell.h"
#include "hssdk/gui/GridTables.h"
#include "hssdk/gui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace helioscribe::system {
class TypingMemory;
}

namespace hssdk {

class Control : public Window {
public:
    explicit Control(void* handle) : Window(handle) {}
    // Nothing for a null parent or one without a handle; otherwise a new
    // child control (the child bit added to the style) of the SDK class,
    // registered when the host made it.
    Control(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
            uint32_t style, const char* className, const void* token = nullptr);

    // "hssdk::Control": named colours ("text", "background", "default").
    uint32_t getColor(const char* name);
    bool setColor(const char* name, uint32_t colour);
};

class Edit : public Control {
public:
    explicit Edit(void* handle) : Control(handle) {}
    Edit(Window* parent, int32_t id, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
         uint32_t style, const void* token = nullptr);

    void getSelection(int32_t& start, int32_t& end);
    void setSelection(int32_t start, int32_t end);
    void replaceSelection(const char* text, bool canUndo = true);
    void clear();
    void copy();
    void cut();
    void paste();
    void undo();
    bool canUndo();
    void emptyUndoBuffer();
    bool isModified();
    void setModified(bool modified);
    void setReadOnly(bool readOnly);
    int32_t getFirstVisibleLine();
    int32_t getLineCount();
    int32_t getLineLength(int32_t line);
    // The line's UTF-8 text; "" for an empty line or when memory runs out.
    std::string getLine(int32_t line);
    void limitText(int32_t count);
};

class Button : public Control {
public:
    explicit Button(void* handle) : Control(handle) {}
    Button(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
           uint32_t style, const void* token = nullptr);
    int32_t isChecked();
    void setChecked(bool checked);
};

class Label : public Control {
public:
    explicit Label(void* handle) : Control(handle) {}
    Label(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
          uint32_t style, const void* token = nullptr);
};

class Slider : public Control {
public:
    explicit Slider(void* handle) : Control(handle) {}
    Slider(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
           const void* token = nullptr);
    void resetValue();
    double getValue();
    void setValue(double value);
    double getDefaultValue();
    void setDefaultValue(double value);
    double getMin();
    double getMax();
    void setRange(double min, double max);
    int32_t getPageSize();
    void setPageSize(int32_t size);
    intptr_t getPosition();
};

// The scroll bar of a scroll event: the record's scrollable as its handle;
// it takes no reference and registers nothing.
class ScrollBar : public Object {
public:
    explicit ScrollBar(void* scrollable) { handle = scrollable; }
    double getValue();
    void setValue(double value);
    double getMin();
    double getMax();
    void setRange(double min, double max);
    int32_t getPageSize();
    void setPageSize(int32_t size);
    intptr_t getPosition();
    int32_t getId();
};

class ComboBox : public Control {
public:
    explicit ComboBox(void* handle) : Control(handle) {}
    ComboBox(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
             const void* token = nullptr);
    int32_t getCount();
    int32_t getSelection();
    int32_t setSelection(int32_t index);
    int32_t addString(const char* text);
    int32_t deleteString(int32_t index);
    int32_t insertString(int32_t index, const char* text);
    // The item's UTF-8 text; "" for an invalid index or when memory runs out.
    std::string getItemText(int32_t index);
    void clear();
    int32_t findStringExact(int32_t start, const char* text);
};

class TabControl : public Control {
public:
    explicit TabControl(void* handle) : Control(handle) {}
    int32_t insertItem(int32_t index, const char* label);
    bool setItemText(int32_t index, const char* label);
    bool deleteItem(int32_t index);
    bool deleteAllItems();
    int32_t getCurFocus();
    void setCurFocus(int32_t index);
    int32_t getCurSel();
    int32_t setCurSel(int32_t index);
    int32_t getItemCount();
    int32_t getRowCount();
    void attachPage(int32_t index, Window* page);
};

// A grid of cells: cell clients hold their own reference on the host's
// cell (see GridCell.h); the raw insertRow, addListener and sortRows take
// the table's handles and callbacks as they stand.
class GridControl : public Control {
public:
    explicit GridControl(void* handle) : Control(handle) {}
    GridControl(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                const void* token = nullptr);
    // A new cell, not yet in the grid.
    GridCell createCell();
    // Row and column must lie inside the grid.
    GridCell getCell(int64_t row, int64_t column);
    GridCell getCellAt(const Point& point);
    // "" when the host has no title.
    std::string getColumnTitle(int64_t column);
    bool beginEdit(int64_t row, int64_t column);
    bool editNextCell();
    int64_t getEditRow();
    int64_t getEditColumn();
    int64_t getRowCount();
    int64_t getColumnCount();
    int64_t getSelectedCount();
    bool isRowSelected(int64_t row);
    bool insertRow(int64_t position, void** cells, int64_t count);
    // False without asking the host when there are no cells.
    bool insertRow(int64_t position, const std::vector<GridCell>& cells);
    bool deleteRow(int64_t row);
    void deleteAllRows();
    bool setCellText(int64_t row, int64_t column, const char* text);
    // Appends a client for each cell of the row (column); false, and the
    // vector unchanged, when the host has none.
    bool getRowCells(int64_t row, std::vector<GridCell>& cells);
    bool getColumnCells(int64_t column, std::vector<GridCell>& cells);
    bool addColumn(const char* title, int32_t width);
    bool addListener(void* context, void* listener, const GridListenerCallbacks* callbacks);
    // The host owns the listener from now on (see GridCell.h).
    bool addListener(GridControlListener* listener);
    bool removeListener(void* listener);
    bool sortRows(int64_t column, GridCompareFunction compare, void* data);
    // Ascending by the comparison of the column's cells.
    bool sortRows(int64_t column, void* data, GridCellComparison comparison);
};

// The numeric edit: every typed character that is written enters the
// text (acceptChar), every accepted key and the Delete key go to the edit
// and are told to the parent as event 8 (code 0, the field's id and handle,
// then the 32-bit key code) while notifyParent is 1; Ctrl+A selects the
// whole text. The text reads as one number of the mode's kind, with the
// field's own decimal point beside '.' (the user's locale's from the
// start): the value is that number, the one the field's colours were
// judged by, and nothing else. The field remembers the number it read
// before the keys now typed into it, which what follows the field returns
// to while it is marked.
class NumFormatEdit : public Edit {
public:
    // The field's modes (its own numbers, not those of a grid cell's tag);
    // any other value takes any text.
    enum Mode : int32_t { wholeNumber = 0, fractionNumber = 1, decimalNumber = 2 };

    explicit NumFormatEdit(void* handle);
    NumFormatEdit(Window* parent, int32_t id, const char* text, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t style, const void* token = nullptr);
    ~NumFormatEdit() override;

    void setValue(int value);
    // Formatted with the caller's printf format (at most 200 characters),
    // an exponent written out ("1e-05" as 0.00001) so that the field reads
    // what it shows.
    void setValue(double value, const char* format);
    // The text as one number of the mode's kind (in mode 1 a fraction too,
    // in mode 0 no point), the sign first; nothing for any other text,
    // which no caller should apply.
    std::optional<double> readNumber();
    // readNumber's number; 0 for a text that is no number.
    double getValue();
    // The number the field read before the keys now being typed: a typing
    // begins with a key after the field got the focus, a key over a
    // selection or a key away from where the key before left the caret; a
    // typing that begins over a text that is no number keeps the number the
    // typing before it began with. While no key is being typed, the number
    // the field reads (or, marked, that number before). What follows the
    // field (a slider, a preview) returns to it while the field is marked,
    // never to the number a marked text begins with.
    std::optional<double> numberBeforeTyping();
    // The default colours for a valid value, else white on red.
    void showValid(bool valid);
    // OK's answer while the field holds a text it cannot take: marked, the
    // keys in it with the text selected, and a beep; the dialog stays.
    void refuse();
    // Whether a typed character enters the text: in a number mode every
    // character that is written, backspace and the edit chords (Ctrl+C, V, X
    // and Z), no other control character; in any other mode every one.
    bool acceptChar(uint32_t code);
    void onKey(int key, bool isChar);
    void onFocusGained(Window* losing);

    EventTable& getEventSupport() override;
    void registerEvents() override;

    char decimalPoint;
    int32_t mode = 0;
    int32_t notifyParent = 1;

private:
    // The number boxes' shared memory of a typing, which no SDK header
    // includes.
    std::unique_ptr<helioscribe::system::TypingMemory> typing_;
};

// The event 8 record a numeric edit sends its parent.
struct NumFormatNotifyRecord {
    NotifyEventRecord notify;
    uint32_t key;
};

// Makes the client of an existing control (new, not registered).
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual Window* create(void* handle, const char* sdkClassName) = 0;
};

// By the SDK class name: "hssdk::Edit", "hssdk::Button", "hssdk::Label",
// "hssdk::Static" (a Control), "hssdk::Slider", "hssdk::ComboBox",
// "hssdk::TabControl" and "hssdk::GridControl" their clients; any other
// name ("hssdk::Grid" too) a plain Window.
class DefaultWindowFactory : public WindowFactory {
public:
    Window* create(void* handle, const char* sdkClassName) override;
};

// A T whatever the class name says.
template <typename T>
class WindowFactoryT : public WindowFactory {
public:
    Window* create(void* handle, const char*) override { return new T(handle); }
};

// The client of the owner's child control with the id: the registered
// window when there is one, whatever the factory; else the factory's
// (the default one for null) object, registered. Null for an id without a
// control; ObjectUtilException when the factory gives null or the handle
// is registered to an object that is no window.
Window* getControlOf(Window& owner, int32_t id, WindowFactory* factory = nullptr);

// A slider tied to an edit (or, without one, a label) that shows its value
// in the format. The caller owns the record and the controls; the record
// must not outlive them.
struct ValueSlider {
    intptr_t position = 0;
    Slider* slider = nullptr;
    Edit* edit = nullptr;
    Window* label = nullptr;
    void* data = nullptr;
    const char* format = nullptr;
    int32_t changed = 0;

    // The range, the default (the value when inside the range, else min),
    // the thumb and the text at it; changed 0.
    void attach(Slider* slider, Edit* edit, Window* label, const char* format, double value, double min, double max,
                void* data = nullptr);
    // For the owner's scroll handler: the text follows the thumb; changed
    // 1 when the thumb moved since last seen.
    void onScroll();
    // Moves the thumb unless it shows the value already; with updateText
    // the given value is written. changed: whether the thumb moved.
    void setValue(double value, bool updateText);
    // The default value, written; changed 0.
    void reset();
    // The current value in the format; snprintf's count.
    int formatValue(int size, char* buffer);

private:
    void showText(const char* text);
};

} // namespace hssdk
