// Window: the client-area cursor, accelerator tables and scroll bars.

#include "tyx/Window.h"

#include "tyx/Module.h"

namespace tyx {

// --- Cursor, accelerators, scroll bars ------------------------------------------

bool Window::SetCursor(Module* module, const wchar_t* nameOrNumber) {
    // Null counts as a number here too. Numbers are compared as pointer values, names by their
    // text, so an equal name in another buffer is no change.
    bool numeric = IS_INTRESOURCE(nameOrNumber);
    bool sameName = numeric ? cursorName_ == nameOrNumber
                            : !IS_INTRESOURCE(cursorName_) && cursorText_ == nameOrNumber;
    if (module == cursorModule_ && sameName)
        return false;
    HCURSOR old = cursorModule_ ? cursor_ : nullptr;  // system cursors are shared
    cursorModule_ = module;
    if (numeric) {
        cursorText_.clear();
        cursorName_ = nameOrNumber;
    } else {
        cursorText_ = nameOrNumber;
        // Points into cursorText_, so the two must be changed together.
        cursorName_ = cursorText_.c_str();
    }
    // A null name leaves no cursor, and OnSetCursor then falls back to default processing.
    cursor_ = cursorName_ ? LoadCursorW(module ? module->GetInstance() : nullptr, cursorName_) : nullptr;
    // Windows asks for a cursor only when the mouse moves, so one resting over the client area is
    // changed at once.
    if (hwnd_) {
        POINT point{};
        Window::GetCursorPos(&point);
        ScreenToClient(hwnd_, &point);
        RECT client = GetClientRect(hwnd_);
        if (PtInRect(&client, point))
            ::SetCursor(cursor_);
    }
    if (old)
        DestroyCursor(old);
    return true;
}

BOOL Window::OnSetCursor(HWND hwnd, UINT hitTest, UINT) {
    // Child windows pass WM_SETCURSOR up with their own handle, which must not get this window's
    // cursor.
    if (hwnd == hwnd_ && hitTest == HTCLIENT && cursor_) {
        ::SetCursor(cursor_);
        return TRUE;
    }
    return BOOL(DefaultHandler());
}

bool Window::SetAccelerators(HACCEL accelerators) {
    // Null keeps the present table and still reports success.
    if (!accelerators)
        return true;
    // The window owns its table and destroys it on replacement, but setting the same handle again
    // must not destroy it.
    if (accelerators_ && accelerators_ != accelerators)
        DestroyAcceleratorTable(accelerators_);
    accelerators_ = accelerators;
    return true;
}

void Window::LoadAccelerators() {
    const char* name = attributes_.accelerators;
    if (!name || !module_)
        return;
    // The narrow pointer may hold a resource number, which is only cast; a real name is converted
    // from UTF-8.
    if (IS_INTRESOURCE(name))
        SetAccelerators(module_->LoadAccelerators(reinterpret_cast<const wchar_t*>(name)));
    else
        SetAccelerators(module_->LoadAccelerators(utf8ToWide(name).c_str()));
}

int Window::GetScrollPos(int bar) const {
    SCROLLINFO info{sizeof info, SIF_POS};
    return GetScrollInfo(hwnd_, bar, &info) ? info.nPos : 0;
}

int Window::SetScrollPos(int bar, int position, bool redraw) {
    // Read before the change, since the old position is the result.
    int previous = GetScrollPos(bar);
    SCROLLINFO info{sizeof info, SIF_POS};
    info.nPos = position;
    SetScrollInfo(hwnd_, bar, &info, redraw);
    return previous;
}

void Window::GetScrollRange(int bar, int* min, int* max) const {
    // The initializer zeroes the other fields, so a failed call gives the range 0 to 0.
    SCROLLINFO info{sizeof info, SIF_RANGE};
    GetScrollInfo(hwnd_, bar, &info);
    *min = info.nMin;
    *max = info.nMax;
}

void Window::SetScrollRange(int bar, int min, int max, bool redraw) {
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max};
    SetScrollInfo(hwnd_, bar, &info, redraw);
}

BOOL Window::EnableScrollBar(UINT bars, UINT arrows) { return ::EnableScrollBar(hwnd_, bars, arrows); }

} // namespace tyx
