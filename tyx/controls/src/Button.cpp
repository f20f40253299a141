// Button: a thin wrapper; owner drawing comes from Control.

#include "tyx/Button.h"

namespace tyx {

// Adapts Control for buttons: an object can be built around an existing handle, from full creation
// values, with WS_VISIBLE always added, or from an item id, while event registration is left
// wholly to Control.
TYX_DISPATCH_TOKEN(Button)

void* Button::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Button*>(this) : Control::CastTo(token);
}

void Button::RegisterEvents() { Control::RegisterEvents(); }

Button::Button(HWND hwnd, Application* application) : Control(hwnd, application) {}

Button::Button(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
               Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module) {}

Button::Button(Window* parent, int id, Module* module) : Control(parent, id, module) {}

} // namespace tyx
