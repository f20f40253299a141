#pragma once
// The editor's control tables as plug-ins see them: "hssdk::Button",
// "hssdk::ComboBox", "hssdk::Edit", "hssdk::Slider", "hssdk::ScrollBar" and
// "hssdk::TabControl". The first argument of every entry is the plug-in's
// window handle of the control (for "hssdk::ScrollBar" the scrollable
// pointer of a scroll event). Texts cross the tables as UTF-8. Only the
// editor registers them; entries run on the GUI thread. An entry never lets
// an exception out: a failure gives the entry's failure answer (0, -1 or
// nothing) and the editor's per-thread failure text.

#include <cstdint>

namespace hssdk {

struct ButtonServices {
    // BM_GETCHECK: 0 unchecked, 1 checked, 2 indeterminate.
    intptr_t (*isChecked)(void* button);
    // BM_SETCHECK with 1 for any non-zero flag, else 0.
    intptr_t (*setChecked)(void* button, int32_t flag);
};

struct ComboBoxServices {
    int32_t (*getCount)(void* combo);
    // -1 when nothing is selected.
    int32_t (*getSelection)(void* combo);
    // -1 clears the selection.
    int32_t (*setSelection)(void* combo, int32_t index);
    // Null is the empty text; the new item's index.
    int32_t (*addString)(void* combo, const char* text);
    // The remaining count.
    int32_t (*deleteString)(void* combo, int32_t index);
    int32_t (*insertString)(void* combo, int32_t index, const char* text);
    // Bytes of the item's UTF-8 text; 0 for an invalid index.
    int32_t (*getItemTextLength)(void* combo, int32_t index);
    // Copies the item's UTF-8 text as strncpy does when size > 1; returns
    // the item's UTF-16 length (-1 for an invalid index).
    int32_t (*getItemText)(void* combo, int32_t index, char* buffer, int32_t size);
    int32_t (*clear)(void* combo);
    // Case-insensitive whole-text search from the item after start (-1: from
    // the first), wrapping; the index or -1.
    int32_t (*findStringExact)(void* combo, int32_t start, const char* text);
};

struct EditServices {
    // Both 65535 when the selection reaches beyond character 65535.
    void (*getSelection)(void* edit, int32_t* start, int32_t* end);
    // (0, -1) selects all, (-1, 0) removes the selection.
    intptr_t (*setSelection)(void* edit, int32_t start, int32_t end);
    // UTF-8 text (null: nothing) in place of the selection.
    intptr_t (*replaceSelection)(void* edit, const char* text, int32_t canUndo);
    intptr_t (*clear)(void* edit);
    intptr_t (*copy)(void* edit);
    intptr_t (*cut)(void* edit);
    intptr_t (*paste)(void* edit);
    intptr_t (*undo)(void* edit);
    intptr_t (*canUndo)(void* edit);
    intptr_t (*emptyUndoBuffer)(void* edit);
    intptr_t (*isModified)(void* edit);
    intptr_t (*setModified)(void* edit, int32_t flag);
    intptr_t (*setReadOnly)(void* edit, int32_t flag);
    intptr_t (*getFirstVisibleLine)(void* edit);
    intptr_t (*getLineCount)(void* edit);
    // Bytes of the line's UTF-8 text (the whole text of a single-line edit).
    int32_t (*getLineLength)(void* edit, int32_t line);
    // Copies the line's UTF-8 text as strncpy does when size > 1 and the
    // line is not negative.
    void (*getLine)(void* edit, char* buffer, int32_t size, int32_t line);
    intptr_t (*limitText)(void* edit, int32_t count);
};

// A value slider: a track bar of a fixed number of positions (300 unless
// its thumb is longer) mapped linearly onto [min, max].
struct SliderServices {
    // The thumb to the default value.
    void (*resetValue)(void* slider);
    double (*getValue)(void* slider);
    // Clamped to the range; the value the thumb shows already sends nothing.
    void (*setValue)(void* slider, double value);
    double (*getDefaultValue)(void* slider);
    // Stored as given: neither moved to nor clamped.
    void (*setDefaultValue)(void* slider, double value);
    double (*getMin)(void* slider);
    double (*getMax)(void* slider);
    // The thumb goes to position 0: the value becomes min.
    void (*setRange)(void* slider, double min, double max);
    int32_t (*getPageSize)(void* slider);
    void (*setPageSize)(void* slider, int32_t size);
    // The raw thumb position.
    intptr_t (*getPosition)(void* slider);
};

// On the scrollable pointer a scroll event carries.
struct ScrollBarServices {
    void* (*getWindow)(void* bar);
    double (*getValue)(void* bar);
    void (*setValue)(void* bar, double value);
    double (*getMin)(void* bar);
    double (*getMax)(void* bar);
    void (*setRange)(void* bar, double min, double max);
    int32_t (*getPageSize)(void* bar);
    void (*setPageSize)(void* bar, int32_t size);
    intptr_t (*getPosition)(void* bar);
    int32_t (*testFlag)(void* bar, int32_t flag);
    // Always null.
    void* reserved;
    int32_t (*getId)(void* bar);
    void (*update)(void* bar);
    void (*show)(void* bar);
    void (*hide)(void* bar);
    void (*enable)(void* bar);
    void (*disable)(void* bar);
};

struct TabControlServices {
    // Null is the empty label; the new tab's index or -1.
    int32_t (*insertItem)(void* tabs, int32_t index, const char* label);
    int32_t (*setItemText)(void* tabs, int32_t index, const char* label);
    int32_t (*deleteItem)(void* tabs, int32_t index);
    int32_t (*deleteAllItems)(void* tabs);
    int32_t (*getCurFocus)(void* tabs);
    int32_t (*setCurFocus)(void* tabs, int32_t index);
    // -1 when none.
    int32_t (*getCurSel)(void* tabs);
    // Switches the visible page; the previous selection.
    int32_t (*setCurSel)(void* tabs, int32_t index);
    int32_t (*getItemCount)(void* tabs);
    int32_t (*getRowCount)(void* tabs);
    // Puts the window on the tab's page, keeping its screen place; 0.
    int32_t (*attachPage)(void* tabs, int32_t index, void* window);
    // No effect; 0.
    int32_t (*ignorePage)(void* tabs, int32_t index, void* window);
};

// Bound by bindWindowServices; null while the tables are not registered.
extern const ButtonServices* buttonServices;
extern const ComboBoxServices* comboBoxServices;
extern const EditServices* editServices;
extern const SliderServices* sliderServices;
extern const ScrollBarServices* scrollBarServices;
extern const TabControlServices* tabControlServices;

} // namespace hssdk
