// ToolTip: tool records for the TTM_ messages; DialogToolTip: relaying the
// mouse messages of the owner's descendants from the thread's listeners.

#include "tyx/ToolTip.h"

#include "tyx/Application.h"
#include "tyx/Links.h"
#include "tyx/Module.h"

#include <cstring>
#include <string>

namespace tyx {

// kToolInfoSize goes into cbSize and sets the length HitTest copies, so a structure of another
// size must stop the build.
static_assert(sizeof(TTTOOLINFOW) == ToolTip::kToolInfoSize, "the tool record of the 64-bit common controls");

namespace {

// A null window gives a null handle, so the record functions accept a null owner. The qualified
// call bypasses overrides of GetHandle.
HWND ownHandle(const Window* window) { return window ? window->Window::GetHandle() : nullptr; }

// Moves and the presses and releases of the left and right buttons count; double clicks, the
// middle button and the wheel do not.
bool isRelayed(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return true;
    default:
        return false;
    }
}

} // namespace

TYX_DISPATCH_TOKEN(ToolTip)

void* ToolTip::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<ToolTip*>(this) : Window::CastTo(token);
}

void ToolTip::RegisterEvents() {
    static LinkLResult<ToolTip> paint(&ToolTip::OnPaint);
    AddLink(WM_PAINT, &paint);
    Window::RegisterEvents();
}

// The class is the common controls': registered before anything could
// take its name for a framework class.
ToolTip::ToolTip(Window* parent) : Window(parent, "", currentApplication()) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // Lets tips appear while the owner's top-level window is inactive too.
    Attributes().style = TTS_ALWAYSTIP;
}

void ToolTip::SetupWindow() {
    Window::SetupWindow();
    // The colours are sent as messages, so they have to follow the base call, when the window
    // exists.
    SetTipTextColor(GetSysColor(COLOR_INFOTEXT));
    SetTipBkColor(GetSysColor(COLOR_INFOBK));
}

// Painting is left to the control's own window procedure.
LRESULT ToolTip::OnPaint() { return DefaultHandler(); }

// SendMessageW returns after the message has been handled, so callers can pass records that live
// on their stack.
LRESULT ToolTip::Send(UINT message, WPARAM wParam, const void* lParam) {
    return SendMessageW(GetHandle(), message, wParam, reinterpret_cast<LPARAM>(lParam));
}

TTTOOLINFOW ToolTip::Record(Window* owner, UINT_PTR id, UINT flags) {
    TTTOOLINFOW tool;
    // Zeroed so that the fields not set here, such as the rectangle and the text pointer, are
    // empty.
    std::memset(&tool, 0, sizeof tool);
    tool.cbSize = kToolInfoSize;
    tool.uFlags = flags;
    tool.hwnd = ownHandle(owner);
    tool.uId = id;
    return tool;
}

bool ToolTip::AddTool(const TTTOOLINFOW* tool) { return Send(TTM_ADDTOOLW, 0, tool) != 0; }

LRESULT ToolTip::DelTool(HWND tool) {
    TTTOOLINFOW record = Record(nullptr, reinterpret_cast<UINT_PTR>(tool), TTF_IDISHWND);
    record.hwnd = tool;
    return Send(TTM_DELTOOLW, 0, &record);
}

LRESULT ToolTip::DelTool(UINT id) {
    TTTOOLINFOW record = Record(nullptr, id, 0);
    return Send(TTM_DELTOOLW, 0, &record);
}

LRESULT ToolTip::DelTool(Window* tool) { return DelTool(ownHandle(tool)); }

// Fills in just the owner and id. The caller must have set cbSize and pointed lpszText at a buffer
// for the text.
LRESULT ToolTip::GetText(Window* owner, UINT id, TTTOOLINFOW* tool) {
    tool->hwnd = ownHandle(owner);
    tool->uId = id;
    return Send(TTM_GETTEXTW, 0, tool);
}

LRESULT ToolTip::GetText(Window* owner, HWND tool, TTTOOLINFOW* record) {
    // Replaces the caller's flags: uId is a window handle here, not a number.
    record->uFlags = TTF_IDISHWND;
    record->hwnd = ownHandle(owner);
    record->uId = reinterpret_cast<UINT_PTR>(tool);
    return Send(TTM_GETTEXTW, 0, record);
}

// The point is in client coordinates of the window. Without a hit, out is left untouched; with
// one, its whole record is overwritten.
bool ToolTip::HitTest(HWND window, const POINT& point, TTTOOLINFOW* out) {
    TTHITTESTINFOW hit;
    std::memset(&hit, 0, sizeof hit);
    hit.hwnd = window;
    hit.pt = point;
    hit.ti.cbSize = kToolInfoSize;
    if (!Send(TTM_HITTESTW, 0, &hit))
        return false;
    std::memcpy(out, &hit.ti, kToolInfoSize);
    return true;
}

// The record is taken by value, so setting the rectangle does not change the caller's.
LRESULT ToolTip::NewToolRect(TTTOOLINFOW tool, const RECT& rect) {
    tool.rect = rect;
    return Send(TTM_NEWTOOLRECTW, 0, &tool);
}

LRESULT ToolTip::NewToolRect(Window* owner, UINT id, const RECT& rect) { return NewToolRect(Record(owner, id, 0), rect); }

LRESULT ToolTip::NewToolRect(Window* owner, HWND tool, const RECT& rect) {
    return NewToolRect(Record(owner, reinterpret_cast<UINT_PTR>(tool), TTF_IDISHWND), rect);
}

LRESULT ToolTip::UpdateTipText(TTTOOLINFOW tool, const char* text) {
    // Has to live until Send returns, as the record points into it; the control keeps its own copy
    // of the text.
    std::wstring wide = utf8ToWide(text);
    tool.lpszText = wide.data();
    tool.hinst = GetModule() ? GetModule()->GetInstance() : nullptr;
    return Send(TTM_UPDATETIPTEXTW, 0, &tool);
}

LRESULT ToolTip::UpdateTipText(Window* owner, UINT id, const char* text) {
    return UpdateTipText(Record(owner, id, 0), text);
}

LRESULT ToolTip::UpdateTipText(Window* owner, HWND tool, const char* text) {
    return UpdateTipText(Record(owner, reinterpret_cast<UINT_PTR>(tool), TTF_IDISHWND), text);
}

LRESULT ToolTip::RelayEvent(const MSG* msg) { return Send(TTM_RELAYEVENT, 0, msg); }

void ToolTip::SetTipBkColor(COLORREF colour) { SendMessageW(GetHandle(), TTM_SETTIPBKCOLOR, colour, 0); }

void ToolTip::SetTipTextColor(COLORREF colour) { SendMessageW(GetHandle(), TTM_SETTIPTEXTCOLOR, colour, 0); }

// --- DialogToolTip ---------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DialogToolTip)

void* DialogToolTip::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<DialogToolTip*>(this) : ToolTip::CastTo(token);
}

void DialogToolTip::RegisterEvents() { ToolTip::RegisterEvents(); }

DialogToolTip::DialogToolTip(Window* parent) : ToolTip(parent), owner_(parent) {}

// Taken off the listeners so that later messages of the thread do not reach a destroyed object.
DialogToolTip::~DialogToolTip() { Window::RemoveMessageListener(this); }

void DialogToolTip::SetupWindow() {
    ToolTip::SetupWindow();
    // Listening starts once the tip's window has been set up, as relaying needs its handle.
    Window::AddMessageListener(this);
}

LRESULT DialogToolTip::OnThreadMessage(int code, WPARAM wParam, MSG* msg) { return RelayMessage(code, wParam, msg); }

LRESULT DialogToolTip::RelayMessage(int code, WPARAM wParam, MSG* msg) {
    HWND owner = ownHandle(owner_);
    // Relays mouse messages for windows below the owner at any depth, since IsChild accepts
    // grandchildren too. The owner's own messages, negative codes and calls made while either
    // window has no handle are not relayed.
    if (code >= 0 && msg && owner && GetHandle() && isRelayed(msg->message) && msg->hwnd != owner &&
        IsChild(owner, msg->hwnd)) {
        // The control gets a copy with time and position zeroed; the thread's message is not
        // altered.
        MSG copy{msg->hwnd, msg->message, msg->wParam, msg->lParam, 0, POINT{0, 0}};
        RelayEvent(&copy);
    }
    // Reached whether or not the message was relayed, so relaying never swallows one.
    return Window::OnThreadMessage(code, wParam, msg);
}

} // namespace tyx
