// ComboBox: one message per operation, texts converted at the call.

#include "tyx/ComboBox.h"

#include <vector>

namespace tyx {

// Turns combo box operations into synchronous window messages, so they need an existing window.
// Operations that take a text go through SendText, which converts it from UTF-8 for the length of
// the call; GetItemText goes the other way and asks the control for the length first.
TYX_DISPATCH_TOKEN(ComboBox)

void* ComboBox::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<ComboBox*>(this) : Control::CastTo(token);
}

void ComboBox::RegisterEvents() { Control::RegisterEvents(); }

ComboBox::ComboBox(HWND hwnd, Application* application) : Control(hwnd, application) {}

ComboBox::ComboBox(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                   int id, Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module) {}

ComboBox::ComboBox(Window* parent, int id, Module* module) : Control(parent, id, module) {}

// The control's answer is handed back unchanged, so CB_ERR (-1) or CB_ERRSPACE (-2) reaches the
// caller of AddString and the others.
int ComboBox::SendText(UINT message, WPARAM wParam, const char* text) const {
    std::wstring wide = utf8ToWide(text);
    return int(SendMessageW(GetHandle(), message, wParam, reinterpret_cast<LPARAM>(wide.c_str())));
}

int ComboBox::AddString(const char* text) { return SendText(CB_ADDSTRING, 0, text); }

int ComboBox::InsertString(int index, const char* text) { return SendText(CB_INSERTSTRING, WPARAM(index), text); }

int ComboBox::SelectString(int start, const char* text) { return SendText(CB_SELECTSTRING, WPARAM(start), text); }

int ComboBox::FindString(int start, const char* text) const { return SendText(CB_FINDSTRING, WPARAM(start), text); }

int ComboBox::FindStringExact(int start, const char* text) const {
    return SendText(CB_FINDSTRINGEXACT, WPARAM(start), text);
}

int ComboBox::Dir(UINT attributes, const char* specification) {
    return SendText(CB_DIR, WPARAM(attributes), specification);
}

String ComboBox::GetItemText(int index) const {
    LRESULT length = SendMessageW(GetHandle(), CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length < 0)
        return String();
    // Two elements beyond the reported length leave room for the terminating null: a text of 5
    // characters gets 7, and a copied count of 7 or more is refused below.
    std::vector<wchar_t> buffer(size_t(length) + 2, L'\0');
    LRESULT copied = SendMessageW(GetHandle(), CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied < 0 || size_t(copied) >= buffer.size())
        return String();
    return String(buffer.data(), size_t(copied));
}

// Measures what GetItemText returns, so an index the control rejects gives 0 instead of CB_ERR.
int ComboBox::GetItemTextLength(int index) const { return int(GetItemText(index).Length()); }

} // namespace tyx
