// "hssdk::ComboBox": the list of a plug-in's combo box, texts in UTF-8.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"

#include "tyx/ComboBox.h"

namespace helioscribe::services {

namespace {

// The messages sent straight to the window.
int32_t send(void* combo, UINT message, WPARAM wParam = 0) {
    // The failure answer -1 equals CB_ERR, so a null handle and a message the combo box refuses
    // look the same to the plug-in. The handle's class is not checked on this path.
    return serviceEntry<int32_t>(-1, [&] { return int32_t(SendMessageW(windowOf(combo).GetHandle(), message, wParam, 0)); });
}

// Throws for a null handle or another kind of control, so it may only be called inside a
// serviceEntry body.
tyx::ComboBox& comboOf(void* handle) { return controlOf<tyx::ComboBox>(handle, "combo box"); }

int32_t getCount(void* combo) { return send(combo, CB_GETCOUNT); }
int32_t getSelection(void* combo) { return send(combo, CB_GETCURSEL); }
// The index is sign-extended to the width of WPARAM. With -1 the control clears its selection and
// answers CB_ERR, although nothing failed.
int32_t setSelection(void* combo, int32_t index) { return send(combo, CB_SETCURSEL, WPARAM(INT_PTR(index))); }
int32_t deleteString(void* combo, int32_t index) { return send(combo, CB_DELETESTRING, WPARAM(INT_PTR(index))); }
int32_t clear(void* combo) { return send(combo, CB_RESETCONTENT); }

int32_t addString(void* combo, const char* text) {
    return serviceEntry<int32_t>(-1, [&] { return int32_t(comboOf(combo).AddString(text)); });
}

int32_t insertString(void* combo, int32_t index, const char* text) {
    return serviceEntry<int32_t>(-1, [&] { return int32_t(comboOf(combo).InsertString(index, text)); });
}

int32_t getItemTextLength(void* combo, int32_t index) {
    // A failure answers 0 here, not -1, and so reads like an item without text.
    return serviceEntry<int32_t>(0, [&] { return int32_t(comboOf(combo).GetItemTextLength(index)); });
}

int32_t getItemText(void* combo, int32_t index, char* buffer, int32_t size) {
    return serviceEntry<int32_t>(-1, [&] {
        tyx::ComboBox& box = comboOf(combo);
        auto length = int32_t(box.SendMessage(CB_GETLBTEXTLEN, WPARAM(INT_PTR(index)), 0));
        // The answer is the length the control reports, not the number of bytes copied. A null
        // buffer or a size of 1 or less gets nothing written but still gets the length.
        if (length != CB_ERR && size > 1 && buffer && index >= 0) copyText(box.GetItemText(index).CStr(), buffer, size);
        return length;
    });
}

int32_t findStringExact(void* combo, int32_t start, const char* text) {
    return serviceEntry<int32_t>(-1, [&] { return int32_t(comboOf(combo).FindStringExact(start, text)); });
}

const hssdk::ComboBoxServices table{getCount,          getSelection, setSelection, addString, deleteString, insertString,
                                    getItemTextLength, getItemText,  clear,        findStringExact};


[[maybe_unused]] const bool comboBoxRegistered = registerServiceTable("hssdk::ComboBox", &table);

} // namespace

const hssdk::ComboBoxServices& comboBoxServicesTable() { return table; }

} // namespace helioscribe::services
