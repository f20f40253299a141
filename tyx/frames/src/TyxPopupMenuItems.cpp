// The popup's items: an entry for each menu item while the popup lives,
// measured and laid out in one column, painted, one of them selected, and
// the keyboard and the mouse moving the selection, opening submenus and
// choosing commands.
//
// The selection lives in the entries: the first entry marked MFS_HILITE.
// For navigation and the background a separator is an entry of type exactly
// MF_SEPARATOR; disabled items (MFS_GRAYED or MFS_DISABLED) can be selected
// but not chosen. An item without an entry is never selected, disabled, a
// separator or a submenu.

#include "tyx/TyxPopupMenu.h"

#include "tyx/Dc.h"
#include "tyx/Menu.h"
#include "tyx/MenuEntry.h"
#include "tyx/MenuPainter.h"
#include "tyx/Module.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tyx {

namespace {

// Turns the menu's items into MenuEntry objects and runs the popup's input on them. BuildEntries
// must come first, then MeasureEntries, since layout, hit testing and painting all read the
// entries' sizes. Mouse, keyboard and timer handlers find an item by its position and pass it to
// Select, ChooseItem or OpenSubmenu; a choice posts the command and ends the tracking. While an
// entry lives, the menu item's data holds its address, and ReleaseEntries puts the old data back.
constexpr int kObmMenuArrow = 32739;  // OBM_MNARROW
// One mask serves both the reading and the writing back in BuildEntries, so the item's other
// attributes are written as they were read.
constexpr UINT kItemMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
constexpr int kDisabledStates = MFS_GRAYED | MFS_DISABLED;

int width(const RECT& rect) { return rect.right - rect.left; }
int height(const RECT& rect) { return rect.bottom - rect.top; }

// Only the low 16 bits count, as in the entry's id: 70000 would look up resource 4464.
const wchar_t* resourceNumber(int id) { return MAKEINTRESOURCEW(WORD(id)); }

} // namespace

// --- Entries ---------------------------------------------------------------------------

void TyxPopupMenu::BuildEntries() {
    HMENU handle = menu_ ? menu_->GetMenuHandle() : nullptr;
    if (!handle)
        return;  // no menu: an empty popup
    // Sent before the items are counted, so that a handler may still add, remove or grey items and
    // the popup shows the result.
    Notify(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle),
           MAKELPARAM(WORD(positionInParent_), (flags_ & kSystemMenu) ? 1 : 0));
    int count = std::max(GetMenuItemCount(handle), 0);
    // One slot for each menu position, null at first. An item that can't be read leaves its slot
    // null, so an index into entries_ stays equal to the menu position.
    entries_.assign(size_t(count), nullptr);
    for (int position = 0; position < count; ++position) {
        wchar_t text[260] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = kItemMask;
        item.dwTypeData = text;
        // One less than the buffer, which leaves room for the terminating null.
        item.cch = 259;
        if (!menu_->GetItemInfo(UINT(position), true, &item))
            continue;
        auto entry = std::make_unique<MenuEntry>();
        entry->SetText(String(text));
        entry->SetType(int(item.fType));
        entry->SetState(int(item.fState));
        entry->SetId(WORD(item.wID));
        // A bitmap resource numbered like the command is the item's picture.
        entry->LoadBitmap(resourceNumber(int(item.wID)), application_);
        // The item's own data must be saved before the menu item is given the entry's address
        // below; ReleaseEntries takes it from here.
        entry->SetData(item.dwItemData);
        entry->SetSubMenu(item.hSubMenu);
        entry->SetFont(MenuFont());
        if (!item.hSubMenu)
            entry->LoadDescription(resourceNumber(int(item.wID)), application_);
        item.dwItemData = reinterpret_cast<ULONG_PTR>(entry.get());
        menu_->SetItemInfo(UINT(position), true, &item);
        // From here on entries_ owns the entry. Until then the unique_ptr frees it if one of the
        // loading steps throws.
        entries_[size_t(position)] = entry.release();
    }
}

// An owner-drawn item is measured by the notified window, the others by MenuPainter according to
// the look flags. Where nobody measures, the entry keeps the size it had.
void TyxPopupMenu::MeasureEntries() {
    int arrowColumn = ArrowColumnWidth();
    for (MenuEntry* entry : entries_) {
        if (!entry)
            continue;
        MEASUREITEMSTRUCT measure{};
        measure.itemID = UINT(entry->GetId());
        measure.itemData = reinterpret_cast<ULONG_PTR>(entry);
        bool measured = false;
        if ((entry->GetType() & MF_OWNERDRAW) && notifyWindow_) {
            // Without kNotify the message below is not sent, so the zeros in the structure must
            // not be taken for a size.
            measured = (flags_ & kNotify) != 0;
            Notify(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
        } else if (flags_ & kCheckLook) {
            MenuPainter::MeasureCheckItem(*this, &measure);
            measured = true;
        } else if (flags_ & kBitmapLook) {
            MenuPainter::MeasureItem(*this, &measure);
            measured = true;
        }
        if (measured) {
            entry->SetWidth(int(measure.itemWidth));
            entry->SetHeight(int(measure.itemHeight));
        }
        if (entry->GetType() & MF_SEPARATOR)
            entry->SetHeight(4);
        // Every entry gets room for the arrow, with or without a submenu, so that the arrows line
        // up in one column. DrawingItemRect takes the same amount off again.
        entry->SetWidth(entry->GetWidth() + arrowColumn);
    }
}

// Each item gets back the data it carried before, unless someone else has
// replaced the entry meanwhile.
void TyxPopupMenu::ReleaseEntries() {
    HMENU handle = menu_ ? menu_->GetMenuHandle() : nullptr;
    bool menuAlive = handle && IsMenu(handle);
    for (size_t position = 0; position < entries_.size(); ++position) {
        MenuEntry* entry = entries_[position];
        if (!entry)
            continue;
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_DATA;
        // The address comparison also covers a menu whose items have moved meanwhile: an item now
        // at this position that carries other data is left alone.
        if (menuAlive && GetMenuItemInfoW(handle, UINT(position), TRUE, &item) &&
            item.dwItemData == reinterpret_cast<ULONG_PTR>(entry)) {
            item.dwItemData = entry->GetData();
            SetMenuItemInfoW(handle, UINT(position), TRUE, &item);
        }
        delete entry;
    }
    entries_.clear();
}

MenuEntry* TyxPopupMenu::GetEntry(int item) const {
    // Null for an index out of range as well as for an empty slot, so callers may pass the -1 that
    // stands for no item.
    return item < 0 || item >= GetItemCount() ? nullptr : entries_[size_t(item)];
}

// Made at first use and shared by the entries. The destructor deletes it only after ReleaseEntries
// has removed the entries that were given it.
HFONT TyxPopupMenu::MenuFont() {
    if (!menuFont_)
        menuFont_ = MenuPainter::CreateMenuFont();
    return menuFont_;
}

// --- Layout ------------------------------------------------------------------------------

int TyxPopupMenu::ArrowColumnWidth() {
    LoadArrow();
    int arrow = arrow_ ? arrow_->GetWidth() : 0;
    // The arrow and half its width as a margin; MulDiv rounds to the nearest, so an arrow 9 wide
    // gives 9 + 5 = 14. Without an arrow bitmap the column is 0.
    return arrow + MulDiv(arrow, 1, 2);
}

// Tops are summed anew at each call and not stored. An empty slot takes no height, so the rows
// around it touch.
int TyxPopupMenu::ItemTop(int item) const {
    int top = 0;
    for (int i = 0; i < item && i < GetItemCount(); ++i)
        if (MenuEntry* entry = entries_[size_t(i)])
            top += entry->GetHeight();
    return top;
}

RECT TyxPopupMenu::FullItemRect(int item) {
    MenuEntry* entry = GetEntry(item);
    int top = ItemTop(item);
    return RECT{0, top, width(windowRect_), top + (entry ? entry->GetHeight() : 0)};
}

// The item must have an entry. With a measured width of 100 and an arrow column of 14 the entry
// holds 114, and the rectangle runs from 1 to 101; a separator in a window 120 wide runs from 1 to
// 119.
RECT TyxPopupMenu::DrawingItemRect(int item) {
    MenuEntry* entry = GetEntry(item);
    RECT full = FullItemRect(item);
    int right = (entry->GetType() & MF_SEPARATOR) ? width(windowRect_) - 2
                                                   : entry->GetWidth() - ArrowColumnWidth();
    return RECT{1, full.top, right + 1, full.bottom};
}

int TyxPopupMenu::ItemFromPoint(POINT client) {
    for (int item = 0; item < GetItemCount(); ++item) {
        RECT full = FullItemRect(item);
        // PtInRect leaves out the right and bottom edges, so a point on the border of two rows
        // belongs to the lower one only.
        if (GetEntry(item) && PtInRect(&full, client))
            return item;
    }
    return -1;
}

// Tests the whole window with its frame. A point on the frame is therefore inside although
// ItemFromPoint finds no item there.
bool TyxPopupMenu::ContainsScreenPoint(POINT screen) const {
    RECT window = Window::GetWindowRect(OwnHandle());
    return PtInRect(&window, screen) != 0;
}

bool TyxPopupMenu::IsSeparator(int item) const {
    MenuEntry* entry = GetEntry(item);
    return entry && entry->GetType() == MF_SEPARATOR;
}

bool TyxPopupMenu::IsDisabled(int item) const {
    MenuEntry* entry = GetEntry(item);
    return entry && (entry->GetState() & kDisabledStates);
}

bool TyxPopupMenu::HasSubmenu(int item) const {
    MenuEntry* entry = GetEntry(item);
    return entry && entry->HasSubMenu();
}

// --- Painting --------------------------------------------------------------------------------

void TyxPopupMenu::OnPaint() {
    PaintDc dc(OwnHandle());
    for (int item = 0; item < GetItemCount(); ++item)
        if (GetEntry(item))
            PaintItem(dc, item);
}

// Callers must make sure that the item has an entry. The background is filled first, then the text
// is drawn by the notified window or MenuPainter, and the arrow goes on top.
void TyxPopupMenu::PaintItem(Dc& dc, int item) {
    MenuEntry* entry = GetEntry(item);
    int state = entry->GetState();
    bool selected = (state & MFS_HILITE) != 0;
    bool disabled = (state & kDisabledStates) != 0;
    DRAWITEMSTRUCT draw{};
    draw.itemID = UINT(entry->GetId());
    draw.itemAction = selected ? ODA_DRAWENTIRE | ODA_SELECT : ODA_DRAWENTIRE;
    draw.itemState = (disabled ? ODS_GRAYED | ODS_DISABLED : 0) | (selected ? ODS_SELECTED : 0) |
                     ((state & MFS_CHECKED) ? ODS_CHECKED : 0);
    draw.hwndItem = OwnHandle();
    draw.hDC = dc.GetDc();
    draw.rcItem = DrawingItemRect(item);
    // Whoever draws the item gets the entry's address here, not the data the menu item carried
    // before the popup opened.
    draw.itemData = reinterpret_cast<ULONG_PTR>(entry);

    // The row behind the text; a picture or a check keeps its cell.
    RECT background = FullItemRect(item);
    if (entry->GetBitmap() || (state & MFS_CHECKED))
        background.left += MenuPainter::GetTextIndent();
    bool highlighted = selected && !IsSeparator(item);
    MenuPainter::FillSolidRect(dc, &background, GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_MENU));

    if ((entry->GetType() & MF_OWNERDRAW) && notifyWindow_)
        Notify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    else if (flags_ & kCheckLook)
        MenuPainter::DrawCheckItem(&draw);
    else if (flags_ & kBitmapLook)
        MenuPainter::DrawItem(&draw);

    if (entry->HasSubMenu())
        DrawArrow(dc, item, selected, disabled);
}

void TyxPopupMenu::LoadArrow() {
    if (arrow_)
        return;
    HBITMAP arrow = Module::LoadSystemBitmap(MAKEINTRESOURCEW(kObmMenuArrow));
    if (!arrow)
        return;
    arrow_ = new Bitmap(arrow, 1);
    // The rows that hold the arrow's black pixels, to centre them on the
    // item: the first and the last such row added up.
    SIZE size = arrow_->GetSize();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // The negative height asks for the rows from the top down, so that y counts from the arrow's
    // upper edge. At 32 bits a pixel the rows need no padding, and the index below can be y times
    // the width plus x.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
    ScreenDc screen;
    if (pixels.empty() ||
        !GetDIBits(screen.GetDc(), arrow, 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS))
        return;
    int first = -1;
    int last = -1;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if ((pixels[size_t(y) * size_t(size.cx) + size_t(x)] & 0xFFFFFF) == 0) {
                if (first < 0)
                    first = y;
                last = y;
            }
    // The sum is twice the middle row: black rows 4 to 10 give 14, and DrawArrow halves it to 7.
    arrowRows_ = first + last;
}

// The system's arrow on the row's colour: light on the highlight, embossed
// when the item is disabled.
void TyxPopupMenu::DrawArrow(Dc& dc, int item, bool selected, bool disabled) {
    if (!arrow_ || !arrow_->GetBitmap())
        return;
    SIZE size = arrow_->GetSize();
    COLORREF row = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    // Declared before canvas, so that canvas is destroyed first: GDI does not delete a bitmap that
    // is still selected into a device context.
    Bitmap picture(dc, size.cx, size.cy);
    MemoryDc canvas(dc);
    canvas.SelectBitmap(picture);
    {
        // A monochrome source: its white takes the background colour, its
        // black the text colour.
        MemoryDc source(dc);
        source.SelectBitmap(*arrow_);
        canvas.SetBkColor(row);
        canvas.SetTextColor(RGB(0, 0, 0));
        BitBlt(canvas.GetDc(), 0, 0, size.cx, size.cy, source.GetDc(), 0, 0, SRCCOPY);
    }
    RECT all{0, 0, size.cx, size.cy};
    if (selected) {
        COLORREF black = RGB(0, 0, 0);
        COLORREF light = canvas.GetInvertedColor(black);
        canvas.ReplaceColor(all, black, light);
    }
    RECT full = FullItemRect(item);
    int x = width(full) - ArrowColumnWidth() - 1;
    // Puts the arrow's middle row on the middle of the item: with top 20, height 19 and arrowRows_
    // 14, y is 20 + 9 - 7 = 22, and row 7 of the arrow lands on 29.
    int y = full.top + (height(full) >> 1) - (arrowRows_ >> 1);
    if (disabled)
        dc.DisabledBlt(x, y, size.cx, size.cy, canvas.GetDc(), 0, 0, row, CLR_INVALID);
    else
        dc.TransparentBlt(x, y, size.cx, size.cy, canvas.GetDc(), 0, 0, row);
}

// --- Selection ----------------------------------------------------------------------------------

int TyxPopupMenu::GetSelection() const {
    for (int item = 0; item < GetItemCount(); ++item)
        if (MenuEntry* entry = entries_[size_t(item)]; entry && (entry->GetState() & MFS_HILITE))
            return item;
    return -1;
}

// Builds the wParam of WM_MENUSELECT for an item that has an entry. The low word is the position
// for a submenu and the command id for any other item: a submenu at position 2 gives 2 with
// MF_POPUP.
WPARAM TyxPopupMenu::MenuSelectWord(int item) const {
    MenuEntry* entry = GetEntry(item);
    int state = entry->GetState();
    UINT flags = MF_HILITE & UINT(state);
    if (entry->GetBitmap())
        flags |= MF_BITMAP;
    if (state & MFS_CHECKED)
        flags |= MF_CHECKED;
    if (state & kDisabledStates)
        flags |= MF_DISABLED | MF_GRAYED;
    flags |= UINT(entry->GetType()) & MF_OWNERDRAW;
    if (entry->HasSubMenu())
        flags |= MF_POPUP;
    if (flags_ & kSystemMenu)
        flags |= MF_SYSMENU;
    WORD low = entry->HasSubMenu() ? WORD(item) : WORD(entry->GetId());
    return MAKEWPARAM(low, WORD(flags));
}

void TyxPopupMenu::Select(int item) {
    // Read before the new item is marked: for a moment two entries carry the highlight, and
    // GetSelection would return the upper one, whichever is newer.
    int current = GetSelection();
    if (item == current)
        return;
    if (MenuEntry* entry = GetEntry(item)) {
        entry->AddState(MFS_HILITE);
        RepaintItem(item);
        Notify(WM_MENUSELECT, MenuSelectWord(item), reinterpret_cast<LPARAM>(entry->GetSubMenu()));
        RestartSubmenuTimer(item);
    }
    // An item without an entry, such as -1, skips the part above, so that selecting it just clears
    // the highlight and sends no message.
    if (MenuEntry* entry = GetEntry(current)) {
        entry->RemoveState(MFS_HILITE);
        RepaintItem(current);
    }
}

void TyxPopupMenu::RepaintItem(int item) {
    RECT full = FullItemRect(item);
    InvalidateRect(OwnHandle(), &full, TRUE);
    // Paints at once, so the highlight is on the screen before Select sends its notification.
    UpdateWindow(OwnHandle());
}

// The timer's id is the popup's address: nested popups never share one.
void TyxPopupMenu::RestartSubmenuTimer(int item) {
    KillSubmenuTimer();
    // In keyboard mode a submenu waits for a key instead of opening by itself. The timer is killed
    // first in any case, so moving to a plain item cancels a pending opening.
    if (!keyboardMode_ && HasSubmenu(item))
        SetTimer(OwnHandle(), reinterpret_cast<UINT_PTR>(this), kSubmenuDelay, nullptr);
}

void TyxPopupMenu::KillSubmenuTimer() {
    // The destructor calls this too, when there may be no window.
    if (OwnHandle())
        KillTimer(OwnHandle(), reinterpret_cast<UINT_PTR>(this));
}

void TyxPopupMenu::OnTimer(UINT_PTR timer) {
    if (timer != reinterpret_cast<UINT_PTR>(this)) {
        DefaultHandler();
        return;
    }
    int item = GetSelection();
    // A window timer repeats until it is killed, and OpenSubmenu does not return before the
    // submenu closes; left running, it would fire again in the submenu's loop. If the selection
    // has been cleared, item is -1 and nothing opens.
    KillSubmenuTimer();
    OpenSubmenu(item);
}

// The search starts with from itself, which must not be negative, and wraps round: of 5 items,
// from 4 with a separator there, it returns 0. An empty popup gives -1 without reaching the
// division.
int TyxPopupMenu::NextSelectable(int from) const {
    int count = GetItemCount();
    for (int step = 0; step < count; ++step) {
        int item = (from + step) % count;
        if (!IsSeparator(item))
            return item;
    }
    return -1;
}

int TyxPopupMenu::PreviousSelectable(int from) const {
    int count = GetItemCount();
    for (int step = 0; step < count; ++step) {
        // The remainder of a negative number is negative in C++, hence the added count: with 5
        // items, from 0 and step 1, (-1 + 5) % 5 is 4.
        int item = ((from - step) % count + count) % count;
        if (!IsSeparator(item))
            return item;
    }
    return -1;
}

// --- Choosing and submenus -------------------------------------------------------------------------

void TyxPopupMenu::ChooseItem(int item) {
    MenuEntry* entry = GetEntry(item);
    if (!entry || entry->HasSubMenu() || IsDisabled(item) || IsSeparator(item))
        return;
    if (!(flags_ & kNotify))
        return;  // nothing can be posted: the popup stays open
    WORD id = WORD(entry->GetId());
    if (HWND target = commandTarget_ ? commandTarget_->Window::GetHandle() : nullptr) {
        if (flags_ & kSystemMenu) {
            POINT cursor{};
            Window::GetCursorPos(&cursor);
            // Posted, not sent, so the target's handler runs after this call has returned and not
            // in the middle of the tracking.
            PostMessageW(target, WM_SYSCOMMAND, id, MAKELPARAM(cursor.x, cursor.y));
        } else {
            PostMessageW(target, WM_COMMAND, id, 0);
        }
    }
    // Reached without a command target as well: the popup then closes as chosen and nothing is
    // posted.
    EndTracking(kEndChosen);
}

void TyxPopupMenu::OpenSubmenu(int item) {
    if (!HasSubmenu(item)) {
        Select(item);
        return;
    }
    Menu submenu(GetEntry(item)->GetSubMenu(), false);
    // While this is set the popup's key, mouse move and button handlers return early and leave the
    // input to the submenu.
    submenuOpen_ |= 1;
    GiveUpCapture();
    RECT anchor = FullItemRect(item);
    POINT topLeft{anchor.left, anchor.top};
    ClientToScreen(OwnHandle(), &topLeft);
    // Moves the item's rectangle to screen coordinates for the anchor. An item at 300 to 420 with
    // top 240 puts the submenu's corner at 414, 241, before it is fitted to the work area.
    OffsetRect(&anchor, topLeft.x - anchor.left, topLeft.y - anchor.top);
    int endCode = kEndNone;
    // The submenu's loop may see this popup deleted with its owner.
    LifeWatch alive = Watch();
    try {
        // The submenu keeps the other flags, so its commands go out in the same way, but it has no
        // callback. Passing this popup as both owner and parent brings the submenu's notifications
        // here and lets it forward mouse moves and the step to the next menu.
        endCode = TrackSubmenu(this, commandTarget_, &submenu, (flags_ | kSubmenu) & ~kUseCallback, nullptr, &anchor,
                               item, kAnchorRight | kAnchorTop, application_, this);
    } catch (...) {
        // A popup that is still alive gets its state and the capture back before the exception
        // goes on; of a deleted one no member may be touched.
        if (alive) {
            submenuOpen_ = 0;
            TakeCapture();
        }
        throw;
    }
    if (!alive)
        return;
    // The pointer may have moved over the submenu. Taking its present place as the start keeps a
    // mouse message without movement from changing the selection.
    Window::GetCursorPos(&startCursor_);
    // Run tests the capture only between messages, so its loop goes on if the capture is back
    // before this handler returns. It must come before the switch, where EndTracking gives the
    // capture up again to end this popup too.
    TakeCapture();
    submenuOpen_ = 0;
    switch (endCode) {
    case kEndClosed:
        EndTracking(kEndClosed);
        break;
    case kEndParentTook: {
        POINT cursor{};
        Window::GetCursorPos(&cursor);
        // An ancestor took the mouse, but not this popup if the pointer is outside it: the code is
        // passed on until the popup under the pointer is reached.
        if (!ContainsScreenPoint(cursor)) {
            EndTracking(kEndParentTook);
            break;
        }
        ScreenToClient(OwnHandle(), &cursor);
        if (int under = ItemFromPoint(cursor); under != -1)
            Select(under);
        break;
    }
    case kEndChosen:
        // The command went out: the whole chain closes with it.
        EndTracking(kEndChosen);
        break;
    // After Escape, for instance, just the submenu closes, and this popup stays open with its item
    // selected.
    default:
        Select(item);
        break;
    }
}

// --- Keyboard and mouse --------------------------------------------------------------------------

void TyxPopupMenu::OnKeyDown(UINT key, UINT) {
    KillSubmenuTimer();
    // Holds for any key, also those ignored below: the resting pointer no longer selects, until it
    // moves over an item again.
    keyboardMode_ = 1;
    if (submenuOpen_ & 1)
        return;
    int selection = GetSelection();
    int last = GetItemCount() - 1;
    switch (key) {
    case VK_ESCAPE:
        EndTracking(kEndEscape);
        break;
    case VK_RETURN:
        ChooseItem(selection);
        break;
    case VK_UP: {
        // From the first item Up goes on to the last, and without a selection it starts at the
        // first item that is no separator. In an empty popup the search gives -1 and nothing is
        // selected.
        int next = selection == -1 ? NextSelectable(0) : PreviousSelectable(selection == 0 ? last : selection - 1);
        if (next != -1)
            Select(next);
        break;
    }
    case VK_DOWN: {
        int next = NextSelectable(selection == -1 || selection == last ? 0 : selection + 1);
        if (next != -1)
            Select(next);
        break;
    }
    case VK_RIGHT:
        // A submenu without a selection selects its first item; what
        // follows still sees no selection.
        if (selection == -1 && (flags_ & kSubmenu))
            Select(0);
        // Without a submenu to open, the key asks for the next menu, first through the popup's own
        // callback and then through its ancestors. The first to accept ends this popup with
        // kEndClosed, which OpenSubmenu passes up the chain.
        if (HasSubmenu(selection))
            OpenSubmenu(selection);
        else if (UsesCallback() && callback_->NextMenu())
            EndTracking(kEndClosed);
        else
            ForwardNextMenu();
        break;
    // In a submenu Left goes back one level; in the outermost popup it closes only if the callback
    // accepts the step to the previous menu.
    case VK_LEFT:
        if (flags_ & kSubmenu)
            EndTracking(kEndEscape);
        else if (UsesCallback() && callback_->PreviousMenu())
            EndTracking(kEndClosed);
        break;
    default:
        break;
    }
}

// Mnemonics: an ampersand and the typed character (one byte, so only ASCII
// meets the UTF-8 texts) in either case; the first item that has it wins,
// even a disabled one, which is then not chosen.
void TyxPopupMenu::OnChar(UINT character, UINT) {
    char typed[3] = {'&', char(character), '\0'};
    String lower(typed);
    String upper(typed);
    lower.ToLower();
    upper.ToUpper();
    int match = -1;
    for (int item = 0; item < GetItemCount() && match == -1; ++item) {
        MenuEntry* entry = GetEntry(item);
        // For a typed f the searched texts are "&f" and "&F", so the item "&File" matches by the
        // second.
        if (entry && (entry->GetText().Contains(lower) || entry->GetText().Contains(upper)))
            match = item;
    }
    if (match == -1 || IsDisabled(match))
        return;
    if (GetEntry(match)->GetType() & MF_OWNERDRAW) {
        // The typed byte is widened with its sign: 0x66 stays 0x0066, while 0xE9 becomes 0xFFE9.
        WORD code = WORD(short(static_cast<signed char>(typed[1])));
        Notify(WM_MENUCHAR, MAKEWPARAM(code, (flags_ & kSystemMenu) ? MF_SYSMENU : MF_POPUP),
               reinterpret_cast<LPARAM>(menu_->GetMenuHandle()));
    }
    ChooseItem(match);
}

// The popup holds the capture, so moves outside its window arrive here too, with client
// coordinates beyond its edges.
void TyxPopupMenu::OnMouseMove(UINT, POINT point) {
    int under = ItemFromPoint(point);
    if (submenuOpen_ & 1)
        return;
    // The pointer that rested where the popup opened selects nothing yet.
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    if (cursor.x == startCursor_.x && cursor.y == startCursor_.y)
        return;
    // Between items and outside the window under is -1, which is no separator, so the selection is
    // cleared. In keyboard mode the first move over an item selects nothing but ends that mode
    // below, and the next one selects.
    if (!IsSeparator(under) && !keyboardMode_)
        Select(under);
    POINT screen = point;
    ClientToScreen(OwnHandle(), &screen);
    bool inside = ContainsScreenPoint(screen);
    if (under != -1 && inside)
        keyboardMode_ = 0;
    if (inside)
        return;
    // Does nothing in the outermost popup, which has no parent; the callback below is that popup's
    // way to hand the pointer on.
    ForwardMouse(screen);
    if (UsesCallback() && callback_->OnPopupMouse(screen))
        EndTracking(kEndClosed);
}

void TyxPopupMenu::OnButtonDown(UINT, POINT point) {
    int selection = GetSelection();
    if (submenuOpen_ & 1)
        return;
    POINT screen = point;
    ClientToScreen(OwnHandle(), &screen);
    if (!ContainsScreenPoint(screen)) {
        // A click outside closes the whole chain, since OpenSubmenu passes kEndClosed on in each
        // parent.
        EndTracking(kEndClosed);
        return;
    }
    // A click counts only on the selected item. After the keyboard has moved the selection
    // elsewhere it does nothing, and where both are -1 ChooseItem finds no entry.
    if (ItemFromPoint(point) == selection)
        ChooseItem(selection);
}

// Called by a popup nested in this one when the pointer leaves that popup. True makes the caller
// end with kEndParentTook; false lets it ask the next ancestor.
bool TyxPopupMenu::OnMouse(POINT screen) {
    POINT client = screen;
    ScreenToClient(OwnHandle(), &client);
    int under = ItemFromPoint(client);
    // The selected item is normally the one whose submenu is open, so resting on it must not close
    // that submenu; only the callback may still claim the pointer.
    if (under == -1 || under == GetSelection())
        return UsesCallback() ? callback_->OnPopupMouse(screen) : false;
    Select(under);
    return true;
}

} // namespace tyx
