// ScrollBarImp: a SCROLLINFO cache over one bar. A getter answers from the
// cache when its member is there, else reads that member alone and keeps it;
// a setter records; Update writes every member in the mask (read ones go back
// unchanged) and empties the cache, so the next read asks the bar again.

#include "tyx/ScrollBar.h"

#include "tyx/Window.h"

namespace tyx {

ScrollBarImp::ScrollBarImp(HWND hwnd, int bar) : hwnd_(hwnd), cache_{}, bar_(bar) {
    cache_.cbSize = sizeof cache_;
}

Window* ScrollBarImp::GetWindow() { return windowFromHandle(hwnd_); }

void ScrollBarImp::Fetch(UINT mask) {
    if (cache_.fMask & mask)
        return;
    SCROLLINFO info{sizeof info, mask};
    GetScrollInfo(hwnd_, bar_, &info);
    if (mask == SIF_POS)
        cache_.nPos = info.nPos;
    else if (mask == SIF_PAGE)
        cache_.nPage = info.nPage;
    else {
        cache_.nMin = info.nMin;
        cache_.nMax = info.nMax;
    }
    cache_.fMask |= mask;
}

int ScrollBarImp::GetPos() {
    Fetch(SIF_POS);
    return cache_.nPos;
}

IScrollBar& ScrollBarImp::SetPos(int position) {
    cache_.nPos = position;
    cache_.fMask |= SIF_POS;
    return *this;
}

IScrollBar::Range ScrollBarImp::GetRange() {
    Fetch(SIF_RANGE);
    return {cache_.nMin, cache_.nMax};
}

IScrollBar& ScrollBarImp::SetRange(int min, int max) {
    cache_.nMin = min;
    cache_.nMax = max;
    cache_.fMask |= SIF_RANGE;
    return *this;
}

int ScrollBarImp::GetPage() {
    Fetch(SIF_PAGE);
    return int(cache_.nPage);
}

IScrollBar& ScrollBarImp::SetPage(int page) {
    cache_.nPage = UINT(page);
    cache_.fMask |= SIF_PAGE;
    return *this;
}

int ScrollBarImp::GetTrackPos() {
    SCROLLINFO info{sizeof info, SIF_ALL};
    GetScrollInfo(hwnd_, bar_, &info);
    return info.nTrackPos;
}

bool ScrollBarImp::IsVertical() {
    if (bar_ == SB_CTL)
        return (GetWindowLongW(hwnd_, GWL_STYLE) & SBS_VERT) != 0;
    return bar_ == SB_VERT;
}

int ScrollBarImp::GetId() { return int(GetWindowLongW(hwnd_, GWL_ID)); }

int ScrollBarImp::Update() {
    int position = SetScrollInfo(hwnd_, bar_, &cache_, TRUE);
    cache_.fMask = 0;
    return position;
}

BOOL ScrollBarImp::Show() { return ShowScrollBar(hwnd_, bar_, TRUE); }

BOOL ScrollBarImp::Hide() { return ShowScrollBar(hwnd_, bar_, FALSE); }

BOOL ScrollBarImp::Enable() { return EnableScrollBar(hwnd_, UINT(bar_), ESB_ENABLE_BOTH); }

BOOL ScrollBarImp::Disable() { return EnableScrollBar(hwnd_, UINT(bar_), ESB_DISABLE_BOTH); }

// --- ScrollBar ------------------------------------------------------------------

ScrollBar::ScrollBar(HWND hwnd, Application* application) : Control(hwnd, application), bar_(hwnd, SB_CTL) {}

ScrollBar::ScrollBar(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                     int id, Module* module)
    : Control(parent, title, style | WS_VISIBLE, exStyle, x, y, cx, cy, id, module), bar_(nullptr, SB_CTL) {}

ScrollBar::ScrollBar(Window* parent, int id, Module* module) : Control(parent, id, module), bar_(nullptr, SB_CTL) {}

void ScrollBar::SetupWindow() {
    Window::SetupWindow();
    bar_.SetHandle(GetHandle());
}

} // namespace tyx
