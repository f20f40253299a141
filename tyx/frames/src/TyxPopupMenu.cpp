// The popup-menu window: opening and placing it, its tracking loop and how
// the loop ends, the callbacks between nested popups, and its caption. The
// items, their painting and the navigation live in TyxPopupMenuItems.cpp.
//
// The loop runs while the popup holds the mouse capture; every end of the
// tracking sets the end code and gives the capture up. A submenu is a
// further popup whose loop runs inside a handler of its parent, which gives
// the capture up for that time and takes it back afterwards.

#include "tyx/TyxPopupMenu.h"

#include "tyx/Application.h"
#include "tyx/Links.h"
#include "tyx/Menu.h"
#include "tyx/MenuEntry.h"

#include "OwnerCaption.h"

#include <algorithm>
#include <memory>

namespace tyx {

namespace {

// WS_POPUP | WS_CHILD | WS_VISIBLE | WS_DLGFRAME: an owned top-level window
// with a thin frame and no caption.
constexpr DWORD kPopupStyle = 0xD0400000;

int width(const RECT& rect) { return rect.right - rect.left; }
int height(const RECT& rect) { return rect.bottom - rect.top; }

// Left and top inside, right and bottom outside.
bool inside(const RECT& area, LONG x, LONG y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

} // namespace

PopupParentCallback::~PopupParentCallback() = default;

TyxPopupMenuCallback::~TyxPopupMenuCallback() = default;

TYX_DISPATCH_TOKEN(TyxPopupMenu)

void* TyxPopupMenu::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : FrameWindow::CastTo(token);
}

void TyxPopupMenu::RegisterEvents() {
    static LinkVoid<TyxPopupMenu> paint(&TyxPopupMenu::OnPaint);
    static LinkButton<TyxPopupMenu> mouseMove(&TyxPopupMenu::OnMouseMove);
    static LinkKey<TyxPopupMenu> keyDown(&TyxPopupMenu::OnKeyDown);
    static LinkTYXWindowState<TyxPopupMenu> windowState(&TyxPopupMenu::OnWindowState);
    static LinkNCCreate<TyxPopupMenu> ncCreate(&TyxPopupMenu::OnNcCreate);
    static LinkNCActivate<TyxPopupMenu> ncActivate(&TyxPopupMenu::OnNcActivate);
    static LinkButton<TyxPopupMenu> buttonDown(&TyxPopupMenu::OnButtonDown);
    static LinkTimer<TyxPopupMenu> timer(&TyxPopupMenu::OnTimer);
    static LinkKey<TyxPopupMenu> character(&TyxPopupMenu::OnChar);
    static LinkInitMenuPopup<TyxPopupMenu> initMenuPopup(&TyxPopupMenu::OnInitMenuPopup);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_MOUSEMOVE, &mouseMove);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(kWindowStateMessage, &windowState);
    AddLink(WM_NCCREATE, &ncCreate);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_LBUTTONDOWN, &buttonDown);
    AddLink(WM_RBUTTONDOWN, &buttonDown);
    AddLink(WM_TIMER, &timer);
    AddLink(WM_CHAR, &character);
    AddLink(WM_SYSCHAR, &character);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    FrameWindow::RegisterEvents();
}

// --- Construction and tracking -----------------------------------------------------------

TyxPopupMenu::TyxPopupMenu(Window* owner, Application* application)
    : FrameWindow(owner, "", nullptr, false, 0, 0, 0, 0, 0, 0, application) {
    Attributes().style = kPopupStyle;
    Attributes().exStyle = 0;
    SetFlags(kFollowsOwner);
    ClearFlags(kAutoDelete);
    application_ = application ? application : GetApplication();
}

TyxPopupMenu::~TyxPopupMenu() {
    KillSubmenuTimer();
    ReleaseEntries();
    if (menuFont_)
        DeleteObject(menuFont_);
    delete arrow_;
}

int TyxPopupMenu::TrackPopupMenu(Window* owner, Window* commandTarget, Menu* menu, int flags,
                                 TyxPopupMenuCallback* callback, const RECT* anchor, int positionInParent,
                                 int anchorFlags, Application* application) {
    return Track(owner, commandTarget, menu, flags, callback, anchor, positionInParent, anchorFlags, application,
                 nullptr);
}

int TyxPopupMenu::TrackSubmenu(Window* owner, Window* commandTarget, Menu* menu, int flags, TyxPopupMenuCallback*,
                               const RECT* anchor, int positionInParent, int anchorFlags, Application* application,
                               PopupParentCallback* parent) {
    return Track(owner, commandTarget, menu, flags, nullptr, anchor, positionInParent, anchorFlags, application,
                 parent);
}

int TyxPopupMenu::Track(Window* owner, Window* commandTarget, Menu* menu, int flags, TyxPopupMenuCallback* callback,
                        const RECT* anchor, int positionInParent, int anchorFlags, Application* application,
                        PopupParentCallback* parent) {
    // The object goes with its window also when creating or tracking fails.
    std::unique_ptr<TyxPopupMenu> popup(new TyxPopupMenu(owner, application));
    popup->commandTarget_ = commandTarget;
    popup->menu_ = menu;
    popup->flags_ = flags;
    popup->notifyWindow_ = owner;
    popup->positionInParent_ = positionInParent;
    if (anchor)
        popup->anchor_ = *anchor;
    popup->anchorFlags_ = anchorFlags;
    popup->callback_ = callback;
    popup->SetParentPopup(parent);
    // The owner deletes the popup with its children when it goes while the
    // popup tracks (a frame closed by a timer meanwhile).
    LifeWatch alive = popup->Watch();
    int endCode = kEndNone;
    try {
        endCode = popup->Run();
    } catch (...) {
        if (!alive)
            popup.release();
        throw;
    }
    if (!alive) {
        popup.release();
        return endCode;
    }
    popup->Destroy();
    return endCode;
}

int TyxPopupMenu::Run() {
    Create();
    HWND own = OwnHandle();
    TakeCapture();
    if (UsesCallback())
        callback_->OnPopupStart();
    Notify(WM_ENTERMENULOOP, 0, 0);
    if ((flags_ & kSelectFirst) && GetItemCount() > 0)
        Select(0);
    MSG msg;
    // Nothing of the popup is touched once its owner deleted it: the loop
    // ends as the window goes, with kEndNone.
    LifeWatch alive = Watch();
    while (GetCapture() == own) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        if (!got) {
            // For the loops further out, the application's among them.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (!alive)
            return kEndNone;
    }
    if (!alive)
        return kEndNone;
    Notify(WM_EXITMENULOOP, 0, 0);
    if (UsesCallback())
        callback_->OnPopupEnd(endCode_);
    return endCode_;
}

void TyxPopupMenu::TakeCapture() {
    HWND own = OwnHandle();
    if (GetCapture() == own)
        return;
    previousCapture_ = GetCapture();
    SetCapture(own);
}

void TyxPopupMenu::GiveUpCapture() {
    if (previousCapture_)
        SetCapture(previousCapture_);
    Window::ReleaseCapture();
}

void TyxPopupMenu::EndTracking(int endCode) {
    endCode_ = endCode;
    GiveUpCapture();
}

LRESULT TyxPopupMenu::Notify(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!(flags_ & kNotify) || !notifyWindow_)
        return 0;
    return notifyWindow_->SendMessage(message, wParam, lParam);
}

// The popup asks nothing of itself: its own route would reach only the
// application, and every command that a window of the owner's handles would
// come out greyed in the submenu.
void TyxPopupMenu::OnInitMenuPopup(HMENU menu, UINT position, BOOL systemMenu) {
    if ((flags_ & kNotify) && notifyWindow_)
        Notify(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(WORD(position), WORD(systemMenu)));
    else
        FrameWindow::OnInitMenuPopup(menu, position, systemMenu);
}

void TyxPopupMenu::SetupWindow() {
    FrameWindow::SetupWindow();
    Window::GetCursorPos(&startCursor_);
    BuildEntries();
    MeasureEntries();
    SetBackgroundColor(GetSysColor(COLOR_MENU));
    RECT placed = WindowRect();
    SetWindowPos(OwnHandle(), HWND_TOP, placed.left, placed.top, width(placed), height(placed), 0);
}

// --- Placement ------------------------------------------------------------------------------

POINT TyxPopupMenu::AnchorPoint(const RECT& anchor, int anchorFlags) {
    POINT point{0, 0};
    if (anchorFlags & kAnchorLeft)
        point.x = anchor.left;
    if ((anchorFlags & kAnchorRight) && point.x == 0)
        point.x = anchor.right - 6;
    if ((anchorFlags & kAnchorCentreX) && point.x == 0)
        point.x = anchor.left + MulDiv(width(anchor), 1, 2);
    if (anchorFlags & kAnchorTop)
        point.y = anchor.top + 1;
    if ((anchorFlags & kAnchorBottom) && point.y == 0)
        point.y = anchor.bottom + 1;
    if ((anchorFlags & kAnchorCentreY) && point.y == 0)
        point.y = anchor.top + MulDiv(height(anchor), 1, 2);
    return point;
}

RECT TyxPopupMenu::FitToWorkArea(const RECT& rect, const RECT& anchor, const RECT& workArea, bool submenu) {
    bool fitsVertically = inside(workArea, rect.left, rect.bottom) || inside(workArea, rect.right, rect.bottom);
    bool fitsHorizontally = inside(workArea, rect.right, rect.top) || inside(workArea, rect.right, rect.bottom);
    int areaWidth = width(workArea);
    int areaHeight = height(workArea);
    POINT at{rect.left, rect.top};
    if (submenu) {
        // Beside the parent item, to its left; or up from the bottom.
        if (!fitsHorizontally)
            at.x = std::min(int(rect.left) + 6 - width(anchor), areaWidth) - width(rect);
        if (!fitsVertically)
            at.y = areaHeight - height(rect);
    } else {
        // Above the anchor; or ending at its right edge.
        if (!fitsVertically)
            at.y = rect.top - height(anchor) - height(rect);
        if (!fitsHorizontally)
            at.x = std::min(int(rect.left) + width(anchor), areaWidth) - width(rect);
    }
    return RECT{at.x, at.y, at.x + width(rect), at.y + height(rect)};
}

RECT TyxPopupMenu::WindowRect() {
    if (windowRect_.left == windowRect_.right && windowRect_.top == windowRect_.bottom) {
        int widest = 0;
        int total = 0;
        for (MenuEntry* entry : entries_)
            if (entry) {
                widest = std::max(widest, entry->GetWidth());
                total += entry->GetHeight();
            }
        POINT at = AnchorPoint(anchor_, anchorFlags_);
        windowRect_ = RECT{at.x, at.y, at.x + widest + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                           at.y + total + 2 * GetSystemMetrics(SM_CYDLGFRAME)};
    }
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    return FitToWorkArea(windowRect_, anchor_, workArea, (flags_ & kSubmenu) != 0);
}

// --- Callbacks between popups ------------------------------------------------------------------

void TyxPopupMenu::ForwardMouse(POINT screen) {
    for (PopupParentCallback* ancestor = parent_; ancestor; ancestor = ancestor->GetParentPopup())
        if (ancestor->OnMouse(screen)) {
            EndTracking(kEndParentTook);
            return;
        }
}

void TyxPopupMenu::ForwardNextMenu() {
    for (PopupParentCallback* ancestor = parent_; ancestor; ancestor = ancestor->GetParentPopup())
        if (ancestor->NextMenu()) {
            EndTracking(kEndClosed);
            return;
        }
}

bool TyxPopupMenu::NextMenu() { return UsesCallback() && callback_->NextMenu(); }

// --- Caption -----------------------------------------------------------------------------------

int TyxPopupMenu::OnNcCreate(CREATESTRUCTW*) { return ownerCaption::OnNcCreate(*this); }

LRESULT TyxPopupMenu::OnWindowState(UINT state, LPARAM) { return ownerCaption::OnWindowState(*this, state); }

BOOL TyxPopupMenu::OnNcActivate(BOOL) { return ownerCaption::OnNcActivate(*this); }

} // namespace tyx
