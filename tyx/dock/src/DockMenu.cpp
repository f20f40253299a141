// The dockable menu bar as an object: its menu and entries, metrics, the
// sizes it gives the docking machinery, painting, and the MDI icon and
// buttons of a maximised child. Its behaviour under mouse and keyboard is
// in DockMenuTracking.cpp.

#include "tyx/DockMenu.h"

#include "tyx/Dc.h"
#include "tyx/DockMenuMDI.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/Menu.h"
#include "tyx/MenuPainter.h"
#include "tyx/Module.h"
#include "tyx/Rect.h"

#include <string>

namespace tyx {

namespace {

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

DockMenuEntry::DockMenuEntry(const String& text, int position) : position_(position) { SetText(text); }

// --- Message table -----------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockMenu)

void* DockMenu::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void DockMenu::RegisterEvents() {
    // Static links are built once and shared by later calls, so their addresses remain valid for
    // AddLink.
    static LinkVoid<DockMenu> paint(&DockMenu::OnPaint);
    static LinkButton<DockMenu> mouseMove(&DockMenu::OnMouseMove);
    static LinkButton<DockMenu> buttonDown(&DockMenu::OnLButtonDown);
    static LinkVoid_LHWND<DockMenu> captureChanged(&DockMenu::OnCaptureChanged);
    static LinkVoid_WHWND<DockMenu> killFocus(&DockMenu::OnKillFocus);
    static LinkKey<DockMenu> keyDown(&DockMenu::OnKeyDown);
    static LinkKey<DockMenu> character(&DockMenu::OnChar);
    static LinkKey<DockMenu> sysKeyUp(&DockMenu::OnSysKeyUp);
    static LinkWindowPosChanging<DockMenu> posChanged(&DockMenu::OnWindowPosChanged);
    static LinkNCActivate<DockMenu> ncActivate(&DockMenu::OnNcActivate);
    static LinkInitMenuPopup<DockMenu> initMenuPopup(&DockMenu::OnInitMenuPopup);
    static LinkMenuSelect<DockMenu> menuSelect(&DockMenu::OnMenuSelect);
    static LinkDrawItem<DockMenu> drawItem(&DockMenu::OnDrawItem);
    static LinkMeasureItem<DockMenu> measureItem(&DockMenu::OnMeasureItem);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_MOUSEMOVE, &mouseMove);
    AddLink(WM_LBUTTONDOWN, &buttonDown);
    AddLink(WM_CAPTURECHANGED, &captureChanged);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_CHAR, &character);
    // WM_SYSCHAR shares the link of WM_CHAR, so a letter typed with Alt down reaches OnChar like a
    // plain one.
    AddLink(WM_SYSCHAR, &character);
    AddLink(WM_SYSKEYUP, &sysKeyUp);
    // The bar sizes and places itself through the docking machinery: no
    // WM_SIZE or WM_MOVE from the default handling.
    AddLink(WM_WINDOWPOSCHANGED, &posChanged);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    AddLink(WM_MENUSELECT, &menuSelect);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_MEASUREITEM, &measureItem);
    Window::RegisterEvents();
}

// --- Construction --------------------------------------------------------------------------

DockMenu::DockMenu(Window* parent, const Menu& menu, Module* module) : Window(parent, "", module) {
    InitDockMenu(new Menu(menu.GetMenuHandle(), true));
}

DockMenu::DockMenu(Window* parent, HMENU menu, Module* module) : Window(parent, "", module) {
    InitDockMenu(new Menu(menu, true));
}

DockMenu::DockMenu(Window* parent, const char* nameOrNumber, Module* module) : Window(parent, "", module) {
    // GetModule can be asked here because the Window base is already constructed.
    InitDockMenu(LoadMenuResource(nameOrNumber, GetModule()));
}

// The common end of the constructors. The bar takes over the Menu object, which
// DestroyEntries(true) deletes; null is allowed and gives an empty bar.
void DockMenu::InitDockMenu(Menu* menu) {
    menu_ = menu;
    layouter_ = new VectorLayouter(0);
    // The layouter gets counts, sizes, indents and move notices through this adapter, so the bar
    // has to outlive its use of the layouter.
    layouter_->adapter = this;
    GetMenuFont();
    SetBackgroundColor(GetSysColor(COLOR_MENU));
    mdi_ = new DockMenuMDI(this, nullptr);
    // Clipping the children keeps the bar's own painting off the MDI buttons, which have the bar
    // as their parent.
    Attributes().style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

DockMenu::~DockMenu() {
    DeleteFont();
    // The entries hang on the menu's items, so they can only be found and freed while the menu
    // still exists; this call then deletes the menu as well.
    DestroyEntries(true);
    delete layouter_;
}

// Gives null without a module or when the resource does not load. The bar treats a null menu as
// one without items.
Menu* DockMenu::LoadMenuResource(const char* nameOrNumber, Module* module) {
    HMENU loaded = module ? module->LoadMenu(nameOrNumber) : nullptr;
    return loaded ? new Menu(loaded, true) : nullptr;
}

// --- Window --------------------------------------------------------------------------------

LRESULT DockMenu::OnCommand(UINT id, HWND control, UINT code) {
    if (Window* target = GetCommandTarget())
        return target->OnCommand(id, control, code);
    return Window::OnCommand(id, control, code);
}

// With a command target its own link for the id is called directly; without such a link the target
// routes the request further. The bar's default handling runs only when there is no target.
LRESULT DockMenu::EnableCommand(CommandEnabler* enabler) {
    Window* target = GetCommandTarget();
    if (!target)
        return Window::EnableCommand(enabler);
    if (Link* link = target->FindCommandEnableLink(enabler->id))
        return target->InvokeLink(link, 0, reinterpret_cast<LPARAM>(enabler));
    target->RouteEnableCommand(target->Window::GetHandle(), enabler);
    return 0;
}

void DockMenu::SetupWindow() {
    // The window must exist before Rebuild, because measuring the texts takes its device context.
    Window::SetupWindow();
    mdi_->Hide();
    Rebuild();
}

// --- Menu and entries ------------------------------------------------------------------------

HMENU DockMenu::GetMenuHandle() const { return menu_ ? menu_->GetMenuHandle() : nullptr; }

int DockMenu::GetItemCountOfMenu() const {
    HMENU menu = GetMenuHandle();
    int count = menu ? GetMenuItemCount(menu) : 0;
    // GetMenuItemCount gives -1 on failure. Turning that into 0 lets the callers loop without a
    // test of their own.
    return count > 0 ? count : 0;
}

// Makes one entry per menu item and stores the pointer in the item's data, which the bar thereby
// claims for itself. Earlier entries must be destroyed first, or their pointers would be
// overwritten and lost.
void DockMenu::BuildEntries() {
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position) {
        String text = menu_->GetItemText(UINT(position), MF_BYPOSITION);
        auto* entry = new DockMenuEntry(text, position);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(entry);
        if (!menu_->SetItemInfo(UINT(position), true, &info))
            delete entry;
    }
}

// Frees the entries through the item data. With deleteMenu false the menu and its items remain,
// ready for BuildEntries.
void DockMenu::DestroyEntries(bool deleteMenu) {
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        if (menu_->GetItemInfo(UINT(position), true, &info))
            delete reinterpret_cast<DockMenuEntry*>(info.dwItemData);
        info.fMask = MIIM_DATA;
        // The pointer is cleared after the delete so that GetEntry gives null, not a freed entry,
        // until the entries are built anew.
        info.dwItemData = 0;
        menu_->SetItemInfo(UINT(position), true, &info);
    }
    if (deleteMenu) {
        delete menu_;
        menu_ = nullptr;
    }
}

// Reads the entry back from the item's data. Null comes from a missing menu, a position outside it
// or an item without an entry, so callers test the result.
DockMenuEntry* DockMenu::GetEntry(int position) const {
    if (!menu_ || position < 0)
        return nullptr;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_DATA;
    if (!menu_->GetItemInfo(UINT(position), true, &info))
        return nullptr;
    return reinterpret_cast<DockMenuEntry*>(info.dwItemData);
}

bool DockMenu::GetItemInfo(UINT item, bool byPosition, MENUITEMINFOW* info) const {
    return menu_ && menu_->GetItemInfo(item, byPosition, info);
}

// The order matters: the widths are stored in the entries, and the layouter reads them through
// GetItemSize.
void DockMenu::Rebuild() {
    BuildEntries();
    MeasureEntries();
    layouter_->Rebuild();
}

void DockMenu::MenuChanged(bool redraw) {
    // Noted before the relayout: if the bar shrinks, the area it covered before still gets
    // repainted.
    RECT noted = GetClientRect(Window::GetHandle());
    // The pressed state is kept in the entry, so it must be looked up before the entries are
    // destroyed.
    if (FindPressedEntry() != -1)
        PostOutsideClick();
    DestroyEntries(false);
    // A new text may be wider or narrower than the widest one measured.
    widestWidth_ = 0;
    widestPosition_ = -1;
    Rebuild();
    // Without redraw the entries are up to date but the window is not; the caller then sees to
    // layout and painting, for instance after several changes.
    if (redraw) {
        RequestLayout();
        if (HWND bar = Window::GetHandle()) {
            InvalidateRect(bar, &noted, TRUE);
            UpdateWindow(bar);
        }
    }
}

bool DockMenu::SetItemInfo(UINT item, bool byPosition, const MENUITEMINFOW* info, bool redraw) {
    // A request that includes the state is refused as a whole, also when it would change other
    // things. Otherwise the entries are rebuilt, as text and width may have changed.
    if (!menu_ || (info->fMask & MIIM_STATE))
        return false;
    if (!menu_->SetItemInfo(item, byPosition, info))
        return false;
    MenuChanged(redraw);
    return true;
}

// An insertion shifts the items behind it, and each entry knows its position, so the whole set is
// made anew and not just the one entry.
bool DockMenu::InsertItem(UINT item, bool byPosition, const MENUITEMINFOW* info, bool redraw) {
    if (!menu_ || !menu_->InsertItem(item, byPosition, info))
        return false;
    MenuChanged(redraw);
    return true;
}

int DockMenu::RemoveItem(UINT item, bool byPosition, bool redraw, bool destroySubmenu) {
    if (!menu_)
        return 0;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    // The entry and the submenu are read first, because they cannot be reached through the menu
    // once the item is gone.
    bool read = menu_->GetItemInfo(item, byPosition, &info);
    if (FindPressedEntry() != -1)
        PostOutsideClick();
    if (RemoveMenu(GetMenuHandle(), item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND)) {
        MenuChanged(redraw);
        // The item was no longer in the menu when MenuChanged freed the entries, so its own entry
        // is left to be freed here.
        if (read)
            delete reinterpret_cast<DockMenuEntry*>(info.dwItemData);
    }
    // RemoveMenu only detaches a submenu. The caller chooses whether it is destroyed or kept for
    // further use.
    if (destroySubmenu && read && info.hSubMenu)
        DestroyMenu(info.hSubMenu);
    return 0;
}

// Takes over the new Menu and deletes the old one together with its entries. Null leaves the bar
// empty. The stored widest entry belongs to the old menu and is reset.
void DockMenu::ReplaceMenu(Menu* menu) {
    RECT noted = GetClientRect(Window::GetHandle());
    if (menu_) {
        if (FindPressedEntry() != -1)
            PostOutsideClick();
        DestroyEntries(true);
    }
    menu_ = menu;
    widestWidth_ = 0;
    widestPosition_ = -1;
    Rebuild();
    RequestLayout();
    if (HWND bar = Window::GetHandle()) {
        InvalidateRect(bar, &noted, TRUE);
        UpdateWindow(bar);
    }
}

void DockMenu::SetMenu(const Menu& menu) { ReplaceMenu(new Menu(menu.GetMenuHandle(), true)); }

bool DockMenu::SetMenu(HMENU menu) {
    ReplaceMenu(new Menu(menu, true));
    return true;
}

bool DockMenu::SetMenu(const char* nameOrNumber) {
    // A resource that cannot be loaded comes as null, and the bar then has no items.
    ReplaceMenu(LoadMenuResource(nameOrNumber, GetModule()));
    return true;
}

// Changes bit 0 only. The buttons themselves are shown or hidden at the next ActiveChildChanged
// that finds the bit set.
void DockMenu::EnableMdiButtons(bool enable) { flags_ = enable ? flags_ | 1 : flags_ & ~1; }

// --- Metrics ---------------------------------------------------------------------------------

HFONT DockMenu::GetMenuFont() {
    // Created at the first use and kept until DeleteFont; after that the next call creates it
    // anew.
    if (!font_)
        font_ = MenuPainter::CreateMenuFont();
    return font_;
}

// The font must not be selected in a device context at this point, which is why its users put the
// previous object back when they finish.
void DockMenu::DeleteFont() {
    if (font_)
        DeleteObject(font_);
    font_ = nullptr;
}

// Half the width of an m in the menu font, kept until ResetMetrics. Zero means not measured yet:
// an m 11 wide gives 5.
int DockMenu::GetTextMargin() {
    if (!textMargin_) {
        ClientDc dc(Window::GetHandle());
        HGDIOBJ previous = SelectObject(dc.GetDc(), GetMenuFont());
        SIZE extent{};
        GetTextExtentPoint32W(dc.GetDc(), L"m", 1, &extent);
        SelectObject(dc.GetDc(), previous);
        textMargin_ = extent.cx >> 1;
    }
    return textMargin_;
}

// The height of a row: the system's menu size plus half the text margin. MulDiv rounds to the
// nearest, so a margin of 5 adds 3, and a menu size of 19 gives 22.
int DockMenu::GetMenuSizeMetric() { return GetSystemMetrics(SM_CYMENUSIZE) + MulDiv(GetTextMargin(), 1, 2); }

void DockMenu::MeasureEntries() {
    int count = GetItemCountOfMenu();
    if (!count)
        return;
    // Twice the margin leaves one margin on each side of the centred text. With a margin of 5, a
    // text 30 wide makes an entry of 40.
    int margin = MulDiv(GetTextMargin(), 2, 1);
    WindowDc dc(Window::GetHandle());
    HGDIOBJ previous = SelectObject(dc.GetDc(), GetMenuFont());
    for (int position = 0; position < count; ++position)
        if (DockMenuEntry* entry = GetEntry(position)) {
            std::wstring text = utf8ToWide(entry->GetText().CStr());
            RECT rect{0, 0, 0, 0};
            // DT_CALCRECT draws nothing and only sets the rectangle to the size of the text. An
            // ampersand is taken as the mnemonic mark here as in DrawEntry, so it adds no width.
            DrawTextW(dc.GetDc(), text.c_str(), int(text.size()), &rect, DT_CALCRECT | DT_SINGLELINE);
            entry->SetWidth(rect.right - rect.left + margin);
        }
    SelectObject(dc.GetDc(), previous);
}

// Searches once and keeps the result; a stored width of 0 means that the search is still to be
// done. Among equal widths the first position wins.
int DockMenu::GetMaxEntryWidth(int* position) {
    if (!widestWidth_) {
        int widest = 0;
        int at = -1;
        int count = GetItemCountOfMenu();
        for (int p = 0; p < count; ++p)
            if (DockMenuEntry* entry = GetEntry(p); entry && entry->GetWidth() > widest) {
                widest = entry->GetWidth();
                at = p;
            }
        // The buttons set a lower limit. Entries of 40, 62 and 62 with buttons of 58 give 62 at
        // position 1; with buttons of 70 the width is 70 and the position remains 1. Without a
        // measured entry the position is -1.
        widestWidth_ = std::max(widest, GetMdiButtonsWidth());
        widestPosition_ = at;
    }
    if (position)
        *position = widestPosition_;
    return widestWidth_;
}

// Drops the font and what was derived from it, then measures again. MeasureEntries recreates font
// and margin on the way; the widest entry is searched at the next request.
void DockMenu::ResetMetrics() {
    DeleteFont();
    textMargin_ = 0;
    widestWidth_ = 0;
    widestPosition_ = -1;
    MeasureEntries();
}

// Says that the buttons are enabled and a living child is there for them. Whether they are on the
// screen is a separate question, answered by MdiButtonsShown.
bool DockMenu::HasMdiButtons() const { return mdi_ && (flags_ & 1) && GetActiveChild(); }

Window* DockMenu::GetActiveChild() const {
    // The child may have been destroyed since it was noted, so its object is not touched here. The
    // window must still exist and still belong to that object, since the system can give a freed
    // handle to another window.
    if (!activeChild_ || !activeChildWindow_ || !IsWindow(activeChildWindow_) ||
        windowFromHandle(activeChildWindow_) != activeChild_)
        return nullptr;
    return activeChild_;
}

bool DockMenu::MdiButtonsShown() const { return mdi_->Window::GetHandle() && mdi_->IsShown(); }

int DockMenu::GetMdiIconWidth() const {
    // A small icon 16 wide takes 18 with the gap behind it. Without visible buttons no room is
    // kept.
    return HasMdiButtons() && MdiButtonsShown() ? GetSystemMetrics(SM_CXSMICON) + 2 : 0;
}

int DockMenu::GetMdiButtonsWidth() const { return HasMdiButtons() && MdiButtonsShown() ? mdi_->GetSize().cx + 4 : 0; }

int DockMenu::GetMdiButtonsHeight() const {
    return HasMdiButtons() && MdiButtonsShown() ? mdi_->GetSize().cy + 3 : 0;
}

bool DockMenu::HitMdiButtons(const POINT* screen) const {
    if (!HasMdiButtons() || !mdi_->Window::GetHandle())
        return false;
    // Both the window rectangle and the point are in screen coordinates.
    Rect buttons(GetWindowRect(mdi_->Window::GetHandle()));
    return buttons.Contains(*screen);
}

// --- Adapter ---------------------------------------------------------------------------------

int DockMenu::GetItemCount() { return GetItemCountOfMenu(); }

uint64_t DockMenu::GetItemData(int id) {
    if (id < 0 || id >= GetItemCountOfMenu())
        return 0;
    // The entry's address serves as the layouter's item data; Paint gets it back from FindItem and
    // casts it again.
    return reinterpret_cast<uint64_t>(GetEntry(id));
}

void DockMenu::GetItemSize(int id, SIZE* size) {
    // Entries differ in width but share one height. An id outside the menu, or an item without an
    // entry, takes no room.
    DockMenuEntry* entry = id >= 0 && id < GetItemCountOfMenu() ? GetEntry(id) : nullptr;
    *size = entry ? SIZE{entry->GetWidth(), GetMenuSizeMetric()} : SIZE{0, 0};
}

// Only the first row shares its space with the MDI icon on the left and, through GetRowTrailing,
// with the buttons on the right. Further rows use the full width.
int DockMenu::GetRowIndent(int row) { return row == 0 ? GetMdiIconWidth() : 0; }

int DockMenu::GetRowTrailing(int row) { return row == 0 ? GetMdiButtonsWidth() : 0; }

void DockMenu::ItemMoved(const RECT* previous, const RECT* current, int) {
    HWND bar = Window::GetHandle();
    if (!bar || sameRect(*previous, *current))
        return;
    // The old place is filled with the background at once, while the new one is only invalidated
    // and drawn by the next paint.
    ClientDc dc(bar);
    MenuPainter::FillSolidRect(dc, previous, GetBackgroundColor());
    InvalidateRect(bar, current, TRUE);
}

// --- DockControlInterface --------------------------------------------------------------------

void DockMenu::CalcSize(const SIZE* available, SIZE* out, int mode) {
    // Only the low word selects the calculation. A value not listed leaves the output as the
    // caller set it.
    switch (WORD(mode)) {
    case 0:
    case 2:
    case 4:
    case 6:
    case 11:
        CalcSizeForWidth(available->cx, out);
        break;
    case 1:
    case 3:
    case 5:
    case 7:
    case 10:
        CalcSizeForHeight(available->cy, out);
        break;
    case 8:
    case 9:
        CalcSizeBySide(available, out);
        break;
    case 12:
        CalcHorizontalSize(out);
        break;
    case 13:
        CalcVerticalSize(out);
        break;
    default:
        break;
    }
}

// The length of the bar in a single row. Entries of 40, 52 and 60 with buttons of 58 and an icon
// of 18 give 228.
void DockMenu::CalcHorizontalSize(SIZE* out) {
    int width = 0;
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position)
        if (DockMenuEntry* entry = GetEntry(position))
            width += entry->GetWidth();
    *out = SIZE{width + GetMdiButtonsWidth() + GetMdiIconWidth(), GetMenuSizeMetric()};
}

// One entry to a row, as wide as the widest. Three rows of 22 with a button height of 20 give 86.
void DockMenu::CalcVerticalSize(SIZE* out) {
    *out = SIZE{GetMaxEntryWidth(), GetMenuSizeMetric() * GetItemCountOfMenu() + GetMdiButtonsHeight()};
}

// Lays the entries out in rows for the given width. This is more than a calculation: entries that
// moved are repainted and the MDI buttons are placed.
void DockMenu::CalcSizeForWidth(int width, SIZE* out) {
    *out = SIZE{0, 0};
    SIZE requested{width, 0};
    layouter_->Layout(&requested, out, VectorLayouter::kFixedWidth);
    layouter_->NotifyMoves();
    bool floating = GetSide() == kDockFloating;
    if (HasMdiButtons())
        PlaceMdiButtons(floating ? out->cx : width);
    // A docked bar fills its strip. If the rows need 300 of 800, it reports 800 when docked and
    // 300 when floating.
    if (!floating && out->cx < width)
        out->cx = width;
}

// The counterpart for a given height: the layouter finds the width, the buttons follow that width,
// and a docked bar is stretched to the full height.
void DockMenu::CalcSizeForHeight(int height, SIZE* out) {
    *out = SIZE{0, 0};
    SIZE requested{0, height};
    layouter_->Layout(&requested, out, VectorLayouter::kFitHeight);
    layouter_->NotifyMoves();
    if (HasMdiButtons())
        PlaceMdiButtons(out->cx);
    if (GetSide() != kDockFloating && out->cy < height)
        out->cy = height;
}

void DockMenu::CalcSizeBySide(const SIZE* available, SIZE* out) {
    if (IsVerticalSide(GetSide()))
        CalcSizeForHeight(available->cy, out);
    else
        CalcSizeForWidth(available->cx, out);
}

void DockMenu::GetSize(RECT* out) const { *out = GetWindowRect(Window::GetHandle()); }

void DockMenu::SetPosition(const POINT* position, bool show) { MoveDockWindow(Window::GetHandle(), position, show); }

void DockMenu::SetSize(const SIZE* size, bool show) { SizeDockWindow(Window::GetHandle(), size, show); }

COLORREF DockMenu::GetBackgroundColor() const { return GetSysColor(COLOR_MENU); }

bool DockMenu::OnIdle(int) { return false; }

bool DockMenu::IsCreated() const { return Window::GetHandle() != nullptr; }

bool DockMenu::Create() { return Window::Create(); }

void DockMenu::Show(bool show) { Window::ShowWindow(show ? SW_SHOW : SW_HIDE); }

void DockMenu::RefreshBackground(WPARAM, const char*) {
    // The font is renewed before the rest, since widths and margins depend on it.
    ResetMetrics();
    SetBackgroundColor(GetBackgroundColor());
    mdi_->RefreshMetrics();
}

// Gives the window its natural size for the present side. The argument is not used, so the side
// must have been set before the call.
void DockMenu::SetDockState(int) {
    SIZE size{0, 0};
    int side = GetSide();
    if (IsVerticalSide(side))
        CalcVerticalSize(&size);
    else if (IsHorizontalSide(side))
        CalcHorizontalSize(&size);
    // On a side that is neither vertical nor horizontal no size was calculated, and the window
    // keeps the one it has.
    if (size.cx == 0 && size.cy == 0) {
        RECT rect = GetWindowRect(Window::GetHandle());
        size = SIZE{rect.right - rect.left, rect.bottom - rect.top};
    }
    SetWindowPos(Window::GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE);
}

// --- MDI icon and buttons ------------------------------------------------------------------

void DockMenu::ActiveChildChanged(Window* child, int state) {
    activeChild_ = child;
    // The handle is noted along with the object so that GetActiveChild can tell later whether the
    // object still exists. Both are noted even when the buttons are disabled.
    activeChildWindow_ = child ? child->Window::GetHandle() : nullptr;
    if (!mdi_->Window::GetHandle() || !(flags_ & 1))
        return;
    // The cast gives null for a null child as well as for another kind of window, and the buttons
    // are hidden in both cases.
    if (dynamic_cast<MDIChild*>(child) && state == 2)
        ShowMdiButtons(child);
    else
        HideMdiButtons();
}

void DockMenu::ShowMdiButtons(Window* child) {
    // A repeated report of the child already shown causes no new painting.
    if (mdi_->GetChild() == child && mdi_->IsShown())
        return;
    mdi_->SetChild(child);
    mdi_->Show();
    RECT icon{0, 0, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    // The icon is drawn by the bar and not by the button window, so its corner has to be
    // invalidated separately.
    InvalidateRect(Window::GetHandle(), &icon, TRUE);
}

void DockMenu::HideMdiButtons() {
    mdi_->SetChild(nullptr);
    mdi_->Hide();
}

void DockMenu::DrawMdiIcon(Dc& dc) {
    if (!HasMdiButtons() || !MdiButtonsShown())
        return;
    // The child needs no test here, since HasMdiButtons has just found it alive. A child without
    // an icon leaves the place empty.
    if (HICON icon = GetActiveChild()->GetIcon(true))
        DrawIconEx(dc.GetDc(), 0, 0, icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0,
                   nullptr, DI_NORMAL);
}

void DockMenu::PlaceMdiButtons(int right) {
    if (!HasMdiButtons() || !MdiButtonsShown())
        return;
    // The buttons stand 2 from the right end and 3 from the top, which matches the room that
    // GetMdiButtonsWidth and GetMdiButtonsHeight keep. With a right end of 800 and buttons 54 wide
    // they start at 744.
    SetWindowPos(mdi_->Window::GetHandle(), nullptr, right - mdi_->GetSize().cx - 2, 3, 2, 2, 0);
}

// --- Painting ------------------------------------------------------------------------------

void DockMenu::OnPaint() {
    PaintDc dc(Window::GetHandle());
    Paint(dc);
}

void DockMenu::Paint(Dc& dc) {
    DrawMdiIcon(dc);
    int count = GetItemCountOfMenu();
    for (int position = 0; position < count; ++position) {
        RECT rect{};
        uint64_t data = 0;
        // The places come from the last layout. An item the layouter does not know, or one without
        // an entry, is not drawn.
        if (layouter_->FindItem(position, &rect, &data) && data)
            DrawEntryFull(dc, rect, reinterpret_cast<DockMenuEntry*>(data));
    }
}

void DockMenu::DrawEntry(Dc& dc, const RECT& rect, DockMenuEntry* entry) {
    HDC hdc = dc.GetDc();
    HGDIOBJ previous = SelectObject(hdc, GetMenuFont());
    COLORREF background = GetBackgroundColor();
    // The background is filled first, which also wipes a frame drawn earlier, so the frames have
    // to be drawn after the text.
    MenuPainter::FillSolidRect(dc, &rect, background);
    SetBkColor(hdc, background);
    SetTextColor(hdc, GetSysColor(COLOR_MENUTEXT));
    std::wstring text = utf8ToWide(entry->GetText().CStr());
    RECT box = rect;
    DrawTextW(hdc, text.c_str(), int(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(hdc, previous);
}

namespace {

// Right and bottom edges in the bottom-right colour, then left and top in
// the top-left colour.
void drawEdge(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    HPEN dark = CreatePen(PS_SOLID, 1, bottomRight);
    HPEN light = CreatePen(PS_SOLID, 1, topLeft);
    HGDIOBJ previous = SelectObject(dc, dark);
    MoveToEx(dc, r.right - 1, r.top, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    // LineTo leaves out its end point, so the line is drawn to one left of the edge to cover the
    // last pixel.
    LineTo(dc, r.left - 1, r.bottom - 1);
    SelectObject(dc, light);
    // The corner pixels at the bottom left and top right belong to the first pen. In a rectangle
    // of 10 by 6 at 0,0 this line starts at 0,4, and the top line ends with pixel 8.
    MoveToEx(dc, r.left, r.bottom - 2, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    // A pen must not be deleted while it is selected, so the previous one is put back first.
    SelectObject(dc, previous);
    DeleteObject(dark);
    DeleteObject(light);
}

void drawRaised(Dc& dc, const RECT& r) {
    drawEdge(dc.GetDc(), r, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
}

void drawSunken(Dc& dc, const RECT& r) {
    drawEdge(dc.GetDc(), r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
}

// Drawing the edge in the menu colour removes a frame without painting the entry again.
void drawFlat(Dc& dc, const RECT& r) { drawEdge(dc.GetDc(), r, GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENU)); }

} // namespace

// The flat edge is drawn only if the entry is not hot either. DrawHotFrame makes the matching
// test, so neither of the two wipes out the other's frame.
void DockMenu::DrawPressedFrame(Dc& dc, const RECT& rect, DockMenuEntry* entry) {
    if (entry->GetState() & kPressedState)
        drawSunken(dc, rect);
    else if (!entry->IsHot())
        drawFlat(dc, rect);
}

void DockMenu::DrawHotFrame(Dc& dc, const RECT& rect, DockMenuEntry* entry) {
    if (entry->IsHot())
        drawRaised(dc, rect);
    else if (!(entry->GetState() & kPressedState))
        drawFlat(dc, rect);
}

void DockMenu::DrawEntryFull(Dc& dc, const RECT& rect, DockMenuEntry* entry) {
    DrawEntry(dc, rect, entry);
    DrawPressedFrame(dc, rect, entry);
    // The hot frame comes last, so an entry that is both pressed and hot ends up raised.
    DrawHotFrame(dc, rect, entry);
}

// --- Menu messages to the frame --------------------------------------------------------------

BOOL DockMenu::OnNcActivate(BOOL active) {
    // Only an activation is passed on, so the frame's title bar is drawn active together with the
    // bar. A deactivation is not reported to the frame; TRUE lets the change go ahead in both
    // cases.
    if (active)
        if (Window* frame = GetFrame())
            frame->SendMessage(WM_NCACTIVATE, TRUE, 0);
    return TRUE;
}

// The frame gets the message as if the menu were its own, with position and system menu flag
// packed again into lParam as the message defines it.
void DockMenu::OnInitMenuPopup(HMENU menu, UINT position, BOOL systemMenu) {
    if (Window* frame = GetFrame())
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                           MAKELONG(WORD(position), WORD(systemMenu)));
}

// Passed on in the form of the original message, so the frame can follow the selection, for
// example to show a hint for the item.
void DockMenu::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    if (Window* frame = GetFrame())
        frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(menu));
}

void DockMenu::OnDrawItem(UINT, DRAWITEMSTRUCT* draw) { MenuPainter::DrawItem(draw); }

void DockMenu::OnMeasureItem(UINT, MEASUREITEMSTRUCT* measure) { MenuPainter::MeasureItem(*this, measure); }

} // namespace tyx
