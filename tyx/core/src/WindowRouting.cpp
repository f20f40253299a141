// Window: command routing, default processing, command-state requests and
// the window's own message bindings.

#include "tyx/Window.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/CoreHooks.h"
#include "tyx/Dc.h"
#include "tyx/Links.h"

namespace tyx {

// --- Command routing and default processing -------------------------------------

LRESULT Window::OnCommand(UINT id, HWND control, UINT code) {
    Window* target = this;
    Window* controlObject = control ? windowFromHandle(control) : nullptr;
    if (controlObject) {
        target = controlObject;
        // A control that has an object is asked first, under the id 0xFFFFFFFF and with its
        // notification code unchanged. Its real id stays in the message's wParam, where
        // DefaultHandler reads it again.
        id = 0xFFFFFFFF;
    } else if (control) {
        // A control without an object is looked up in this window under its own id, but 0 is no
        // usable id and goes straight to default processing.
        if (id == 0)
            return DefaultHandler();
    } else {
        // Without a control the command comes from a menu (code 0) or an accelerator (code 1).
        // Both are looked up under 0, so one binding serves them both.
        code = 0;
    }
    const CurrentMessage& current = GetCurrentMessage();
    Link* link = target->FindCommandLink(id, code);
    Window* runOn = target;
    if (!link && target != this) {
        link = FindCommandLink(id, code);
        runOn = this;
    }
    if (link)
        return runOn->InvokeLink(link, current.wParam, current.lParam);
    // When target is the control's object, its DefaultHandler sees that another window received
    // the message and tries that window's bindings under the real id.
    return target->DefaultHandler();
}

LRESULT Window::DefaultHandler() {
    CurrentMessage current = GetCurrentMessage();
    Window* received = current.window;
    if (current.message == 0x7FFF) {
        // A child's object passes a command-state request on to its parent.
        auto* enabler = reinterpret_cast<CommandEnabler*>(current.lParam);
        // At the receiving window itself the request ends with 0; it goes neither to a parent nor
        // to DefWindowProc.
        if (received == this || !enabler)
            return 0;
        Window* owner = parent_ ? parent_ : received;
        if (!owner)
            return 0;
        Link* link = owner->FindCommandEnableLink(enabler->id);
        return link ? owner->InvokeLink(link, 0, current.lParam) : 0;
    }
    if (current.message == WM_COMMAND && received && received != this) {
        UINT id = LOWORD(current.wParam);
        UINT code = HIWORD(current.wParam);
        Window* owner = parent_ ? parent_ : received;
        // A menu or accelerator command climbs by recursion through the parent_ chain. A window
        // without a parent_ hands it to the receiving window, where the test above fails and the
        // application gets its turn.
        if (!current.lParam) {
            if (Link* link = owner->FindCommandLink(id, 0))
                return owner->InvokeLink(link, current.wParam, current.lParam);
            return owner->DefaultHandler();
        }
        if ((received->flags_ & kAttached) || id == 0)
            return received->DefWindowProc(current.message, current.wParam, current.lParam);
        if (Link* link = received->FindCommandLink(id, code))
            return received->InvokeLink(link, current.wParam, current.lParam);
        return received->DefaultHandler();
    }
    // Only commands without a control reach the application, and with the code as it came: wParam
    // 0x00010065 gives id 101 and code 1, not the 0 used for the table lookup.
    if (current.message == WM_COMMAND && !current.lParam && application_) {
        DispatchResult handled = application_->OnCommand(LOWORD(current.wParam), HIWORD(current.wParam));
        if (handled.handled)
            return handled.result;
    }
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

// --- Command enabling ----------------------------------------------------------

// The binding keyed by the id, else one for every id (0x7FFF alone).
Link* Window::FindCommandEnableLink(UINT id) { return FindLink(0x7FFF, id, 0); }

LRESULT Window::EnableCommand(CommandEnabler* enabler) {
    // The return value does not tell whether a binding ran, since 0 also stands for none;
    // RouteEnableCommand looks at enabler->handled instead.
    if (Link* link = FindCommandEnableLink(enabler->id))
        return InvokeLink(link, 0, reinterpret_cast<LPARAM>(enabler));
    return 0;
}

void Window::EnableMenuItems(HMENU menu, UINT position, BOOL systemMenu) {
    if (auto walk = coreHooks().enableMenuItems)
        walk(*this, menu, position, systemMenu);
}

void Window::RouteEnableCommand(HWND start, CommandEnabler* enabler) {
    bool own = enabler->target == hwnd_;
    if (own) {
        // The windows from start up to, but not including, this one are asked first, so the
        // innermost window that handles the request decides.
        for (HWND hwnd = start; hwnd && hwnd != hwnd_; hwnd = ::GetParent(hwnd)) {
            if (Window* window = windowFromHandle(hwnd)) {
                window->EnableCommand(enabler);
                if (enabler->handled)
                    return;
            }
        }
    }
    // The qualified call runs this class's version and not an override.
    Window::EnableCommand(enabler);
    // A request aimed at another window stops here and is not disabled for want of an answer.
    if (!own || enabler->handled)
        return;
    for (HWND hwnd = start; hwnd; hwnd = ::GetParent(hwnd)) {
        Window* window = windowFromHandle(hwnd);
        if (window && window->FindCommandEnableLink(enabler->id)) {
            enabler->Enable(true);
            return;
        }
        if (hwnd == hwnd_)
            break;
    }
    DispatchResult answer = application_ ? application_->OnCommandEnable(enabler) : DispatchResult{0, 0};
    if (answer.handled) {
        // An answer that left the enabler untouched counts as enabled; a state the application has
        // set itself is kept.
        if (!enabler->handled)
            enabler->Enable(true);
        return;
    }
    enabler->Enable(false);
}

// --- Own bindings -----------------------------------------------------------------

int Window::OnCreate(CREATESTRUCTW*) {
    SetupWindow();
    // Set only after SetupWindow, so a focus loss during setup is not reported to the ancestors by
    // OnKillFocus.
    flags_ |= kCreated;
    return int(DefaultHandler());
}

void Window::OnDestroy(WPARAM wParam, LPARAM lParam) {
    flags_ &= ~kCreated;
    OnDestroyed(wParam, lParam);
    // Only the main window of a running application ends the message loop, and not when it is
    // attached.
    if ((flags_ & kMainWindow) && !(flags_ & kAttached) && application_ && application_->IsRunning())
        PostQuitMessage(0);
    DefaultHandler();
}

void Window::OnDestroyed(WPARAM, LPARAM) {}

void Window::OnSize(UINT type, SIZE) {
    // A minimized or maximized size must not replace the stored one. The stored size is that of
    // the whole window, frame included, not the client size WM_SIZE carries.
    if (type == SIZE_RESTORED) {
        RECT rect = GetWindowRect(hwnd_);
        attributes_.width = rect.right - rect.left;
        attributes_.height = rect.bottom - rect.top;
    }
    if (parent_ && !(attributes_.exStyle & WS_EX_NOPARENTNOTIFY) && parent_->hwnd_)
        parent_->SendMessage(WM_PARENTNOTIFY, 5, reinterpret_cast<LPARAM>(hwnd_));
    DefaultHandler();
}

void Window::OnMove(POINT) {
    if (!IsIconic(hwnd_) && !IsZoomed(hwnd_)) {
        RECT rect = GetWindowRect(hwnd_);
        POINT topLeft{rect.left, rect.top};
        // A child's position is kept relative to its parent's client area: at screen (130, 90),
        // with the parent's client origin at (100, 50), it is stored as (30, 40).
        if ((attributes_.style & WS_CHILD) && parent_ && parent_->hwnd_)
            ScreenToClient(parent_->hwnd_, &topLeft);
        attributes_.x = topLeft.x;
        attributes_.y = topLeft.y;
    }
    DefaultHandler();
}

BOOL Window::OnEraseBackground(HDC dc) {
    if (background_ == kDefaultErase)
        return BOOL(DefaultHandler());
    // TRUE tells Windows the background is done, although nothing was drawn.
    if (background_ == kNoErase)
        return TRUE;
    RECT client = GetClientRect(hwnd_);
    SetBkColor(dc, background_);
    // An opaque text call without characters fills the rectangle with the background colour, so no
    // brush has to be made.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    return TRUE;
}

void Window::OnPaint() {
    if (flags_ & kAttached) {
        DefaultHandler();
        return;
    }
    // Made even if Paint draws nothing, because WM_PAINT keeps coming until the update region is
    // validated.
    PaintDc dc(hwnd_);
    RECT update = dc.GetPaintStruct().rcPaint;
    Paint(dc, dc.GetPaintStruct().fErase != 0, update);
}

void Window::Paint(Dc&, bool, RECT&) {}

void Window::OnClose() {
    if (flags_ & kAttached) {
        DefaultHandler();
        return;
    }
    Close(0);
    // Close can leave the window open, so hwnd_ is tested afterwards. Deletion is left to the
    // application because this method is still running on the object.
    if (!hwnd_ && (flags_ & kAutoDelete) && application_)
        application_->DeleteLater(this);
}

bool Window::OnQueryEndSession() {
    if (flags_ & kAttached)
        return DefaultHandler() != 0;
    if ((flags_ & kMainWindow) && application_)
        return application_->CanClose();
    return CanClose();
}

void Window::OnExitCommand() {
    if (flags_ & kMainWindow)
        Close(0);
    else
        DefaultHandler();
}

LRESULT Window::OnCtlColorMessage(WPARAM dc, LPARAM control) {
    // The distance from WM_CTLCOLORMSGBOX is the old control type: WM_CTLCOLORSTATIC, 0x138 -
    // 0x132, gives 6, CTLCOLOR_STATIC. The structure lives on the stack, so a handler must not
    // keep its address.
    CtlColorInfo info{reinterpret_cast<HDC>(dc), reinterpret_cast<HWND>(control),
                      GetCurrentMessage().message - WM_CTLCOLORMSGBOX};
    return WindowProc(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&info));
}

HBRUSH Window::OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(DefaultHandler()); }

void Window::OnRelay7FFE(HWND target) {
    // Never to itself (it would relay for ever) nor into another process,
    // whose window the WPARAM may only name by accident.
    if (!target || target == hwnd_ || !IsWindow(target))
        return;
    // Stays 0 if the window vanished after the IsWindow test, and then matches no process of ours.
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    if (process == GetCurrentProcessId())
        SendMessageW(target, 0x7FFE, 0, 0);
}

void Window::OnKillFocus(HWND receiving) {
    // The nearest ancestor is asked first, and the first to return true ends the walk. Default
    // processing follows in either case.
    if (flags_ & kCreated)
        for (Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
            if (ancestor->ChildKillFocus(hwnd_, receiving))
                break;
    DefaultHandler();
}

void Window::OnSysColorChange() { SendToChildren(WM_SYSCOLORCHANGE, 0, 0); }

void Window::OnPaletteChanged(HWND) {
    // The parameters are passed on unchanged because wParam names the window that changed the
    // palette, which lets a child recognize its own change.
    const CurrentMessage& current = GetCurrentMessage();
    SendToChildren(WM_PALETTECHANGED, current.wParam, current.lParam);
}

} // namespace tyx
