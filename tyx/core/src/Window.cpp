// Window: construction, creation and attachment, the message path, the
// window's own bindings, command routing and default processing.

#include "tyx/Window.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Dc.h"
#include "tyx/HandleMap.h"
#include "tyx/Links.h"
#include "tyx/Module.h"
#include "tyx/TextConversion.h"
#include "tyx/Trace.h"
#include "tyx/Utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>

namespace tyx {

namespace {

HandleMap& windowMap() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

char* copyText(const char* text) {
    return _strdup(text ? text : "");
}

std::string windowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    std::wstring wide(length + 1, L'\0');
    GetWindowTextW(hwnd, wide.data(), length + 1);
    return wideToUtf8(wide.c_str());
}

bool isMenuName(const char* menu) {
    return reinterpret_cast<uintptr_t>(menu) > 0xFFFF;
}

void rethrowPending(Application* application) {
    if (application)
        application->RethrowPending();
}

UINT serialCounter = 0;

} // namespace

MessageListener::~MessageListener() = default;

WindowAttributes::WindowAttributes()
    : style(0), exStyle(0), x(0), y(0), width(0), height(0), menu(nullptr), id(0), param(nullptr),
      accelerators(nullptr) {}

// The window's text formatted into the string; "" for no window. The copy
// the application parks is a plain XTyx with the same text and code.
Window::XWindow::XWindow(Window* window, int stringNumber)
    : XTyx(stringNumber, Module::LibraryModule()), window_(window) {
    int found = 0;
    const char* format = XTyx::LoadText(&found, stringNumber, Module::LibraryModule());
    if (!found)
        return;
    std::string text;
    if (window)
        text = window->GetHandle() ? windowText(window->GetHandle()) : window->GetText();
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    SetText(buffer);
}

Window::XWindow::XWindow(const XWindow& other) : XTyx(other), window_(other.window_) {}

TYX_DISPATCH_TOKEN(Window)

void* Window::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

void Window::RegisterEvents() {
    static LinkLResult<Window> defaultCtlColor(&Window::DefaultHandler);
    static LinkParam<Window> destroy(&Window::OnDestroy);
    static LinkSize<Window> size(&Window::OnSize);
    static LinkMove<Window> move(&Window::OnMove);
    static LinkVoid<Window> sysColorChange(&Window::OnSysColorChange);
    static LinkCreate<Window> create(&Window::OnCreate);
    static LinkVoid_WHWND<Window> killFocus(&Window::OnKillFocus);
    static LinkEraseBkgnd<Window> erase(&Window::OnEraseBackground);
    static LinkVoid<Window> paint(&Window::OnPaint);
    static LinkVoid<Window> close(&Window::OnClose);
    static LinkBool<Window> queryEnd(&Window::OnQueryEndSession);
    static LinkVoid<Window> exitCommand(&Window::OnExitCommand);
    static LinkVoid_WHWND<Window> relay(&Window::OnRelay7FFE);
    static LinkSetCursor<Window> setCursor(&Window::OnSetCursor);
    static LinkInitMenuPopup<Window> initMenuPopup(&Window::EnableMenuItems);
    static LinkVoid_WHWND<Window> paletteChanged(&Window::OnPaletteChanged);
    static LinkCtlColor<Window> ctlColor(&Window::OnCtlColor);
    static LinkParamL<Window> ctlColorMessage(&Window::OnCtlColorMessage);
    AddLink(0x7E6E, &defaultCtlColor);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_SIZE, &size);
    AddLink(WM_MOVE, &move);
    AddLink(WM_SYSCOLORCHANGE, &sysColorChange);
    AddLink(WM_CREATE, &create);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_QUERYENDSESSION, &queryEnd);
    AddLink(EventKey(WM_COMMAND, 24310, 24310, 0), &exitCommand);
    AddLink(0x7FFE, &relay);
    AddLink(WM_SETCURSOR, &setCursor);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    AddLink(WM_PALETTECHANGED, &paletteChanged);
    AddLink(WM_CTLCOLOR, &ctlColor);
    for (UINT message = WM_CTLCOLORMSGBOX; message <= WM_CTLCOLORSTATIC; ++message)
        AddLink(message, &ctlColorMessage);
}

// --- Construction -----------------------------------------------------------

Window::Window(Window* parent, const char* text, DWORD style, DWORD exStyle, int x, int y, int width,
               int height, const char* menu, Module* module) {
    InitCommon(parent, module);
    text_ = copyText(text);
    attributes_.style = style;
    attributes_.exStyle = exStyle;
    attributes_.x = x;
    attributes_.y = y;
    attributes_.width = width;
    attributes_.height = height;
    attributes_.menu = isMenuName(menu) ? copyText(menu) : menu;
    serial_ = NextSerial();
}

Window::Window(Window* parent, const char* text, Module* module) {
    InitCommon(parent, module);
    text_ = copyText(text);
    attributes_.style = WS_CHILD | WS_VISIBLE;
    flags_ |= kCreateOnDemand;
    serial_ = NextSerial();
}

Window::Window(HWND hwnd, Application* application) {
    Window* parent = windowFromHandle(::GetParent(hwnd));
    InitCommon(parent, parent ? nullptr : application);
    hwnd_ = hwnd;
    Subclass();
    UpdateFromHandle();
    flags_ |= kAttached | kCreated;
    text_ = copyText(windowText(hwnd).c_str());
    serial_ = NextSerial();
}

Window::Window() { text_ = copyText(nullptr); }

void Window::InitCommon(Window* parent, Module* module) {
    parent_ = parent;
    flags_ = kAutoDelete;
    background_ = kDefaultErase;
    if (parent) {
        application_ = parent->application_;
        module_ = module ? module : parent->module_;
        parent->AddChild(this);
    } else {
        module_ = module;
        application_ = dynamic_cast<Application*>(module);
        if (!application_)
            application_ = currentApplication();
        if (!module_)
            module_ = application_;
    }
}

UINT Window::NextSerial() { return ++serialCounter; }

Window::~Window() {
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
    accelerators_ = nullptr;
    while (lastChild_) {
        Window* child = FirstChild();
        try {
            child->Destroy();
        } catch (...) {
        }
        delete child;  // leaves this list in its destructor
    }
    if (hwnd_) {
        if (flags_ & kAttached) {
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
            windowMap().Remove(reinterpret_cast<uintptr_t>(hwnd_));
            hwnd_ = nullptr;
        } else {
            try {
                Destroy();
            } catch (...) {
            }
            if (hwnd_)
                windowMap().Remove(reinterpret_cast<uintptr_t>(hwnd_));
        }
    }
    if (parent_)
        parent_->RemoveChild(this);
    if (application_) {
        if (flags_ & kMainWindow && application_->GetMainWindow() == this)
            application_->SetMainWindow(nullptr);
        application_->ForgetWindow(this);
    }
    RemoveMessageListener();
    SetCursor(nullptr, nullptr);
    delete listener_;
    FreeMenuName();
    free(text_);
}

void Window::FreeMenuName() {
    if (isMenuName(attributes_.menu))
        free(const_cast<char*>(attributes_.menu));
    attributes_.menu = nullptr;
}

// --- Children ---------------------------------------------------------------

template <typename Visit>
Window* Window::WalkChildren(Visit visit) const {
    if (!lastChild_)
        return nullptr;
    Window* child = lastChild_->next_;
    for (;;) {
        Window* next = child->next_;
        bool last = child == lastChild_;
        if (visit(child))
            return child;
        if (last || !lastChild_ || child == lastChild_)
            return nullptr;
        child = next;
    }
}

void Window::AddChild(Window* child) {
    if (!child)
        return;
    if (lastChild_) {
        child->next_ = lastChild_->next_;
        lastChild_->next_ = child;
    } else {
        child->next_ = child;
    }
    lastChild_ = child;
}

Window* Window::FirstChild() const { return lastChild_ ? lastChild_->next_ : nullptr; }

Window* Window::PreviousSibling() const {
    if (!next_)
        return nullptr;
    Window* previous = next_;
    while (previous->next_ != this)
        previous = previous->next_;
    return previous;
}

void Window::ForEachChild(ChildFunction function, void* data) {
    WalkChildren([&](Window* child) {
        function(child, data);
        return false;
    });
}

void Window::ForEachChild(ChildMember member, void* data) {
    WalkChildren([&](Window* child) {
        (this->*member)(child, data);
        return false;
    });
}

Window* Window::FindChild(ChildPredicate predicate, void* data) const {
    return WalkChildren([&](Window* child) { return predicate(child, data); });
}

Window* Window::FindChild(ChildTest test, void* data) {
    return WalkChildren([&](Window* child) { return (this->*test)(child, data); });
}

Window* Window::FindChildById(int id) {
    return WalkChildren([id](Window* child) { return child->attributes_.id == id; });
}

int Window::ChildCount() const {
    int count = 0;
    WalkChildren([&count](Window*) {
        ++count;
        return false;
    });
    return count;
}

int Window::IndexOfChild(const Window* child) const {
    int index = 0;
    Window* found = WalkChildren([&](Window* visited) {
        if (visited == child)
            return true;
        ++index;
        return false;
    });
    return found ? index : -1;
}

Window* Window::ChildAt(int index) const {
    if (!lastChild_ || index == -1)
        return nullptr;
    Window* child = lastChild_->next_;
    for (int step = 0; step < index; ++step)
        child = child->next_;
    return child;
}

void Window::RemoveChild(Window* child) {
    if (!lastChild_)
        return;
    Window* previous = lastChild_;
    do {
        if (previous->next_ == child) {
            if (child == previous)
                lastChild_ = nullptr;
            else {
                previous->next_ = child->next_;
                if (lastChild_ == child)
                    lastChild_ = previous;
            }
            child->next_ = nullptr;
            return;
        }
        previous = previous->next_;
    } while (previous != lastChild_);
}

void Window::SetParent(Window* parent) {
    if (parent_ != parent) {
        if (parent_)
            parent_->RemoveChild(this);
        parent_ = parent;
        if (parent)
            parent->AddChild(this);
    }
    // A null parent only detaches the object.
    if (hwnd_ && parent && parent->hwnd_ && ::GetParent(hwnd_) != parent->hwnd_)
        ::SetParent(hwnd_, parent->hwnd_);
}

bool Window::CreateChildren() {
    Window* failed = WalkChildren([](Window* child) {
        if (child->hwnd_ || !(child->flags_ & kCreateOnDemand))
            return false;
        bool made = false;
        try {
            made = child->Create();
        } catch (const XTyx&) {
            made = false;
        }
        if (!made)
            return true;
        if (IsIconic(child->hwnd_)) {
            // An iconic window shows its title: write it again once made.
            child->RefreshText();
            SetWindowTextW(child->hwnd_, utf8ToWide(child->text_).c_str());
        }
        return false;
    });
    if (failed)
        return false;
    // The child of the highest creation order on top, the others below it
    // in descending order; children never numbered stay where they are.
    HWND above = nullptr;
    for (int order = ChildCount(); order >= 1; --order) {
        Window* child = WalkChildren([order](Window* c) { return c->creationOrder_ == order; });
        if (child && child->hwnd_) {
            SetWindowPos(child->hwnd_, above, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
            above = child->hwnd_;
        }
    }
    return true;
}

void Window::MarkChildrenForCreation() {
    WalkChildren([](Window* child) {
        if (child->hwnd_)
            child->flags_ |= kCreateOnDemand;
        return false;
    });
}

void Window::RecordChildOrder() {
    HWND first = hwnd_ ? GetWindow(hwnd_, GW_CHILD) : nullptr;
    uint16_t order = 0;
    for (HWND hwnd = first ? GetWindow(first, GW_HWNDLAST) : nullptr; hwnd; hwnd = GetWindow(hwnd, GW_HWNDPREV))
        if (Window* child = windowFromHandle(hwnd))
            child->creationOrder_ = ++order;
}

void Window::SendToChildren(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND child = hwnd_ ? GetWindow(hwnd_, GW_CHILD) : nullptr;
    while (child) {
        HWND next = GetWindow(child, GW_HWNDNEXT);
        SendMessageW(child, message, wParam, lParam);
        rethrowPending(application_);
        child = next;
    }
}

void Window::DestroyAndDelete() {
    try {
        Destroy();
    } catch (...) {
        delete this;
        throw;
    }
    delete this;
}

Window* Window::GetItemObject(int id) const {
    HWND item = GetDlgItem(id);
    if (!item)
        return nullptr;
    if (Window* object = windowFromHandle(item))
        return object;
    Window* made = nullptr;
    if (ControlRegistry* registry = getControlRegistry()) {
        made = registry->CreateControl(item, getWindowClassName(item).CStr());
        if (!made)
            if (AliasCreator* fallback = registry->FindCreator(L"item.default.factory"))
                made = fallback->Create(item);
    } else {
        trace("Dialog::GetItemObject : there is no ControlRegistry instance\n");
    }
    return made ? made : new Window(item, application_);
}

// --- Registration and creation ------------------------------------------------

const wchar_t* Window::GetClassName() const { return L"TYX:Window"; }

void Window::FillWindowClass(WNDCLASSW& windowClass) const {
    windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Window::FirstMessageProc;
    windowClass.hInstance = module_ ? module_->GetInstance() : GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = GetClassName();
}

bool Window::RegisterClass() {
    WNDCLASSW found;
    HINSTANCE instance = module_ ? module_->GetInstance() : GetModuleHandleW(nullptr);
    if (GetClassInfoW(nullptr, GetClassName(), &found) || GetClassInfoW(instance, GetClassName(), &found))
        return true;
    WNDCLASSW windowClass;
    FillWindowClass(windowClass);
    return ::RegisterClassW(&windowClass) != 0;
}

bool Window::Create() {
    if (hwnd_)
        return true;
    flags_ &= ~kCreateOnDemand;
    HMENU menu = nullptr;
    if (flags_ & kItem) {
        hwnd_ = parent_ ? parent_->GetDlgItem(attributes_.id) : nullptr;
    } else {
        if (!RegisterClass())
            throw XWindow(this, 32749);
        LoadAccelerators();
        ThreadDataMap::Instance().Set(this);
        if (isMenuName(attributes_.menu) && module_)
            menu = module_->LoadMenu(utf8ToWide(attributes_.menu).c_str());
        else
            menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(attributes_.id));
        try {
            CreateWindow(menu);
            rethrowPending(application_);
        } catch (...) {
            ThreadDataMap::Instance().Remove();
            throw;
        }
    }
    if (!hwnd_) {
        ThreadDataMap::Instance().Remove();
        if (isMenuName(attributes_.menu) && menu)
            DestroyMenu(menu);
        throw XWindow(this, 32747);
    }
    if (!windowFromHandle(hwnd_)) {
        UpdateFromHandle();
        Subclass();
        flags_ |= kCreated | kForeignClass;
        ThreadDataMap::Instance().Remove();
        SetupWindow();
        return true;
    }
    ThreadDataMap::Instance().Remove();
    return true;
}

void Window::CreateWindow(HMENU menu) {
    std::wstring text = utf8ToWide(text_);
    HINSTANCE instance = module_ ? module_->GetInstance() : GetModuleHandleW(nullptr);
    HWND made = CreateWindowExW(attributes_.exStyle, GetClassName(), text.c_str(), attributes_.style,
                                attributes_.x, attributes_.y, attributes_.width, attributes_.height,
                                parent_ ? parent_->hwnd_ : nullptr, menu, instance, attributes_.param);
    if (made)
        hwnd_ = made;
}

void Window::SetupWindow() {
    if (!CreateChildren())
        throw XWindow(nullptr, 32745);
}

void Window::Subclass() {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd_, &process);
    if (process != GetCurrentProcessId())
        return;
    windowMap().Insert(reinterpret_cast<uintptr_t>(hwnd_), this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::WindowProcEntry)));
}

void Window::UpdateFromHandle() {
    if (flags_ & kItem) {
        attributes_.style = DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE));
        attributes_.exStyle = DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    }
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    POINT topLeft{rect.left, rect.top};
    HWND parent = ::GetParent(hwnd_);
    if ((GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) && parent)
        ScreenToClient(parent, &topLeft);
    attributes_.x = topLeft.x;
    attributes_.y = topLeft.y;
    attributes_.width = rect.right - rect.left;
    attributes_.height = rect.bottom - rect.top;
    attributes_.id = int(GetWindowLongPtrW(hwnd_, GWLP_ID));
}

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
    // Nothing may unwind through user32: every exception is parked here
    // and raised again on the framework's side of the send.
    try {
        result = CallWindowProc(message, wParam, lParam);
        if (listener_)
            listener_->OnMessage(message, wParam, lParam);
    } catch (const XTyx& exception) {
        if (application_)
            application_->SetPendingException(exception);
        result = message == WM_CREATE ? -1 : 0;
    } catch (const std::exception& exception) {
        if (application_)
            application_->SetPendingFailure(exception.what());
        result = message == WM_CREATE ? -1 : 0;
    } catch (...) {
        if (application_)
            application_->SetPendingFailure("unknown exception");
        result = message == WM_CREATE ? -1 : 0;
    }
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
    struct Restore {
        CurrentMessage& current;
        CurrentMessage saved;
        ~Restore() { current = saved; }
    } restore{current, saved};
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

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = previous_ ? ::CallWindowProcW(previous_, hwnd_, message, wParam, lParam)
                               : DefWindowProcW(hwnd_, message, wParam, lParam);
    rethrowPending(application_);
    return result;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = SendMessageW(hwnd_, message, wParam, lParam);
    rethrowPending(application_);
    return result;
}

bool Window::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    bool sent = ::SendNotifyMessageW(hwnd_, message, wParam, lParam) != 0;
    rethrowPending(application_);
    return sent;
}

const CurrentMessage& Window::GetCurrentMessage() const {
    static const CurrentMessage none;
    return application_ ? application_->GetCurrentMessage() : none;
}

// --- Command routing and default processing -------------------------------------

LRESULT Window::OnCommand(UINT id, HWND control, UINT code) {
    Window* target = this;
    Window* controlObject = control ? windowFromHandle(control) : nullptr;
    if (controlObject) {
        target = controlObject;
        id = 0xFFFFFFFF;
    } else if (control) {
        if (id == 0)
            return DefaultHandler();
    } else {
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
    return target->DefaultHandler();
}

LRESULT Window::DefaultHandler() {
    CurrentMessage current = GetCurrentMessage();
    Window* received = current.window;
    if (current.message == 0x7FFF) {
        // A child's object passes a command-state request on to its parent.
        auto* enabler = reinterpret_cast<CommandEnabler*>(current.lParam);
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
    if (current.message == WM_COMMAND && !current.lParam && application_) {
        DispatchResult handled = application_->OnCommand(LOWORD(current.wParam), HIWORD(current.wParam));
        if (handled.handled)
            return handled.result;
    }
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

// --- Command enabling ----------------------------------------------------------

Link* Window::FindCommandEnableLink(UINT id) {
    EnsureEvents();
    return FindLink(EventKey(0x7FFF, id, id, 0));
}

LRESULT Window::EnableCommand(CommandEnabler* enabler) {
    if (Link* link = FindCommandEnableLink(enabler->id))
        return InvokeLink(link, 0, reinterpret_cast<LPARAM>(enabler));
    return 0;
}

void Window::EnableMenuItems(HMENU menu, UINT, BOOL systemMenu) {
    if (systemMenu || !menu)
        return;
    bool menuBar = hwnd_ && GetMenu(hwnd_) == menu;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        UINT id = menuBar ? GetMenuItemID(menu, position) : Menu::GetItemId(menu, position);
        if (id == 0 || id == 0xFFFFFFFF)
            continue;
        if (id > 0xF000 || id == 32001)
            break;  // system commands and the window list keep their states
        MenuItemEnabler enabler(id, hwnd_, menu, position);
        EnableCommand(&enabler);
    }
}

void Window::RouteEnableCommand(HWND start, CommandEnabler* enabler) {
    bool own = enabler->target == hwnd_;
    if (own) {
        for (HWND hwnd = start; hwnd && hwnd != hwnd_; hwnd = ::GetParent(hwnd)) {
            if (Window* window = windowFromHandle(hwnd)) {
                window->EnableCommand(enabler);
                if (enabler->handled)
                    return;
            }
        }
    }
    Window::EnableCommand(enabler);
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
        if (!enabler->handled)
            enabler->Enable(true);
        return;
    }
    enabler->Enable(false);
}

// --- Own bindings -----------------------------------------------------------------

int Window::OnCreate(CREATESTRUCTW*) {
    SetupWindow();
    flags_ |= kCreated;
    return int(DefaultHandler());
}

void Window::OnDestroy(WPARAM wParam, LPARAM lParam) {
    flags_ &= ~kCreated;
    OnDestroyed(wParam, lParam);
    if ((flags_ & kMainWindow) && !(flags_ & kAttached) && application_ && application_->IsRunning())
        PostQuitMessage(0);
    DefaultHandler();
}

void Window::OnDestroyed(WPARAM, LPARAM) {}

void Window::OnSize(UINT type, SIZE) {
    if (type == SIZE_RESTORED) {
        RECT rect{};
        GetWindowRect(hwnd_, &rect);
        attributes_.width = rect.right - rect.left;
        attributes_.height = rect.bottom - rect.top;
    }
    if (parent_ && !(attributes_.exStyle & WS_EX_NOPARENTNOTIFY) && parent_->hwnd_)
        parent_->SendMessage(WM_PARENTNOTIFY, 5, reinterpret_cast<LPARAM>(hwnd_));
    DefaultHandler();
}

void Window::OnMove(POINT) {
    if (!IsIconic(hwnd_) && !IsZoomed(hwnd_)) {
        RECT rect{};
        GetWindowRect(hwnd_, &rect);
        POINT topLeft{rect.left, rect.top};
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
    if (background_ == kNoErase)
        return TRUE;
    RECT client{};
    GetClientRect(hwnd_, &client);
    SetBkColor(dc, background_);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    return TRUE;
}

void Window::OnPaint() {
    if (flags_ & kAttached) {
        DefaultHandler();
        return;
    }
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
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    if (process == GetCurrentProcessId())
        SendMessageW(target, 0x7FFE, 0, 0);
}

void Window::OnKillFocus(HWND receiving) {
    if (flags_ & kCreated)
        for (Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
            if (ancestor->ChildKillFocus(hwnd_, receiving))
                break;
    DefaultHandler();
}

void Window::OnSysColorChange() { SendToChildren(WM_SYSCOLORCHANGE, 0, 0); }

void Window::OnPaletteChanged(HWND) {
    const CurrentMessage& current = GetCurrentMessage();
    SendToChildren(WM_PALETTECHANGED, current.wParam, current.lParam);
}

// --- Closing and destruction -------------------------------------------------------

bool Window::Close(int) {
    bool allowed = (flags_ & kMainWindow) && application_ ? application_->CanClose() : CanClose();
    if (!allowed)
        return false;
    return Destroy();
}

bool Window::CanClose() {
    return !WalkChildren([](Window* child) { return child->hwnd_ && !child->CanClose(); });
}

bool Window::Destroy() {
    if (!hwnd_)
        return false;
    MarkChildrenForCreation();
    bool destroyed = DestroyWindow(hwnd_) != 0;
    if (destroyed)
        hwnd_ = nullptr;
    rethrowPending(application_);
    return destroyed;
}

// --- Small operations ----------------------------------------------------------------

bool Window::PreTranslateMessage(MSG* msg) {
    return accelerators_ && hwnd_ && TranslateAcceleratorW(hwnd_, accelerators_, msg);
}

bool Window::OnIdle(long) { return false; }

bool Window::ChildKillFocus(HWND, HWND) { return false; }

BOOL Window::Enable(bool enable) { return EnableWindow(hwnd_, enable); }

BOOL Window::ShowWindow(int command) { return ::ShowWindow(hwnd_, command); }

bool Window::Show(int command) {
    if (!hwnd_)
        return false;
    if (command == SW_MINIMIZE) {
        CallWindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return true;
    }
    return ::ShowWindow(hwnd_, command) != 0;
}

void Window::RefreshText() {
    if (!hwnd_)
        return;
    free(text_);
    text_ = copyText(windowText(hwnd_).c_str());
}

HWND Window::GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }

void Window::SetListener(MessageListener* listener) {
    if (listener_ != listener)
        delete listener_;
    listener_ = listener;
}

// --- Cursor, accelerators, scroll bars ------------------------------------------

bool Window::SetCursor(Module* module, const wchar_t* nameOrNumber) {
    bool numeric = IS_INTRESOURCE(nameOrNumber);
    bool sameName = numeric ? cursorName_ == nameOrNumber
                            : !IS_INTRESOURCE(cursorName_) && cursorText_ == nameOrNumber;
    if (module == cursorModule_ && sameName)
        return false;
    HCURSOR old = cursorModule_ ? cursor_ : nullptr;  // system cursors are shared
    cursorModule_ = module;
    if (numeric) {
        cursorText_.clear();
        cursorName_ = nameOrNumber;
    } else {
        cursorText_ = nameOrNumber;
        cursorName_ = cursorText_.c_str();
    }
    cursor_ = cursorName_ ? LoadCursorW(module ? module->GetInstance() : nullptr, cursorName_) : nullptr;
    if (hwnd_) {
        POINT point{};
        RECT client{};
        GetCursorPos(&point);
        ScreenToClient(hwnd_, &point);
        GetClientRect(hwnd_, &client);
        if (PtInRect(&client, point))
            ::SetCursor(cursor_);
    }
    if (old)
        DestroyCursor(old);
    return true;
}

BOOL Window::OnSetCursor(HWND hwnd, UINT hitTest, UINT) {
    if (hwnd == hwnd_ && hitTest == HTCLIENT && cursor_) {
        ::SetCursor(cursor_);
        return TRUE;
    }
    return BOOL(DefaultHandler());
}

bool Window::SetAccelerators(HACCEL accelerators) {
    if (!accelerators)
        return true;
    if (accelerators_ && accelerators_ != accelerators)
        DestroyAcceleratorTable(accelerators_);
    accelerators_ = accelerators;
    return true;
}

void Window::LoadAccelerators() {
    const char* name = attributes_.accelerators;
    if (!name || !module_)
        return;
    if (IS_INTRESOURCE(name))
        SetAccelerators(module_->LoadAccelerators(reinterpret_cast<const wchar_t*>(name)));
    else
        SetAccelerators(module_->LoadAccelerators(utf8ToWide(name).c_str()));
}

int Window::GetScrollPos(int bar) const {
    SCROLLINFO info{sizeof info, SIF_POS};
    return GetScrollInfo(hwnd_, bar, &info) ? info.nPos : 0;
}

int Window::SetScrollPos(int bar, int position, bool redraw) {
    int previous = GetScrollPos(bar);
    SCROLLINFO info{sizeof info, SIF_POS};
    info.nPos = position;
    SetScrollInfo(hwnd_, bar, &info, redraw);
    return previous;
}

void Window::GetScrollRange(int bar, int* min, int* max) const {
    SCROLLINFO info{sizeof info, SIF_RANGE};
    GetScrollInfo(hwnd_, bar, &info);
    *min = info.nMin;
    *max = info.nMax;
}

void Window::SetScrollRange(int bar, int min, int max, bool redraw) {
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max};
    SetScrollInfo(hwnd_, bar, &info, redraw);
}

BOOL Window::EnableScrollBar(UINT bars, UINT arrows) { return ::EnableScrollBar(hwnd_, bars, arrows); }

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

bool Window::AddMessageListener() {
    HookRecord* record = threadHook();
    if (!record) {
        record = new HookRecord;
        record->hook = SetWindowsHookExW(WH_GETMESSAGE, &Window::GetMessageHook, nullptr, GetCurrentThreadId());
        hookMap().Insert(GetCurrentThreadId(), record);
    }
    record->listeners.insert(this);
    return true;
}

bool Window::RemoveMessageListener() {
    HookRecord* record = threadHook();
    if (!record || !record->listeners.erase(this) || !record->listeners.empty())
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
    // being told: walk a copy and ask the set before each call.
    std::set<Window*> listeners = record->listeners;
    for (Window* listener : listeners) {
        HookRecord* now = threadHook();
        if (now && now->listeners.count(listener))
            listener->OnThreadMessage(code, wParam, reinterpret_cast<MSG*>(lParam));
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

Window* windowFromHandle(HWND hwnd) {
    return hwnd ? static_cast<Window*>(windowMap().Find(reinterpret_cast<uintptr_t>(hwnd))) : nullptr;
}

} // namespace tyx
