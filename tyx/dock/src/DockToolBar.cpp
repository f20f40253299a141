// DockToolBar: a tool bar sized from its buttons for the side it docks on.

#include "tyx/DockToolBar.h"

#include <algorithm>

namespace tyx {

DockToolBar::DockToolBar(Window* parent, int id, DWORD style, Application* application)
    : ToolBar(parent, id, style, application) {
    DWORD& windowStyle = Attributes().style;
    // The reference writes straight into the stored attributes. Clearing WS_VISIBLE keeps the bar
    // hidden at creation; AdaptToSide or Show makes it visible later.
    windowStyle = (windowStyle | TBSTYLE_WRAPABLE | TBSTYLE_FLAT) & ~DWORD(WS_VISIBLE);
    SetBackgroundColor(GetBackgroundColor());
}

DockToolBar::~DockToolBar() = default;

// --- DockControlInterface ----------------------------------------------------------------

void DockToolBar::CalcSize(const SIZE*, SIZE* out, int mode) {
    // Only the low 16 bits select a case, so 0x1000C acts as 12. A mode without a case leaves *out
    // as the caller set it.
    switch (uint16_t(mode)) {
    case 6:
        *out = SIZE{0, WindowSize().cy};
        break;
    case 7:
        *out = SIZE{WindowSize().cx, 0};
        break;
    case 8:
    case 10:
    case 11:
        *out = WindowSize();
        break;
    // Modes 12 and 13 force a row or a column whatever the side; the group below lets GetSide()
    // decide.
    case 12:
        CalcRowSize(out);
        break;
    case 13:
        CalcColumnSize(out);
        break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
        CalcLayoutSize(out);
        break;
    default:
        break;
    }
}

void DockToolBar::GetSize(RECT* out) const { *out = Window::GetWindowRect(GetHandle()); }

void DockToolBar::SetPosition(const POINT* position, bool show) { MoveDockWindow(GetHandle(), position, show); }

void DockToolBar::SetSize(const SIZE* size, bool show) { SizeDockWindow(GetHandle(), size, show); }

COLORREF DockToolBar::GetBackgroundColor() const { return GetSysColor(COLOR_BTNFACE); }

bool DockToolBar::OnIdle(int count) { return ToolBar::OnIdle(count); }

bool DockToolBar::IsCreated() const { return GetHandle() != nullptr; }

bool DockToolBar::Create() { return Window::Create(); }

void DockToolBar::Show(bool show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

// The argument is ignored: the size follows what GetSide() returns during the call, so the side
// must be up to date first.
void DockToolBar::SetDockState(int) { AdaptToSide(); }

void DockToolBar::RefreshBackground(WPARAM, const char*) { SetBackgroundColor(GetBackgroundColor()); }

// --- Layout ----------------------------------------------------------------------------------

void DockToolBar::AdaptToSide() {
    // Zeroed because CalcLayoutSize writes nothing for a side it does not list; the bar then
    // shrinks to 0 by 0.
    SIZE size{};
    CalcLayoutSize(&size);
    // SWP_NOMOVE makes the 0, 0 position irrelevant, and SWP_SHOWWINDOW also reveals a hidden bar.
    SetWindowPos(GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOMOVE);
}

void DockToolBar::CalcLayoutSize(SIZE* out) {
    switch (GetSide()) {
    case kDockTop:
    case kDockBottom:
        CalcRowSize(out);
        break;
    case kDockLeft:
    case kDockRight:
    // A floating bar is measured as a column, like one docked left or right.
    case kDockFloating:
        CalcColumnSize(out);
        break;
    default:
        break;
    }
}

void DockToolBar::CalcRowSize(SIZE* out) {
    SIZE size{};
    for (int i = 0, count = GetButtonCount(); i < count; ++i) {
        RECT item = GetItemRect(i);
        size.cx += item.right - item.left;
        ToolBarButton* button = GetButton(i);
        // A separator adds its width but not its height; an index without a button object counts
        // as a button. Items of 23x22, a separator of 8x30 and 23x22 give 54x22.
        if (!button || !button->IsSeparator())
            size.cy = std::max(size.cy, item.bottom - item.top);
    }
    *out = size;
}

// Separators count in both directions here: the same three items give 23x74. Without buttons the
// result is 0 by 0.
void DockToolBar::CalcColumnSize(SIZE* out) {
    SIZE size{};
    for (int i = 0, count = GetButtonCount(); i < count; ++i) {
        RECT item = GetItemRect(i);
        size.cx = std::max(size.cx, item.right - item.left);
        size.cy += item.bottom - item.top;
    }
    *out = size;
}

SIZE DockToolBar::WindowSize() const {
    RECT rect = Window::GetWindowRect(GetHandle());
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace tyx
