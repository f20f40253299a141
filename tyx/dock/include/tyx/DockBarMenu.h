#pragma once
// The bars menu: a popup listing every titled dockable of a frame, checked
// while it is shown; choosing an item sends its owner WM_COMMAND with the
// dockable's command id, which the owner turns into DockManager::ToggleBar.
//
// DockBarMenuEntry is the owner-drawn entry of one dockable; the manager
// keeps one per added dockable in its MenuEntryCollection, in the order of
// addition, and its text, id and check mark come from the dockable when the
// popup is built. DockBarMenu builds the popup from that collection, tracks
// it through the replaceable popup tracking (tyx/Seams.h) and deletes it
// again. The popup's owner measures and draws the items with MenuPainter.
//
// The menu object lives only while a popup is tracked. GUI thread only.

#include "tyx/Lifetime.h"
#include "tyx/MenuEntry.h"

namespace tyx {

class DockControlInterface;
class DockManager;
class Menu;
class Window;

class TYX_API DockBarMenuEntry : public MenuEntry {
public:
    // The entry of a dockable: owner-drawn, its text, id and check mark the
    // dockable's.
    explicit DockBarMenuEntry(DockControlInterface* control);
    // An entry of its own: owner-drawn, with the text, state and id given.
    DockBarMenuEntry(int type, const String& text, int state, int id);

    void SetText(const String& text) override;
    const String& GetText() const override;
    void SetId(WORD id) override;
    int GetId() const override;
    void SetState(int state) override;
    // The own state, checked while the dockable is shown.
    int GetState() const override;

    DockControlInterface* GetControl() const { return control_; }

private:
    bool FollowsControl() const { return control_ && standalone_ == 0; }

    DockControlInterface* control_ = nullptr;
    int standalone_ = 0;
};

class TYX_API DockBarMenu {
public:
    // Neither is owned.
    DockBarMenu(DockManager* manager, MenuEntryCollection* entries);
    virtual ~DockBarMenu();
    DockBarMenu(const DockBarMenu&) = delete;
    DockBarMenu& operator=(const DockBarMenu&) = delete;

    // A new popup with one owner-drawn item per entry that has a text, in
    // the collection's order; the caller owns it. Owner and point are not used.
    virtual Menu* BuildMenu(Window* owner, const POINT* point);

    // Builds the popup and, when it has items, tracks it at the screen
    // point for the owner; then deletes it, also when the bars menu was
    // deleted (with its manager) meanwhile. An exception a handler parked
    // while the popup was open is raised then.
    void Track(Window* owner, const POINT* screenPoint);
    void ReleaseMenu();
    // The menu painter's answers, measured with the manager's frame.
    void MeasureItem(MEASUREITEMSTRUCT* measure);
    void DrawItem(DRAWITEMSTRUCT* draw);

private:
    DockManager* manager_;
    Menu* current_ = nullptr;
    MenuEntryCollection* entries_;
    bool tracking_ = false;
    Lifetime lifetime_;
};

} // namespace tyx
