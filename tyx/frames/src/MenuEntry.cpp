// Owner-drawn menu entries and the shared list of them.

#include "tyx/MenuEntry.h"

#include "tyx/Application.h"

namespace tyx {

namespace {

// Holds the picture and the description of a menu entry, both loadable from resources, and a list
// that shares entries through counted references. LoadBitmap and SetBitmap hand a new bitmap to
// ReplaceBitmap, which owns it from then on and deletes the one before. Where no application is
// given, the current one supplies the resources.
Application* applicationOr(Application* application) {
    return application ? application : currentApplication();
}

} // namespace

MenuEntry::MenuEntry() = default;

MenuEntry::~MenuEntry() { delete bitmap_; }

void MenuEntry::ReplaceBitmap(Bitmap* bitmap) {
    Bitmap* previous = bitmap_;
    bitmap_ = bitmap;
    delete previous;
}

Bitmap* MenuEntry::CreateBitmap(const wchar_t* resourceId, Application* application) {
    application = applicationOr(application);
    HBITMAP bitmap = application ? application->LoadBitmap(resourceId) : nullptr;
    return bitmap ? new Bitmap(bitmap, 1) : nullptr;
}

// A resource name is ignored and leaves the picture as it is, while a numeric id that fails to
// load removes it.
void MenuEntry::LoadBitmap(const wchar_t* resourceId, Application* application) {
    if (IS_INTRESOURCE(resourceId))
        ReplaceBitmap(CreateBitmap(resourceId, application));
}

// The copy is made before the old bitmap is deleted, so the entry's own bitmap may be passed in.
void MenuEntry::SetBitmap(const Bitmap& bitmap) { ReplaceBitmap(new Bitmap(bitmap)); }

void MenuEntry::LoadDescription(const wchar_t* resourceId, Application* application) {
    if (!IS_INTRESOURCE(resourceId))
        return;
    application = applicationOr(application);
    description_ = application ? application->LoadString(unsigned(reinterpret_cast<uintptr_t>(resourceId))) : String();
}

MenuEntryCollection::MenuEntryCollection() = default;

MenuEntryCollection::~MenuEntryCollection() = default;

void MenuEntryCollection::Add(MenuEntry* entry) {
    CountedRef<MenuEntry> reference(entry);
    entries_.push_back(reference);
}

void MenuEntryCollection::Remove(int index) {
    if (index < 0 || index >= GetCount())
        return;
    entries_.erase(entries_.begin() + index);
}

MenuEntry* MenuEntryCollection::GetEntry(int index) const {
    return index < 0 || index >= GetCount() ? nullptr : entries_[size_t(index)].get();
}

} // namespace tyx
