#pragma once
// Window: the framework object behind an HWND. A window is constructed
// without an HWND and made by Create, or attached to an HWND made elsewhere.
// Every message goes from Win32 through the framework window procedure to
// the object's message table (the most-derived class's bindings first);
// what no binding takes goes to default processing and finally to the
// previous window procedure.
//
// A handler never lets an exception unwind through user32: HandleMessage
// catches everything, parks it in the application and the framework's side
// of the send (SendMessage, Create, Destroy, the message loop) raises it
// again through Application::RethrowPending.
//
// Children form a circular list through the next-sibling link; the parent
// points at its last child. A parent deletes its children.

#include "tyx/CriticalSection.h"
#include "tyx/Dispatch.h"
#include "tyx/Exceptions.h"
#include "tyx/Lifetime.h"
#include "tyx/String.h"

#include <string>

// The framework's one colour message: every WM_CTLCOLOR* message becomes
// it, with a CtlColorInfo in LPARAM and WPARAM 0.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

namespace tyx {

class Application;
class CommandEnabler;
class Dc;
class Module;
class Region;

// Observer of every message a window handles; owned by the window.
class TYX_API MessageListener {
public:
    virtual ~MessageListener();
    virtual void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// What WM_CTLCOLOR carries: kind 0 to 6 is CTLCOLOR_MSGBOX to CTLCOLOR_STATIC.
struct CtlColorInfo {
    HDC dc;
    HWND control;
    UINT kind;
};

// UTF-8 and UTF-16 texts at the Win32 calls (code page 65001).
inline std::wstring utf8ToWide(const char* text) {
    std::wstring wide;
    int length = text && *text ? MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0) : 0;
    if (length > 1) {
        wide.resize(length - 1);
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    }
    return wide;
}

inline std::string wideToUtf8(const wchar_t* text) {
    std::string narrow;
    int length = text && *text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
    if (length > 1) {
        narrow.resize(length - 1);
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    }
    return narrow;
}

// The message being handled, kept by the application.
struct CurrentMessage {
    class Window* window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct TYX_API WindowAttributes {
    WindowAttributes();
    DWORD style;
    DWORD exStyle;
    int x;
    int y;
    int width;
    int height;
    const char* menu;  // owned UTF-8 name, or a numeric id (not above 0xFFFF)
    int id;
    void* param;
    const char* accelerators;
};

class TYX_API Window : public virtual Dispatch {
    TYX_DISPATCH_CLASS(Window)
public:
    enum Flags : UINT {
        kAttached = 0x1,
        kCreateOnDemand = 0x2,
        kItem = 0x4,
        kMainWindow = 0x10,
        kCreated = 0x20,
        kForeignClass = 0x80,
        kAutoDelete = 0x400,
    };
    enum : COLORREF { kDefaultErase = 0xFF000000, kNoErase = 0xFE000000 };

    class TYX_API XWindow : public XTyx {
    public:
        XWindow(Window* window, int stringNumber);
        XWindow(const XWindow& other);
        Window* GetWindow() const { return window_; }

    private:
        Window* window_;
    };

    // --- Construction --------------------------------------------------------
    // Application and module: with a parent, the parent's application and
    // the module given or else the parent's; without, the module given, the
    // application it is or else the current one, and the module falls back
    // to that application. A parent gets the window as its last child.
    Window(Window* parent, const char* text, DWORD style, DWORD exStyle, int x, int y, int width,
           int height, const char* menu = nullptr, Module* module = nullptr);
    // A child made by its parent's CreateChildren (WS_CHILD|WS_VISIBLE): Init.
    Window(Window* parent, const char* text, Module* module = nullptr);
    // Attaches an HWND of this process: subclasses it (flags 0x421).
    Window(HWND hwnd, Application* application);
    // Every field empty: no application, parent or module. Window is a
    // virtual base, so a class deriving from a window class through it gets
    // this constructor unless it names another; the window class then sets
    // itself up with Init.
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // --- Virtual operations --------------------------------------------------
    virtual HWND GetHandle() const { return hwnd_; }
    virtual bool RegisterClass();
    virtual bool Create();
    virtual void CreateWindow(HMENU menu);
    virtual bool Destroy();
    virtual bool Close(int resultCode);
    virtual bool PreTranslateMessage(MSG* msg);
    virtual bool OnIdle(long count);
    virtual bool ChildKillFocus(HWND losing, HWND receiving);
    virtual void SetParent(Window* parent);
    virtual bool CanClose();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefaultHandler();
    virtual void Paint(Dc& dc, bool erase, RECT& update);
    virtual BOOL Enable(bool enable);
    virtual BOOL ShowWindow(int command);
    virtual HWND GetDlgItem(int id) const;
    virtual LRESULT OnCommand(UINT id, HWND control, UINT code);
    // The window's own command-enable binding for the enabler's id.
    virtual LRESULT EnableCommand(CommandEnabler* enabler);
    virtual void FillWindowClass(WNDCLASSW& windowClass) const;
    virtual const wchar_t* GetClassName() const;
    virtual void SetupWindow();
    virtual void OnDestroyed(WPARAM wParam, LPARAM lParam);
    virtual void RemoveChild(Window* child);

    // --- Message path ----------------------------------------------------------
    static LRESULT CALLBACK FirstMessageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProcEntry(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // SendMessageW to the HWND, then the application's RethrowPending.
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // SendNotifyMessageW, then the application's RethrowPending.
    bool SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    const CurrentMessage& GetCurrentMessage() const;

    // --- Children --------------------------------------------------------------
    // The walks take the next child before calling out, so a call may remove
    // the child it is given; they end after the last child or when the list
    // becomes empty.
    using ChildFunction = void (*)(Window* child, void* data);
    using ChildMember = void (Window::*)(Window* child, void* data);
    using ChildPredicate = bool (*)(Window* child, void* data);
    using ChildTest = bool (Window::*)(Window* child, void* data);

    // Null is ignored; the child becomes the last one.
    void AddChild(Window* child);
    Window* FirstChild() const;
    Window* NextSibling() const { return next_; }
    // The window whose next sibling this one is; null when in no list.
    Window* PreviousSibling() const;
    void ForEachChild(ChildFunction function, void* data);
    // Calls the member on this window for each child.
    void ForEachChild(ChildMember member, void* data);
    // The first child the predicate accepts, or null.
    Window* FindChild(ChildPredicate predicate, void* data) const;
    Window* FindChild(ChildTest test, void* data);
    Window* FindChildById(int id);
    int ChildCount() const;
    // The 0-based position, -1 for a window that is not a child.
    int IndexOfChild(const Window* child) const;
    // Counts from the first child around the circle; a negative index gives
    // the first child, except -1 (and no children) which gives null.
    Window* ChildAt(int index) const;
    // Creates every child marked create-on-demand, then restacks the
    // children by their recorded creation order; false when one fails (the
    // children after it are not made).
    bool CreateChildren();
    // Marks every child that has an HWND create-on-demand, so that it is
    // made again with this window (before the window goes).
    void MarkChildrenForCreation();
    // Numbers the objects of the child HWNDs by z-order, 1 = bottom.
    void RecordChildOrder();
    UINT GetCreationOrder() const { return creationOrder_; }
    // SendMessageW to every child HWND, raising a parked exception after
    // each send (the later children then get nothing).
    void SendToChildren(UINT message, WPARAM wParam, LPARAM lParam);
    void DestroyAndDelete();
    // For a catch block in a destructor, which cannot raise what Destroy
    // raised (a handler's exception, parked before or during the
    // destruction): parks it in the application again, for the loop or
    // send that owns it to raise.
    void ParkException() noexcept;
    // The framework object of a dialog item: its own, else one made by the
    // current control registry (by class name, then "item.default.factory"),
    // else a plain Window attached to it that joins its parent's children;
    // null when there is no item with the id.
    Window* GetItemObject(int id) const;
    void Subclass();
    // Binds an HWND that another creator made (the dialog manager): the
    // handle, the HWND map entry and the framework procedure.
    void SubclassHandle(HWND hwnd) {
        hwnd_ = hwnd;
        Subclass();
    }
    void UpdateFromHandle();

    // --- Data ------------------------------------------------------------------
    Window* GetParent() const { return parent_; }
    Application* GetApplication() const { return application_; }
    Module* GetModule() const { return module_; }
    UINT GetFlags() const { return flags_; }
    void SetFlags(UINT flags) { flags_ |= flags; }
    void ClearFlags(UINT flags) { flags_ &= ~flags; }
    const WindowAttributes& Attributes() const { return attributes_; }
    WindowAttributes& Attributes() { return attributes_; }
    // The menu loaded when the window is made: a UTF-8 name (above 0xFFFF,
    // copied) or a resource number; the previous copy is freed.
    void SetMenuName(const char* menu);
    void SetBackgroundColor(COLORREF color) { background_ = color; }
    COLORREF GetBackgroundColor() const { return background_; }
    // Takes the listener (owned, deleted at WM_NCDESTROY or with the
    // window); null deletes the current one. False, and the listener not
    // taken, when the window has one already.
    bool SetListener(MessageListener* listener);
    // Forgets the listener without deleting it; true.
    bool ClearListener();
    // The next link of the application's delete-later list.
    Window*& NextLink() { return next_; }
    // Whether the object still exists, asked after a call that may have
    // deleted it (its lifetime ends as its destruction begins).
    LifeWatch Watch() const { return lifetime_.Watch(); }

    // --- Text ---------------------------------------------------------------------
    // The window keeps a UTF-8 copy of its text; the HWND's is UTF-16.
    // The copy read again from the HWND first (when there is one). The
    // pointer stays valid while the text does not change.
    const char* GetText() const;
    const char* GetTitle() const { return GetText(); }
    // The copy replaced by the HWND's text, when there is an HWND.
    void RefreshText() const;
    // Replaces the copy, then the HWND's text; null makes the copy "" and
    // leaves the HWND's text alone.
    void SetText(const char* text);
    // The HWND's text first (null or "" empties it), then the copy.
    void SetWindowText(const char* text);
    // The text of the dialog item (at most 1023 characters); "" for none.
    String GetItemText(int id) const;

    // --- Geometry and state -----------------------------------------------------
    // False without HWND. SW_MINIMIZE goes to the window's own procedure
    // as WM_SYSCOMMAND SC_MINIMIZE, so a frame may intercept it.
    bool Show(int command);
    // Moves the window to the middle of the screen, keeping its size.
    void CenterOnScreen();
    // Moves the window to the middle of the top-level window that owns or
    // holds other (the screen's work area without one, or while that window
    // is hidden or minimised), keeping its size, then onto the work area of
    // that window's monitor.
    void CenterOnOwner(HWND other);
    // The same for any window.
    static void CenterOver(HWND window, HWND other);
    // The rectangle moved, and shrunk where it is larger, so that it lies
    // on the work area of the monitor nearest to it.
    static RECT FitToWorkArea(const RECT& rect);
    // Zeroed first: a failing call gives the empty rectangle.
    static RECT GetClientRect(HWND hwnd);
    static RECT GetWindowRect(HWND hwnd);
    static BOOL AdjustRect(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
    // GetParent of a WS_CHILD window, else its owner.
    static HWND GetParentOrOwner(HWND hwnd);
    // Whether walking parents and owners from child reaches parent (a
    // window is its own child); false unless both are windows.
    static bool IsChildOf(HWND parent, HWND child);
    // The object of the last window up the parent and owner chain, or null.
    Window* GetTopLevelWindow() const;
    BOOL Redraw(const RECT* rect, HRGN region, UINT flags);
    BOOL InvalidateRegion(HRGN region, bool erase);
    // GetUpdateRgn into the region's handle: the region's type.
    int GetUpdateRegion(Region& region, bool erase);
    static BOOL ReleaseCapture();
    // WM_SETFONT and WM_GETFONT through the window's own procedure.
    void SetFont(HFONT font, bool redraw);
    HFONT GetFont() const;
    // The default procedure's WM_GETICON: ICON_SMALL or ICON_BIG.
    HICON GetIcon(bool small);
    // MessageBoxW owned by the window, through the framework's one message
    // box (showMessageBox); the button.
    int MessageBox(const char* text, const char* caption, UINT type);
    // The critical section of the HWND map, for code that must hold it
    // across several calls.
    static CriticalSection& HandleMapLock();

    // --- Cursor, accelerators, scroll bars -----------------------------------
    // The pointer in screen coordinates, through the replaceable cursor
    // function (tyx/Seams.h).
    static BOOL GetCursorPos(POINT* point);
    // The client-area cursor from a module (null: the system cursors) by
    // name or number (null: none); false when both are the current ones.
    bool SetCursor(Module* module, const wchar_t* nameOrNumber);
    // Takes the table (owned); null keeps the current one.
    bool SetAccelerators(HACCEL accelerators);
    HACCEL GetAccelerators() const { return accelerators_; }
    // The table named by Attributes().accelerators (a resource name or
    // number) from the window's module, when it names one.
    void LoadAccelerators();
    int GetScrollPos(int bar) const;
    // The previous position.
    int SetScrollPos(int bar, int position, bool redraw);
    void GetScrollRange(int bar, int* min, int* max) const;
    void SetScrollRange(int bar, int min, int max, bool redraw);
    BOOL EnableScrollBar(UINT bars, UINT arrows);

    // --- Thread message listeners --------------------------------------------
    // OnThreadMessage sees every message the thread takes from its queue,
    // through one WH_GETMESSAGE hook per thread, set with the first
    // listener and removed with the last.
    // True. A window is held once however often it is added.
    static bool AddMessageListener(Window* listener);
    // UnhookWindowsHookEx's result when the last listener went, else true.
    static bool RemoveMessageListener(Window* listener);
    virtual LRESULT OnThreadMessage(int code, WPARAM wParam, MSG* msg);
    static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);

    // --- Command enabling ------------------------------------------------------
    // The command-enable binding keyed by the id, else the class's binding
    // for every id; null when the class has neither.
    Link* FindCommandEnableLink(UINT id);
    // Offers every item of a popup (up to the system or window-list ids)
    // to EnableCommand.
    void EnableMenuItems(HMENU menu, UINT position, BOOL systemMenu);
    // For frames: asks the windows from start up to this one, this one, then
    // (for its own requests) enables a command bound anywhere on the chain
    // and asks the application; a command nobody knows is disabled.
    void RouteEnableCommand(HWND start, CommandEnabler* enabler);

    // --- Own bindings (subclasses chain to them) -----------------------------
    BOOL OnSetCursor(HWND hwnd, UINT hitTest, UINT mouseMessage);
    int OnCreate(CREATESTRUCTW* create);
    void OnDestroy(WPARAM wParam, LPARAM lParam);
    void OnSize(UINT type, SIZE size);
    void OnMove(POINT position);
    BOOL OnEraseBackground(HDC dc);
    void OnPaint();
    void OnClose();
    bool OnQueryEndSession();
    void OnExitCommand();
    // Every WM_CTLCOLOR* message becomes WM_CTLCOLOR through WindowProc.
    LRESULT OnCtlColorMessage(WPARAM dc, LPARAM control);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
    // Passes 0x7FFE on to the window in WPARAM.
    void OnRelay7FFE(HWND target);
    // Offers the loss of focus to the ancestors, nearest first, until one
    // takes it (ChildKillFocus).
    void OnKillFocus(HWND receiving);
    void OnSysColorChange();
    void OnPaletteChanged(HWND changer);

protected:
    // What the (parent, text, module) constructor does, for a window made
    // by the default constructor; a window that a constructor set up
    // already is left as it is.
    void Init(Window* parent, const char* text, Module* module);
    // What the attach constructor does, likewise.
    void Init(HWND hwnd, Application* application);

private:
    void InitCommon(Window* parent, Module* module);
    static UINT NextSerial();
    // Visits the children in list order until visit returns true; that child.
    template <typename Visit>
    Window* WalkChildren(Visit visit) const;

    HACCEL accelerators_ = nullptr;
    Module* cursorModule_ = nullptr;
    const wchar_t* cursorName_ = nullptr;  // a number, or points into cursorText_
    std::wstring cursorText_;
    HCURSOR cursor_ = nullptr;
    COLORREF background_ = kDefaultErase;
    HWND hwnd_ = nullptr;
    Window* parent_ = nullptr;
    WindowAttributes attributes_;
    WNDPROC previous_ = nullptr;
    MessageListener* listener_ = nullptr;
    mutable char* text_ = nullptr;
    Application* application_ = nullptr;
    Module* module_ = nullptr;
    UINT flags_ = 0;
    uint16_t creationOrder_ = 0;
    Window* lastChild_ = nullptr;
    Window* next_ = nullptr;
    UINT serial_ = 0;
    Lifetime lifetime_;
};

// The framework object of an HWND, or null. The application is not used.
TYX_API Window* windowFromHandle(HWND hwnd);
TYX_API Window* windowFromHandle(HWND hwnd, Application* application);
// The same, for the current application.
TYX_API Window* lookupWindow(HWND hwnd);

} // namespace tyx
