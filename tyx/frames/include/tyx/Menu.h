#pragma once
// Menu: the owner of one Win32 menu handle; an owned handle is destroyed,
// with every submenu still attached, when the wrapper goes. A copy always
// builds a new handle, submenus included, so it outlives its source.
//
// MenuDescr: a menu whose top-level items fall into up to six groups,
// marked in the menu resource by top-level separators; loading splits the
// menu at them and removes them. Frames keep one for their menu bar.
// GUI thread only.

#include "tyx/Exceptions.h"

namespace tyx {

class Module;

class TYX_API Menu {
public:
    // A menu that could not be loaded or made: string 32744 "Menu failed.".
    class TYX_API XMenu : public XTyx {
    public:
        explicit XMenu(int stringNumber);
    };

    // Wraps the handle as it is (no check).
    Menu(HMENU menu, bool owned);
    // The "MENU" resource of that number (not above 0xFFFF) or UTF-8 name
    // from the module (null: the current application); owned. Throws XMenu
    // when the module has none.
    Menu(const char* menuId, const Module* module);
    // A new menu with copies of every item of the source.
    Menu(const Menu& source, bool owned);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    virtual HMENU GetHandle() const { return menu_; }
    bool IsValid() const { return GetHandle() != nullptr; }

    // Appends copies of count items of source from first on (a negative
    // count: up to its end); stops at the first position that does not
    // exist. A submenu is copied into a new submenu that this menu owns.
    void AppendItems(HMENU source, int first, int count);

    // The item's command id; for an item that opens a submenu the id of
    // the submenu's first item minus 1 (0xFFFFFFFF when none is found).
    static UINT GetItemId(HMENU menu, int position);

protected:
    // Throws XMenu with the string number when there is no handle.
    void CheckHandle(int stringNumber) const;

private:
    HMENU menu_;
    bool owned_;
};

class TYX_API MenuDescr : public Menu {
public:
    static constexpr int kGroups = 6;

    // The menu resource, split into its groups; throws Menu::XMenu when the
    // module has none.
    MenuDescr(const char* menuId, const Module* module);
    // A copy with a menu of its own.
    MenuDescr(const MenuDescr& other);
    MenuDescr& operator=(const MenuDescr&) = delete;

    // Items per group, in menu order.
    int GetGroupCount(int group) const { return counts_[group]; }

    // Removes the top-level separators and counts the items between them
    // (only the first six groups are counted); false without a handle or a
    // separator, the counts then unchanged.
    bool SplitGroups();

private:
    int counts_[kGroups] = {};
};

} // namespace tyx
