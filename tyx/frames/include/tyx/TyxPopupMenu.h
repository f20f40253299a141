#pragma once
// TyxPopupMenu: the framework's own popup-menu window, for menus whose items
// the framework draws. It shows the items of a Menu in a small frame window
// placed against an anchor rectangle, holds the mouse capture and runs a
// message loop of its own until an item is chosen, Escape is pressed, the
// mouse is pressed outside or the capture goes elsewhere; submenus open as
// further popups nested inside that loop. The chosen command is posted to a
// command target. The dockable menu bar opens its menus through it and
// hears what happens through TyxPopupMenuCallback.
//
// While a popup tracks, each item of its menu carries a MenuEntry of the
// popup as its item data (owner-drawn items reach their owner with that
// entry); when the popup goes, every item gets back the data it had. The
// menu itself is the caller's and must outlive the tracking. The popup's
// caption follows its owner's activation (FrameWindow::kFollowsOwner).
//
// End codes of the tracking: 1 an item was chosen (in this popup or in one
// of its submenus), 2 Escape (in a submenu also Left), 3 a press outside,
// the owner took the mouse or moved to another menu, 4 an ancestor popup
// took the mouse (submenus only), 0 the capture went elsewhere or WM_QUIT
// arrived (posted again for the loops further out).
//
// GUI thread only; the loop is a nested message loop on the thread that
// opened the popup.

#include "tyx/FrameWindow.h"

#include <vector>

namespace tyx {

class Bitmap;
class Dc;
class Menu;
class MenuEntry;

// What a popup asks of the popup that opened it, and offers to its own
// submenus.
class TYX_API PopupParentCallback {
public:
    virtual ~PopupParentCallback();
    // Selects the item under the screen point and answers true; a point on
    // no item or on the selected item goes to the owner's callback (false
    // without one).
    virtual bool OnMouse(POINT screen) = 0;
    // Offers the point to each ancestor, nearest first; when one takes it
    // this popup ends with 4.
    virtual void ForwardMouse(POINT screen) = 0;
    // Asks each ancestor, nearest first, to move to the owner's next menu;
    // when one does this popup ends with 3.
    virtual void ForwardNextMenu() = 0;
    // The owner's callback moved to its next menu.
    virtual bool NextMenu() = 0;
    virtual void SetParentPopup(PopupParentCallback* parent) = 0;
    virtual PopupParentCallback* GetParentPopup() const = 0;
};

// The owner's side of a top-level popup tracked with kUseCallback.
class TYX_API TyxPopupMenuCallback {
public:
    virtual ~TyxPopupMenuCallback();
    // A mouse position outside the popup's items; true takes it and ends
    // the popup with 3.
    virtual bool OnPopupMouse(POINT screen) = 0;
    // Right and Left arrow past the popup's items; true ends it with 3.
    virtual bool NextMenu() = 0;
    virtual bool PreviousMenu() = 0;
    // After the loop ended, with its end code.
    virtual void OnPopupEnd(int endCode) = 0;
    // Before the loop starts (the popup holds the capture already).
    virtual void OnPopupStart() = 0;
};

class TYX_API TyxPopupMenu : public FrameWindow, public PopupParentCallback {
    TYX_DISPATCH_CLASS(TyxPopupMenu)
public:
    // --- Flags ---------------------------------------------------------------------
    static constexpr int kCheckLook = 0x01;    // check-mark look; before kBitmapLook
    static constexpr int kBitmapLook = 0x02;   // bitmap look
    static constexpr int kUseCallback = 0x04;  // the owner's callback is told
    static constexpr int kNotify = 0x08;       // notifications sent, commands posted
    static constexpr int kSubmenu = 0x20;      // a submenu of another popup
    static constexpr int kSystemMenu = 0x40;   // WM_SYSCOMMAND, MF_SYSMENU
    static constexpr int kSelectFirst = 0x80;  // item 0 selected at the start

    // --- End codes ---------------------------------------------------------------------
    enum EndCode : int { kEndNone = 0, kEndChosen = 1, kEndEscape = 2, kEndClosed = 3, kEndParentTook = 4 };

    // --- Anchor flags: where the popup's top-left corner is taken from --------------------
    static constexpr int kAnchorLeft = 0x01;     // x = left
    static constexpr int kAnchorRight = 0x02;    // x = right - 6
    static constexpr int kAnchorCentreX = 0x04;  // x = the middle
    static constexpr int kAnchorTop = 0x08;      // y = top + 1
    static constexpr int kAnchorBottom = 0x10;   // y = bottom + 1
    static constexpr int kAnchorCentreY = 0x20;  // y = the middle

    // How long the mouse rests on an item before its submenu opens.
    static constexpr UINT kSubmenuDelay = 500;

    // --- Tracking ---------------------------------------------------------------------
    // Shows the menu against the anchor (screen coordinates), tracks it and
    // returns the end code; the popup's window is gone on return. A null
    // menu shows an empty popup.
    static int TrackPopupMenu(Window* owner, Window* commandTarget, Menu* menu, int flags,
                              TyxPopupMenuCallback* callback, const RECT* anchor, int positionInParent,
                              int anchorFlags, Application* application);
    // The same for a submenu of parent; the callback argument is not used.
    static int TrackSubmenu(Window* owner, Window* commandTarget, Menu* menu, int flags,
                            TyxPopupMenuCallback* callback, const RECT* anchor, int positionInParent,
                            int anchorFlags, Application* application, PopupParentCallback* parent);

    // --- Placement -------------------------------------------------------------------
    // The anchor point the flags take from the anchor rectangle: for each
    // axis the first flag in the order above gives the coordinate; a
    // coordinate that comes out 0 counts as unset for the next flag.
    static POINT AnchorPoint(const RECT& anchor, int anchorFlags);
    // The rectangle moved into the work area, keeping its size. It fits
    // vertically when a bottom corner lies inside, horizontally when a
    // right corner does. A top-level popup that does not fit opens above
    // the anchor or ends at the anchor's right edge; a submenu ends at the
    // left edge of its parent item or at the bottom of the work area.
    static RECT FitToWorkArea(const RECT& rect, const RECT& anchor, const RECT& workArea, bool submenu);

    // A popup made later by Run: a visible dialog-framed popup of the owner
    // (WS_POPUP and WS_CHILD both), without title, whose caption follows
    // the owner's.
    TyxPopupMenu(Window* owner, Application* application);
    ~TyxPopupMenu() override;

    // Creates the window, takes the capture and runs the loop; the end code.
    int Run();
    // Sets the end code and gives the capture up, which ends the loop.
    void EndTracking(int endCode);

    // --- State -------------------------------------------------------------------------
    // The anchor rectangle.
    RECT GetRect() const { return anchor_; }
    // Where the cursor was when the items were set up, or when the last
    // submenu closed.
    POINT GetStartCursor() const { return startCursor_; }
    int GetPopupFlags() const { return flags_; }
    int GetEndCode() const { return endCode_; }
    int GetItemCount() const { return int(entries_.size()); }
    // The item's entry; null outside 0 .. count - 1.
    MenuEntry* GetEntry(int item) const;
    // The first item whose entry is marked MFS_HILITE, or -1.
    int GetSelection() const;
    bool IsKeyboardMode() const { return keyboardMode_ != 0; }

    // --- PopupParentCallback -----------------------------------------------------
    bool OnMouse(POINT screen) override;
    void ForwardMouse(POINT screen) override;
    void ForwardNextMenu() override;
    bool NextMenu() override;
    void SetParentPopup(PopupParentCallback* parent) override { parent_ = parent; }
    PopupParentCallback* GetParentPopup() const override { return parent_; }

    // --- Window operations -----------------------------------------------------------
    // FrameWindow's set-up, then the start cursor, the items built and
    // measured, the menu colour as background and the window placed.
    void SetupWindow() override;

    // --- Own bindings --------------------------------------------------------------------
    void OnPaint();
    void OnMouseMove(UINT keys, POINT point);
    void OnButtonDown(UINT keys, POINT point);
    void OnKeyDown(UINT key, UINT flags);
    void OnChar(UINT character, UINT flags);
    void OnTimer(UINT_PTR timer);
    // A submenu about to open (its parent is this popup): passed on to the
    // notify window, so that its commands are enabled along the same route
    // as this popup's own; without one, FrameWindow's handling.
    void OnInitMenuPopup(HMENU menu, UINT position, BOOL systemMenu);
    int OnNcCreate(CREATESTRUCTW* create);
    LRESULT OnWindowState(UINT state, LPARAM);
    BOOL OnNcActivate(BOOL active);

private:
    static int Track(Window* owner, Window* commandTarget, Menu* menu, int flags, TyxPopupMenuCallback* callback,
                     const RECT* anchor, int positionInParent, int anchorFlags, Application* application,
                     PopupParentCallback* parent);

    HWND OwnHandle() const { return Window::GetHandle(); }
    bool UsesCallback() const { return (flags_ & kUseCallback) && callback_; }
    LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam);
    void TakeCapture();
    void GiveUpCapture();

    // --- Items (TyxPopupMenuItems.cpp) -----------------------------------------------
    void BuildEntries();
    void MeasureEntries();
    // Gives every item back the data it had; deletes the entries.
    void ReleaseEntries();
    HFONT MenuFont();
    int ArrowColumnWidth();
    RECT WindowRect();
    int ItemTop(int item) const;
    RECT FullItemRect(int item);
    RECT DrawingItemRect(int item);
    int ItemFromPoint(POINT client);
    bool ContainsScreenPoint(POINT screen) const;
    bool IsSeparator(int item) const;
    bool IsDisabled(int item) const;
    bool HasSubmenu(int item) const;
    int NextSelectable(int from) const;
    int PreviousSelectable(int from) const;
    void Select(int item);
    void RepaintItem(int item);
    void RestartSubmenuTimer(int item);
    void KillSubmenuTimer();
    void ChooseItem(int item);
    void OpenSubmenu(int item);
    void PaintItem(Dc& dc, int item);
    void DrawArrow(Dc& dc, int item, bool selected, bool disabled);
    void LoadArrow();
    WPARAM MenuSelectWord(int item) const;

    Window* commandTarget_ = nullptr;
    Window* notifyWindow_ = nullptr;
    TyxPopupMenuCallback* callback_ = nullptr;
    int flags_ = 0;
    Menu* menu_ = nullptr;
    int positionInParent_ = -1;
    HFONT menuFont_ = nullptr;
    Bitmap* arrow_ = nullptr;
    int arrowRows_ = -2;  // lowest plus highest row of the arrow's black pixels
    RECT anchor_{0, 0, 0, 0};
    HWND previousCapture_ = nullptr;
    RECT windowRect_{0, 0, 0, 0};
    int keyboardMode_ = 0;
    int endCode_ = kEndNone;
    int anchorFlags_ = 0;
    int submenuOpen_ = 0;
    POINT startCursor_{0, 0};
    PopupParentCallback* parent_ = nullptr;
    // Where the items' pictures and descriptions come from.
    Application* application_ = nullptr;
    std::vector<MenuEntry*> entries_;
};

} // namespace tyx
