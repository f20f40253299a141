// ListView: one LVM_ message per operation.

#include "tyx/ListView.h"

#include <commctrl.h>

#include <string>

namespace tyx {

// Wraps a Windows list-view control, keeping no copy of its contents: item, column and state calls
// each become a synchronous window message to the handle, and the control's answer is returned as
// it comes. Text enters as UTF-8 and is converted to UTF-16 for the wide messages. Item inserts
// and updates share sendItem, which fills one record for both.
TYX_DISPATCH_TOKEN(ListView)

void* ListView::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<ListView*>(this) : Control::CastTo(token);
}

void ListView::RegisterEvents() { Control::RegisterEvents(); }

ListView::ListView(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                   int id, Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module) {}

ListView::ListView(Window* parent, int id, Module* module) : Control(parent, id, module) {}

ListView::ListView(HWND hwnd, Application* application) : Control(hwnd, application) {}

namespace {

int sendItem(HWND hwnd, UINT message, UINT mask, int item, int subItem, const char* text, int image, UINT state,
             UINT stateMask, LPARAM lParam) {
    // The record points into this local string, which is enough because SendMessageW returns only
    // after the control has handled the message.
    std::wstring wide = utf8ToWide(text);
    LVITEMW record{};
    // The mask tells the control which of the fields below to read, so filling them all does no
    // harm.
    record.mask = mask;
    record.iItem = item;
    record.iSubItem = subItem;
    record.state = state;
    record.stateMask = stateMask;
    record.pszText = wide.data();
    record.iImage = image;
    record.lParam = lParam;
    // An insert answers with the new index or -1, a set with TRUE or FALSE.
    return int(SendMessageW(hwnd, message, 0, reinterpret_cast<LPARAM>(&record)));
}

} // namespace

int ListView::InsertItem(UINT mask, int item, const char* text, UINT state, UINT stateMask, int image,
                         LPARAM lParam) {
    return sendItem(GetHandle(), LVM_INSERTITEMW, mask, item, 0, text, image, state, stateMask, lParam);
}

int ListView::SetItem(int item, int subItem, UINT mask, const char* text, int image, UINT state, UINT stateMask,
                      LPARAM lParam) {
    return sendItem(GetHandle(), LVM_SETITEMW, mask, item, subItem, text, image, state, stateMask, lParam);
}

int ListView::SetItemText(int item, int subItem, const char* text) {
    std::wstring wide = utf8ToWide(text);
    LVITEMW record{};
    record.iSubItem = subItem;
    record.pszText = wide.data();
    return int(SendMessageW(GetHandle(), LVM_SETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&record)));
}

String ListView::GetItemText(int item, int subItem) const {
    // Room for 4095 characters and a terminator; longer text is cut. The buffer starts zeroed, so
    // a failed call yields an empty string.
    std::wstring buffer(4096, L'\0');
    LVITEMW record{};
    record.iSubItem = subItem;
    record.pszText = buffer.data();
    record.cchTextMax = int(buffer.size());
    SendMessageW(GetHandle(), LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&record));
    buffer.back() = L'\0';
    return String(buffer.c_str());
}

int ListView::SetItemState(int item, UINT state, UINT stateMask) {
    LVITEMW record{};
    record.state = state;
    record.stateMask = stateMask;
    // An item of -1 applies the change to all items; only bits in stateMask change.
    return int(SendMessageW(GetHandle(), LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&record)));
}

int ListView::InsertColumn(int index, UINT mask, const char* text, int format, int width, int subItem) {
    std::wstring wide = utf8ToWide(text);
    LVCOLUMNW column{};
    column.mask = mask;
    column.fmt = format;
    column.cx = width;
    column.pszText = wide.data();
    column.iSubItem = subItem;
    return int(SendMessageW(GetHandle(), LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column)));
}

} // namespace tyx
