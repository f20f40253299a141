// The wrapper base: the dockable-wrapper link, kept on both sides.

#include "tyx/DockBaseControlWrapper.h"

#include "tyx/Application.h"
#include "tyx/DockManager.h"
#include "tyx/Window.h"

namespace tyx {

// Keeps a wrapper, its dockable and the manager pointing at one another, and undoes those links in
// several ways. Release gives up the dockable but leaves the wrapper for its bar to purge, Unbind
// also makes the dockable forget its manager, and Dismiss sends the dockable home before Discard
// schedules the window's deletion. Close queries and change notices pass through to the dockable
// or its area.
DockBaseControlWrapper::DockBaseControlWrapper(DockControlInterface* control) { Bind(nullptr, control); }

DockBaseControlWrapper::DockBaseControlWrapper(DockManager* manager) { Bind(manager, nullptr); }

DockBaseControlWrapper::DockBaseControlWrapper(DockManager* manager, DockControlInterface* control) {
    Bind(manager, control);
}

void DockBaseControlWrapper::Bind(DockManager* manager, DockControlInterface* control) {
    manager_ = manager;
    control_ = control;
    if (!control)
        return;
    control->SetWrapper(this);
    // A manager given by the caller wins; otherwise the dockable's own is adopted.
    if (control->GetManager() && !manager)
        SetManager(control->GetManager());
}

DockBaseControlWrapper::~DockBaseControlWrapper() {
    // Only links still set are undone, so a wrapper that was released or unbound leaves its former
    // dockable alone.
    if (manager_)
        manager_->ForgetWrapper(this);
    if (control_)
        control_->SetWrapper(nullptr);
}

void DockBaseControlWrapper::SetControl(DockControlInterface* control) {
    control_ = control;
    if (control)
        control->SetWrapper(this);
    if (control_ && control_->GetManager() && !GetManager())
        SetManager(control_->GetManager());
}

// Does not clear the dockable's pointer back to this wrapper; in DockBar::Drop the new wrapper
// takes that over.
void DockBaseControlWrapper::Release() {
    released_ = 1;
    SetControl(nullptr);
    SetManager(nullptr);
}

void DockBaseControlWrapper::Discard() {
    Detach();
    Window* window = GetWindow();
    if (window && window->GetApplication())
        window->GetApplication()->DeleteLater(window);
}

void DockBaseControlWrapper::Dismiss(Window* home) {
    DockControlInterface* control = GetControl();
    // Both are read before Detach, so the steps below do not depend on what it leaves.
    Window* window = GetWindow();
    Detach();
    if (control) {
        // Destroying a window destroys its children, so the dockable must leave the wrapper first.
        // One already moved elsewhere keeps its parent.
        if (auto* dockable = dynamic_cast<Window*>(control); dockable && window && dockable->GetParent() == window)
            dockable->SetParent(home);
        if (control->GetWrapper() == this)
            control->SetWrapper(nullptr);
        SetControl(nullptr);
    }
    Discard();
}

void DockBaseControlWrapper::ControlChanged(int how) {
    if (!control_ || !manager_)
        return;
    if (DockControlContainer* area = manager_->GetArea(control_->GetSide()))
        area->ControlChanged(this, how);
}

void DockBaseControlWrapper::Unbind() {
    SetManager(nullptr);
    if (DockControlInterface* control = GetControl()) {
        control->ForgetManager();
        // The dockable must not keep pointing at a wrapper that no longer
        // carries it: the wrapper may go before the dockable does.
        if (control->GetWrapper() == this)
            control->SetWrapper(nullptr);
    }
    SetControl(nullptr);
}

int DockBaseControlWrapper::QueryClose(unsigned code, ULONG_PTR data) {
    return control_ ? int(control_->QueryClose(code, data)) : 0;
}

void DockBaseControlWrapper::NotifyClose(unsigned code, ULONG_PTR data) {
    if (control_)
        control_->NotifyClose(code, data);
}

void DockBaseControlWrapper::ContextMenu(Window* window, POINT* point) {
    if (!manager_ || !window || !point)
        return;
    // ClientToScreen overwrites its argument, so a copy protects the caller's point.
    POINT screen = *point;
    ClientToScreen(window->Window::GetHandle(), &screen);
    manager_->TrackBarMenu(&screen);
}

} // namespace tyx
