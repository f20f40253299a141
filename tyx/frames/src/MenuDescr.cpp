// Menu descriptions: a menu split into its groups at top-level separators,
// and the merges of two descriptions group by group.

#include "tyx/Menu.h"

#include "tyx/Application.h"
#include "tyx/TextConversion.h"

namespace tyx {

namespace {

// Cuts a menu into groups at its top-level separators, which are taken out, and keeps each group's
// number of items in counts_, so that two menus can be combined group by group. The constructors
// that load or wrap a menu run SplitGroups first. Merge and BuildMerged then walk both count
// arrays in step and get item positions as running sums, so the counts must match the order of the
// items in the menu.
bool isName(const char* menuId) { return !IS_INTRESOURCE(menuId); }

Application* applicationOf(const Module* module) {
    if (auto* application = dynamic_cast<const Application*>(module))
        return const_cast<Application*>(application);
    return currentApplication();
}

HINSTANCE instanceOf(Application* application) {
    if (!application)
        application = currentApplication();
    return application ? application->GetInstance() : nullptr;
}

} // namespace

MenuDescr::MenuDescr() : Menu(true), application_(currentApplication()) {}

MenuDescr::MenuDescr(const char* menuId, const Module* module)
    : Menu(menuId, module), menuId_(isName(menuId) ? duplicateText(menuId) : menuId),
      application_(applicationOf(module)) {
    SplitGroups();
}

MenuDescr::MenuDescr(const wchar_t* name, const Counts& counts, Application* application)
    : Menu(instanceOf(application), name), application_(application ? application : currentApplication()) {
    if (IS_INTRESOURCE(name))
        menuId_ = reinterpret_cast<const char*>(name);
    else
        menuId_ = duplicateText(wideToUtf8(name).c_str());
    // Separators in the menu decide the groups; the caller's counts are used when it has none.
    if (!SplitGroups())
        SetCounts(counts);
}

MenuDescr::MenuDescr(HMENU menu, const Counts& counts, Application* application)
    : Menu(menu, false), application_(application) {
    if (!SplitGroups())
        SetCounts(counts);
}

// The counts are copied rather than split anew, because the separators that marked the groups are
// gone from the source.
MenuDescr::MenuDescr(const MenuDescr& other)
    : Menu(other, true), menuId_(isName(other.menuId_) ? duplicateText(other.menuId_) : other.menuId_),
      application_(other.application_) {
    SetCounts(other.counts_);
}

// A numeric id is held in the pointer itself, so just a duplicated name is freed.
MenuDescr::~MenuDescr() {
    if (isName(menuId_))
        delete[] menuId_;
}

MenuDescr& MenuDescr::operator=(const MenuDescr& other) {
    if (&other == this)
        return *this;
    Menu::operator=(other);
    const char* previous = menuId_;
    menuId_ = isName(other.menuId_) ? duplicateText(other.menuId_) : other.menuId_;
    if (isName(previous))
        delete[] previous;
    application_ = other.application_;
    SetCounts(other.counts_);
    return *this;
}

void MenuDescr::SetCounts(const Counts& counts) {
    for (int group = 0; group < kGroups; ++group)
        counts_[group] = counts[group];
}

bool MenuDescr::SplitGroups() {
    HMENU menu = GetHandle();
    if (!menu)
        return false;
    Counts counts = {};
    int group = 0;
    int run = 0;
    bool split = false;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count;) {
        UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
        // For a submenu the high byte of the state is its number of items, and 8 items give the
        // same bit as MF_SEPARATOR; the MF_POPUP test tells them apart.
        if ((state & (MF_SEPARATOR | MF_POPUP)) == MF_SEPARATOR) {
            split = true;
            if (group < kGroups)
                counts[group++] = run;
            // The next item moves up into this position, so position stays. Two items, a separator
            // and one item give the counts 2 and 1.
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
    SetCounts(counts);
    return true;
}

// In the other's counts a positive number replaces the group here, 0 keeps it and a negative one
// removes it. Counts 2, 1, 1 merged with 0, 3, -1 become 2, 3, 0.
bool MenuDescr::Merge(const MenuDescr& other) {
    HMENU menu = GetHandle();
    int position = 0;       // in this menu
    int otherPosition = 0;  // in the other's
    for (int group = 0; group < kGroups; ++group) {
        int replacement = other.counts_[group];
        if (replacement != 0) {
            // From the last item down, so that the positions still to be deleted do not shift.
            for (int last = position + counts_[group] - 1; last >= position; --last)
                DeleteMenu(menu, UINT(last), MF_BYPOSITION);
            counts_[group] = 0;
            if (replacement > 0) {
                InsertItems(position, other.GetHandle(), otherPosition, replacement);
                counts_[group] = replacement;
                otherPosition += replacement;
            }
        }
        if (counts_[group] > 0)
            position += counts_[group];
    }
    return true;
}

// Follows the same rule as Merge, but appends the result to target and changes neither
// description.
bool MenuDescr::BuildMerged(const MenuDescr& other, Menu& target) const {
    int position = 0;
    int otherPosition = 0;
    for (int group = 0; group < kGroups; ++group) {
        int replacement = other.counts_[group];
        if (replacement > 0) {
            target.AppendItems(other.GetHandle(), otherPosition, replacement);
            otherPosition += replacement;
        } else if (replacement == 0 && counts_[group] > 0) {
            target.AppendItems(GetHandle(), position, counts_[group]);
        }
        // This menu keeps its items, so a replaced or dropped group still has to be stepped over.
        if (counts_[group] > 0)
            position += counts_[group];
    }
    return true;
}

} // namespace tyx
