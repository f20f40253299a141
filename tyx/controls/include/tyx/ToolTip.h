#pragma once
// ToolTip: the framework object of a common-controls tool tip
// ("tooltips_class32"), a pop-up owned by its parent's window, in the
// system's tip colours, painted by the control itself. Thin operations over
// the TTM_ messages; texts are UTF-8. Every tool record it builds itself is
// zeroed and has cbSize kToolInfoSize.
//
// DialogToolTip listens to every message its thread fetches (the thread's
// message listeners, Window::AddMessageListener) and relays the mouse
// moves and button presses and releases of the owner's descendants to the
// tool tip, so that tools registered for a dialog's controls show without
// subclassing them. It leaves the listeners when it is deleted.
//
// Ownership: the tools are the application's; the tool tip adds none and
// removes none by itself. GUI thread only.

#include "tyx/Window.h"

#include <commctrl.h>

namespace tyx {

class TYX_API ToolTip : public Window {
    TYX_DISPATCH_CLASS(ToolTip)
public:
    // The whole 64-bit TTTOOLINFOW, its reserved pointer included.
    enum : UINT { kToolInfoSize = 72 };

    // Made when the parent makes its children; style TTS_ALWAYSTIP.
    explicit ToolTip(Window* parent);

    const wchar_t* GetClassName() const override { return L"tooltips_class32"; }
    // The children, then the system's tip colours.
    void SetupWindow() override;

    bool AddTool(const TTTOOLINFOW* tool);
    LRESULT DelTool(HWND tool);
    LRESULT DelTool(UINT id);
    LRESULT DelTool(Window* tool);
    using Window::GetText;
    // The record's hwnd and uId are set; its cbSize, text buffer and flags
    // are the caller's.
    LRESULT GetText(Window* owner, UINT id, TTTOOLINFOW* tool);
    // The same for a tool registered by its window (TTF_IDISHWND).
    LRESULT GetText(Window* owner, HWND tool, TTTOOLINFOW* record);
    // The tool at the point of window; out untouched when none is hit.
    bool HitTest(HWND window, const POINT& point, TTTOOLINFOW* out);
    LRESULT NewToolRect(Window* owner, UINT id, const RECT& rect);
    LRESULT NewToolRect(Window* owner, HWND tool, const RECT& rect);
    // Null is the empty text.
    LRESULT UpdateTipText(Window* owner, UINT id, const char* text);
    LRESULT UpdateTipText(Window* owner, HWND tool, const char* text);
    LRESULT RelayEvent(const MSG* msg);
    void SetTipBkColor(COLORREF colour);
    void SetTipTextColor(COLORREF colour);

    // The control paints itself.
    LRESULT OnPaint();

private:
    // A zeroed record of kToolInfoSize bytes for the owner's tool.
    static TTTOOLINFOW Record(Window* owner, UINT_PTR id, UINT flags);
    LRESULT NewToolRect(TTTOOLINFOW tool, const RECT& rect);
    LRESULT UpdateTipText(TTTOOLINFOW tool, const char* text);
    LRESULT Send(UINT message, WPARAM wParam, const void* lParam);
};

class TYX_API DialogToolTip : public ToolTip {
    TYX_DISPATCH_CLASS(DialogToolTip)
public:
    // The owner is the parent.
    explicit DialogToolTip(Window* parent);
    ~DialogToolTip() override;

    // ToolTip's set-up, then it joins the thread's message listeners.
    void SetupWindow() override;
    LRESULT OnThreadMessage(int code, WPARAM wParam, MSG* msg) override;
    // Relays msg when it is a mouse move, a left or right press or release
    // (no double clicks) of a descendant of the owner's window (not of the
    // owner itself) and the tool tip has its window.
    virtual LRESULT RelayMessage(int code, WPARAM wParam, MSG* msg);

    Window* GetOwner() const { return owner_; }

private:
    Window* owner_;
};

} // namespace tyx
