#pragma once
// DockDialog: a dialog template turned into a dockable pane, a modeless
// child dialog (WS_POPUP gives way to WS_CHILD, in the window's style and
// in the template's) that the docking system puts into dock bars and
// floating frames and moves between them. It fixes the default size limits
// and sizes of a docked pane and how it re-sizes itself when it changes
// between horizontal and vertical bars; subclasses change the limits and
// the size negotiation.
//
// Keys: the frame's accelerators are offered first, so they work while the
// pane has the focus; the rest goes to the dialog's keyboard navigation.
// Enter, Esc and WM_CLOSE reach OnOKHook and OnCancelHook but never close
// the pane.
//
// The owner constructs, adds (DockManager::AddControl) and deletes the pane;
// the area that takes it creates its window. GUI thread only.

#include "tyx/Dialog.h"
#include "tyx/DockControl.h"

namespace tyx {

class TYX_API DockDialog : public Dialog, public DockControlInterface {
    TYX_DISPATCH_CLASS(DockDialog)
public:
    // From the module's template resource (a UTF-8 name or a number).
    DockDialog(Window* parent, const char* nameOrNumber, Module* module = nullptr);
    // From a copy of an in-memory template.
    DockDialog(const void* dialogTemplate, Window* parent, Module* module = nullptr);
    ~DockDialog() override;

    // --- Dialog's operations ------------------------------------------------------------
    // The frame's accelerators, then IsDialogMessageW of the pane.
    bool PreTranslateMessage(MSG* msg) override;
    void SetupWindow() override;
    // The dialog's template, its style a child's.
    const void* PrepareTemplate() override;

    // --- DockControlInterface ----------------------------------------------------------
    // Modes (compared as unsigned 16-bit): 0 a clamped width, 1 a clamped
    // height, 6 and 7 collapsed, 8, 10 and 11 both clamped, 9 the current
    // size, 12 and 13 the horizontal and vertical default; the others (0, 0).
    void CalcSize(const SIZE* available, SIZE* out, int mode) override;
    void GetSize(RECT* out) const override;
    void SetPosition(const POINT* position, bool show) override;
    void SetSize(const SIZE* size, bool show) override;
    COLORREF GetBackgroundColor() const override;
    bool OnIdle(int count) override;
    bool IsCreated() const override;
    // The modeless dialog (Dialog::Create); the keyboard focus stays where
    // it was.
    bool Create() override;
    void Show(bool show) override;
    // The default size of the new orientation, unless the pane kept it
    // (top and bottom, left and right); nothing when floating.
    void SetDockState(int previousSide) override;
    void RefreshBackground(WPARAM wParam, const char* section) override;
    using Dialog::OnIdle;
    using Window::Show;

    // --- Own bindings ---------------------------------------------------------------
    // WM_CLOSE: nothing; the docking system hides panes.
    void OnPaneClose();

    // --- Size limits and defaults ---------------------------------------------------
    virtual int GetMaxWidth() const { return 300; }
    virtual int GetMinWidth() const { return 50; }
    virtual int GetMaxHeight() const { return 350; }
    virtual int GetMinHeight() const { return 30; }
    // (GetMaxWidth - 100, GetMinHeight + 20).
    virtual SIZE GetHorizontalSize() const;
    // (GetMinWidth, GetMaxHeight - 100).
    virtual SIZE GetVerticalSize() const;
    // (0, 0); for subclasses.
    virtual SIZE GetExtraSize1() const { return SIZE{}; }
    virtual SIZE GetExtraSize2() const { return SIZE{}; }

private:
    void InitDockDialog();
    SIZE CurrentSize() const;
};

} // namespace tyx
