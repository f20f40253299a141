#pragma once
// ComboBox: the framework object of a Win32 "COMBOBOX" control: items,
// selection and search with UTF-8 texts (null is the empty text). Each
// operation returns the control's answer; a search that finds nothing
// answers CB_ERR. GUI thread only.

#include "tyx/Control.h"
#include "tyx/String.h"

namespace tyx {

class TYX_API ComboBox : public Control {
    TYX_DISPATCH_CLASS(ComboBox)
public:
    ComboBox(HWND hwnd, Application* application);
    // A new child; WS_VISIBLE is added.
    ComboBox(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
             Module* module = nullptr);
    // The parent's dialog item with the id.
    ComboBox(Window* parent, int id, Module* module = nullptr);

    const wchar_t* GetClassName() const override { return L"COMBOBOX"; }
    // Nothing to make: a combo box's parts are its class's.
    void SetupWindow() override {}

    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int SelectString(int start, const char* text);
    // The first item from start on that begins with the text.
    int FindString(int start, const char* text) const;
    // The first item from start on equal to the text, case ignored.
    int FindStringExact(int start, const char* text) const;
    int Dir(UINT attributes, const char* specification);
    // "" for an index the control does not have.
    String GetItemText(int index) const;
    // In UTF-8 bytes.
    int GetItemTextLength(int index) const;

private:
    int SendText(UINT message, WPARAM wParam, const char* text) const;
};

} // namespace tyx
