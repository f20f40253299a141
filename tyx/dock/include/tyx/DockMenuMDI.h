#pragma once
// DockMenuMDI: the small child window of the dockable menu bar that holds
// the maximised MDI child's minimise, restore and close buttons, in that
// order, each as wide and high as a small caption button; a two-pixel gap
// separates close from restore. A button acts on release: the button that
// is pressed when the mouse button goes up sends its system command to the
// child; sliding onto another button presses that one instead, and leaving
// the window releases everything and sends nothing. The glyphs are the
// framework library's bitmaps 204 (minimise) and 205 (restore), stretched
// to the button; the close glyph is a cross drawn on the spot.
//
// The bar creates, shows, hides and places the window; the window keeps
// its own size whatever it is moved with. GUI thread only.

#include "tyx/CountedRef.h"
#include "tyx/Window.h"

#include <vector>

namespace tyx {

class Bitmap;
class Dc;

class TYX_API SystemButtonInfo {
public:
    // Bit 0 of the kind: the glyph is a drawn cross.
    static constexpr int kDrawnCross = 0x1;

    explicit SystemButtonInfo(Module* module);
    virtual ~SystemButtonInfo();
    SystemButtonInfo(const SystemButtonInfo&) = delete;
    SystemButtonInfo& operator=(const SystemButtonInfo&) = delete;

    // The bitmap resource from the module given, else the button's own;
    // nothing without either or when the resource is missing.
    void LoadBitmap(int resourceId, Module* module);
    // White, and a black cross two pixels wide from 5 pixels inside each
    // corner, into the bitmap selected in the memory DC.
    static void DrawCloseGlyph(Dc& dc, Bitmap& target);

    Bitmap* bitmap = nullptr;
    bool enabled = true;
    bool pressed = false;
    Module* module = nullptr;
    int kind = 0;
};

class TYX_API DockMenuMDI : public Window {
    TYX_DISPATCH_CLASS(DockMenuMDI)
public:
    enum Button : int { kMinimize = 0, kRestore = 1, kClose = 2, kButtonCount = 3 };
    // The glyphs' bitmap resources in the framework library.
    static constexpr int kMinimizeGlyph = 204;
    static constexpr int kRestoreGlyph = 205;

    // A child of the bar, made with the bar's children; a null module means
    // the parent's.
    DockMenuMDI(Window* parent, Module* module);
    ~DockMenuMDI() override;

    void SetupWindow() override;

    // --- Buttons ---------------------------------------------------------------------
    // Iconic width and height of a button: the small caption button's, or
    // SM_CXMENUSIZE by SM_CYMENUSIZE when the system cannot tell.
    static void GetButtonMetrics(int* cx, int* cy);
    void RefreshMetrics();
    int GetButtonWidth() const { return buttonWidth_; }
    int GetButtonHeight() const { return buttonHeight_; }
    // (3 cx + 2, cy).
    SIZE GetSize() const;
    // Client coordinates; empty for an index outside 0 .. 2.
    RECT GetButtonRect(int index) const;
    RECT GetButtonRectOf(const SystemButtonInfo* button) const;
    // The first button that holds the client point; -1.
    int HitButton(const POINT* client) const;
    SystemButtonInfo* GetButton(int index) const;
    // SC_MINIMIZE, SC_RESTORE, SC_CLOSE; 0 for any other index.
    static UINT CommandOf(int index);

    void SetSystemButtonState(int index, bool enabled);
    void SetMinimizeState(bool enabled) { SetSystemButtonState(kMinimize, enabled); }
    void SetRestoreState(bool enabled) { SetSystemButtonState(kRestore, enabled); }
    void SetCloseState(bool enabled) { SetSystemButtonState(kClose, enabled); }
    void SetButtonPressed(int index, bool pressed);
    void TogglePressed(int index);
    void ReleaseAll();
    int FindPressed() const;
    bool IsButtonEnabled(int index) const;
    // WM_SYSCOMMAND with the button's command and the cursor position to
    // the child; nothing without one.
    void ExecuteButton(int index);

    // --- Child and visibility ------------------------------------------------------
    void SetChild(Window* child);
    Window* GetChild() const { return child_; }
    // Enables all three buttons for the child.
    void UpdateButtonStates();
    void Show();
    void Hide();
    bool IsShown() const { return visible_; }

    // --- Painting ----------------------------------------------------------------------
    void PaintButtons(Dc& dc);
    void DrawButton(Dc& dc, int index);
    void DrawDisabledButton(Dc& dc, int index);
    void DrawRaisedFrame(Dc& dc, const RECT& rect);
    void DrawSunkenFrame(Dc& dc, const RECT& rect);

    // --- Own bindings -----------------------------------------------------------------
    void OnPaint();
    void OnWindowPosChanging(WINDOWPOS* position);
    void OnLButtonDown(UINT flags, POINT client);
    void OnMouseMove(UINT flags, POINT client);
    void OnLButtonUp(UINT flags, POINT client);
    void OnLButtonDblClk(UINT flags, POINT client);

private:
    void CreateButtons();
    void InvalidateButton(int index);
    // The glyph stretched to the button's size, in a bitmap compatible
    // with the DC; the caller deletes it.
    HBITMAP StretchedGlyph(Dc& dc, int index);

    std::vector<CountedRef<SystemButtonInfo>> buttons_;
    Window* child_ = nullptr;
    int buttonWidth_ = -1;
    int buttonHeight_ = -1;
    bool visible_ = false;
};

} // namespace tyx
