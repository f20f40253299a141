// The dockable mix-in: its link to the wrapper that carries it and its way
// to the frame through the manager.

#include "tyx/DockControl.h"

#include "tyx/DockBaseControlWrapper.h"
#include "tyx/DockManager.h"
#include "tyx/Window.h"

namespace tyx {

DockControlInterface::DockControlInterface() = default;

// Marks the lifetime as ended before anything else, then clears the wrapper's pointer to this
// object, so that its methods take their no-dockable path. The wrapper itself is not deleted here.
DockControlInterface::~DockControlInterface() {
    lifetime_.End();
    if (wrapper_)
        wrapper_->SetControl(nullptr);
}

void DockControlInterface::RelayToWrapper(Window* source, MSG* msg) {
    if (wrapper_)
        wrapper_->ForwardMouseDown(source, msg);
}

// The field is stored before the wrapper is told, so a wrapper that reads the value back sees the
// new one. The other two setters keep the same order.
void DockControlInterface::SetExpanded(int expanded) {
    expanded_ = expanded;
    if (wrapper_)
        wrapper_->ExpandedChanged();
}

void DockControlInterface::SetCloseEnabled(int enabled) {
    closeEnabled_ = enabled;
    if (wrapper_)
        wrapper_->CloseEnabledChanged();
}

void DockControlInterface::SetExpandEnabled(int enabled) {
    expandEnabled_ = enabled;
    if (wrapper_)
        wrapper_->ExpandEnabledChanged();
}

Window* DockControlInterface::GetFrame() const { return manager_ ? manager_->GetFrame() : nullptr; }

bool DockControlInterface::FramePreTranslate(MSG* msg) {
    Window* frame = GetFrame();
    return frame && frame->PreTranslateMessage(msg);
}

// Returns what SetActiveWindow gives, the window that was active before, or null when no manager
// or frame is linked.
HWND DockControlInterface::ActivateFrame() {
    Window* frame = GetFrame();
    return frame ? SetActiveWindow(frame->Window::GetHandle()) : nullptr;
}

void DockControlInterface::RequestLayout() {
    if (manager_)
        manager_->RequestLayout();
}

// Maps one side code to its one permission bit. An unknown code gives 0, which AllowsSide takes as
// a refusal.
unsigned DockControlInterface::CapabilityForSide(int sideCode) {
    switch (sideCode) {
    case kSideTop:
        return kDockTopAllowed;
    case kSideBottom:
        return kDockBottomAllowed;
    case kSideRight:
        return kDockRightAllowed;
    case kSideLeft:
        return kDockLeftAllowed;
    case kSideFloating:
        return kFloatAllowed;
    default:
        return 0;
    }
}

bool DockControlInterface::AllowsSide(int sideCode) const {
    unsigned needed = CapabilityForSide(sideCode);
    return needed && (flags_ & needed);
}

bool DockControlInterface::IsFrameActive() const { return manager_ && manager_->IsFrameActive(); }

// SWP_NOSIZE makes the two zero sizes ignored. SWP_NOZORDER is not passed, so the null handle
// means HWND_TOP and the window also rises in the z-order.
void DockControlInterface::MoveDockWindow(HWND window, const POINT* position, bool show) {
    SetWindowPos(window, nullptr, position->x, position->y, 0, 0, SWP_NOSIZE | (show ? SWP_SHOWWINDOW : 0));
}

void DockControlInterface::SizeDockWindow(HWND window, const SIZE* size, bool show) {
    SetWindowPos(window, nullptr, 0, 0, size->cx, size->cy, SWP_NOMOVE | (show ? SWP_SHOWWINDOW : 0));
}

} // namespace tyx
