// Menu handles, item ids and texts, item copies and the walk over a menu.

#include "tyx/Menu.h"

#include "tyx/Application.h"
#include "tyx/Module.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tyx {

namespace {

constexpr int kMenuFailed = 32744;

// The item's text; empty when it has none or there is no memory for it.
std::wstring itemText(HMENU menu, UINT item, UINT flags) {
    int length = GetMenuStringW(menu, item, nullptr, 0, flags);
    if (length <= 0)
        return std::wstring();
    try {
        std::wstring text(size_t(length) + 1, L'\0');
        GetMenuStringW(menu, item, text.data(), length + 1, flags);
        text.resize(std::wcslen(text.c_str()));
        return text;
    } catch (const std::bad_alloc&) {
        return std::wstring();
    }
}

// One menu of a copy in progress: the items of source from next up to end
// go into target, appended when at is negative, else inserted from at on.
struct CopyLevel {
    HMENU target;
    int at;
    HMENU source;
    int next;
    int end;
};

// Copies the item of the level's source at its next position into its
// target; a submenu's handle, new and still empty, comes back in submenu
// for its items to follow. False when the source has no such item.
bool copyItem(CopyLevel& level, HMENU* submenu) {
    int position = level.next;
    UINT state = GetMenuState(level.source, UINT(position), MF_BYPOSITION);
    if (state == UINT(-1))
        return false;
    std::wstring text = itemText(level.source, UINT(position), MF_BYPOSITION);
    UINT flags = 0;
    UINT_PTR id = 0;
    *submenu = nullptr;
    if (state & MF_POPUP) {
        // The new submenu belongs to the target once added; the popup's own
        // checked or grayed state is not copied.
        *submenu = CreateMenu();
        if (!*submenu)
            throw Menu::XMenu(kMenuFailed);
        flags = MF_POPUP;
        id = reinterpret_cast<UINT_PTR>(*submenu);
    } else {
        // An owner-drawn or bitmap item would take the text's address as
        // its data or picture: the copy is a text item with its states.
        flags = state & ~UINT(MF_OWNERDRAW | MF_BITMAP);
        id = UINT(Menu::GetItemId(level.source, position));
    }
    if (level.at < 0)
        AppendMenuW(level.target, flags, id, text.c_str());
    else
        InsertMenuW(level.target, UINT(level.at++), flags | MF_BYPOSITION, id, text.c_str());
    ++level.next;
    return true;
}

// Destroys the menu and every submenu attached to it, the deepest first,
// each after its own submenus have been taken out of it: the system's
// DestroyMenu goes down the submenus itself, by a recursion that takes time
// and stack for every level of nesting (under Wine a chain some thousand
// levels deep takes minutes, or ends the process).
void destroyTree(HMENU top) {
    std::vector<HMENU> menus{top};
    for (size_t i = 0; i < menus.size(); ++i)
        for (int position = 0, count = GetMenuItemCount(menus[i]); position < count; ++position)
            if (HMENU submenu = GetSubMenu(menus[i], position))
                menus.push_back(submenu);
    // Every menu comes after the one that holds it.
    for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu) {
        for (int position = GetMenuItemCount(*menu) - 1; position >= 0; --position)
            if (GetSubMenu(*menu, position))
                RemoveMenu(*menu, UINT(position), MF_BYPOSITION);
        DestroyMenu(*menu);
    }
}

// Submenus are copied through a stack of levels instead of a recursion, so
// that however deep the source nests, the copy needs no more than its own
// memory. A level stops at the first position its source does not have.
void copyItems(HMENU menu, int at, HMENU source, int first, int count) {
    if (count < 0)
        count = GetMenuItemCount(source) - first;
    std::vector<CopyLevel> levels{{menu, at, source, first, first + count}};
    while (!levels.empty()) {
        CopyLevel& level = levels.back();
        HMENU submenu = nullptr;
        if (level.next >= level.end || !copyItem(level, &submenu)) {
            levels.pop_back();
            continue;
        }
        if (submenu) {
            HMENU from = GetSubMenu(level.source, level.next - 1);
            levels.push_back({submenu, -1, from, 0, GetMenuItemCount(from)});
        }
    }
}

} // namespace

MenuItemVisitor::~MenuItemVisitor() = default;

Menu::XMenu::XMenu(int stringNumber) : XTyx(stringNumber, Module::LibraryModule()) {}

// --- Construction -------------------------------------------------------------------

Menu::Menu(bool owned) : menu_(CreateMenu()), owned_(owned) { CheckHandle(kMenuFailed); }

Menu::Menu(const char* menuId, const Module* module) : menu_(nullptr), owned_(false) {
    if (!module)
        module = currentApplication();
    if (module) {
        std::wstring name;
        if (!IS_INTRESOURCE(menuId))
            name = utf8ToWide(menuId);
        menu_ = module->LoadMenu(IS_INTRESOURCE(menuId) ? MAKEINTRESOURCEW(reinterpret_cast<uintptr_t>(menuId))
                                                        : name.c_str());
    }
    CheckHandle(kMenuFailed);
    owned_ = true;
}

Menu::Menu(HINSTANCE instance, const wchar_t* name) : menu_(LoadMenuW(instance, name)), owned_(false) {
    CheckHandle(kMenuFailed);
    owned_ = true;
}

Menu::Menu(const void* menuTemplate)
    : menu_(menuTemplate ? LoadMenuIndirectW(menuTemplate) : nullptr), owned_(false) {
    CheckHandle(kMenuFailed);
    owned_ = true;
}

Menu::Menu(HWND window, bool owned) : menu_(GetMenu(window)), owned_(owned) { CheckHandle(kMenuFailed); }

Menu::Menu(const Menu& source, bool owned) : menu_(CreateMenu()), owned_(owned) {
    CheckHandle(kMenuFailed);
    try {
        AppendItems(source.GetHandle(), 0, -1);
    } catch (...) {
        // No object owns what was copied so far (the system may run out of
        // menu handles on a large source).
        destroyTree(menu_);
        throw;
    }
}

Menu::Menu(HMENU menu, bool owned) : menu_(menu), owned_(owned) {}

Menu::~Menu() {
    if (owned_ && menu_)
        destroyTree(menu_);
}

Menu& Menu::operator=(const Menu& source) {
    if (&source == this || source.GetHandle() == GetHandle())
        return *this;
    HMENU menu = GetHandle();
    while (GetMenuItemCount(menu) > 0) {
        HMENU submenu = GetSubMenu(menu, 0);
        if (!(submenu ? RemoveMenu(menu, 0, MF_BYPOSITION) : DeleteMenu(menu, 0, MF_BYPOSITION)))
            break;
        if (submenu)
            destroyTree(submenu);
    }
    AppendItems(source.GetHandle(), 0, -1);
    return *this;
}

void Menu::CheckHandle(int stringNumber) const {
    if (!menu_)
        throw XMenu(stringNumber);
}

PopupMenu::PopupMenu(bool owned) : Menu(CreatePopupMenu(), owned) {}

PopupMenu::PopupMenu(HMENU menu, bool owned) : Menu(menu, owned) {}

SystemMenu::SystemMenu(HWND window, BOOL revert) : Menu(GetSystemMenu(window, revert), false) {}

// --- Items ----------------------------------------------------------------------------

int Menu::GetItemId(HMENU menu, int position) {
    // Down the first items of the submenus to the first that is none, then
    // back up one level at a time: a loop, however deep they nest.
    int levels = 0;
    int id = 0;
    for (;;) {
        const UINT found = GetMenuItemID(menu, position);
        if (found != UINT(-1)) {
            id = int(found);
            break;
        }
        HMENU submenu = GetSubMenu(menu, position);
        if (!submenu)
            break;  // past the end: 0
        menu = submenu;
        position = 0;
        ++levels;
    }
    // A submenu whose first item gives no id (a separator, or an empty
    // submenu further down) gives none either: -1, never a number that
    // would read as a system command.
    for (; levels > 0; --levels)
        id = id == 0 || id == -1 ? -1 : id - 1;
    return id;
}

String Menu::GetItemText(UINT item, UINT flags) const {
    return String(itemText(GetHandle(), item, flags).c_str());
}

bool Menu::InsertItem(UINT item, bool byPosition, const MENUITEMINFOW* info) {
    return InsertMenuItemW(GetHandle(), item, byPosition ? TRUE : FALSE, info) != 0;
}

bool Menu::GetItemInfo(UINT item, bool byPosition, MENUITEMINFOW* info) const {
    return GetMenuItemInfoW(GetHandle(), item, byPosition ? TRUE : FALSE, info) != 0;
}

bool Menu::SetItemInfo(UINT item, bool byPosition, const MENUITEMINFOW* info) {
    return SetMenuItemInfoW(GetHandle(), item, byPosition ? TRUE : FALSE, info) != 0;
}

void Menu::AppendItems(HMENU source, int first, int count) { copyItems(GetHandle(), -1, source, first, count); }

void Menu::InsertItems(int position, HMENU source, int first, int count) {
    copyItems(GetHandle(), position, source, first, count);
}

namespace {

// One menu of a walk in progress: its item count, read once, the next
// position, and the item that opened the submenu walked now, told once that
// submenu is done.
struct WalkLevel {
    HMENU menu;
    int count;
    int next = 0;
    bool opened = false;
    MENUITEMINFOW item{};
    wchar_t text[260] = {};
};

} // namespace

// Through a stack of levels instead of a recursion, so that however deep
// the submenus nest the walk needs no more than its own memory.
void Menu::ForEachItem(HMENU menu, MenuItemVisitor* visitor) {
    std::vector<std::unique_ptr<WalkLevel>> levels;
    levels.push_back(std::make_unique<WalkLevel>());
    levels.back()->menu = menu;
    levels.back()->count = GetMenuItemCount(menu);
    while (!levels.empty()) {
        WalkLevel& level = *levels.back();
        if (level.opened) {
            level.opened = false;
            if (visitor)
                visitor->Visit(level.menu, level.item);
        }
        if (level.next >= level.count) {
            levels.pop_back();
            continue;
        }
        const int position = level.next++;
        level.item = MENUITEMINFOW{};
        level.item.cbSize = sizeof level.item;
        level.item.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
        level.item.dwTypeData = level.text;
        level.item.cch = 259;
        std::fill(std::begin(level.text), std::end(level.text), L'\0');
        if (!GetMenuItemInfoW(level.menu, UINT(position), TRUE, &level.item))
            continue;
        if (!level.item.hSubMenu) {
            if (visitor)
                visitor->Visit(level.menu, level.item);
            continue;
        }
        level.opened = true;
        auto sub = std::make_unique<WalkLevel>();
        sub->menu = level.item.hSubMenu;
        sub->count = GetMenuItemCount(sub->menu);
        levels.push_back(std::move(sub));
    }
}

} // namespace tyx
