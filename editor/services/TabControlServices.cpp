// "hssdk::TabControl": tabs with UTF-8 labels, selection and focus, and
// plug-in windows placed on the pages of the tabs.

#include "services/ControlHandles.h"
#include "services/ControlTables.h"
#include "services/ServiceEntry.h"

#include "helioscribe/system/Utf.h"
#include "tyx/TabControl.h"

#include <commctrl.h>

#include <string>

namespace helioscribe::services {

namespace {

tyx::TabControl& tabsOf(void* handle) { return controlOf<tyx::TabControl>(handle, "tab control"); }

// The answer -1 is ambiguous for some messages: TCM_GETCURSEL also gives it when no tab is
// selected, so it does not prove that an exception was caught.
int32_t send(void* tabs, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return serviceEntry<int32_t>(-1, [&] { return int32_t(tabsOf(tabs).SendMessage(message, wParam, lParam)); });
}

int32_t sendItem(void* tabs, UINT message, int32_t index, const char* label) {
    return serviceEntry<int32_t>(-1, [&] {
        tyx::TabControl& control = tabsOf(tabs);
        // A null label counts as empty text. The string must live until SendMessage returns, since
        // the item only points into its buffer.
        std::wstring text = label ? system::utf8ToWide(label) : std::wstring();
        TCITEMW item{};
        // Only the text is marked valid, so setting an item leaves its image and its data as they
        // were.
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        // The meaning of the answer depends on the message: inserting gives the new tab's index or
        // -1, while setting the text gives non-zero for success and 0 for refusal.
        return int32_t(control.SendMessage(message, WPARAM(INT_PTR(index)), reinterpret_cast<LPARAM>(&item)));
    });
}

int32_t insertItem(void* tabs, int32_t index, const char* label) { return sendItem(tabs, TCM_INSERTITEMW, index, label); }
int32_t setItemText(void* tabs, int32_t index, const char* label) { return sendItem(tabs, TCM_SETITEMW, index, label); }
int32_t deleteItem(void* tabs, int32_t index) { return send(tabs, TCM_DELETEITEM, WPARAM(INT_PTR(index))); }
int32_t deleteAllItems(void* tabs) { return send(tabs, TCM_DELETEALLITEMS); }
int32_t getCurFocus(void* tabs) { return send(tabs, TCM_GETCURFOCUS); }
int32_t setCurFocus(void* tabs, int32_t index) { return send(tabs, TCM_SETCURFOCUS, WPARAM(INT_PTR(index))); }
int32_t getCurSel(void* tabs) { return send(tabs, TCM_GETCURSEL); }
// Unlike TCM_SETCURFOCUS, this message makes the control send no selection-change notifications.
// It answers the index selected before, or -1.
int32_t setCurSel(void* tabs, int32_t index) { return send(tabs, TCM_SETCURSEL, WPARAM(INT_PTR(index))); }
int32_t getItemCount(void* tabs) { return send(tabs, TCM_GETITEMCOUNT); }
int32_t getRowCount(void* tabs) { return send(tabs, TCM_GETROWCOUNT); }

int32_t attachPage(void* tabs, int32_t index, void* window) {
    return serviceEntry<int32_t>(0, [&] {
        // A null window passes a null page for the index. Success and failure both answer 0, so
        // only the failure text tells of an exception.
        tabsOf(tabs).SetPage(index, window ? &windowOf(window) : nullptr);
        return 0;
    });
}

// Fills its slot with a callable function that ignores its arguments, so a call through the table
// does not meet a null pointer.
int32_t ignorePage(void*, int32_t, void*) { return 0; }

// Filled by position; setCurFocus and setCurSel share a signature, so the compiler would not
// notice a swap.
const hssdk::TabControlServices table{insertItem, setItemText,  deleteItem,  deleteAllItems, getCurFocus, setCurFocus,
                                      getCurSel,  setCurSel,    getItemCount, getRowCount,   attachPage,  ignorePage};


[[maybe_unused]] const bool tabControlRegistered = registerServiceTable("hssdk::TabControl", &table);

} // namespace

const hssdk::TabControlServices& tabControlServicesTable() { return table; }

} // namespace helioscribe::services
