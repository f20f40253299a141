/*
 * Implements the SDK's control clients, thin objects that pass their host handle to the editor's
 * table for their kind and turn its integers, buffers and arrays into bool, std::string and
 * GridCell. Control's constructor makes a host window and registers the new object for it;
 * getControlOf goes the other way and finds or builds the client of a control that the host
 * already has. NumFormatEdit adds state of its own: it filters key events, lets the host process
 * them and keeps a typing memory in step with the text. ValueSlider joins a slider with an edit or
 * a label, and its attach must run before its other members, which use the stored slider
 * unchecked.
 */
#include "hssdk/gui/Controls.h"

#include "hssdk/Allocator.h"
#include "hssdk/Exceptions.h"
#include "hssdk/gui/Dialog.h"

#include "helioscribe/system/NumberEntry.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace hssdk {

namespace {

// The table pointer is read again at every call and not kept, so a table bound or looked up again
// later is used from the next call on.
const WindowServices& windows() { return requireService(windowServices, "hssdk::Window"); }
const ControlServices& controls() { return requireService(controlServices, "hssdk::Control"); }
const EditServices& edits() { return requireService(editServices, "hssdk::Edit"); }
const ButtonServices& buttons() { return requireService(buttonServices, "hssdk::Button"); }
const SliderServices& sliders() { return requireService(sliderServices, "hssdk::Slider"); }
const ScrollBarServices& bars() { return requireService(scrollBarServices, "hssdk::ScrollBar"); }
const ComboBoxServices& combos() { return requireService(comboBoxServices, "hssdk::ComboBox"); }
const TabControlServices& tabs() { return requireService(tabControlServices, "hssdk::TabControl"); }
const GridControlServices& grids() { return requireService(gridControlServices, "hssdk::GridControl"); }

// A text of the given length filled by the table; "" for a length of 0 or
// below and when the memory cannot be had.
template <typename Fill>
std::string readText(int32_t length, Fill fill) {
    // Lengths come from the host as signed numbers, so a negative answer ends here as an empty
    // text and never reaches the size_t conversion below.
    if (length <= 0) return std::string();
    try {
        // One byte more than the length, all zero, leaves room for the terminator: a length of 5
        // gives 6 bytes, and the fill is told 6. If the fill writes nothing, the result is an
        // empty string.
        std::vector<char> buffer(size_t(length) + 1, '\0');
        fill(buffer.data(), length + 1);
        return std::string(buffer.data());
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

// Clients of the cells of a host array (n handles and a null), which is
// freed; false for no array.
bool takeCells(void** handles, std::vector<GridCell>& cells) {
    // A null array means failure, while an array holding just the closing null is a success with
    // no cells. Cells are appended, so whatever the caller's vector already holds stays in front.
    if (!handles) return false;
    for (void** cell = handles; *cell; ++cell) cells.emplace_back(*cell);
    // The array itself is the caller's to free, and it must go back through the SDK's Allocator
    // rather than delete or free.
    Allocator::free(handles);
    return true;
}

// At least one character of the value in the format, else "".
std::string formatted(const char* format, double value) {
    // With a limit of 200, snprintf writes at most 199 characters and a terminator, so a longer
    // result is cut rather than refused. A result below 1 covers both a formatting error and an
    // empty text; callers take the empty string as a sign to leave the shown text alone.
    char text[201] = {};
    if (!format || std::snprintf(text, 200, format, value) < 1) return std::string();
    return text;
}

} // namespace

// --- Control ---------------------------------------------------------------------------------

Control::Control(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t style, const char* className, const void* token) {
    // Without a parent that has a host window nothing is created: the object stays an empty
    // wrapper with a null handle, which the caller can test with getHandle.
    if (!parent || !parent->getHandle()) return;
    // The child bit is forced on whatever the caller passes, so a style of 0x400000 (visible) goes
    // out as 0x600000.
    void* made = create(parent, id, title, x, y, width, height, style | kStyleChild, className, token);
    if (made) {
        // Registration comes before the handle is stored, so the object takes on the handle only
        // once the registry has accepted it. From then on eventCallback can find this client for
        // the control's events.
        ObjectUtil::add(made, this);
        handle = made;
    }
}

uint32_t Control::getColor(const char* name) { return controls().getColor(handle, name); }
bool Control::setColor(const char* name, uint32_t colour) { return controls().setColor(handle, name, colour) != 0; }

// --- Edit ------------------------------------------------------------------------------------------

Edit::Edit(Window* parent, int32_t id, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
           uint32_t style, const void* token)
    : Control(parent, id, text, x, y, width, height, style, "hssdk::Edit", token) {}

// The members below forward this object's handle without checking it, so an empty wrapper sends
// null to the table. Flags cross as 1 or 0, and any non-zero answer counts as true.
void Edit::getSelection(int32_t& start, int32_t& end) { edits().getSelection(handle, &start, &end); }
void Edit::setSelection(int32_t start, int32_t end) { edits().setSelection(handle, start, end); }
void Edit::replaceSelection(const char* text, bool canUndo) { edits().replaceSelection(handle, text, canUndo ? 1 : 0); }
void Edit::clear() { edits().clear(handle); }
void Edit::copy() { edits().copy(handle); }
void Edit::cut() { edits().cut(handle); }
void Edit::paste() { edits().paste(handle); }
void Edit::undo() { edits().undo(handle); }
bool Edit::canUndo() { return edits().canUndo(handle) != 0; }
void Edit::emptyUndoBuffer() { edits().emptyUndoBuffer(handle); }
bool Edit::isModified() { return edits().isModified(handle) != 0; }
void Edit::setModified(bool modified) { edits().setModified(handle, modified ? 1 : 0); }
void Edit::setReadOnly(bool readOnly) { edits().setReadOnly(handle, readOnly ? 1 : 0); }
int32_t Edit::getFirstVisibleLine() { return int32_t(edits().getFirstVisibleLine(handle)); }
int32_t Edit::getLineCount() { return int32_t(edits().getLineCount(handle)); }
int32_t Edit::getLineLength(int32_t line) { return edits().getLineLength(handle, line); }

std::string Edit::getLine(int32_t line) {
    // Length and text are fetched in two calls through the same table reference. An empty line and
    // a length below 0 both read as an empty string.
    const EditServices& table = edits();
    return readText(table.getLineLength(handle, line),
                    [&](char* buffer, int32_t size) { table.getLine(handle, buffer, size, line); });
}

void Edit::limitText(int32_t count) { edits().limitText(handle, count); }

// --- Button, label ---------------------------------------------------------------------------------

Button::Button(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t style, const void* token)
    : Control(parent, id, title, x, y, width, height, style, "hssdk::Button", token) {}

// The state is returned as the host's number and not as a bool, so a value other than 0 and 1
// would come through; setChecked can send just those two.
int32_t Button::isChecked() { return int32_t(buttons().isChecked(handle)); }
void Button::setChecked(bool checked) { buttons().setChecked(handle, checked ? 1 : 0); }

Label::Label(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
             uint32_t style, const void* token)
    : Control(parent, id, title, x, y, width, height, style, "hssdk::Label", token) {}

// --- Slider, scroll bar ---------------------------------------------------------------------------

Slider::Slider(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
               const void* token)
    : Control(parent, id, "", x, y, width, height, style, "hssdk::Slider", token) {}

void Slider::resetValue() { sliders().resetValue(handle); }
double Slider::getValue() { return sliders().getValue(handle); }
void Slider::setValue(double value) { sliders().setValue(handle, value); }
double Slider::getDefaultValue() { return sliders().getDefaultValue(handle); }
void Slider::setDefaultValue(double value) { sliders().setDefaultValue(handle, value); }
double Slider::getMin() { return sliders().getMin(handle); }
double Slider::getMax() { return sliders().getMax(handle); }
void Slider::setRange(double min, double max) { sliders().setRange(handle, min, max); }
int32_t Slider::getPageSize() { return sliders().getPageSize(handle); }
void Slider::setPageSize(int32_t size) { sliders().setPageSize(handle, size); }
// ValueSlider compares this position, not the value, to tell whether a scroll event moved the
// slider.
intptr_t Slider::getPosition() { return sliders().getPosition(handle); }

// LinkScroll builds a ScrollBar on its stack around the event's scrollable, so a handler may use
// these members during the call but must not keep the object's address.
double ScrollBar::getValue() { return bars().getValue(handle); }
void ScrollBar::setValue(double value) { bars().setValue(handle, value); }
double ScrollBar::getMin() { return bars().getMin(handle); }
double ScrollBar::getMax() { return bars().getMax(handle); }
void ScrollBar::setRange(double min, double max) { bars().setRange(handle, min, max); }
int32_t ScrollBar::getPageSize() { return bars().getPageSize(handle); }
void ScrollBar::setPageSize(int32_t size) { bars().setPageSize(handle, size); }
intptr_t ScrollBar::getPosition() { return bars().getPosition(handle); }
int32_t ScrollBar::getId() { return bars().getId(handle); }

// --- Combo box ----------------------------------------------------------------------------------

ComboBox::ComboBox(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                   const void* token)
    : Control(parent, id, "", x, y, width, height, style, "hssdk::ComboBox", token) {}

int32_t ComboBox::getCount() { return combos().getCount(handle); }
int32_t ComboBox::getSelection() { return combos().getSelection(handle); }
int32_t ComboBox::setSelection(int32_t index) { return combos().setSelection(handle, index); }
int32_t ComboBox::addString(const char* text) { return combos().addString(handle, text); }
int32_t ComboBox::deleteString(int32_t index) { return combos().deleteString(handle, index); }
int32_t ComboBox::insertString(int32_t index, const char* text) { return combos().insertString(handle, index, text); }

std::string ComboBox::getItemText(int32_t index) {
    const ComboBoxServices& table = combos();
    // The closure runs before readText returns, which is why it may capture the index and the
    // table by reference.
    return readText(table.getItemTextLength(handle, index),
                    [&](char* buffer, int32_t size) { table.getItemText(handle, index, buffer, size); });
}

void ComboBox::clear() { combos().clear(handle); }
int32_t ComboBox::findStringExact(int32_t start, const char* text) { return combos().findStringExact(handle, start, text); }

// --- Tab control ----------------------------------------------------------------------------------

int32_t TabControl::insertItem(int32_t index, const char* label) { return tabs().insertItem(handle, index, label); }
bool TabControl::setItemText(int32_t index, const char* label) { return tabs().setItemText(handle, index, label) != 0; }
bool TabControl::deleteItem(int32_t index) { return tabs().deleteItem(handle, index) != 0; }
bool TabControl::deleteAllItems() { return tabs().deleteAllItems(handle) != 0; }
int32_t TabControl::getCurFocus() { return tabs().getCurFocus(handle); }
void TabControl::setCurFocus(int32_t index) { tabs().setCurFocus(handle, index); }
int32_t TabControl::getCurSel() { return tabs().getCurSel(handle); }
int32_t TabControl::setCurSel(int32_t index) { return tabs().setCurSel(handle, index); }
int32_t TabControl::getItemCount() { return tabs().getItemCount(handle); }
int32_t TabControl::getRowCount() { return tabs().getRowCount(handle); }
// A null page is passed on as a null handle.
void TabControl::attachPage(int32_t index, Window* page) { tabs().attachPage(handle, index, page ? page->getHandle() : nullptr); }

// --- Grid ------------------------------------------------------------------------------------------

GridControl::GridControl(Window* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t style, const void* token)
    : Control(parent, id, "", x, y, width, height, style, "hssdk::GridControl", token) {}

// The handle the host answers is wrapped with no check here, so a call that finds no cell still
// gives a GridCell object.
GridCell GridControl::createCell() { return GridCell(grids().createCell(handle)); }
GridCell GridControl::getCell(int64_t row, int64_t column) { return GridCell(grids().getCell(handle, row, column)); }
GridCell GridControl::getCellAt(const Point& point) { return GridCell(grids().getCellAt(handle, &point)); }

std::string GridControl::getColumnTitle(int64_t column) {
    char* title = grids().getColumnTitle(handle, column);
    if (!title) return std::string();
    // The title is an allocation handed to the caller, unlike the window texts, which the window
    // owns. It is copied first and freed after, since the string must not read freed memory.
    std::string text(title);
    Allocator::free(title);
    return text;
}

int64_t GridControl::getSelectedCount() { return grids().getSelectedCount(handle); }
bool GridControl::isRowSelected(int64_t row) { return grids().isRowSelected(handle, row) != 0; }
bool GridControl::beginEdit(int64_t row, int64_t column) { return grids().beginEdit(handle, row, column) != 0; }
bool GridControl::editNextCell() { return grids().editNextCell(handle) != 0; }
int64_t GridControl::getEditRow() { return grids().getEditRow(handle); }
int64_t GridControl::getEditColumn() { return grids().getEditColumn(handle); }
int64_t GridControl::getRowCount() { return grids().getRowCount(handle); }
int64_t GridControl::getColumnCount() { return grids().getColumnCount(handle); }
bool GridControl::insertRow(int64_t position, void** cells, int64_t count) {
    return grids().insertRow(handle, position, cells, count) != 0;
}
bool GridControl::insertRow(int64_t position, const std::vector<GridCell>& cells) {
    // An empty row is refused without asking the host. The number of cells is not compared with
    // the column count here.
    if (cells.empty()) return false;
    try {
        // The array of handles is a temporary that ends with this call; the GridCell objects stay
        // with the caller and are only read.
        std::vector<void*> handles;
        handles.reserve(cells.size());
        for (const GridCell& cell : cells) handles.push_back(cell.handle);
        return insertRow(position, handles.data(), int64_t(handles.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool GridControl::getRowCells(int64_t row, std::vector<GridCell>& cells) {
    return takeCells(grids().getRow(handle, row), cells);
}

bool GridControl::getColumnCells(int64_t column, std::vector<GridCell>& cells) {
    return takeCells(grids().getColumn(handle, column), cells);
}

bool GridControl::deleteRow(int64_t row) { return grids().deleteRow(handle, row) != 0; }
void GridControl::deleteAllRows() { grids().deleteAllRows(handle); }
bool GridControl::setCellText(int64_t row, int64_t column, const char* text) {
    return grids().setCellText(handle, row, column, text) != 0;
}
bool GridControl::addColumn(const char* title, int32_t width) { return grids().addColumn(handle, title, width) != 0; }
bool GridControl::addListener(void* context, void* listener, const GridListenerCallbacks* callbacks) {
    return grids().addListener(handle, context, listener, callbacks) != 0;
}
bool GridControl::addListener(GridControlListener* listener) {
    // The context is the address of this wrapper and not the host handle, and the listener is
    // passed as a GridControlListener address together with the shared adapter table.
    return addListener(this, listener, &gridListenerAdapters);
}

// Pass the same address that addListener handed to the host. A class with several bases should
// convert to GridControlListener first, because its own address as a void pointer can differ from
// that of the base.
bool GridControl::removeListener(void* listener) { return grids().removeListener(handle, listener) != 0; }
bool GridControl::sortRows(int64_t column, GridCompareFunction compare, void* data) {
    return grids().sortRows(handle, column, compare, data) != 0;
}

bool GridControl::sortRows(int64_t column, void* data, GridCellComparison comparison) {
    // The comparison and its data travel to the adapter through the host's single context word.
    // The struct is on the stack, so this relies on the table finishing all comparisons before
    // sortRows returns.
    struct SortContext {
        GridCellComparison comparison;
        void* data;
    } context{comparison, data};
    // The lambda captures nothing, which is what lets it convert to the host's plain function
    // pointer. It wraps both raw handles for the typed comparison and returns the result
    // unchanged, so the sign has the meaning the host gives it.
    const GridCompareFunction adapter = [](void* a, void* b, int64_t sorted, void* contextWord) -> int32_t {
        auto* sort = static_cast<SortContext*>(contextWord);
        GridCell first(a);
        GridCell second(b);
        return sort->comparison(first, second, sorted, sort->data);
    };
    return sortRows(column, adapter, &context);
}

// --- Numeric edit ------------------------------------------------------------------------------

// The SDK's names of the modes are the numberings the shared rules map.
static_assert(NumFormatEdit::wholeNumber == helioscribe::system::fieldMode::whole &&
              NumFormatEdit::fractionNumber == helioscribe::system::fieldMode::fraction &&
              NumFormatEdit::decimalNumber == helioscribe::system::fieldMode::decimal);
// Cell modes have a numbering of their own with one more entry, for any text, so they are pinned
// apart from the field modes above. A change on either side stops the build here.
static_assert(GridCell::anyText == helioscribe::system::editMode::anyText &&
              GridCell::wholeNumber == helioscribe::system::editMode::whole &&
              GridCell::fractionNumber == helioscribe::system::editMode::fraction &&
              GridCell::decimalNumber == helioscribe::system::editMode::decimal);

// The decimal separator is read once, at construction; an object made before a change of locale
// goes on reading with the old one.
NumFormatEdit::NumFormatEdit(void* handle)
    : Edit(handle), decimalPoint(helioscribe::system::localeDecimalSeparator()),
      typing_(std::make_unique<helioscribe::system::TypingMemory>()) {}

NumFormatEdit::NumFormatEdit(Window* parent, int32_t id, const char* text, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint32_t style, const void* token)
    : Edit(parent, id, text, x, y, width, height, style, token),
      decimalPoint(helioscribe::system::localeDecimalSeparator()),
      typing_(std::make_unique<helioscribe::system::TypingMemory>()) {}

// Defined here because unique_ptr needs the complete TypingMemory type to delete it, and this file
// has that type.
NumFormatEdit::~NumFormatEdit() = default;

void NumFormatEdit::setValue(int value) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes are
    // enough. The text shows the integer exactly, so the memory gets the value itself with no
    // reading back.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    windows().setText(handle, text);
    typing_->written(value);
}

void NumFormatEdit::setValue(double value, const char* format) {
    char text[201] = {};
    std::snprintf(text, 200, format ? format : "", value);
    // The exponent is taken out before the text is shown, as a format such as %g can produce one.
    windows().setText(handle, helioscribe::system::withoutExponent(text).c_str());
    // The memory gets the number read back from the field, because the format may have rounded it:
    // 1.239 with %.2f shows 1.24, and 1.24 is what later typing must be compared with. The text
    // must therefore be set first.
    typing_->written(readNumber());
}

// A field with no readable number gives 0.0, the same as a typed zero; readNumber keeps the two
// apart.
double NumFormatEdit::getValue() { return readNumber().value_or(0.0); }

std::optional<double> NumFormatEdit::numberBeforeTyping() { return typing_->numberBeforeTyping(readNumber()); }

void NumFormatEdit::onFocusGained(Window*) { typing_->focusGained(); }

bool NumFormatEdit::acceptChar(uint32_t code) {
    // The mode is looked up for every character, so a change of mode takes effect at the next key.
    return helioscribe::system::takesKey(helioscribe::system::kindOfFieldMode(mode), code);
}

std::optional<double> NumFormatEdit::readNumber() {
    // Reads the field's present text each time, first line only, under the rules of the current
    // mode. No value means that the text is not a number in that mode.
    return helioscribe::system::readOneNumber(getLine(0), decimalPoint, helioscribe::system::kindOfFieldMode(mode));
}

void NumFormatEdit::showValid(bool valid) {
    if (valid) {
        setColor("default", 0);
        return;
    }
    setColor("text", helioscribe::system::wrongNumberText);
    setColor("background", helioscribe::system::wrongNumberBackground);
}

void NumFormatEdit::refuse() {
    showValid(false);
    // The shared routine works on the Win32 window, hence getHwnd and not the host handle that the
    // other calls use.
    helioscribe::system::refuseNumberBox(static_cast<HWND>(getHwnd()));
}

EventTable& NumFormatEdit::getEventSupport() {
    // The table belongs to this class alone and is shared by its objects. Returning a base class's
    // table would be wrong: once that is marked as registered, the bindings below would never be
    // added to it.
    static EventTable events;
    return events;
}

void NumFormatEdit::registerEvents() {
    // The table stores bare pointers to the links, so they must be static and outlive every
    // window. Nothing is taken over from a base class here; an event without a binding in this
    // table, such as key up, goes to defaultEvent.
    static LinkKey<NumFormatEdit> key(&NumFormatEdit::onKey);
    static LinkFocus<NumFormatEdit> focus(&NumFormatEdit::onFocusGained);
    addLink(kEventKeyDown, &key);
    addLink(kEventFocusGained, &focus);
}

void NumFormatEdit::onKey(int key, bool isChar) {
    // Event 9 carries both key presses and characters. Among the presses only 46, the virtual-key
    // code of Delete, goes on, because it changes the text without producing a character; arrows
    // and the like go straight to the host. As a character, 46 is the full stop and must pass
    // acceptChar.
    if (!isChar && key != 46) {
        defaultEvent(kEventKeyDown, 0);
        return;
    }
    // Ctrl+A, whose character the edit control itself ignores, selects the
    // whole text.
    if (isChar && key == 1) {
        setSelection(0, -1);
        return;
    }
    // A refused character never reaches defaultEvent, so the text stays as it is and the parent
    // hears nothing. Control characters such as backspace (8) take this path too, so acceptChar
    // has to let them through.
    if (isChar && !acceptChar(uint32_t(key))) return;
    int32_t start = 0, end = 0;
    getSelection(start, end);
    // The order matters: number and selection must be recorded before defaultEvent, which lets the
    // edit control change the text, and the new selection end can be read only after it.
    typing_->beforeKey(readNumber(), start, end);
    defaultEvent(kEventKeyDown, 0);
    getSelection(start, end);
    typing_->afterKey(end);
    Window* parent = getParent();
    // The parent is told only when notifyParent is exactly 1, and after the text has changed, so
    // its handler can read the new value with getValue.
    if (!parent || notifyParent != 1) return;
    // Code 0, the control's id and its host handle come first, followed by the key. Going through
    // uint32_t keeps a negative id from being sign-extended: -1 arrives as 4294967295. Delete and
    // a full stop both arrive as key 46.
    NumFormatNotifyRecord record{{0, uint64_t(uint32_t(windows().getId(handle))), handle}, uint32_t(key)};
    // The record is on the stack, so it has to be sent and not posted: sendEvent returns after the
    // parent's callback has run, while a posted event would find the record gone.
    windows().sendEvent(parent->getHandle(), kEventNotify, reinterpret_cast<intptr_t>(&record));
}

// --- Factories -----------------------------------------------------------------------------------

Window* DefaultWindowFactory::create(void* handle, const char* name) {
    struct Kind {
        const char* name;
        Window* (*make)(void*);
    };
    // Names are matched exactly, case included, and a null or unknown name falls through to a
    // plain Window. A NumFormatEdit is never made here, since its host class is also
    // "hssdk::Edit"; a caller who wants one passes a factory of its own. The objects are only
    // built here, and getControlOf registers them.
    static const Kind kinds[] = {
        {"hssdk::Edit", [](void* h) -> Window* { return new Edit(h); }},
        {"hssdk::Button", [](void* h) -> Window* { return new Button(h); }},
        {"hssdk::Label", [](void* h) -> Window* { return new Label(h); }},
        {"hssdk::Static", [](void* h) -> Window* { return new Control(h); }},
        {"hssdk::Slider", [](void* h) -> Window* { return new Slider(h); }},
        {"hssdk::ComboBox", [](void* h) -> Window* { return new ComboBox(h); }},
        {"hssdk::TabControl", [](void* h) -> Window* { return new TabControl(h); }},
        {"hssdk::GridControl", [](void* h) -> Window* { return new GridControl(h); }},
    };
    for (const Kind& kind : kinds)
        if (name && std::strcmp(name, kind.name) == 0) return kind.make(handle);
    return new Window(handle);
}

Window* getControlOf(Window& owner, int32_t id, WindowFactory* factory) {
    static DefaultWindowFactory defaultFactory;
    void* control = windows().getControl(owner.getHandle(), id, factory);
    if (!control) return nullptr;
    // A client that is already registered wins, so repeated calls give the same object and the
    // factory is asked only the first time. Its type therefore depends on whoever wrapped the
    // control first.
    if (Window* window = Window::registered(control)) return window;
    WindowFactory& maker = factory ? *factory : defaultFactory;
    Window* made = maker.create(control, windows().getClassName(control));
    try {
        ObjectUtil::add(control, made);
    } catch (...) {
        // A client the registry did not take has no owner, so it is deleted before the exception
        // goes on to the caller. The host control itself is not touched.
        delete made;
        throw;
    }
    return made;
}

Window* Dialog::getControl(int32_t id, WindowFactory* factory) { return getControlOf(*this, id, factory); }
Window* Form::getControl(int32_t id, WindowFactory* factory) { return getControlOf(*this, id, factory); }

// --- Value slider --------------------------------------------------------------------------------

void ValueSlider::attach(Slider* s, Edit* e, Window* l, const char* f, double value, double min, double max, void* d) {
    // The slider is required; edit and label may each be null. The format pointer is stored and
    // not copied, so its text must outlive this object.
    slider = s;
    edit = e;
    label = l;
    format = f;
    data = d;
    slider->setRange(min, max);
    // A start value outside the range is replaced by the minimum and not by the nearest end: 7 in
    // a range of 0 to 5 starts at 0. A NaN fails both comparisons and also gives the minimum.
    slider->setDefaultValue(min <= value && value <= max ? value : min);
    slider->setValue(slider->getDefaultValue());
    position = slider->getPosition();
    reset();
}

void ValueSlider::showText(const char* text) {
    // The edit takes precedence, and the label is written only when there is no edit. The colours
    // are reset along with the text, so marks left by a refused entry do not stay on a value set
    // from here.
    if (edit) {
        edit->setColor("default", 0);
        edit->setText(text);
    } else if (label) {
        label->setText(text);
    }
}

void ValueSlider::onScroll() {
    intptr_t now = slider->getPosition();
    std::string text = formatted(format, slider->getValue());
    // A missing format or a failed conversion leaves the old text in place instead of blanking it.
    if (!text.empty()) showText(text.c_str());
    if (edit) edit->update();
    // A scroll event that leaves the slider where it was refreshes the text but is no change.
    // Moving from 10 to 12 stores 12 and sets changed; a second event at 12 does not set it again,
    // and nothing here clears it.
    if (now != position) {
        position = now;
        changed = 1;
    }
}

void ValueSlider::setValue(double value, bool updateText) {
    double current = slider->getValue();
    bool moved = !(value == current);
    if (moved) slider->setValue(value);
    // Read back after the move, so that the next scroll event at this same place is not taken for
    // a change.
    position = slider->getPosition();
    if (updateText) {
        // The text is made from the value passed in and not from what the slider reports
        // afterwards.
        std::string text = formatted(format, value);
        if (!text.empty()) showText(text.c_str());
    }
    // The flag is overwritten either way: setting the value the slider already has clears a change
    // that an earlier scroll left.
    changed = moved ? 1 : 0;
}

void ValueSlider::reset() {
    setValue(slider->getDefaultValue(), true);
    // setValue marks a change whenever the slider was away from its default, so the flag has to be
    // cleared after that call and not before it.
    changed = 0;
}

int ValueSlider::formatValue(int size, char* buffer) {
    if (!buffer || size <= 0) return 0;
    // The result is the full length of the text even when the buffer cuts it: 12.50 in a buffer of
    // 4 leaves "12." and returns 5. A caller detects the cut by a result of at least size.
    int count = std::snprintf(buffer, size_t(size), format ? format : "", slider->getValue());
    // After a formatting error the buffer's content cannot be relied on, so it is made an empty
    // string; the negative result is still returned.
    if (count < 1) buffer[0] = '\0';
    return count;
}

} // namespace hssdk
