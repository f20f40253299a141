// TabControl: pages made per tab, windows placed on them, and the page
// switch on a selection change.

#include "tyx/TabControl.h"

#include "tyx/Links.h"
#include "tyx/UxTheme.h"

#include <commctrl.h>

namespace tyx {

// --- TabForm ---------------------------------------------------------------------------

TabForm::TabForm(Window* parent, int x, int y, int cx, int cy)
    : Form(parent, "", WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL | DS_SETFONT, 0, x, y, cx, cy, -1) {
    SetThemedControls(true);
    Create();
    HWND hwnd = GetHandle();
    // Without WS_CLIPCHILDREN the page also paints underneath its children. It then starts hidden,
    // and SetPage shows it if its tab is the selected one.
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_CLIPCHILDREN));
    ::ShowWindow(hwnd, SW_HIDE);
}

// --- TabControl ----------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(TabControl)

void* TabControl::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<TabControl*>(this) : Control::CastTo(token);
}

void TabControl::RegisterEvents() {
    static LinkParamL<TabControl> setCurSel(&TabControl::OnSetCurSel);
    static LinkButton<TabControl> buttonDown(&TabControl::OnLButtonDown);
    static LinkSize<TabControl> size(&TabControl::OnSize);
    AddLink(TCM_SETCURSEL, &setCurSel);
    AddLink(WM_LBUTTONDOWN, &buttonDown);
    AddLink(WM_SIZE, &size);
    Control::RegisterEvents();
}

TabControl::TabControl(Window* parent, int id, DWORD style, Module* module)
    : Control(parent, "", style | WS_VISIBLE, 0, 0, 0, 0, 0, id, module) {}

TabControl::TabControl(HWND hwnd, Application* application) : Control(hwnd, application) {}

int TabControl::GetCurSel() const { return int(SendMessageW(GetHandle(), TCM_GETCURSEL, 0, 0)); }

int TabControl::GetItemCount() const { return int(SendMessageW(GetHandle(), TCM_GETITEMCOUNT, 0, 0)); }

void TabControl::AdjustRect(bool larger, RECT* rect) const {
    SendMessageW(GetHandle(), TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect));
}

RECT TabControl::GetDisplayRect() const {
    RECT rect = GetClientRect(GetHandle());
    AdjustRect(false, &rect);
    return rect;
}

// pages_ grows only as far as the highest tab given a window, so it can be shorter than the tab
// count and can hold nulls. Both bounds are checked, and null means the tab has no page.
Window* TabControl::GetPage(int index) const {
    if (index < 0 || index >= GetItemCount() || size_t(index) >= pages_.size())
        return nullptr;
    return pages_[size_t(index)];
}

int TabControl::PageHook(int, Window*) { return 0; }

RECT TabControl::PageRect() const {
    RECT rect = GetDisplayRect();
    Window* parent = GetParent();
    if (parent && parent->GetHandle()) {
        // Moves the rectangle from the tab control's coordinates to the parent's. With the
        // parent's client area at screen 200, 150 and the control at 210, 180, a display area
        // starting at 4, 24 ends up at 14, 54.
        RECT own = GetWindowRect(GetHandle());
        POINT origin{0, 0};
        ClientToScreen(parent->GetHandle(), &origin);
        OffsetRect(&rect, own.left - origin.x, own.top - origin.y);
    }
    return rect;
}

int TabControl::SetPage(int index, Window* window) {
    if (!GetHandle() || !window || index < 0 || index >= GetItemCount())
        return 0;
    // Its place is read from its window, so that window must exist.
    if (!window->GetHandle())
        window->Create();
    // Read before the window changes parents, so that it can be put back at the same spot on the
    // screen.
    RECT placed = GetWindowRect(window->GetHandle());
    if (size_t(index) >= pages_.size())
        pages_.resize(size_t(index) + 1, nullptr);
    Window*& page = pages_[size_t(index)];
    if (!page) {
        // The page is normally a sibling of the tab control, not its child, so its rectangle must
        // be in the parent's coordinates and it has to be raised above the control to be seen.
        Window* pageParent = GetParent() && GetParent()->GetHandle() ? GetParent() : this;
        RECT rect = pageParent == this ? GetDisplayRect() : PageRect();
        page = new TabForm(pageParent, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        UxTheme::Instance().EnableDialogTexture(page->GetHandle(), ETDT_ENABLETAB);
        page->SetParent(pageParent);
        if (GetCurSel() == index) {
            page->ShowWindow(SW_SHOW);
            BringWindowToTop(page->GetHandle());
        }
    }
    RECT pageRect = GetWindowRect(page->GetHandle());
    window->SetParent(page);
    // A window at screen 320, 240 on a page at 300, 200 goes to 20, 40.
    MoveWindow(window->GetHandle(), placed.left - pageRect.left, placed.top - pageRect.top,
               placed.right - placed.left, placed.bottom - placed.top, TRUE);
    BringWindowToTop(window->GetHandle());
    return 0;
}

void TabControl::SwitchPage(int oldIndex, int newIndex) {
    if (oldIndex == newIndex)
        return;
    if (Window* old = GetPage(oldIndex))
        old->ShowWindow(SW_HIDE);
    if (Window* shown = GetPage(newIndex)) {
        shown->ShowWindow(SW_SHOW);
        BringWindowToTop(shown->GetHandle());
        UpdateWindow(shown->GetHandle());
    }
}

LRESULT TabControl::OnSetCurSel(WPARAM index, LPARAM) {
    // Must be read before the default handler changes the selection.
    int old = GetCurSel();
    LRESULT result = DefaultHandler();
    SwitchPage(old, int(index));
    return result;
}

void TabControl::OnLButtonDown(UINT, POINT) {
    int old = GetCurSel();
    DefaultHandler();
    // The selection is read again, because a click may miss the tabs or the change may be refused;
    // SwitchPage then sees equal indexes and does nothing.
    SwitchPage(old, GetCurSel());
}

void TabControl::OnSize(UINT type, SIZE size) {
    Window::OnSize(type, size);
    if (!GetParent())
        return;
    // Hidden pages are moved as well, so that SwitchPage only has to show them.
    RECT rect = PageRect();
    for (Window* page : pages_)
        if (page && page->GetHandle())
            MoveWindow(page->GetHandle(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

} // namespace tyx
