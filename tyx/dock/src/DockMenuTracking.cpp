// The dockable menu bar under mouse and keyboard: hot and pressed entries,
// keyboard mode, opening the entries' popups and moving between them, and
// the maximised child's system menu as one more position left of the first
// entry.

#include "tyx/DockMenu.h"

#include "tyx/Dc.h"
#include "tyx/DockMenuMDI.h"
#include "tyx/Menu.h"
#include "tyx/Rect.h"

#include <string>

namespace tyx {

namespace {

// Lets a position be passed on as a point: the functions that take a point hit test it and get the
// same position back.
POINT topLeft(const RECT& rect) { return POINT{rect.left, rect.top}; }

} // namespace

// --- Marks ---------------------------------------------------------------------------------

int DockMenu::FindHotEntry() const {
    // The hot mark lives in the entries alone and is searched for each time. The system menu has
    // no entry and so is never reported as hot.
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position)
        if (DockMenuEntry* entry = GetEntry(position); entry && entry->IsHot())
            return position;
    return -1;
}

namespace {

// The entry and rectangle of a position the layouter knows.
DockMenuEntry* knownEntry(const VectorLayouter& layouter, int position, int count, RECT* rect) {
    // The layouter keeps each entry's pointer as a plain 64 bit number beside its rectangle. A
    // position that is no entry's gives null, and the callers then do nothing.
    uint64_t data = 0;
    if (position < 0 || position >= count || !layouter.FindItem(position, rect, &data))
        return nullptr;
    return reinterpret_cast<DockMenuEntry*>(data);
}

} // namespace

// All four setters and clearers of marks end here. The drawing functions are not told whether the
// mark goes on or off, so the entry's state must change before they are called. They paint
// straight to the window, without waiting for WM_PAINT.
void DockMenu::ChangeMark(int position, bool redraw, bool pressedMark, bool on) {
    RECT rect{};
    DockMenuEntry* entry = knownEntry(*layouter_, position, GetItemCountOfMenu(), &rect);
    if (!entry)
        return;
    if (!pressedMark)
        entry->SetHot(on);
    else if (on)
        entry->AddState(kPressedState);
    else
        entry->RemoveState(kPressedState);
    if (redraw && Window::GetHandle()) {
        ClientDc dc(Window::GetHandle());
        if (pressedMark)
            DrawPressedFrame(dc, rect, entry);
        else
            DrawHotFrame(dc, rect, entry);
    }
}

void DockMenu::SetHot(int position, bool redraw) { ChangeMark(position, redraw, false, true); }

void DockMenu::ClearHot(int position, bool redraw) { ChangeMark(position, redraw, false, false); }

void DockMenu::ClearHotEntry(bool redraw) {
    int hot = FindHotEntry();
    if (hot != -1)
        ClearHot(hot, redraw);
}

int DockMenu::FindPressedEntry() const {
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position)
        if (DockMenuEntry* entry = GetEntry(position); entry && (entry->GetState() & kPressedState))
            return position;
    // The system menu has no entry to carry the state bit; pressedPosition_ is the only record
    // that it is open.
    return pressedPosition_ == kSystemMenuPosition ? kSystemMenuPosition : -1;
}

void DockMenu::SetPressed(int position, bool redraw) {
    ChangeMark(position, redraw, true, true);
    // Set even where ChangeMark found no entry, which is how the system menu becomes the pressed
    // position.
    pressedPosition_ = position;
}

void DockMenu::ClearPressed(int position, bool redraw) { ChangeMark(position, redraw, true, false); }

void DockMenu::ClearPressedEntry(bool redraw) {
    // Reset before the search, or FindPressedEntry would go on reporting the system menu. An entry
    // is still found by its own state bit.
    pressedPosition_ = -1;
    int pressed = FindPressedEntry();
    if (pressed != -1)
        ClearPressed(pressed, redraw);
}

// Takes a screen point and leaves it unchanged. When the entry under it is already hot nothing is
// redrawn, so moving within one entry does not flicker.
void DockMenu::UpdateHotFromPoint(const POINT* screen) {
    POINT client = *screen;
    ScreenToClient(Window::GetHandle(), &client);
    int hit = HitTestEntry(&client);
    int hot = FindHotEntry();
    if (hit == -1) {
        ClearHotEntry(true);
    } else if (hit != hot) {
        ClearHotEntry(true);
        SetHot(hit, true);
    }
}

// --- Positions -----------------------------------------------------------------------------

int DockMenu::HitTestEntry(const POINT* client) const {
    // Entries win over the system menu where both cover the point.
    int hit = layouter_->HitTest(*client);
    if (hit == -1)
        hit = HitSystemMenu(client) ? kSystemMenuPosition : -1;
    // While popups are being tracked, an entry without a submenu counts as empty space, so sliding
    // along the bar skips it.
    if (tracking_ && hit != -1 && !GetSubMenu(hit))
        return -1;
    return hit;
}

// Null for every position that cannot open, -1 included, so callers use it as the test for whether
// a position is selectable.
HMENU DockMenu::GetSubMenu(int position) const {
    if (position == kSystemMenuPosition)
        return GetChildSystemMenu();
    if (position < 0 || position >= GetItemCountOfMenu())
        return nullptr;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    return GetItemInfo(UINT(position), true, &info) ? info.hSubMenu : nullptr;
}

// FALSE asks for the child's own menu handle, which stays the child's property. That is why
// TrackSystemMenu shows a copy.
HMENU DockMenu::GetChildSystemMenu() const {
    return HasMdiButtons() ? ::GetSystemMenu(activeChildWindow_, FALSE) : nullptr;
}

// The child's top left corner in the bar's client coordinates, with the size of a small icon plus
// the frame's height. With the child at screen (100, 150), the bar's client origin at (100, 120),
// a 16 pixel icon and a 4 pixel frame, this is (0, 30) to (16, 50).
RECT DockMenu::ChildIconRect() const {
    POINT corner{0, 0};
    if (!GetActiveChild())
        return RECT{0, 0, 0, 0};
    HWND child = activeChildWindow_;
    RECT window = GetWindowRect(child);
    corner = POINT{window.left, window.top};
    ScreenToClient(Window::GetHandle(), &corner);
    return RECT{corner.x, corner.y, corner.x + GetSystemMetrics(SM_CXSMICON),
                corner.y + GetSystemMetrics(SM_CYSMICON) + GetSystemMetrics(SM_CYFRAME)};
}

// Without the buttons in the bar, the answer depends on where the cursor is now: over the child's
// own icon the bar does not offer the menu. Two calls in a row can therefore differ.
bool DockMenu::IsSystemMenuAvailable() const {
    if (!HasMdiButtons())
        return false;
    if (MdiButtonsShown())
        return true;
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    ScreenToClient(Window::GetHandle(), &cursor);
    return !Rect(ChildIconRect()).Contains(cursor);
}

// With the buttons shown the icon sits at the bar's own origin, otherwise over the child's icon.
// An unavailable menu gives an empty rectangle.
RECT DockMenu::GetSystemMenuRect() const {
    if (!HasMdiButtons())
        return RECT{0, 0, 0, 0};
    if (MdiButtonsShown())
        return RECT{0, 0, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    return IsSystemMenuAvailable() ? ChildIconRect() : RECT{0, 0, 0, 0};
}

bool DockMenu::HitSystemMenu(const POINT* client) const {
    return HasMdiButtons() && Rect(GetSystemMenuRect()).Contains(*client);
}

RECT DockMenu::GetEntryRect(int position) const {
    if (position == kSystemMenuPosition)
        return GetSystemMenuRect();
    return layouter_->GetItemRect(position);
}

// With three entries, the middle one without a submenu and no system menu, going forward from 0
// tries 1 and returns 2. The result is -1 when nothing can open.
int DockMenu::NextSelectable(int position, bool backward) const {
    int count = GetItemCountOfMenu();
    bool systemMenu = IsSystemMenuAvailable();
    int start = position;
    // The cycle is 0 .. count - 1 and, when available, the system menu left
    // of 0. Once every position of it has been tried the search gives up,
    // also from a start outside the cycle.
    for (int step = 0; step <= count; ++step) {
        if (backward) {
            if (position == 0)
                position = systemMenu ? kSystemMenuPosition : count - 1;
            else if (position < 0)
                position = count - 1;
            else
                position -= 1;
        } else {
            // Tested before the arithmetic below, since the system menu's position is no index
            // that can be counted up from.
            if (position == kSystemMenuPosition)
                position = 0;
            else if (position + 1 >= count)
                position = systemMenu ? kSystemMenuPosition : 0;
            else
                position = position < 0 ? 0 : position + 1;
        }
        // Tested before the comparison with start, so a full round can come back to the starting
        // position when it is the only one that opens.
        if (GetSubMenu(position))
            return position;
        if (position == start)
            break;
    }
    return -1;
}

// --- Popups --------------------------------------------------------------------------------

namespace {

// The rectangle moved to screen coordinates, its size kept.
RECT toScreen(HWND window, const RECT& rect, int dy = 0) {
    // With the client origin at (100, 200), the rectangle (10, 2) to (60, 20) becomes (110, 202)
    // to (160, 220); dy shifts both the top and the bottom.
    POINT corner{rect.left, rect.top + dy};
    ClientToScreen(window, &corner);
    return RECT{corner.x, corner.y, corner.x + rect.right - rect.left, corner.y + rect.bottom - rect.top};
}

// Tells the mouse from the keyboard when a popup opens: with the cursor over no entry, the callers
// have the popup select its first item.
bool cursorOverEntry(const DockMenu& bar) {
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    ScreenToClient(bar.Window::GetHandle(), &cursor);
    return bar.HitTestEntry(&cursor) != -1;
}

} // namespace

void DockMenu::TrackEntry(int position) {
    HMENU sub = GetSubMenu(position);
    if (!sub)
        return;
    RECT anchor = toScreen(Window::GetHandle(), layouter_->GetItemRect(position));
    int flags = TyxPopupMenu::kBitmapLook | TyxPopupMenu::kUseCallback | TyxPopupMenu::kNotify;
    if (!cursorOverEntry(*this))
        flags |= TyxPopupMenu::kSelectFirst;
    Menu wrapped(sub, false);
    TyxPopupMenu::TrackPopupMenu(this, GetFrame(), &wrapped, flags, this, &anchor, position,
                                 TyxPopupMenu::kAnchorLeft | TyxPopupMenu::kAnchorBottom, GetApplication());
}

// The caller must destroy the result, but the submenu handles in it are still the child's and have
// to be removed before that.
HMENU DockMenu::CopyChildSystemMenu() const {
    HMENU source = GetChildSystemMenu();
    if (!source)
        return nullptr;
    HMENU copy = CreatePopupMenu();
    int count = GetMenuItemCount(source);
    for (int position = 0; position < count; ++position) {
        wchar_t text[260]{};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
        info.dwTypeData = text;
        // Leaves room for the terminating zero in text. GetMenuItemInfoW overwrites this count, so
        // info is set up afresh for each item.
        info.cch = 259;
        if (GetMenuItemInfoW(source, UINT(position), TRUE, &info))
            InsertMenuItemW(copy, UINT(position), TRUE, &info);
    }
    return copy;
}

void DockMenu::TrackSystemMenu() {
    HMENU copy = CopyChildSystemMenu();
    if (!copy)
        return;
    RECT rect = GetSystemMenuRect();
    // Moves the anchor down by the icon's height and 2 pixels more: an icon 16 high shifts it by
    // 18, clear of the icon.
    RECT anchor = toScreen(Window::GetHandle(), rect, rect.bottom - rect.top + 2);
    int flags = TyxPopupMenu::kBitmapLook | TyxPopupMenu::kUseCallback | TyxPopupMenu::kNotify |
                TyxPopupMenu::kSystemMenu;
    if (!cursorOverEntry(*this))
        flags |= TyxPopupMenu::kSelectFirst;
    {
        // The inner block ends the wrapper's life before the copy is emptied and destroyed.
        Menu wrapped(copy, false);
        TyxPopupMenu::TrackPopupMenu(this, GetActiveChild(), &wrapped, flags, this, &anchor, kSystemMenuPosition,
                                     TyxPopupMenu::kAnchorLeft | TyxPopupMenu::kAnchorTop, GetApplication());
    }
    // The copy shares the child's submenus: they are taken out before the
    // copy goes, so that the child's system menu keeps them.
    while (GetMenuItemCount(copy) > 0)
        RemoveMenu(copy, 0, MF_BYPOSITION);
    DestroyMenu(copy);
}

void DockMenu::OpenEntryAt(const POINT* client) {
    if (!tracking_)
        return;
    int hit = HitTestEntry(client);
    // The old mark goes first, also when the point hits nothing, so two entries are never drawn
    // pressed together.
    if (pressedPosition_ != hit && pressedPosition_ != -1)
        ClearPressed(pressedPosition_, true);
    if (hit == -1)
        return;
    SetPressed(hit, true);
    if (hit == kSystemMenuPosition) {
        if (IsSystemMenuAvailable())
            TrackSystemMenu();
    } else {
        TrackEntry(hit);
    }
}

void DockMenu::OpenEntry(int position, bool backward) {
    if (!tracking_)
        return;
    // A position that cannot open is only a starting point; the search goes on from it in the
    // given direction.
    if (!GetSubMenu(position))
        position = NextSelectable(position, backward);
    if (position == -1) {
        // Nothing to open: the bar leaves popup mode.
        FinishPopup(TyxPopupMenu::kEndClosed, true);
        return;
    }
    // OpenEntryAt takes a point, so the position travels as its corner. GetEntryRect is used
    // because, unlike the layouter, it also knows the system menu.
    POINT corner = topLeft(GetEntryRect(position));
    OpenEntryAt(&corner);
}

void DockMenu::StartTracking(const POINT* client) {
    ClearHotEntry(true);
    Window::ReleaseCapture();
    SetCapture(Window::GetHandle());
    // Must be set before OpenEntryAt, which returns at once when nothing is being tracked.
    tracking_ = 1;
    OpenEntryAt(client);
}

// Left from entry 0 of three goes to the system menu if available, else to 2; left from the system
// menu goes to 2. Right from 2 goes to the system menu or to 0. An empty bar goes on without a
// pressed entry, as the system menu may still be there.
void DockMenu::MoveOpenEntry(UINT key) {
    int pressed = FindPressedEntry();
    int count = GetItemCountOfMenu();
    if (count != 0 && pressed == -1)
        return;
    int target;
    bool backward;
    if (key == VK_LEFT) {
        backward = true;
        if (pressed > 0)
            target = pressed - 1;
        else if (IsSystemMenuAvailable() && pressed != kSystemMenuPosition)
            target = kSystemMenuPosition;
        else
            target = count - 1;
    } else if (key == VK_RIGHT) {
        if (pressed + 1 < count) {
            target = pressed + 1;
            backward = false;
        } else if (IsSystemMenuAvailable()) {
            target = kSystemMenuPosition;
            backward = true;
        } else {
            target = 0;
            backward = false;
        }
    } else {
        return;
    }
    OpenEntry(target, backward);
}

// Ends popup mode, whether the popup closed by itself, the open entry was pressed again or nothing
// was left to open. Which entry is hot afterwards depends on the cursor, or on the pressed entry
// after Escape.
void DockMenu::FinishPopup(int endCode, bool redraw) {
    HWND bar = Window::GetHandle();
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    ScreenToClient(bar, &cursor);
    if (endCode == TyxPopupMenu::kEndEscape && HitTestEntry(&cursor) == -1) {
        // Looked up before ClearPressedEntry below wipes it. Its corner then replaces the cursor,
        // so the final UpdateHotFromPoint marks this entry.
        int pressed = FindPressedEntry();
        if (pressed != -1) {
            // Escape leaves the bar active with that entry hot.
            cursor = topLeft(GetEntryRect(pressed));
            keyboardMode_ = 1;
            SetFocus(bar);
        }
    } else {
        keyboardMode_ = 0;
    }
    // Cleared before the last hit test, which otherwise would still pass over entries without a
    // submenu.
    tracking_ = 0;
    ClearPressedEntry(redraw);
    ClientToScreen(bar, &cursor);
    UpdateHotFromPoint(&cursor);
}

void DockMenu::PostOutsideClick() {
    if (!tracking_)
        return;
    // A press far outside every window: the open popup, which holds the
    // capture, ends as for any press outside it; the bar's own hit test
    // finds no entry there.
    HWND capture = GetCapture();
    // The casts keep each negative coordinate in its 16 bits: WORD(-32000) is 33536, which reads
    // back as -32000 when taken as signed.
    PostMessageW(capture ? capture : Window::GetHandle(), WM_LBUTTONDOWN, 0, MAKELPARAM(WORD(-32000), WORD(-32000)));
}

// --- TyxPopupMenuCallback ------------------------------------------------------------------

bool DockMenu::OnPopupMouse(POINT screen) {
    POINT client = screen;
    ScreenToClient(Window::GetHandle(), &client);
    int hit = HitTestEntry(&client);
    if (hit == -1 || hit == FindPressedEntry())
        return false;
    // Set before the message is posted: OnPopupEnd then takes the end of this popup for a switch
    // and leaves tracking_ on. With that, the posted move reaches OpenEntryAt and opens the entry
    // under the mouse.
    popupSwitch_ |= 1;
    PostMessageW(Window::GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(WORD(client.x), WORD(client.y)));
    return true;
}

bool DockMenu::NextMenu() {
    // The posted key comes back through KeyDown and, as tracking_ stays set, ends in
    // MoveOpenEntry, which opens the neighbour.
    popupSwitch_ |= 1;
    PostMessageW(Window::GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
    return true;
}

bool DockMenu::PreviousMenu() {
    popupSwitch_ |= 1;
    PostMessageW(Window::GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
    return true;
}

void DockMenu::OnPopupEnd(int endCode) {
    if (popupSwitch_ & 1) {
        // The flag covers one popup only. The next one to end without a switch goes to
        // FinishPopup.
        popupSwitch_ &= ~1;
        return;
    }
    FinishPopup(endCode, true);
}

// --- Keyboard ------------------------------------------------------------------------------

bool DockMenu::PreTranslateMessage(const MSG* msg) {
    if (msg->message < WM_KEYFIRST || msg->message > 0x109 || keyboardMode_)
        return false;
    // An empty bar has nothing to offer the keyboard: the focus stays.
    if (msg->wParam != VK_MENU || !GetItemCountOfMenu())
        return false;
    // Key messages go to the window with the focus, so from here on the bar's own handlers see
    // them.
    HWND bar = Window::GetHandle();
    HWND previous = SetFocus(bar);
    // A held Alt repeats: the window to go back to is the one before the bar.
    if (previous != bar)
        previousFocus_ = previous;
    return true;
}

void DockMenu::EnterKeyboardMode() {
    if (!GetItemCountOfMenu())
        return;
    // An entry already hot under the mouse keeps its mark and becomes the starting point;
    // otherwise the first entry does, whether or not it has a submenu.
    keyboardMode_ = 1;
    if (FindHotEntry() == -1)
        SetHot(0, true);
}

void DockMenu::ExitKeyboardMode(bool restoreFocus) {
    if (GetItemCountOfMenu()) {
        keyboardMode_ = 0;
        tracking_ = 0;
        ClearPressedEntry(true);
        ClearHotEntry(true);
    }
    // Done for an empty bar too. The saved window is forgotten even when the focus is not given
    // back, so a later exit cannot return to an outdated one.
    if (restoreFocus && previousFocus_)
        SetFocus(previousFocus_);
    previousFocus_ = nullptr;
}

// Returns true when the key is used up, and KeyDown then skips the arrow handling. Escape counts
// only in keyboard mode.
bool DockMenu::HandleAltOrEscape(UINT key) {
    if (key == VK_MENU) {
        HWND bar = Window::GetHandle();
        HWND previous = SetFocus(bar);
        if (previous != bar)
            previousFocus_ = previous;
        return true;
    }
    if (key == VK_ESCAPE && keyboardMode_) {
        ExitKeyboardMode(true);
        return true;
    }
    return false;
}

void DockMenu::OnArrowKey(UINT key) {
    if (key != VK_LEFT && key != VK_RIGHT)
        return;
    // Tested first: with a popup open the arrows move the popup, even if keyboard mode is also on.
    if (tracking_)
        MoveOpenEntry(key);
    else if (keyboardMode_)
        MoveHot(key);
}

void DockMenu::OpenHotEntry(UINT key, bool* opened) {
    *opened = false;
    // Only for a bar in keyboard mode with no popup open yet; a hot entry without a submenu is
    // left alone.
    if ((key != VK_DOWN && key != VK_RETURN) || !keyboardMode_ || tracking_)
        return;
    int hot = FindHotEntry();
    if (hot == -1 || !GetSubMenu(hot))
        return;
    POINT corner = topLeft(layouter_->GetItemRect(hot));
    *opened = true;
    StartTracking(&corner);
}

// The result tells whether this key opened a popup.
bool DockMenu::KeyDown(UINT key) {
    if (!HandleAltOrEscape(key))
        OnArrowKey(key);
    bool opened = false;
    OpenHotEntry(key, &opened);
    return opened;
}

// Wraps within the entries: of four, left from 0 gives 3 and right from 3 gives 0. Unlike
// MoveOpenEntry it stops at entries without a submenu and never at the system menu.
void DockMenu::MoveHot(UINT key) {
    int hot = FindHotEntry();
    if (hot == -1)
        return;
    int count = GetItemCountOfMenu();
    int next;
    if (key == VK_LEFT)
        next = hot == 0 ? count - 1 : hot - 1;
    else if (key == VK_RIGHT)
        next = hot + 1 == count ? 0 : hot + 1;
    else
        next = -1;
    ClearHot(hot, true);
    SetHot(next, true);
}

int DockMenu::FindMnemonic(UINT character) const {
    std::string key = "&";
    // Takes the character apart byte by byte, lowest first, up to the first zero byte: 0x66 gives
    // "&f", which is then looked for as "&f" and "&F".
    for (UINT rest = character; rest & 0xFF; rest >>= 8)
        key += char(rest & 0xFF);
    String lower(key.c_str());
    String upper(key.c_str());
    lower.ToLower();
    upper.ToUpper();
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position) {
        DockMenuEntry* entry = GetEntry(position);
        if (entry && GetSubMenu(position) && (entry->GetText().Contains(lower) || entry->GetText().Contains(upper)))
            return position;
    }
    return -1;
}

void DockMenu::OnMnemonic(UINT character) {
    int found = FindMnemonic(character);
    if (found == -1)
        return;
    ClearHotEntry(true);
    // OpenEntry does nothing unless this is set. Unlike StartTracking, this path does not take the
    // capture.
    tracking_ = 1;
    OpenEntry(found, false);
}

// --- Own bindings --------------------------------------------------------------------------

void DockMenu::OnKeyDown(UINT key, UINT) { KeyDown(key); }

void DockMenu::OnChar(UINT character, UINT) { OnMnemonic(character); }

// Releasing Alt switches keyboard mode on or off; leaving it returns the focus to the window that
// had it before the bar.
void DockMenu::OnSysKeyUp(UINT key, UINT) {
    if (key != VK_MENU)
        return;
    if (keyboardMode_)
        ExitKeyboardMode(true);
    else
        EnterKeyboardMode();
}

void DockMenu::OnCaptureChanged(HWND capture) {
    // The hot mark follows the mouse only while the bar has the capture. In keyboard mode the mark
    // belongs to the keyboard and stays.
    if (capture != Window::GetHandle() && !keyboardMode_)
        ClearHotEntry(true);
}

void DockMenu::OnKillFocus(HWND) {
    // A change of focus inside the active frame keeps the mode. The focus is not restored, since
    // another window is just receiving it.
    if (!IsFrameActive())
        ExitKeyboardMode(false);
}

void DockMenu::OnMouseMove(UINT, POINT client) {
    if (tracking_) {
        OpenEntryAt(&client);
        return;
    }
    HWND bar = Window::GetHandle();
    POINT screen = client;
    ClientToScreen(bar, &screen);
    RECT window = GetWindowRect(bar);
    if (!PtInRect(&window, screen) || !IsFrameActive() || HitMdiButtons(&screen)) {
        if (GetCapture() == bar)
            Window::ReleaseCapture();
    } else {
        // Hovering takes the capture so that the move which leaves the bar still arrives here and
        // can end the hot state.
        if (GetCapture() != bar)
            SetCapture(bar);
        UpdateHotFromPoint(&screen);
    }
    ClientDc dc(bar);
    RECT clip{};
    GetClipBox(dc.GetDc(), &clip);
    // Catches points inside the window rectangle but outside the part of the client area that can
    // be seen, where the test above still took the capture.
    if (!PtInRect(&clip, client)) {
        if (GetCapture() == bar)
            Window::ReleaseCapture();
        if (!keyboardMode_)
            ClearHotEntry(true);
    }
}

// A press on an entry with a submenu opens it, or closes the popup when one is already being
// tracked. An entry without a submenu, outside tracking, swallows the press.
void DockMenu::OnLButtonDown(UINT flags, POINT client) {
    int hit = HitTestEntry(&client);
    if (hit != -1 && GetSubMenu(hit)) {
        if (!tracking_)
            StartTracking(&client);
        else
            FinishPopup(TyxPopupMenu::kEndNone, true);
        return;
    }
    POINT screen = client;
    ClientToScreen(Window::GetHandle(), &screen);
    // Only a press on empty bar space is passed on; the buttons of the maximised child handle
    // their own.
    if (hit == -1 && !HitMdiButtons(&screen))
        ForwardButtonDown(flags, client);
}

void DockMenu::ForwardButtonDown(UINT flags, POINT client) {
    MSG msg{};
    msg.hwnd = Window::GetHandle();
    msg.message = WM_LBUTTONDOWN;
    msg.wParam = flags;
    // The coordinates stay relative to the bar, matching msg.hwnd, and the casts keep negative
    // ones intact in 16 bits.
    msg.lParam = MAKELPARAM(WORD(client.x), WORD(client.y));
    RelayToWrapper(this, &msg);
}

} // namespace tyx
