// Window: the message path from Win32 to the object (first message, the
// framework window procedure, parked exceptions, the current-message
// record), the synchronous senders and the per-thread message listeners.

#include "tyx/Window.h"

#include "WindowInternals.h"
#include "tyx/Module.h"
#include <set>

namespace tyx {

using detail::rethrowPending;
using detail::windowMap;

// --- Message path -------------------------------------------------------------

LRESULT CALLBACK Window::FirstMessageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = static_cast<Window*>(ThreadDataMap::Instance().Get());
    if (!window || window->hwnd_)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    window->hwnd_ = hwnd;
    window->previous_ = &DefWindowProcW;
    windowMap().Insert(reinterpret_cast<uintptr_t>(hwnd), window);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::WindowProcEntry));
    return WindowProcEntry(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProcEntry(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = windowFromHandle(hwnd);
    if (!window)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return window->HandleMessage(message, wParam, lParam);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT query = Module::WindowPtrMessage();
    if (query && message == query &&
        (lParam == 0 || reinterpret_cast<Application*>(lParam) == application_))
        return reinterpret_cast<LRESULT>(this);
    LRESULT result = 0;
    HWND hwnd = hwnd_;
    Application* application = application_;
    // A handler may delete the window: nothing of it is touched afterwards.
    LifeWatch alive = Watch();
    // Nothing may unwind through user32: every exception is parked here
    // and raised again on the framework's side of the send.
    try {
        result = CallWindowProc(message, wParam, lParam);
        if (alive && listener_)
            listener_->OnMessage(message, wParam, lParam);
    } catch (...) {
        if (application)
            application->ParkCurrentException();
        result = message == WM_CREATE ? -1 : 0;
    }
    if (!alive)
        return result;
    if (message == WM_NCDESTROY) {
        delete listener_;
        listener_ = nullptr;
        windowMap().Remove(reinterpret_cast<uintptr_t>(hwnd));
        hwnd_ = nullptr;
    }
    return result;
}

LRESULT Window::CallWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!application_)
        return WindowProc(message, wParam, lParam);
    CurrentMessage& current = application_->GetCurrentMessage();
    CurrentMessage saved = current;
    current = CurrentMessage{this, message, wParam, lParam};
    // Restores the record and the dispatch depth without touching this
    // window, which the handler may have deleted.
    struct Restore {
        Application* application;
        CurrentMessage& current;
        CurrentMessage saved;
        ~Restore() {
            current = saved;
            application->LeaveDispatch();
        }
    } restore{application_, current, saved};
    application_->EnterDispatch();
    return WindowProc(message, wParam, lParam);
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom != hwnd_) {
            Window* control = windowFromHandle(header->hwndFrom);
            if (control) {
                control->EnsureEvents();
                if (control->FindLink(EventKey(WM_NOTIFY, 0, 0, int32_t(header->code))))
                    return control->SendMessage(WM_NOTIFY, wParam, lParam);
            }
        }
    }
    if (message == 0x7FFF) {
        EnableCommand(reinterpret_cast<CommandEnabler*>(lParam));
        return 0;
    }
    if (message == WM_COMMAND)
        return OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    DispatchResult dispatched = DispatchEvent(message, wParam, lParam);
    if (dispatched.handled)
        return dispatched.result;
    return DefWindowProc(message, wParam, lParam);
}

// The handlers these reach may delete the window: the application is taken
// before the call.
LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    Application* application = application_;
    LRESULT result = previous_ ? ::CallWindowProcW(previous_, hwnd_, message, wParam, lParam)
                               : DefWindowProcW(hwnd_, message, wParam, lParam);
    rethrowPending(application);
    return result;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    Application* application = application_;
    LRESULT result = SendMessageW(hwnd_, message, wParam, lParam);
    rethrowPending(application);
    return result;
}

bool Window::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    Application* application = application_;
    bool sent = ::SendNotifyMessageW(hwnd_, message, wParam, lParam) != 0;
    rethrowPending(application);
    return sent;
}

const CurrentMessage& Window::GetCurrentMessage() const {
    static const CurrentMessage none;
    return application_ ? application_->GetCurrentMessage() : none;
}


// --- Thread message listeners -------------------------------------------------------

namespace {

struct HookRecord {
    HHOOK hook = nullptr;
    std::set<Window*> listeners;
};

HandleMap& hookMap() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

HookRecord* threadHook() { return static_cast<HookRecord*>(hookMap().Find(GetCurrentThreadId())); }

} // namespace

bool Window::AddMessageListener(Window* listener) {
    HookRecord* record = threadHook();
    if (!record) {
        record = new HookRecord;
        record->hook = SetWindowsHookExW(WH_GETMESSAGE, &Window::GetMessageHook, nullptr, GetCurrentThreadId());
        hookMap().Insert(GetCurrentThreadId(), record);
    }
    record->listeners.insert(listener);
    return true;
}

bool Window::RemoveMessageListener(Window* listener) {
    HookRecord* record = threadHook();
    if (!record || !record->listeners.erase(listener) || !record->listeners.empty())
        return true;
    bool removed = UnhookWindowsHookEx(record->hook) != 0;
    hookMap().Remove(GetCurrentThreadId());
    delete record;
    return removed;
}

LRESULT Window::OnThreadMessage(int, WPARAM, MSG*) { return 0; }

LRESULT CALLBACK Window::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    HookRecord* record = threadHook();
    if (!record)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    HHOOK hook = record->hook;
    // A listener may remove itself (or the last one, the record) while
    // being told: walk a copy and ask the set before each call. Nothing may
    // unwind through user32: a listener's exception is parked in its
    // application, as a handler's is, and the others are still told.
    try {
        std::set<Window*> listeners = record->listeners;
        for (Window* listener : listeners) {
            HookRecord* now = threadHook();
            if (!now || !now->listeners.count(listener))
                continue;
            try {
                listener->OnThreadMessage(code, wParam, reinterpret_cast<MSG*>(lParam));
            } catch (...) {
                if (Application* application = listener->GetApplication())
                    application->ParkCurrentException();
            }
        }
    } catch (...) {
        // No memory for the copy of the set: nobody is told this time.
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace tyx
