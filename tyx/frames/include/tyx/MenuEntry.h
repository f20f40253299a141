#pragma once
// MenuEntry: the record of one owner-drawn menu item, carried as the
// item's data (MENUITEMINFOW.dwItemData, and itemData in WM_MEASUREITEM and
// WM_DRAWITEM): its type, text, state, command id, picture, submenu, the
// item data it replaced, a description, the font to measure with and the
// measured size. Whoever attaches entries to items deletes them; an entry
// owns its bitmap, never its submenu or font.
//
// MenuEntryCollection: a list of entries shared through counted references
// (the docking system's bars menu). GUI thread only.

#include "tyx/CountedRef.h"
#include "tyx/Gdi.h"
#include "tyx/String.h"

#include <vector>

namespace tyx {

class Application;

class TYX_API MenuEntry {
public:
    MenuEntry();
    virtual ~MenuEntry();
    MenuEntry(const MenuEntry&) = delete;
    MenuEntry& operator=(const MenuEntry&) = delete;

    // MF_OWNERDRAW, MF_SEPARATOR, MF_POPUP as in MENUITEMINFOW.fType.
    virtual void SetType(int type) { type_ = type; }
    virtual int GetType() const { return type_; }
    // UTF-8, with its '&' mnemonic marks.
    virtual void SetText(const String& text) { text_ = text; }
    virtual const String& GetText() const { return text_; }
    // Kept as a 16-bit id; -1 until the first SetId.
    virtual void SetId(WORD id) { id_ = id; }
    virtual int GetId() const { return id_; }
    // MFS_GRAYED | MFS_DISABLED, MFS_CHECKED, MFS_HILITE.
    virtual void SetState(int state) { state_ = state; }
    virtual void AddState(int state) { state_ |= state; }
    virtual void RemoveState(int state) { state_ &= ~state; }
    virtual int GetState() const { return state_; }
    // The bitmap resource of that number (a name is ignored) from the
    // application (null: the current one) replaces the picture; none when
    // it is missing.
    virtual void LoadBitmap(const wchar_t* resourceId, Application* application);
    // A copy of the picture replaces the entry's.
    virtual void SetBitmap(const Bitmap& bitmap);
    virtual Bitmap* GetBitmap() const { return bitmap_; }
    virtual void SetSubMenu(HMENU submenu) { submenu_ = submenu; }
    virtual HMENU GetSubMenu() const { return submenu_; }
    virtual bool HasSubMenu() const { return submenu_ != nullptr; }
    virtual void SetData(ULONG_PTR data) { data_ = data; }
    virtual ULONG_PTR GetData() const { return data_; }
    virtual void SetDescription(const String& description) { description_ = description; }
    // The string resource of that number (a name is ignored) from the
    // application (null: the current one); empty when missing.
    virtual void LoadDescription(const wchar_t* resourceId, Application* application);
    virtual String GetDescription() const { return description_; }
    virtual void SetFont(HFONT font) { font_ = font; }
    virtual HFONT GetFont() const { return font_; }
    virtual void SetHeight(int height) { height_ = height; }
    virtual int GetHeight() const { return height_; }
    virtual void SetWidth(int width) { width_ = width; }
    virtual int GetWidth() const { return width_; }

    // A new owning Bitmap of the application's bitmap resource, or null.
    static Bitmap* CreateBitmap(const wchar_t* resourceId, Application* application);

private:
    void ReplaceBitmap(Bitmap* bitmap);

    int type_ = 0;
    String text_;
    int state_ = 0;
    int id_ = -1;
    Bitmap* bitmap_ = nullptr;
    HMENU submenu_ = nullptr;
    ULONG_PTR data_ = 0;
    String description_;
    HFONT font_ = nullptr;
    int height_ = 0;
    int width_ = 0;
};

class TYX_API MenuEntryCollection {
public:
    MenuEntryCollection();
    virtual ~MenuEntryCollection();
    MenuEntryCollection(const MenuEntryCollection&) = delete;
    MenuEntryCollection& operator=(const MenuEntryCollection&) = delete;

    // Shares the entry: it is deleted when its last reference goes (also
    // when it cannot be added; the failure passes on).
    void Add(MenuEntry* entry);
    // Drops the reference at index; an index out of range changes nothing.
    void Remove(int index);
    // Null for an index out of range.
    MenuEntry* GetEntry(int index) const;
    int GetCount() const { return int(entries_.size()); }

private:
    std::vector<CountedRef<MenuEntry>> entries_;
};

} // namespace tyx
