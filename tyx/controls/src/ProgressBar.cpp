// ProgressBar: range and position, kept and sent.

#include "tyx/ProgressBar.h"

#include <commctrl.h>

namespace tyx {

// Wraps the system's progress bar: each setter stores its values in the object and then sends them
// to the window.
TYX_DISPATCH_TOKEN(ProgressBar)

void* ProgressBar::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<ProgressBar*>(this) : Control::CastTo(token);
}

void ProgressBar::RegisterEvents() { Control::RegisterEvents(); }

ProgressBar::ProgressBar(HWND hwnd, Application* application) : Control(hwnd, application) {}

// WS_VISIBLE is added to any style the caller passes, so the bar is created visible even if the
// flag was left out.
ProgressBar::ProgressBar(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                         int id, Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module) {}

ProgressBar::ProgressBar(Window* parent, int id, Module* module) : Control(parent, id, module) {}

ProgressBar::ProgressBar(Window* parent, int id, int x, int y, int cx, int cy, Module* module)
    : Control(parent, "", WS_VISIBLE, 0, x, y, cx, cy, id, module) {}

// PBM_SETRANGE would cut both ends to 16 bits.
void ProgressBar::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    SendMessageW(GetHandle(), PBM_SETRANGE32, WPARAM(minimum), LPARAM(maximum));
}

void ProgressBar::SetPos(int position) {
    // Keeps the position as given, while the control limits its own to the range: with 0 to 100, a
    // position of 150 is stored as 150 and shown as 100.
    position_ = position;
    SendMessageW(GetHandle(), PBM_SETPOS, WPARAM(position), 0);
}

} // namespace tyx
