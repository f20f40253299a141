// The floating area: the list of mini frames of floating dockables.

#include "tyx/DockFloatingContainer.h"

#include "tyx/DockManager.h"
#include "tyx/DockMiniFrame.h"
#include "tyx/Window.h"

#include <algorithm>

namespace tyx {

// Keeps the wrappers of floating dockables in wrappers_ and applies a request either to the one
// whose control has a given command id or to the whole list. InsertControl and Drop create a mini
// frame and list it only once its window exists; RemoveControl, PurgeReleased and ForgetWrapper
// take one out. The list holds plain pointers that the destructor does not delete, and a wrapper
// leaves it before Dismiss or Discard runs. A released wrapper can stay listed until it is purged,
// so some loops test IsReleased or a null control first.
DockFloatingContainer::DockFloatingContainer(DockManager* manager) : manager_(manager) {}

DockFloatingContainer::~DockFloatingContainer() = default;

// Passes over released wrappers and those without a control, so the callers below can use
// GetControl() on a non-null result without testing it.
DockBaseControlWrapper* DockFloatingContainer::Find(short id) const {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        if (!wrapper->IsReleased() && wrapper->GetControl() && wrapper->GetControl()->GetCommandId() == id)
            return wrapper;
    return nullptr;
}

bool DockFloatingContainer::IsControlVisible(short id) {
    DockBaseControlWrapper* wrapper = Find(id);
    return wrapper && wrapper->GetControl()->IsShown();
}

bool DockFloatingContainer::UpdateControl(short id) {
    DockBaseControlWrapper* wrapper = Find(id);
    if (!wrapper)
        return false;
    wrapper->UpdateSize();
    return true;
}

// True means the call acted: an unknown id and a control that is already shown both give false.
bool DockFloatingContainer::ShowControl(short id) {
    DockBaseControlWrapper* wrapper = Find(id);
    if (!wrapper || wrapper->GetControl()->IsShown())
        return false;
    wrapper->Show(true);
    return true;
}

bool DockFloatingContainer::HideControl(short id) {
    DockBaseControlWrapper* wrapper = Find(id);
    if (!wrapper || !wrapper->GetControl()->IsShown())
        return false;
    wrapper->Show(false);
    return true;
}

bool DockFloatingContainer::ToggleControl(short id) {
    DockBaseControlWrapper* wrapper = Find(id);
    if (!wrapper)
        return false;
    wrapper->Show(!wrapper->GetControl()->IsShown());
    return true;
}

void DockFloatingContainer::HideWindows() {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        wrapper->ShowWindow(0);
}

// Goes by the control's own IsShown, so after HideWindows only the frames whose control still
// counts as shown come back.
void DockFloatingContainer::ShowWindows() {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        if (!wrapper->IsReleased() && wrapper->GetControl() && wrapper->GetControl()->IsShown())
            wrapper->ShowWindow(1);
}

// Every wrapper is refitted whatever the mode; a mode other than 0, 1 or 2 then leaves visibility
// alone. The rectangle is left unchanged, as floating frames take no room from it.
void DockFloatingContainer::Layout(RECT*, int mode) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        wrapper->FitToControl();
    if (mode == 1)
        HideWindows();
    else if (mode == 0 || mode == 2)
        ShowWindows();
}

void DockFloatingContainer::NotifyClose(unsigned code, ULONG_PTR data) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        wrapper->NotifyClose(code, data);
}

// The first refusal ends the round, so the wrappers after it are not asked.
bool DockFloatingContainer::QueryClose(unsigned code, ULONG_PTR data) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        if (wrapper->GetControl() && !wrapper->QueryClose(code, data))
            return false;
    return true;
}

bool DockFloatingContainer::PreTranslateMessage(const MSG* msg) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        if (DockControlInterface* control = wrapper->GetControl())
            if (control->PreTranslateMessage(msg))
                return true;
    return false;
}

void DockFloatingContainer::ActiveChildChanged(Window* child, int state) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        wrapper->ActiveChildChanged(child, state);
}

void DockFloatingContainer::SettingChanged(WPARAM wParam, const char* section) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        wrapper->SettingChanged(wParam, section);
}

bool DockFloatingContainer::InsertControl(DockControlInterface* control, int x, int y) {
    if (!control || !(control->GetFlags() & DockControlInterface::kFloatAllowed) || !manager_)
        return false;
    POINT at{x, y};
    auto* frame = new DockMiniFrame(manager_->GetFrame(), &at, manager_, control);
    control->SetDockState(0);
    // The frame is not in wrappers_ yet, so deleting it after a failed Create leaves no stale
    // pointer in the list.
    if (!frame->Create()) {
        delete frame;
        return false;
    }
    wrappers_.push_back(frame);
    if (control->IsShown())
        frame->Show(true);
    return true;
}

bool DockFloatingContainer::Drop(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int,
                                 Window* frameWindow) {
    if (!control || !(control->GetFlags() & DockControlInterface::kFloatAllowed))
        return false;
    if (!frameWindow || !control->GetWrapper())
        return false;
    POINT at{};
    // The corner of the drag rectangle wins over the cursor. With a null or empty rectangle and no
    // cursor the point stays at 0,0.
    if (dragRect && !IsRectEmpty(dragRect))
        at = POINT{dragRect->left, dragRect->top};
    else if (cursor)
        at = *cursor;
    // A dockable that already floats keeps its frame, which is just moved to the point as given.
    // Only the path below converts the point to client coordinates of frameWindow.
    if (control->GetSide() == kDockFloating) {
        control->GetWrapper()->MoveTo(at.x, at.y);
        return true;
    }
    int previous = control->GetSide();
    DockBaseControlWrapper* old = control->GetWrapper();
    ScreenToClient(frameWindow->Window::GetHandle(), &at);
    control->SetDockState(previous);
    // The old wrapper goes only once the new frame stands: a frame whose
    // window cannot be made leaves the dockable where it was, and its
    // failure goes on to the caller.
    auto* frame = new DockMiniFrame(frameWindow, &at, manager_, control);
    // The frame is deleted before the wrapper and side are put back, so nothing its destructor
    // does to the control can undo the restore.
    auto keepOld = [&] {
        delete frame;
        control->SetWrapper(old);
        control->SetSide(previous);
    };
    try {
        if (!frame->Create()) {
            keepOld();
            return false;
        }
    } catch (...) {
        keepOld();
        throw;
    }
    old->Release();
    wrappers_.push_back(frame);
    if (manager_)
        manager_->PurgeReleased(previous);
    if (control->IsShown())
        frame->Show(true);
    if (manager_)
        manager_->RequestLayout();
    return true;
}

bool DockFloatingContainer::RemoveControl(DockControlInterface* control) {
    for (auto it = wrappers_.begin(); it != wrappers_.end(); ++it)
        if ((*it)->GetControl() == control) {
            DockBaseControlWrapper* wrapper = *it;
            // Erased before Dismiss, so a ForgetWrapper call made during Dismiss would find
            // nothing left to erase. The return that follows keeps the loop off the iterator that
            // erase invalidated.
            wrappers_.erase(it);
            wrapper->Dismiss(manager_ ? manager_->GetFrame() : nullptr);
            return true;
        }
    return false;
}

// Removes at most one wrapper per call, because erase ends the walk; a caller that wants all of
// them gone repeats until it gets false.
bool DockFloatingContainer::PurgeReleased() {
    for (auto it = wrappers_.begin(); it != wrappers_.end(); ++it)
        if ((*it)->IsReleased()) {
            DockBaseControlWrapper* wrapper = *it;
            wrappers_.erase(it);
            wrapper->Discard();
            return true;
        }
    return false;
}

void DockFloatingContainer::DetachAll() {
    // Walks a copy, since a ForgetWrapper call made during Unbind would erase from wrappers_ under
    // the loop.
    std::vector<DockBaseControlWrapper*> wrappers = wrappers_;
    for (DockBaseControlWrapper* wrapper : wrappers)
        wrapper->Unbind();
}

// Only takes the pointer off the list; the wrapper is neither dismissed nor discarded.
bool DockFloatingContainer::ForgetWrapper(DockBaseControlWrapper* wrapper) {
    auto found = std::find(wrappers_.begin(), wrappers_.end(), wrapper);
    if (found == wrappers_.end())
        return false;
    wrappers_.erase(found);
    return true;
}

// Unlike Find, this counts released wrappers too: an id stays taken as long as a listed wrapper
// has a control with it.
bool DockFloatingContainer::IsIdFree(short id) {
    for (DockBaseControlWrapper* wrapper : wrappers_)
        if (wrapper->GetControl() && wrapper->GetControl()->GetCommandId() == id)
            return false;
    return true;
}

RECT DockFloatingContainer::GetRect() const { return manager_ ? manager_->GetFreeRect() : RECT{}; }

// Needs both an overlap with the free area and the cursor inside it. Without a manager the area is
// empty and contains no point, so the answer is false. Sharing an edge is no overlap: a rectangle
// ending at 100 against an area starting at 100 fails on 100 < 100.
bool DockFloatingContainer::HitTest(const RECT* r) {
    RECT f = GetRect();
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    bool overlap = r->left < f.right && f.left < r->right && r->top < f.bottom && f.top < r->bottom;
    return overlap && PtInRect(&f, cursor);
}

} // namespace tyx
