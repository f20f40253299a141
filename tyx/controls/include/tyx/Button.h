#pragma once
// Button: the framework object of a Win32 "BUTTON" control (push buttons,
// check boxes, owner-drawn buttons through Control's owner-draw
// operations). GUI thread only.

#include "tyx/Control.h"

namespace tyx {

class TYX_API Button : public Control {
    TYX_DISPATCH_CLASS(Button)
public:
    Button(HWND hwnd, Application* application);
    // A new child; WS_VISIBLE is added.
    Button(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
           Module* module = nullptr);
    // The parent's dialog item with the id.
    Button(Window* parent, int id, Module* module = nullptr);

    const wchar_t* GetClassName() const override { return L"BUTTON"; }
};

} // namespace tyx
