#pragma once
// The small owner-drawn push buttons in the decoration strip of a docked
// pane: DockButton paints the 12 x 12 button's 3D frame and knows the
// dockable it belongs to; DockCloseButton adds the cross picture, or hands
// its whole painting to a drawing object registered as "dock.close.button";
// DockExpandButton adds the triangle that follows the pane's side and its
// expanded state. Clicks reach the parent as WM_COMMAND BN_CLICKED; the
// parent reflects WM_DRAWITEM back to the button.
//
// A close button may stand without a dockable (in a status-bar pane, say):
// it then draws its picture grayed unless a drawing object paints it. An
// expand button needs its dockable: built without one it has no pictures
// and draws only its frame. GUI thread only.

#include "tyx/Control.h"
#include "tyx/Utility.h"

namespace tyx {

class Bitmap;
class Dc;
class DockControlInterface;

// What the close button hands a registered "dock.close.button" object, in
// this order. Pointers are valid during the call only.
struct TyxUIDrawRequest {
    UINT action;         // itemAction
    UINT state;          // itemState (ODS_SELECTED: pressed)
    UINT itemId;         // itemID
    UINT controlType;    // CtlType
    UINT controlId;      // CtlID
    HWND window;         // the button
    RECT* rect;          // the item rectangle
    Dc* dc;              // the item's context
    void* reserved;      // null
    Bitmap* bitmap;      // the button's own picture when built with an id above 0, else null
    COLORREF background; // COLOR_BTNFACE
};
using UIDrawInfo = TyxUIDrawRequest;

class TYX_API DockButton : public Control {
    TYX_DISPATCH_CLASS(DockButton)
public:
    static constexpr int kSize = 12;

    // Hidden owner-drawn BUTTON child; the parent shows it when it places it.
    DockButton(Window* parent, int commandId, DockControlInterface* control);

    DockControlInterface* GetDockControl() const { return control_; }

    const wchar_t* GetClassName() const override;
    // 12 x 12 once created.
    void SetupWindow() override;
    // The frame: sunken while pressed, else raised.
    void DrawItem(DRAWITEMSTRUCT* item) override;

    static void DrawRaisedFrame(Dc& dc, const RECT* rect);
    static void DrawSunkenFrame(Dc& dc, const RECT* rect);
    static void Draw3dFrame(Dc& dc, const RECT* rect, COLORREF light, COLORREF dark, bool raised);

private:
    DockControlInterface* control_;
};

class TYX_API DockCloseButton : public DockButton {
    TYX_DISPATCH_CLASS(DockCloseButton)
public:
    // A bitmap id below 1 takes the library's cross (206) and reads back
    // -1; another id is loaded from the module given, else the button's own.
    DockCloseButton(Window* parent, int commandId, DockControlInterface* control, int bitmapId,
                    Module* module = nullptr);
    ~DockCloseButton() override;

    int GetBitmapId() const { return bitmapId_; }
    Bitmap* GetBitmap() const { return bitmap_; }

    // A "dock.close.button" object registered now paints everything;
    // otherwise the frame and the picture, grayed without a dockable or
    // while closing is disabled.
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    Bitmap* bitmap_;
    int bitmapId_;
};

class TYX_API DockExpandButton : public DockButton {
    TYX_DISPATCH_CLASS(DockExpandButton)
public:
    DockExpandButton(Window* parent, int commandId, DockControlInterface* control);
    ~DockExpandButton() override;

    // Top and bottom: left when expanded, else right; left and right sides:
    // up when expanded, else down. Null without a dockable.
    Bitmap* GetCurrentBitmap() const;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    enum Picture : int { kArrowUp = 200, kArrowDown = 201, kArrowRight = 202, kArrowLeft = 203 };

private:
    void LoadBitmaps();

    Bitmap* left_ = nullptr;
    Bitmap* right_ = nullptr;
    Bitmap* up_ = nullptr;
    Bitmap* down_ = nullptr;
};

} // namespace tyx
