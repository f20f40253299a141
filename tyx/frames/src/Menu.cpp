// Menu handles, item copies and menu descriptions split into groups.

#include "tyx/Menu.h"

#include "tyx/Application.h"
#include "tyx/Module.h"

#include <string>

namespace tyx {

namespace {

std::wstring itemText(HMENU menu, int position) {
    int length = GetMenuStringW(menu, UINT(position), nullptr, 0, MF_BYPOSITION);
    std::wstring text(length > 0 ? length + 1 : 1, L'\0');
    if (length > 0)
        GetMenuStringW(menu, UINT(position), text.data(), length + 1, MF_BYPOSITION);
    text.resize(wcslen(text.c_str()));
    return text;
}

} // namespace

Menu::XMenu::XMenu(int stringNumber) : XTyx(stringNumber, Module::LibraryModule()) {}

Menu::Menu(HMENU menu, bool owned) : menu_(menu), owned_(owned) {}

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
    CheckHandle(32744);
    owned_ = true;
}

Menu::Menu(const Menu& source, bool owned) : menu_(CreateMenu()), owned_(owned) {
    CheckHandle(32744);
    AppendItems(source.GetHandle(), 0, -1);
}

Menu::~Menu() {
    if (owned_ && menu_)
        DestroyMenu(menu_);
}

void Menu::CheckHandle(int stringNumber) const {
    if (!menu_)
        throw XMenu(stringNumber);
}

void Menu::AppendItems(HMENU source, int first, int count) {
    if (count < 0)
        count = GetMenuItemCount(source) - first;
    for (int i = 0; i < count; ++i) {
        int position = first + i;
        UINT state = GetMenuState(source, UINT(position), MF_BYPOSITION);
        if (state == UINT(-1))
            return;
        std::wstring text = itemText(source, position);
        if (state & MF_POPUP) {
            // The new submenu belongs to this menu once appended; its own
            // checked or grayed state is not copied.
            Menu submenu(CreateMenu(), false);
            submenu.AppendItems(GetSubMenu(source, position), 0, -1);
            AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.GetHandle()), text.c_str());
        } else {
            AppendMenuW(menu_, state, GetMenuItemID(source, position), text.c_str());
        }
    }
}

UINT Menu::GetItemId(HMENU menu, int position) {
    if (HMENU sub = GetSubMenu(menu, position)) {
        UINT first = GetItemId(sub, 0);
        return first == 0xFFFFFFFF || first == 0 ? 0xFFFFFFFF : first - 1;
    }
    return GetMenuItemID(menu, position);
}

// --- Menu descriptions ---------------------------------------------------------------

MenuDescr::MenuDescr(const char* menuId, const Module* module) : Menu(menuId, module) { SplitGroups(); }

MenuDescr::MenuDescr(const MenuDescr& other) : Menu(other, true) {
    for (int group = 0; group < kGroups; ++group)
        counts_[group] = other.counts_[group];
}

bool MenuDescr::SplitGroups() {
    HMENU menu = GetHandle();
    if (!menu)
        return false;
    int counts[kGroups] = {};
    int group = 0;
    int run = 0;
    bool split = false;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count;) {
        UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
        if ((state & (MF_SEPARATOR | MF_POPUP)) == MF_SEPARATOR) {
            split = true;
            if (group < kGroups)
                counts[group++] = run;
            RemoveMenu(menu, UINT(position), MF_BYPOSITION);
            --count;
            run = 0;
        } else {
            ++run;
            ++position;
        }
    }
    if (!split)
        return false;
    if (group < kGroups)
        counts[group] = run;
    for (int i = 0; i < kGroups; ++i)
        counts_[i] = counts[i];
    return true;
}

} // namespace tyx
