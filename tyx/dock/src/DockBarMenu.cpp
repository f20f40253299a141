// The bars menu: one owner-drawn item per titled dockable, checked while
// the dockable is shown, tracked for its owner and deleted again.

#include "tyx/DockBarMenu.h"

#include "tyx/Application.h"
#include "tyx/DockControl.h"
#include "tyx/DockManager.h"
#include "tyx/Menu.h"
#include "tyx/MenuPainter.h"
#include "tyx/Seams.h"
#include "tyx/Window.h"

#include <memory>

namespace tyx {

// --- Entries -----------------------------------------------------------------------

DockBarMenuEntry::DockBarMenuEntry(DockControlInterface* control) : control_(control) {
    // Adds the owner-draw bit to the type already set, so that the menu's owner is asked to
    // measure and draw the item.
    MenuEntry::SetType(MenuEntry::GetType() | MFT_OWNERDRAW);
}

DockBarMenuEntry::DockBarMenuEntry(int type, const String& text, int state, int id) {
    // The base setters are called by name because the overrides differ for an entry without a
    // dockable: SetId would drop the value, and SetState depends on standalone_.
    MenuEntry::SetType(type | MenuEntry::GetType() | MFT_OWNERDRAW);
    MenuEntry::SetText(text);
    MenuEntry::SetState(state);
    MenuEntry::SetId(WORD(id));
}

void DockBarMenuEntry::SetText(const String& text) {
    // An entry that follows a dockable stores no text of its own: setting it renames the dockable,
    // and GetText reads the title back.
    if (FollowsControl())
        control_->SetTitle(text);
    else
        MenuEntry::SetText(text);
}

const String& DockBarMenuEntry::GetText() const {
    return FollowsControl() ? control_->GetTitle() : MenuEntry::GetText();
}

void DockBarMenuEntry::SetId(WORD id) {
    if (FollowsControl())
        control_->SetCommandId(short(id));
}

int DockBarMenuEntry::GetId() const { return FollowsControl() ? control_->GetCommandId() : -1; }

void DockBarMenuEntry::SetState(int state) {
    if (!FollowsControl() && standalone_ != 0)
        MenuEntry::SetState(state);
}

int DockBarMenuEntry::GetState() const {
    int state = MenuEntry::GetState();
    // The check mark is worked out at each call and not stored, so BuildMenu picks up what is
    // shown at that moment.
    if (FollowsControl() && control_->IsShown())
        state |= MF_CHECKED;
    return state;
}

// --- The popup ---------------------------------------------------------------------

DockBarMenu::DockBarMenu(DockManager* manager, MenuEntryCollection* entries)
    : manager_(manager), entries_(entries) {}

// A popup still tracked is the tracking's to delete.
DockBarMenu::~DockBarMenu() {
    // Ending the lifetime first tells a Track call still on the stack not to touch this object.
    // During tracking its unique_ptr owns the popup, so current_ is cleared to keep ReleaseMenu
    // from deleting it a second time.
    lifetime_.End();
    if (tracking_)
        current_ = nullptr;
    ReleaseMenu();
}

// Returns a new menu that the caller owns. Null entries and those without text are left out, and a
// null collection gives an empty menu.
Menu* DockBarMenu::BuildMenu(Window*, const POINT*) {
    auto* menu = new PopupMenu(true);
    for (int i = 0; entries_ && i < entries_->GetCount(); ++i) {
        MenuEntry* entry = entries_->GetEntry(i);
        if (!entry || entry->GetText().IsEmpty())
            continue;
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE | MIIM_DATA;
        item.fState = UINT(entry->GetState());
        item.fType = UINT(entry->GetType());
        item.wID = WORD(entry->GetId());
        // The item carries a raw pointer to its entry, so the entries must outlive the popup.
        item.dwItemData = reinterpret_cast<ULONG_PTR>(entry);
        // Appends at the current item count, not at i: if the second of three entries is skipped,
        // the third lands at position 1.
        menu->InsertItem(UINT(GetMenuItemCount(*menu)), true, &item);
    }
    return menu;
}

void DockBarMenu::Track(Window* owner, const POINT* screenPoint) {
    // The popup runs its own message loop, so another request can arrive while one is open; it is
    // ignored.
    if (tracking_)
        return;
    ReleaseMenu();
    // Fetched into a local because this object may be destroyed while the popup is open; nothing
    // after the block uses a member.
    Application* application = currentApplication();
    {
        std::unique_ptr<Menu> menu(BuildMenu(owner, screenPoint));
        current_ = menu.get();
        tracking_ = true;
        // Declared after the menu and so destroyed before it: current_ is cleared while the menu
        // still exists, on normal exit and on an exception alike. If the object has ended
        // meanwhile, its members are left untouched.
        struct Ending {
            DockBarMenu* bars;
            LifeWatch alive;
            ~Ending() {
                if (!alive)
                    return;
                bars->tracking_ = false;
                bars->current_ = nullptr;
            }
        } ending{this, lifetime_.Watch()};
        if (owner && screenPoint && GetMenuItemCount(*menu) > 0)
            trackPopupMenu(*menu, TPM_LEFTBUTTON, screenPoint->x, screenPoint->y, owner->Window::GetHandle(),
                           nullptr);
    }
    if (application)
        application->RethrowPending();
}

void DockBarMenu::ReleaseMenu() {
    delete current_;
    current_ = nullptr;
}

void DockBarMenu::MeasureItem(MEASUREITEMSTRUCT* measure) {
    // Without a frame the measurements stay as they came in.
    if (Window* frame = manager_ ? manager_->GetFrame() : nullptr)
        MenuPainter::MeasureItem(*frame, measure);
}

void DockBarMenu::DrawItem(DRAWITEMSTRUCT* draw) { MenuPainter::DrawItem(draw); }

} // namespace tyx
