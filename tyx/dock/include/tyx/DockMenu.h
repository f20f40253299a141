#pragma once
// DockMenu: a menu bar that lives in a docking frame like a tool bar. It
// shows the top-level items of a Windows menu as flat entries that it paints
// itself, lays them out with a VectorLayouter into one row (docked at the
// top or bottom), a column or block of rows (left or right) or a wrapped
// block (floating), and opens each entry's popup with TyxPopupMenu. The
// popups' menu messages go on to the docking frame, their commands to the
// frame window.
//
// Entries: every top-level item carries a DockMenuEntry as its item data
// while the bar holds the menu; each rebuild deletes the old entries first.
// An entry is hot (raised frame) while the mouse or the keyboard marks it,
// and pressed (state MFS_HILITE, sunken frame) while its popup is open.
//
// Interaction. Alt down anywhere in the frame reaches the bar through the
// dock manager's pre-translation and gives it the focus; Alt up enters
// keyboard mode with the first entry hot; Left and Right move the mark,
// Down or Return open the popup, Escape in the popup goes back to keyboard
// mode on that entry, a second Escape (or Alt) leaves it and gives the focus
// back. While a popup is open (popup mode) the mouse over another entry, or
// Left and Right past the popup's items, close it and open the other one.
// Mnemonics ("&" and a letter, either case) open their entry directly.
//
// MDI: with EnableMdiButtons and a maximised MDI child reported by the
// manager (ActiveChildChanged), the first row shows the child's small icon
// at its left end (its system menu, one more position left of the first
// entry, numbered -2) and the child's minimise, restore and close buttons at
// its right end (DockMenuMDI).
//
// The bar owns its menu handle, the entries, its font and its layouter. A
// bar without a menu (a resource that is missing) acts as an empty bar.
// Positions are the item positions 0 .. count - 1; -1 is none. GUI thread
// only; nothing reports errors.

#include "tyx/DockControl.h"
#include "tyx/MenuEntry.h"
#include "tyx/TyxPopupMenu.h"
#include "tyx/VectorLayouter.h"
#include "tyx/Window.h"

namespace tyx {

class DockMenuMDI;
class Menu;

// The record of one top-level item of the bar.
class TYX_API DockMenuEntry : public MenuEntry {
public:
    DockMenuEntry(const String& text, int position);
    void SetWidth(int width) override { width_ = width; }
    int GetWidth() const override { return width_; }
    virtual void SetPosition(int position) { position_ = position; }
    virtual int GetPosition() const { return position_; }
    virtual void SetHot(bool hot) { hot_ = hot ? 1 : 0; }
    virtual bool IsHot() const { return hot_ != 0; }

private:
    int position_ = -1;
    int hot_ = 0;
    int width_ = 0;
};

class TYX_API DockMenu : public Window,
                         public DockControlInterface,
                         public VectorLayouterAdapter,
                         public TyxPopupMenuCallback {
    TYX_DISPATCH_CLASS(DockMenu)
public:
    // The pressed mark of an entry.
    static constexpr int kPressedState = MFS_HILITE;
    // The position of the maximised child's system menu.
    static constexpr int kSystemMenuPosition = -2;

    // A bar over the handle of the menu (which the bar now owns: a caller
    // whose Menu owns the handle gives that up).
    DockMenu(Window* parent, const Menu& menu, Module* module = nullptr);
    DockMenu(Window* parent, HMENU menu, Module* module = nullptr);
    // The module's menu resource (a UTF-8 name or a number); without a
    // module or resource the bar has no menu.
    DockMenu(Window* parent, const char* nameOrNumber, Module* module = nullptr);
    ~DockMenu() override;

    // --- Window --------------------------------------------------------------------
    // With a command target (DockControlInterface): the target's.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    LRESULT EnableCommand(CommandEnabler* enabler) override;
    // The children (the button window, hidden), then the entries.
    void SetupWindow() override;
    using Window::GetBackgroundColor;
    using Window::Show;

    // --- Menu and entries -----------------------------------------------------------
    // Null without a menu.
    HMENU GetMenuHandle() const;
    int GetItemCountOfMenu() const;
    void BuildEntries();
    void DestroyEntries(bool deleteMenu);
    // The entry of the item; null without one.
    DockMenuEntry* GetEntry(int position) const;
    bool GetItemInfo(UINT item, bool byPosition, MENUITEMINFOW* info) const;
    void Rebuild();
    void MenuChanged(bool redraw);
    // Changing the state (MIIM_STATE) is refused.
    bool SetItemInfo(UINT item, bool byPosition, const MENUITEMINFOW* info, bool redraw);
    bool InsertItem(UINT item, bool byPosition, const MENUITEMINFOW* info, bool redraw);
    int RemoveItem(UINT item, bool byPosition, bool redraw, bool destroySubmenu);
    // The old entries and the old menu handle go.
    void SetMenu(const Menu& menu);
    bool SetMenu(HMENU menu);
    bool SetMenu(const char* nameOrNumber);
    // Bit 0 of the flags: the MDI icon and buttons are shown for a
    // maximised child.
    void EnableMdiButtons(bool enable);
    int GetMenuFlags() const { return flags_; }

    // --- Metrics ----------------------------------------------------------------------
    HFONT GetMenuFont();
    // Half the width of "m" in the menu font.
    int GetTextMargin();
    // The height of every entry: SM_CYMENUSIZE + half the text margin.
    int GetMenuSizeMetric();
    void MeasureEntries();
    // The widest entry, at least the MDI buttons' width; cached.
    int GetMaxEntryWidth(int* position = nullptr);
    void ResetMetrics();
    void DeleteFont();
    bool HasMdiButtons() const;
    int GetMdiIconWidth() const;
    int GetMdiButtonsWidth() const;
    int GetMdiButtonsHeight() const;
    bool HitMdiButtons(const POINT* screen) const;
    DockMenuMDI* GetMdiButtons() const { return mdi_; }
    VectorLayouter* GetLayouter() const { return layouter_; }

    // --- Sizes ------------------------------------------------------------------------
    void CalcHorizontalSize(SIZE* out);
    void CalcVerticalSize(SIZE* out);
    void CalcSizeForWidth(int width, SIZE* out);
    void CalcSizeForHeight(int height, SIZE* out);
    void CalcSizeBySide(const SIZE* available, SIZE* out);

    // --- DockControlInterface ----------------------------------------------------------
    // Modes 0, 2, 4, 6, 11 wrap for the width; 1, 3, 5, 7, 10 fit the height;
    // 8, 9 by the side; 12 one row; 13 one column; others nothing.
    void CalcSize(const SIZE* available, SIZE* out, int mode) override;
    void GetSize(RECT* out) const override;
    void SetPosition(const POINT* position, bool show) override;
    void SetSize(const SIZE* size, bool show) override;
    COLORREF GetBackgroundColor() const override;
    bool OnIdle(int count) override;
    bool IsCreated() const override;
    bool Create() override;
    void Show(bool show) override;
    // Alt down outside keyboard mode: the bar takes the focus and the key.
    bool PreTranslateMessage(const MSG* msg) override;
    void RefreshBackground(WPARAM wParam, const char* section) override;
    void ActiveChildChanged(Window* child, int state) override;
    void SetDockState(int previousSide) override;
    using Window::OnIdle;
    using Window::PreTranslateMessage;

    // --- VectorLayouterAdapter --------------------------------------------------------
    int GetItemCount() override;
    uint64_t GetItemData(int id) override;
    void GetItemSize(int id, SIZE* size) override;
    int GetRightMargin() override { return 0; }
    int GetLeftMargin() override { return 0; }
    int GetTopMargin() override { return 0; }
    int GetBottomMargin() override { return 0; }
    int GetItemSpacing() override { return 0; }
    int GetLineSpacing() override { return 0; }
    int GetRowIndent(int row) override;
    int GetRowTrailing(int row) override;
    void ItemMoved(const RECT* previous, const RECT* current, int id) override;

    // --- TyxPopupMenuCallback ----------------------------------------------------------
    bool OnPopupMouse(POINT screen) override;
    bool NextMenu() override;
    bool PreviousMenu() override;
    void OnPopupEnd(int endCode) override;
    void OnPopupStart() override {}

    // --- Painting ---------------------------------------------------------------------
    void Paint(Dc& dc);
    void DrawEntry(Dc& dc, const RECT& rect, DockMenuEntry* entry);
    void DrawEntryFull(Dc& dc, const RECT& rect, DockMenuEntry* entry);
    void DrawPressedFrame(Dc& dc, const RECT& rect, DockMenuEntry* entry);
    void DrawHotFrame(Dc& dc, const RECT& rect, DockMenuEntry* entry);
    void DrawMdiIcon(Dc& dc);
    void PlaceMdiButtons(int right);

    // --- Marks ------------------------------------------------------------------------
    int FindHotEntry() const;
    void SetHot(int position, bool redraw);
    void ClearHot(int position, bool redraw);
    void ClearHotEntry(bool redraw);
    // The first entry marked pressed; else -2 while the system menu is
    // open; else -1.
    int FindPressedEntry() const;
    void SetPressed(int position, bool redraw);
    void ClearPressed(int position, bool redraw);
    void ClearPressedEntry(bool redraw);
    void UpdateHotFromPoint(const POINT* screen);

    // --- Positions --------------------------------------------------------------------
    int HitTestEntry(const POINT* client) const;
    HMENU GetSubMenu(int position) const;
    HMENU GetChildSystemMenu() const;
    bool IsSystemMenuAvailable() const;
    RECT GetSystemMenuRect() const;
    bool HitSystemMenu(const POINT* client) const;
    RECT GetEntryRect(int position) const;
    // The next position (backward: the previous one) that has a popup,
    // around the cycle of positions; -1 when no position has one.
    int NextSelectable(int position, bool backward) const;

    // --- Popups -----------------------------------------------------------------------
    void TrackEntry(int position);
    void TrackSystemMenu();
    HMENU CopyChildSystemMenu() const;
    void OpenEntryAt(const POINT* client);
    void OpenEntry(int position, bool backward);
    void StartTracking(const POINT* client);
    void MoveOpenEntry(UINT key);
    void FinishPopup(int endCode, bool redraw);
    void PostOutsideClick();

    // --- Keyboard ---------------------------------------------------------------------
    void EnterKeyboardMode();
    void ExitKeyboardMode(bool restoreFocus);
    // The key taken; true when it opened the hot entry's popup.
    bool KeyDown(UINT key);
    void MoveHot(UINT key);
    // The first entry with a popup whose text holds "&" and the character.
    int FindMnemonic(UINT character) const;
    void OnMnemonic(UINT character);

    bool IsKeyboardMode() const { return keyboardMode_ != 0; }
    bool IsTracking() const { return tracking_ != 0; }
    // The child last reported while its window lives; null once it went.
    Window* GetActiveChild() const;

    // --- Own bindings -----------------------------------------------------------------
    void OnPaint();
    void OnMouseMove(UINT flags, POINT client);
    void OnLButtonDown(UINT flags, POINT client);
    void OnCaptureChanged(HWND capture);
    void OnKillFocus(HWND receiving);
    void OnKeyDown(UINT key, UINT flags);
    void OnChar(UINT character, UINT flags);
    void OnSysKeyUp(UINT key, UINT flags);
    void OnWindowPosChanged(WINDOWPOS*) {}
    BOOL OnNcActivate(BOOL active);
    void OnInitMenuPopup(HMENU menu, UINT position, BOOL systemMenu);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    void OnDrawItem(UINT id, DRAWITEMSTRUCT* draw);
    void OnMeasureItem(UINT id, MEASUREITEMSTRUCT* measure);

private:
    void InitDockMenu(Menu* menu);
    static Menu* LoadMenuResource(const char* nameOrNumber, Module* module);
    void ReplaceMenu(Menu* menu);
    // Sets or clears the hot mark or the pressed mark of a position the
    // layouter knows, redrawing its frame when asked.
    void ChangeMark(int position, bool redraw, bool pressedMark, bool on);
    void ForwardButtonDown(UINT flags, POINT client);
    void OpenHotEntry(UINT key, bool* opened);
    bool HandleAltOrEscape(UINT key);
    void OnArrowKey(UINT key);
    RECT ChildIconRect() const;
    void ShowMdiButtons(Window* child);
    void HideMdiButtons();
    bool MdiButtonsShown() const;

    Menu* menu_ = nullptr;
    HFONT font_ = nullptr;
    int textMargin_ = 0;
    int widestWidth_ = 0;
    int widestPosition_ = -1;
    VectorLayouter* layouter_ = nullptr;
    int flags_ = 0;
    int popupSwitch_ = 0;
    int tracking_ = 0;
    int pressedPosition_ = -1;
    DockMenuMDI* mdi_ = nullptr;
    // A child may be closed without a report (through the bar's own close
    // button): its window, kept beside it, says whether it still lives.
    Window* activeChild_ = nullptr;
    HWND activeChildWindow_ = nullptr;
    int keyboardMode_ = 0;
    HWND previousFocus_ = nullptr;
};

} // namespace tyx
