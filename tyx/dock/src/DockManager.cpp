// The dock manager: the area table, the thread's hook, the by-id operations
// and broadcasts over the areas, drops and the bars menu.

#include "tyx/DockManager.h"

#include "tyx/Application.h"
#include "tyx/DockAction.h"
#include "tyx/DockBar.h"
#include "tyx/DockBarMenu.h"
#include "tyx/DockBaseControlWrapper.h"
#include "tyx/DockFloatingContainer.h"
#include "tyx/FrameWindow.h"
#include "tyx/Seams.h"
#include "tyx/Window.h"

namespace tyx {

namespace {

// The manager the thread's hook reports to; null while none is attached.
DockManager*& hookedManager() {
    // One pointer serves the whole process, so a manager attached later takes the place of the
    // earlier one here.
    static DockManager* manager = nullptr;
    return manager;
}

// The order in which LayoutAreas lets the areas take their strips.
constexpr int kLayoutOrder[] = {kDockTop, kDockBottom, kDockRight, kDockLeft, kDockFloating};

} // namespace

// The areas are not made here but in Attach, from the bits in sides. The entry collection is
// created in the initialiser list because the bars menu is handed it in the body.
DockManager::DockManager(Application* application, unsigned sides)
    : sides_(sides), application_(application), menuEntries_(new MenuEntryCollection) {
    barMenu_ = new DockBarMenu(this, menuEntries_);
    action_ = new DockAction(this, application);
}

// The controls are detached while the areas are still in the table; Attach(nullptr) then ends the
// areas and removes the hook. The menu goes before the entry collection it was given.
DockManager::~DockManager() {
    DetachAll();
    Attach(nullptr);
    delete barMenu_;
    delete action_;
    delete menuEntries_;
}

// --- Attachment ----------------------------------------------------------------

void DockManager::Attach(Window* frame) {
    // A frame attaches and null detaches. A second frame is ignored while one is attached, so
    // changing frames takes an Attach(nullptr) first.
    if (frame) {
        if (frame_)
            return;
        // The frame must be set before CreateAreas, which passes it to the bars as their parent.
        frame_ = frame;
        CreateAreas();
        hookedManager() = this;
        // The hook sees messages sent to windows of this thread before their window procedures do.
        // It needs no module handle, as it covers a single thread of this process.
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &DockManager::CallWndProcHook, nullptr, GetCurrentThreadId());
        return;
    }
    // The areas end while frame_ is still set, so code they call during their end can still reach
    // the frame. With nothing attached and an empty table these steps do nothing.
    DestroyAreas();
    frame_ = nullptr;
    if (hook_) {
        // Another manager attached since keeps its reports.
        if (hookedManager() == this)
            hookedManager() = nullptr;
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
}

void DockManager::CreateAreas() {
    // An area put into the table before (SetArea) is kept.
    static constexpr int bars[] = {kDockTop, kDockRight, kDockBottom, kDockLeft};
    // An area is made when its bit is in sides_ and its entry is empty. made_ records that the
    // manager created it, which SetArea needs to know when the area is replaced.
    for (int side : bars)
        if ((sides_ & unsigned(side)) && !areas_[SideToIndex(side)]) {
            auto* bar = new DockBar(frame_, this, side);
            bar->Create();
            areas_[SideToIndex(side)] = bar;
            made_[SideToIndex(side)] = true;
        }
    // The floating container is built without a parent window and without a Create call, unlike
    // the bars.
    if ((sides_ & kDockFloating) && !areas_[SideToIndex(kDockFloating)]) {
        areas_[SideToIndex(kDockFloating)] = new DockFloatingContainer(this);
        made_[SideToIndex(kDockFloating)] = true;
    }
}

// Ends the areas in the table whether they were made here or put in by SetArea; made_ matters only
// for a replacement.
void DockManager::DestroyAreas() {
    for (bool& made : made_)
        made = false;
    for (DockControlContainer*& area : areas_)
        if (area) {
            // The entry is emptied before the area ends, so a call back into the manager during
            // DestroyArea no longer finds it.
            DockControlContainer* ended = area;
            area = nullptr;
            ended->DestroyArea();
        }
}

LRESULT CALLBACK DockManager::CallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
    DockManager* manager = hookedManager();
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A null handle, for want of a manager, a frame or its window, skips the handling and leaves
    // only the passing on.
    HWND frame = manager && manager->frame_ ? manager->frame_->Window::GetHandle() : nullptr;
    // A hook must hand on a negative code without acting on it.
    if (frame && code >= 0 && message && message->hwnd) {
        // Nothing unwinds through the system's call of the hook: a failure
        // (of the frame's relayout, say) is raised again on the framework's
        // side of the next send or loop.
        try {
            if (message->hwnd == frame)
                manager->OnFrameMessage(code, wParam, message);
            // The focus went into the frame: the floating panes stay in
            // front of it.
            if (message->message == WM_SETFOCUS && GetAncestor(message->hwnd, GA_ROOT) == frame)
                if (auto* frameWindow = dynamic_cast<FrameWindow*>(manager->frame_))
                    frameWindow->KeepOwnedInFront();
        } catch (...) {
            // The manager's own application is preferred, with the current one as fallback. If
            // there is neither, the exception ends here.
            Application* application = manager->application_ ? manager->application_ : currentApplication();
            if (application)
                application->ParkCurrentException();
        }
    }
    // Passed on also when no manager is hooked: the thread's other hooks
    // must keep seeing every message.
    return CallNextHookEx(manager ? manager->hook_ : nullptr, code, wParam, lParam);
}

LRESULT DockManager::OnFrameMessage(int code, WPARAM wParam, const CWPSTRUCT* message) {
    switch (message->message) {
    case WM_SETTINGCHANGE: {
        auto* section = reinterpret_cast<const wchar_t*>(message->lParam);
        // The converted text is a temporary that lives until this call returns, so a receiver that
        // needs the section name later has to copy it.
        OnSettingChange(message->wParam, String(section).CStr());
        break;
    }
    case WM_NCACTIVATE:
        // wParam tells whether the title bar is to be drawn active. SetFrameActive writes the same
        // flag from outside the hook.
        frameActive_ = message->wParam != 0;
        break;
    default:
        break;
    }
    return 0;
}

// --- Areas ---------------------------------------------------------------------

int DockManager::SideToIndex(int areaFlag) {
    // Gives the position in areas_ and made_. Only a single flag has one; a combination of flags
    // gives -1, and callers have to test for that before indexing.
    switch (areaFlag) {
    case kDockTop:
        return 0;
    case kDockRight:
        return 1;
    case kDockBottom:
        return 2;
    case kDockLeft:
        return 3;
    case kDockFloating:
        return 4;
    default:
        return -1;
    }
}

// Turns a flag into a side code through a table indexed by the flag minus one. The gaps are the
// values that are not a single flag: 4 reads codes[3] and gives the right side, 3 reads codes[2]
// and gives kSideNowhere. Values outside 1 to 8 give kSideNowhere as well.
int DockManager::AreaFlagToSideCode(int areaFlag) {
    static constexpr int codes[] = {kSideTop, kSideLeft, kSideNowhere, kSideRight,
                                    kSideNowhere, kSideNowhere, kSideNowhere, kSideBottom};
    return areaFlag >= 1 && areaFlag <= 8 ? codes[areaFlag - 1] : kSideNowhere;
}

int DockManager::SideCodeToAreaFlag(int sideCode) {
    switch (sideCode) {
    case kSideTop:
        return kDockTop;
    case kSideRight:
        return kDockRight;
    case kSideBottom:
        return kDockBottom;
    case kSideLeft:
        return kDockLeft;
    case kSideFloating:
        return kDockFloating;
    default:
        // The area flags are tested as bits, so 0 is none of them. SideToIndex turns it into -1
        // and GetArea into null, which is how an unknown side code ends up as no area.
        return 0;
    }
}

DockControlContainer* DockManager::GetArea(int areaFlag) const {
    int index = SideToIndex(areaFlag);
    return index < 0 ? nullptr : areas_[index];
}

// Replaces an entry; null empties it. The replaced area is ended only if this manager made it,
// otherwise it is left to whoever put it in. Setting the same area again changes nothing.
void DockManager::SetArea(int areaFlag, DockControlContainer* area) {
    int index = SideToIndex(areaFlag);
    if (index < 0)
        return;
    DockControlContainer* replaced = areas_[index];
    // The new area is in the table before the old one ends, so lookups made during DestroyArea
    // already get the new one.
    areas_[index] = area;
    if (made_[index] && replaced && replaced != area) {
        made_[index] = false;
        replaced->DestroyArea();
    }
}

// Takes the window of the first area in table order that has one, else the frame. The result is
// null when nothing is attached.
Window* DockManager::GetOwnerWindow() const {
    for (DockControlContainer* area : areas_)
        if (area)
            if (Window* window = area->GetWindow())
                return window;
    return frame_;
}

RECT DockManager::GetFreeRect() const {
    RECT free{};
    if (!frame_)
        return free;
    HWND frame = frame_->Window::GetHandle();
    free = Window::GetClientRect(frame);
    // Two points make one rectangle here. The result is in screen coordinates, and the areas'
    // rectangles must be too, as their edges replace its edges below.
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&free), 2);
    // Each docked side moves one edge inwards. A client at 100,50 to 900,650 with a left area
    // ending at 140 leaves 140,50 to 900,650.
    if (DockControlContainer* left = GetArea(kDockLeft))
        free.left = left->GetRect().right;
    if (DockControlContainer* top = GetArea(kDockTop))
        free.top = top->GetRect().bottom;
    if (DockControlContainer* right = GetArea(kDockRight))
        free.right = right->GetRect().left;
    if (DockControlContainer* bottom = GetArea(kDockBottom))
        free.bottom = bottom->GetRect().top;
    return free;
}

// Forgets the first entries in table order without ending the areas. A count of 4 drops the four
// sides and keeps the floating area; a larger count than the table has is cut off.
void DockManager::ClearAreas(int count) {
    for (int i = 0; i < count && i < kAreaCount; ++i)
        areas_[i] = nullptr;
}

// Takes the area out of the table without ending it. An area that is not in the table is ignored.
void DockManager::RemoveArea(DockControlContainer* area) {
    for (DockControlContainer*& entry : areas_)
        if (entry == area) {
            entry = nullptr;
            return;
        }
}

// --- Dockables -----------------------------------------------------------------

bool DockManager::AddControl(int areaFlag, DockControlInterface* control, int x, int y) {
    DockControlContainer* area = GetArea(areaFlag);
    if (!area || !control)
        return false;
    // Side and manager are set before the insertion, so the area can already rely on them in
    // InsertControl.
    control->SetSide(areaFlag);
    control->SetManager(this);
    bool inserted = area->InsertControl(control, x, y);
    // Only a control that the area has accepted gets a line in the bars menu.
    if (inserted)
        AddMenuEntry(control);
    return inserted;
}

bool DockManager::AddMenuEntry(DockControlInterface* control) {
    if (!menuEntries_)
        return false;
    menuEntries_->Add(new DockBarMenuEntry(control));
    return true;
}

// Asks the areas in table order until one gives the control up. The menu entry goes only in that
// case; 0 means that no area held the control.
int DockManager::RemoveControl(DockControlInterface* control) {
    for (DockControlContainer* area : areas_)
        if (area && area->RemoveControl(control)) {
            RemoveMenuEntry(control);
            return 1;
        }
    return 0;
}

bool DockManager::RemoveMenuEntry(DockControlInterface* control) {
    if (!menuEntries_)
        return false;
    for (int i = 0; i < menuEntries_->GetCount(); ++i) {
        // The collection may hold other kinds of entries; the cast gives null for them and they
        // are passed over.
        auto* entry = dynamic_cast<DockBarMenuEntry*>(menuEntries_->GetEntry(i));
        if (entry && entry->GetControl() == control) {
            // Removing shifts the later entries, which does no harm because the loop is left at
            // once.
            menuEntries_->Remove(i);
            return true;
        }
    }
    return false;
}

namespace {

// The areas in table order until one answers true.
template <typename Operation>
bool anyArea(DockControlContainer* const (&areas)[DockManager::kAreaCount], Operation operation) {
    // The areas after the first true are not asked, so callers use this only where one answer
    // settles the matter. Empty entries count as false.
    for (DockControlContainer* area : areas)
        if (area && operation(area))
            return true;
    return false;
}

} // namespace

// False means either that the bar is hidden or that no area answers for the id.
bool DockManager::IsBarVisible(short id) {
    return anyArea(areas_, [id](DockControlContainer* area) { return area->IsControlVisible(id); });
}

bool DockManager::ShowBar(short id) {
    return anyArea(areas_, [id](DockControlContainer* area) { return area->ShowControl(id); });
}

bool DockManager::HideBar(short id) {
    return anyArea(areas_, [id](DockControlContainer* area) { return area->HideControl(id); });
}

bool DockManager::ToggleBar(short id) {
    // Stopping at the first area that reports success keeps one call from toggling the same id in
    // a second area.
    return anyArea(areas_, [id](DockControlContainer* area) { return area->ToggleControl(id); });
}

bool DockManager::UpdateBar(short id) {
    return anyArea(areas_, [id](DockControlContainer* area) { return area->UpdateControl(id); });
}

// Looks for an area in which the id is taken and turns the answer round. With no areas the id is
// free.
bool DockManager::IsIdFree(short id) {
    return !anyArea(areas_, [id](DockControlContainer* area) { return !area->IsIdFree(id); });
}

// Goes to the docked areas as well as the floating one; what there is to hide is left to each
// area.
void DockManager::HideFloatingWindows() {
    for (DockControlContainer* area : areas_)
        if (area)
            area->HideWindows();
}

void DockManager::ShowFloatingWindows() {
    for (DockControlContainer* area : areas_)
        if (area)
            area->ShowWindows();
}

void DockManager::ForgetWrapper(DockBaseControlWrapper* wrapper) {
    anyArea(areas_, [wrapper](DockControlContainer* area) { return area->ForgetWrapper(wrapper); });
}

// Has the area drop what it has released and passes on its result as an int; 0 also stands for a
// missing area.
int DockManager::PurgeReleased(int areaFlag) {
    DockControlContainer* area = GetArea(areaFlag);
    return area ? int(area->PurgeReleased()) : 0;
}

void DockManager::ControlChanged(DockBaseControlWrapper* wrapper, int areaFlag, int how) {
    if (DockControlContainer* area = GetArea(areaFlag))
        area->ControlChanged(wrapper, how);
}

// The areas themselves stay in the table; only Attach(nullptr) ends them.
void DockManager::DetachAll() {
    for (DockControlContainer* area : areas_)
        if (area)
            area->DetachAll();
}

// --- Broadcasts ----------------------------------------------------------------

bool DockManager::PreTranslateMessage(MSG* msg) {
    // The first area that takes the message ends the search, and the caller learns that it has
    // been handled.
    return anyArea(areas_, [msg](DockControlContainer* area) { return area->PreTranslateMessage(msg); });
}

// One refusal is enough: the areas after it are not asked and the answer is false. With no areas
// closing is allowed.
bool DockManager::QueryCloseAll(unsigned code, ULONG_PTR data) {
    return !anyArea(areas_, [code, data](DockControlContainer* area) { return !area->QueryClose(code, data); });
}

// Unlike the query, this reaches each area in the table, as there is no answer that could stop it.
void DockManager::NotifyCloseAll(unsigned code, ULONG_PTR data) {
    for (DockControlContainer* area : areas_)
        if (area)
            area->NotifyClose(code, data);
}

void DockManager::ActiveChildChanged(Window* child, int state) {
    for (DockControlContainer* area : areas_)
        if (area)
            area->ActiveChildChanged(child, state);
    // The relayout comes after the areas have been told, so that it works with what they changed,
    // such as the buttons for a maximised child.
    RequestLayout();
}

// Reached from the hook when the frame gets WM_SETTINGCHANGE. The areas take over the new settings
// first, then one relayout covers them together.
void DockManager::OnSettingChange(WPARAM wParam, const char* section) {
    for (DockControlContainer* area : areas_)
        if (area)
            area->SettingChanged(wParam, section);
    RequestLayout();
}

void DockManager::LayoutAreas(RECT* available, int mode) {
    // The areas share one rectangle, and each takes its strip from what the earlier ones left. Top
    // and bottom come first and can use the full width; right and left share the height between
    // them.
    for (int flag : kLayoutOrder)
        if (DockControlContainer* area = GetArea(flag))
            area->Layout(available, mode);
}

void DockManager::RequestLayout() {
    // The message is sent, not posted, so the frame has handled it when this returns. Without a
    // frame there is nothing to lay out.
    if (frame_)
        frame_->SendMessage(DOCKM_RELAYOUT, 0, 0);
}

// --- Drag and drop -------------------------------------------------------------

int DockManager::HitTestAreas(const RECT* dragRect, int mask) {
    // The order decides when the dragged rectangle meets two sides: at the top right corner the
    // top wins if the mask allows it. The floating area is tried only after the sides.
    static constexpr int codes[] = {kSideTop, kSideRight, kSideBottom, kSideLeft};
    for (int code : codes)
        if (mask & code)
            if (DockControlContainer* area = GetArea(SideCodeToAreaFlag(code)); area && area->HitTest(dragRect))
                return code;
    if (mask & kSideFloating)
        if (DockControlContainer* floating = GetArea(kDockFloating); floating && floating->HitTest(dragRect))
            return kSideFloating;
    return kSideNowhere;
}

bool DockManager::HitTestSide(const RECT* dragRect, int sideCode) {
    DockControlContainer* area = GetArea(SideCodeToAreaFlag(sideCode));
    return area && area->HitTest(dragRect);
}

int DockManager::HitTestStartArea(const POINT* cursor, int areaFlag) {
    DockControlContainer* area = GetArea(areaFlag);
    if (!area || !cursor)
        return kSideNowhere;
    // The area's whole rectangle is tested. PtInRect leaves out the right and bottom edges, so a
    // cursor exactly on them is outside.
    RECT rect = area->GetRect();
    return PtInRect(&rect, *cursor) ? AreaFlagToSideCode(areaFlag) : kSideNowhere;
}

bool DockManager::DropControl(DockControlInterface* control, const POINT* cursor, const RECT* dragRect,
                              int sideCode) {
    if (!control)
        return false;
    // The old side must be read before Drop, which may give the control a new one; it is needed
    // afterwards to purge the area the control came from.
    int previous = control->GetSide();
    DockControlContainer* area = GetArea(SideCodeToAreaFlag(sideCode));
    // An unknown side code gives no area. If the drop is refused, neither the purge nor the
    // relayout takes place.
    if (!area || !area->Drop(control, cursor, dragRect, sideCode, frame_))
        return false;
    PurgeReleased(previous);
    RequestLayout();
    return true;
}

int DockManager::StartDrag(int startArea, DockControlInterface* control, const POINT* cursor, const POINT* offset,
                           int innerRow) {
    return action_ ? action_->Run(startArea, control, cursor, offset, innerRow) : 0;
}

// Drops the control into the floating area at the present cursor position with an empty drag
// rectangle. The first argument is not used. Without a floating area or a frame nothing happens.
void DockManager::FloatControl(int, DockControlInterface* control) {
    DockControlContainer* floating = GetArea(kDockFloating);
    if (!floating || !frame_)
        return;
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    RECT empty{};
    floating->Drop(control, &cursor, &empty, kSideFloating, frame_);
}

// --- Bars menu and frame state ---------------------------------------------

void DockManager::TrackBarMenu(const POINT* screenPoint) {
    // With neither an area window nor a frame there is no owner for the menu and it is not shown.
    if (Window* owner = GetOwnerWindow())
        barMenu_->Track(owner, screenPoint);
}

int DockManager::SetFrameActive(int active) {
    frameActive_ = active != 0;
    // The result is the new state as 0 or 1, not the previous one.
    return frameActive_;
}

} // namespace tyx
