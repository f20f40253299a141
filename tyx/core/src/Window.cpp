// Window: the object and its construction, class registration, creation
// and attachment of the HWND, closing and destruction, and the small
// wrappers. The message path, command routing with default processing, the
// children and the scroll bars with the cursor live in Window*.cpp beside.

#include "tyx/Window.h"

#include "WindowInternals.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/Module.h"
#include "tyx/TextConversion.h"
#include "tyx/Trace.h"

#include <algorithm>

namespace tyx {

using detail::isMenuName;
using detail::rethrowPending;
using detail::windowMap;
using detail::windowText;

namespace {

// The serial given out last, shared by all windows.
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
    // When the string is not found, the exception keeps the text its base class gave it.
    int found = 0;
    const char* format = XTyx::LoadText(&found, stringNumber, Module::LibraryModule());
    if (!found)
        return;
    std::string text;
    // A window that has a handle is asked for its current text; before that the stored copy
    // serves.
    if (window)
        text = window->GetHandle() ? windowText(window->GetHandle()) : window->GetText();
    // A long window text is cut so that the message fits in 255 characters and a zero.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    SetText(buffer);
}

Window::XWindow::XWindow(const XWindow& other) : XTyx(other), window_(other.window_) {}

TYX_DISPATCH_TOKEN(Window)

void* Window::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

// Ties messages to the handler methods. The links are function statics because AddLink gets their
// addresses, which must stay valid after this returns.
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
    // The WM_CTLCOLOR messages have consecutive numbers, from 0x0132 for message boxes to 0x0138
    // for static controls, so one loop covers all seven.
    for (UINT message = WM_CTLCOLORMSGBOX; message <= WM_CTLCOLORSTATIC; ++message)
        AddLink(message, &ctlColorMessage);
}


// --- Construction -----------------------------------------------------------

Window::Window(Window* parent, const char* text, DWORD style, DWORD exStyle, int x, int y, int width,
               int height, const char* menu, Module* module) {
    InitCommon(parent, module);
    text_ = duplicateText(text);
    attributes_.style = style;
    attributes_.exStyle = exStyle;
    attributes_.x = x;
    attributes_.y = y;
    attributes_.width = width;
    attributes_.height = height;
    SetMenuName(menu);
    serial_ = NextSerial();
}

Window::Window(Window* parent, const char* text, Module* module) { Init(parent, text, module); }

Window::Window(HWND hwnd, Application* application) { Init(hwnd, application); }

// Takes no serial, so a later Init still does its work.
Window::Window() { text_ = duplicateText(nullptr); }

// Only the constructors that set a window up number it.
void Window::Init(Window* parent, const char* text, Module* module) {
    // A serial other than 0 marks a window already set up, which makes a second Init do nothing.
    if (serial_)
        return;
    InitCommon(parent, module);
    delete[] text_;
    text_ = duplicateText(text);
    attributes_.style = WS_CHILD | WS_VISIBLE;
    // Has to follow InitCommon, which assigns flags_ afresh and would wipe out a flag set earlier.
    flags_ |= kCreateOnDemand;
    serial_ = NextSerial();
}

// Wraps a window that already exists. The parent is known only if its handle belongs to a Window
// object; without one, the given application also serves as the module.
void Window::Init(HWND hwnd, Application* application) {
    if (serial_)
        return;
    Window* parent = windowFromHandle(::GetParent(hwnd));
    InitCommon(parent, parent ? nullptr : application);
    hwnd_ = hwnd;
    Subclass();
    UpdateFromHandle();
    // kAttached tells the destructor to hand the window back to its former procedure instead of
    // destroying it.
    flags_ |= kAttached | kCreated;
    delete[] text_;
    text_ = duplicateText(windowText(hwnd).c_str());
    serial_ = NextSerial();
}

// The shared first step of construction. A child takes its application from the parent, and also
// its module unless one is given.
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
        // A module that is itself an application serves as both. Otherwise the current application
        // is used, and it also stands in for a missing module.
        application_ = dynamic_cast<Application*>(module);
        if (!application_)
            application_ = currentApplication();
        if (!module_)
            module_ = application_;
    }
}

// After 0xFFFFFFFF comes 1: a serial is never 0.
UINT Window::NextSerial() {
    if (++serialCounter == 0)
        serialCounter = 1;
    return serialCounter;
}

// Children go first, then the window itself, then the links from parent and application, and last
// the owned memory. Exceptions are caught and parked, since one leaving a destructor would end the
// program.
Window::~Window() {
    lifetime_.End();
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
    accelerators_ = nullptr;
    while (lastChild_) {
        Window* child = FirstChild();
        try {
            child->Destroy();
        } catch (...) {
            ParkException();
        }
        delete child;  // leaves this list in its destructor
    }
    if (hwnd_) {
        if (flags_ & kAttached) {
            // An attached window lives on, so it gets its old procedure back and its map entry
            // goes, or messages would still be led to this deleted object.
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
            windowMap().Remove(reinterpret_cast<uintptr_t>(hwnd_));
            hwnd_ = nullptr;
        } else {
            try {
                Destroy();
            } catch (...) {
                ParkException();
            }
            // Destroy clears hwnd_ on success. If it is still set, the entry must go, because the
            // map would otherwise keep a pointer to a dead object.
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
    RemoveMessageListener(this);
    SetCursor(nullptr, nullptr);
    // The window owns its listener; ClearListener beforehand keeps the listener alive.
    delete listener_;
    SetMenuName(nullptr);
    delete[] text_;
}

// Copies a real name but stores other values as they are, and the same test decides what to free.
// The old name is freed last, so passing the current name is allowed.
void Window::SetMenuName(const char* menu) {
    const char* previous = attributes_.menu;
    attributes_.menu = isMenuName(menu) ? duplicateText(menu) : menu;
    if (isMenuName(previous))
        delete[] previous;
}


// --- Registration and creation ------------------------------------------------

const wchar_t* Window::GetClassName() const { return L"TYX:Window"; }

void Window::FillWindowClass(WNDCLASSW& windowClass) const {
    windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Window::FirstMessageProc;
    windowClass.hInstance = module_ ? module_->GetInstance() : GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A system colour stands in for a brush when 1 is added to its index, which keeps index 0
    // distinct from a null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = GetClassName();
}

// Looks among the system's classes and then the module's own. A class already there counts as
// success, since registering it again would fail.
bool Window::RegisterClass() {
    WNDCLASSW found;
    HINSTANCE instance = module_ ? module_->GetInstance() : GetModuleHandleW(nullptr);
    if (GetClassInfoW(nullptr, GetClassName(), &found) || GetClassInfoW(instance, GetClassName(), &found))
        return true;
    WNDCLASSW windowClass;
    FillWindowClass(windowClass);
    return ::RegisterClassW(&windowClass) != 0;
}

// Gives the object its HWND, either by fetching a dialog item or by making a new window. A second
// call returns true at once; failure is reported by throwing XWindow, not by returning false.
bool Window::Create() {
    if (hwnd_)
        return true;
    flags_ &= ~kCreateOnDemand;
    HMENU menu = nullptr;
    if (flags_ & kItem) {
        // An item's control already exists in the parent's dialog, so it is looked up by id and
        // nothing is created.
        hwnd_ = parent_ ? parent_->GetDlgItem(attributes_.id) : nullptr;
    } else {
        if (!RegisterClass())
            throw XWindow(this, 32749);
        LoadAccelerators();
        // CreateWindowExW sends messages before it returns the handle, so the object is registered
        // beforehand. Every way out below must remove it again.
        ThreadDataMap::Instance().Set(this);
        if (isMenuName(attributes_.menu) && module_)
            menu = module_->LoadMenu(attributes_.menu);
        else
            menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(attributes_.id));
        try {
            CreateWindow(menu);
            // Raises here an exception that was parked while the window was being created.
            rethrowPending(application_);
        } catch (...) {
            ThreadDataMap::Instance().Remove();
            throw;
        }
    }
    if (!hwnd_) {
        ThreadDataMap::Instance().Remove();
        // A created window owns its menu and destroys it with itself. Without a window the loaded
        // menu must be freed here; an id cast to a handle must not be.
        if (isMenuName(attributes_.menu) && menu)
            DestroyMenu(menu);
        throw XWindow(this, 32747);
    }
    // The handle is not in the map yet, as with a dialog item or a window class that has its own
    // procedure. Such a window is subclassed now, and its setup runs from here.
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
    // hwnd_ is touched only on success; Create tests it afterwards to detect a failure.
    if (made)
        hwnd_ = made;
}

void Window::SetupWindow() {
    if (!CreateChildren())
        throw XWindow(nullptr, 32745);
}

void Window::Subclass() {
    // The procedure of a window in another process cannot be replaced, so such a window gets no
    // map entry and receives no messages here.
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd_, &process);
    if (process != GetCurrentProcessId())
        return;
    // The entry comes before the new procedure, so that a message arriving right after the switch
    // can already find the object.
    windowMap().Insert(reinterpret_cast<uintptr_t>(hwnd_), this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::WindowProcEntry)));
}

void Window::UpdateFromHandle() {
    // An item's styles were set by the dialog, so they are read back from the window.
    if (flags_ & kItem) {
        attributes_.style = DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE));
        attributes_.exStyle = DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    }
    RECT rect = GetWindowRect(hwnd_);
    POINT topLeft{rect.left, rect.top};
    HWND parent = ::GetParent(hwnd_);
    // A child's position is relative to its parent's client area: screen point 130,90 with the
    // client origin at 100,50 becomes 30,40. The style is tested because GetParent also returns
    // the owner of a popup, whose position stays in screen coordinates.
    if ((GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) && parent)
        ScreenToClient(parent, &topLeft);
    attributes_.x = topLeft.x;
    attributes_.y = topLeft.y;
    attributes_.width = rect.right - rect.left;
    attributes_.height = rect.bottom - rect.top;
    attributes_.id = int(GetWindowLongPtrW(hwnd_, GWLP_ID));
}


// --- Closing and destruction -------------------------------------------------------

bool Window::Close(int) {
    // For the main window the application decides; any other window asks its own CanClose.
    bool allowed = (flags_ & kMainWindow) && application_ ? application_->CanClose() : CanClose();
    if (!allowed)
        return false;
    return Destroy();
}

bool Window::CanClose() {
    // The test is true for a child that refuses, so one refusal makes the result false. Children
    // without a window are not asked.
    return !WalkChildren([](Window* child) { return child->hwnd_ && !child->CanClose(); });
}

// Call it only inside a catch block, as it stores the exception being handled. Without an
// application the exception is dropped.
void Window::ParkException() noexcept {
    if (application_)
        application_->ParkCurrentException();
}

bool Window::Destroy() {
    if (!hwnd_)
        return false;
    // Must come before DestroyWindow, which takes the child windows down as well.
    MarkChildrenForCreation();
    bool destroyed = DestroyWindow(hwnd_) != 0;
    if (destroyed)
        hwnd_ = nullptr;
    // Handlers run inside DestroyWindow, and what they parked is raised only now, when hwnd_ is
    // already cleared. A caller may thus get an exception although the window is gone.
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
        // Minimizing goes through the window procedure as a system command, as if chosen from the
        // window menu, so handlers get to see it.
        CallWindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return true;
    }
    // True means that the window was visible before, not that the call succeeded.
    return ::ShowWindow(hwnd_, command) != 0;
}

HWND Window::GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }

bool Window::SetListener(MessageListener* listener) {
    // A different listener is refused while one is set; setting the same one again is accepted.
    if (listener && listener_ && listener != listener_)
        return false;
    // Passing null deletes the current listener, whereas ClearListener only forgets it and leaves
    // deleting to the caller.
    if (!listener)
        delete listener_;
    listener_ = listener;
    return true;
}

bool Window::ClearListener() {
    listener_ = nullptr;
    return true;
}

// --- Text ----------------------------------------------------------------------------

// The copy is replaced only when the text changed, so a pointer GetText gave
// stays valid while it did not.
void Window::RefreshText() const {
    // Without a window the stored copy is the text, so it stays as it is.
    if (!hwnd_)
        return;
    std::string text = windowText(hwnd_);
    if (text_ && text == text_)
        return;
    char* copy = duplicateText(text.c_str());
    delete[] text_;
    text_ = copy;
}

const char* Window::GetText() const {
    RefreshText();
    return text_;
}

void Window::SetText(const char* text) {
    char* copy = duplicateText(text);
    delete[] text_;
    text_ = copy;
    // A null text leaves the caption of an existing window alone.
    if (hwnd_ && text)
        SetWindowTextW(hwnd_, utf8ToWide(text).c_str());
}

void Window::SetWindowText(const char* text) {
    if (hwnd_)
        SetWindowTextW(hwnd_, utf8ToWide(text).c_str());
    char* copy = duplicateText(text);
    delete[] text_;
    text_ = copy;
}

String Window::GetItemText(int id) const {
    // Room for 1023 characters and a zero; longer text is cut.
    wchar_t text[1024]{};
    UINT length = GetDlgItemTextW(hwnd_, id, text, 1024);
    return length ? String(text, length) : String();
}

int Window::MessageBox(const char* text, const char* caption, UINT type) {
    return showMessageBox(hwnd_, utf8ToWide(text).c_str(), utf8ToWide(caption).c_str(), type);
}

// --- Geometry and state ----------------------------------------------------------------

void Window::CenterOnScreen() {
    RECT rect = GetWindowRect(hwnd_);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // Left minus right is the negative width: 800 pixels on a 1920 screen give (1920 - 800) / 2 =
    // 560. The metrics describe the primary monitor.
    MoveWindow(hwnd_, (GetSystemMetrics(SM_CXSCREEN) + rect.left - rect.right) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, TRUE);
}

void Window::CenterOnOwner(HWND other) { CenterOver(hwnd_, other); }

// Centres window over the top-level window that holds other, then shifts the result into the work
// area of the nearest monitor.
void Window::CenterOver(HWND window, HWND other) {
    if (!window)
        return;
    RECT rect = GetWindowRect(window);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HWND top = other ? GetAncestor(other, GA_ROOT) : nullptr;
    RECT over{};
    // Falls back to the primary work area when there is nothing sensible to centre over: no
    // window, the window itself, or one that is hidden or minimized.
    if (!top || top == window || !IsWindowVisible(top) || IsIconic(top) || !::GetWindowRect(top, &over))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    // A 400 by 300 window over the rectangle 100,100 to 900,700 gets its corner at 100 + (800 -
    // 400) / 2 = 300 and 100 + (600 - 300) / 2 = 250.
    RECT centred{over.left + (over.right - over.left - width) / 2, over.top + (over.bottom - over.top - height) / 2, 0, 0};
    centred.right = centred.left + width;
    centred.bottom = centred.top + height;
    const RECT fitted = FitToWorkArea(centred);
    MoveWindow(window, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, TRUE);
}

RECT Window::FitToWorkArea(const RECT& rect) {
    RECT area{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor))
        area = monitor.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The size is limited first, because std::clamp needs its lower bound not to exceed the upper
    // one. In an area from 0 to 1920, a width of 400 makes 1520 the largest left edge, so 1700
    // becomes 1520.
    const LONG width = std::min(rect.right - rect.left, area.right - area.left);
    const LONG height = std::min(rect.bottom - rect.top, area.bottom - area.top);
    const LONG left = std::clamp(rect.left, area.left, area.right - width);
    const LONG top = std::clamp(rect.top, area.top, area.bottom - height);
    return RECT{left, top, left + width, top + height};
}

RECT Window::GetClientRect(HWND hwnd) {
    // Zeroed first, so a failed call gives an empty rectangle.
    RECT rect{};
    ::GetClientRect(hwnd, &rect);
    return rect;
}

RECT Window::GetWindowRect(HWND hwnd) {
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    return rect;
}

BOOL Window::AdjustRect(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    return AdjustWindowRectEx(rect, style, menu, exStyle);
}

// Only a child window has a true parent; for the others the step up leads to the owner, or to null
// when there is none.
HWND Window::GetParentOrOwner(HWND hwnd) {
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
}

bool Window::IsChildOf(HWND parent, HWND child) {
    if (!IsWindow(parent) || !IsWindow(child))
        return false;
    // The walk starts at child itself, so a window counts as its own child. It also climbs through
    // owners, so a dialog owned by parent counts too.
    for (HWND hwnd = child; hwnd; hwnd = GetParentOrOwner(hwnd))
        if (hwnd == parent)
            return true;
    return false;
}

Window* Window::GetTopLevelWindow() const {
    HWND top = hwnd_;
    for (HWND up = top ? GetParentOrOwner(top) : nullptr; up; up = GetParentOrOwner(up))
        top = up;
    // Null when the topmost window has no Window object, or when this one has no handle.
    return lookupWindow(top);
}

BOOL Window::Redraw(const RECT* rect, HRGN region, UINT flags) { return RedrawWindow(hwnd_, rect, region, flags); }

BOOL Window::InvalidateRegion(HRGN region, bool erase) { return InvalidateRgn(hwnd_, region, erase); }

int Window::GetUpdateRegion(Region& region, bool erase) { return GetUpdateRgn(hwnd_, region.GetRegion(), erase); }

BOOL Window::ReleaseCapture() { return ::ReleaseCapture(); }

// The window does not take over the font; the caller must keep it alive while it is in use and
// delete it afterwards.
void Window::SetFont(HFONT font, bool redraw) {
    CallWindowProc(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

// Null means that the control draws with the system font. The cast is needed because
// CallWindowProc is not const.
HFONT Window::GetFont() const {
    return reinterpret_cast<HFONT>(const_cast<Window*>(this)->CallWindowProc(WM_GETFONT, 0, 0));
}

HICON Window::GetIcon(bool small) {
    return reinterpret_cast<HICON>(DefWindowProc(WM_GETICON, small ? ICON_SMALL : ICON_BIG, 0));
}

CriticalSection& Window::HandleMapLock() { return windowMap().Lock(); }

Window* windowFromHandle(HWND hwnd) {
    return hwnd ? static_cast<Window*>(windowMap().Find(reinterpret_cast<uintptr_t>(hwnd))) : nullptr;
}

Window* windowFromHandle(HWND hwnd, Application*) { return windowFromHandle(hwnd); }

// The application does not narrow the search, as the overload it calls ignores that argument.
Window* lookupWindow(HWND hwnd) { return windowFromHandle(hwnd, currentApplication()); }

} // namespace tyx
