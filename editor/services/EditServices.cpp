// "hssdk::Edit": selection, clipboard, undo, modification, read-only, line
// and limit operations of a plug-in's edit field. Lines are read and
// replacement text is taken in UTF-8.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"

#include "helioscribe/system/Utf.h"
#include "tyx/Edit.h"

#include <string>

namespace helioscribe::services {

namespace {

// The handle is resolved inside the lambda, so a failure in windowOf also falls under
// serviceEntry.
intptr_t send(void* edit, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return serviceEntry<intptr_t>(0, [&] { return intptr_t(windowOf(edit).SendMessage(message, wParam, lParam)); });
}

tyx::Edit& editOf(void* handle) { return controlOf<tyx::Edit>(handle, "edit"); }

void getSelection(void* edit, int32_t* start, int32_t* end) {
    serviceEntry([&] {
        // EM_GETSEL packs both positions into one value of two 16-bit halves: 0x00050002 gives
        // start 2 and end 5. Either output pointer may be null.
        auto selection = DWORD(windowOf(edit).SendMessage(EM_GETSEL, 0, 0));
        if (start) *start = int32_t(LOWORD(selection));
        if (end) *end = int32_t(HIWORD(selection));
    });
}

intptr_t setSelection(void* edit, int32_t start, int32_t end) {
    // The signed value is widened, so -1 stays -1 for the control: start 0 with end -1 selects
    // everything, start -1 drops the selection.
    return send(edit, EM_SETSEL, WPARAM(INT_PTR(start)), LPARAM(end));
}

// The text crosses the table as UTF-8, as every other text does; the edit
// takes UTF-16.
intptr_t replaceSelection(void* edit, const char* text, int32_t canUndo) {
    return serviceEntry<intptr_t>(0, [&] {
        // Null text counts as empty and so deletes the selection. The wide string outlives the
        // call, as SendMessage returns after the edit has used it.
        std::wstring wide = text ? system::utf8ToWide(text) : std::wstring();
        return intptr_t(windowOf(edit).SendMessage(EM_REPLACESEL, WPARAM(canUndo), reinterpret_cast<LPARAM>(wide.c_str())));
    });
}

// The clipboard messages have no useful answer; the queries further down, such as canUndo and
// isModified, answer through the returned value.
intptr_t clear(void* edit) { return send(edit, WM_CLEAR); }
intptr_t copy(void* edit) { return send(edit, WM_COPY); }
intptr_t cut(void* edit) { return send(edit, WM_CUT); }
intptr_t paste(void* edit) { return send(edit, WM_PASTE); }
intptr_t undo(void* edit) { return send(edit, EM_UNDO); }
intptr_t canUndo(void* edit) { return send(edit, EM_CANUNDO); }
intptr_t emptyUndoBuffer(void* edit) { return send(edit, EM_EMPTYUNDOBUFFER); }
intptr_t isModified(void* edit) { return send(edit, EM_GETMODIFY); }
intptr_t setModified(void* edit, int32_t flag) { return send(edit, EM_SETMODIFY, WPARAM(flag)); }
intptr_t setReadOnly(void* edit, int32_t flag) { return send(edit, EM_SETREADONLY, WPARAM(flag)); }
intptr_t getFirstVisibleLine(void* edit) { return send(edit, EM_GETFIRSTVISIBLELINE); }
intptr_t getLineCount(void* edit) { return send(edit, EM_GETLINECOUNT); }
// A count of 0 asks for the control's largest limit. The limit holds for typing and pasting, and
// text already there is not cut.
intptr_t limitText(void* edit, int32_t count) { return send(edit, EM_LIMITTEXT, WPARAM(count)); }

int32_t getLineLength(void* edit, int32_t line) {
    // EM_LINELENGTH expects a character index, whereas this entry takes a line number, so the call
    // goes through the framework's edit.
    return serviceEntry<int32_t>(0, [&] { return int32_t(editOf(edit).GetLineLength(line)); });
}

void getLine(void* edit, char* buffer, int32_t size, int32_t line) {
    serviceEntry([&] {
        tyx::Edit& field = editOf(edit);
        // A size of 1 would hold just the terminator. In that case, or with a negative line or
        // null buffer, nothing is written, so the caller must not expect a terminated buffer.
        if (size > 1 && buffer && line >= 0) copyText(field.GetLine(line).CStr(), buffer, size);
    });
}

// Filled by position, so the order must match the members of EditServices. Many entries share one
// signature, and the compiler would not notice two of them swapped.
const hssdk::EditServices table{getSelection, setSelection, replaceSelection, clear,         copy,
                                cut,          paste,        undo,             canUndo,       emptyUndoBuffer,
                                isModified,   setModified,  setReadOnly,      getFirstVisibleLine,
                                getLineCount, getLineLength, getLine,         limitText};


[[maybe_unused]] const bool editRegistered = registerServiceTable("hssdk::Edit", &table);

} // namespace

const hssdk::EditServices& editServicesTable() { return table; }

} // namespace helioscribe::services
