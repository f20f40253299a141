#pragma once
// Menu: the owner of one Win32 menu handle. Only the owned flag decides
// whether the wrapper destroys its handle (with every submenu still
// attached) when it goes: PopupMenu and SystemMenu are ways of obtaining a
// handle, not of owning it. A copy always builds a new handle, submenus
// included, so it outlives its source; a submenu appended into a menu
// belongs to that menu.
//
// MenuDescr: a menu whose top-level items fall into up to six groups,
// marked in the menu resource by top-level separators; loading splits the
// menu at them and removes them. Frames keep one for their menu bar and
// merge a child's into it group by group: a positive count replaces the
// group, 0 keeps it, a negative count removes it.
//
// Handles fail with Menu::XMenu ("Menu failed."); item operations report
// failure by their result. GUI thread only.

#include "tyx/Exceptions.h"
#include "tyx/String.h"

namespace tyx {

class Application;
class Module;

// Told of every item of a menu and its submenus (Menu::ForEachItem).
class TYX_API MenuItemVisitor {
public:
    virtual ~MenuItemVisitor();
    // The menu that holds the item, and the item's state, id, submenu,
    // type, data and text.
    virtual void Visit(HMENU menu, const MENUITEMINFOW& item) = 0;
};

class TYX_API Menu {
public:
    // A menu that could not be loaded or made: string 32744 "Menu failed.".
    class TYX_API XMenu : public XTyx {
    public:
        explicit XMenu(int stringNumber);
    };

    // --- Construction: each throws XMenu when it gets no handle -----------------
    // A new empty menu bar.
    explicit Menu(bool owned);
    // The "MENU" resource of that number (not above 0xFFFF) or UTF-8 name
    // from the module (null: the current application); owned.
    Menu(const char* menuId, const Module* module);
    // LoadMenuW from the instance; owned.
    Menu(HINSTANCE instance, const wchar_t* name);
    // LoadMenuIndirectW of a menu template; owned.
    explicit Menu(const void* menuTemplate);
    // The window's menu bar.
    Menu(HWND window, bool owned);
    // A new menu with copies of every item of the source.
    Menu(const Menu& source, bool owned);
    // Wraps the handle as it is; no check.
    Menu(HMENU menu, bool owned);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    // Replaces every item (destroying their submenus) by copies of the
    // source's; the owned flag stays. Assigning a menu to itself keeps it.
    Menu& operator=(const Menu& source);

    // --- Handle -----------------------------------------------------------------
    virtual HMENU GetHandle() const { return menu_; }
    HMENU GetMenuHandle() const { return GetHandle(); }
    operator HMENU() const { return GetHandle(); }
    bool IsValid() const { return GetHandle() != nullptr; }
    bool IsOwned() const { return owned_; }

    // --- Items ------------------------------------------------------------------
    // The item's command id; for an item that opens a submenu the id of the
    // submenu's first item minus 1 (one less per level of nesting); 0 for a
    // separator or a position past the end, -1 for an empty submenu.
    int GetItemId(int position) const { return GetItemId(GetHandle(), position); }
    static int GetItemId(HMENU menu, int position);
    // The item's text (flags MF_BYPOSITION or MF_BYCOMMAND); empty when it
    // has none.
    String GetItemText(UINT item, UINT flags) const;
    bool InsertItem(UINT item, bool byPosition, const MENUITEMINFOW* info);
    bool GetItemInfo(UINT item, bool byPosition, MENUITEMINFOW* info) const;
    bool SetItemInfo(UINT item, bool byPosition, const MENUITEMINFOW* info);

    // --- Copies of items --------------------------------------------------------
    // Appends copies of count items of source from first on (a negative
    // count: up to its end); stops at the first position that does not
    // exist. An item that opens a submenu is copied into a new submenu
    // without its own checked or grayed state; any other keeps its state.
    void AppendItems(HMENU source, int first, int count);
    // The same, the copies placed in order before the item at position (a
    // negative position appends).
    void InsertItems(int position, HMENU source, int first, int count);

    // Every item of the menu and of its submenus, a submenu's items before
    // the item that opens it; a null visitor only walks.
    static void ForEachItem(HMENU menu, MenuItemVisitor* visitor);

protected:
    // Throws XMenu with the string number when there is no handle.
    void CheckHandle(int stringNumber) const;

private:
    HMENU menu_;
    bool owned_;
};

// A new popup menu (CreatePopupMenu), or a popup handle wrapped; no check.
class TYX_API PopupMenu : public Menu {
public:
    explicit PopupMenu(bool owned);
    PopupMenu(HMENU menu, bool owned);
};

// A window's system menu; never owned, so never destroyed.
class TYX_API SystemMenu : public Menu {
public:
    SystemMenu(HWND window, BOOL revert);
};

class TYX_API MenuDescr : public Menu {
public:
    static constexpr int kGroups = 6;
    using Counts = int[kGroups];

    // A new empty menu with no groups, for the current application.
    MenuDescr();
    // The menu resource of that number or UTF-8 name, split into its
    // groups (all 0 when it has no top-level separator).
    MenuDescr(const char* menuId, const Module* module);
    // The menu resource of that UTF-16 name from the application's (null:
    // the current one's) instance, split; the counts given when it has no
    // top-level separator.
    MenuDescr(const wchar_t* name, const Counts& counts, Application* application);
    // The caller's menu, not owned: split in place (it loses its top-level
    // separators), or the counts given when it has none.
    MenuDescr(HMENU menu, const Counts& counts, Application* application);
    // A copy with a menu of its own.
    MenuDescr(const MenuDescr& other);
    ~MenuDescr() override;
    // A deep copy of the items, the id, the application and the counts; a
    // description assigned to itself stays as it is.
    MenuDescr& operator=(const MenuDescr& other);

    // Items per group, in menu order.
    int GetGroupCount(int group) const { return counts_[group]; }
    // The resource number or name the menu came from; null when none.
    const char* GetMenuId() const { return menuId_; }
    Application* GetApplication() const { return application_; }

    // Removes the top-level separators and counts the items between them
    // (only the first six groups are counted); false without a handle or a
    // separator, the counts then unchanged.
    bool SplitGroups();
    // This menu becomes the merge of this description and other, group by
    // group; its counts follow. True.
    bool Merge(const MenuDescr& other);
    // Appends to target the merge of this description (the base) and other
    // without changing either. True.
    bool BuildMerged(const MenuDescr& other, Menu& target) const;

private:
    void SetCounts(const Counts& counts);

    const char* menuId_ = nullptr;  // a number, or an owned UTF-8 copy
    Application* application_ = nullptr;
    Counts counts_ = {};
};

} // namespace tyx
