#pragma once
// The main view: the view of the main document whose window is the main
// frame's MDI client area, the image windows being its MDI children.
//
// MDIClientView joins the framework's view and MDI client: commands and
// command states without a control go to the view's own bindings and then
// to its document, the rest to the MDI client; an image window's
// activation goes to the frame's dock manager; two left clicks on the
// empty area within the double-click time post AppFrameMessage::OpenDialog
// to the frame (ClickPair).
//
// HelioscribeView paints the empty area in the application-workspace
// colour and makes two panes in the frame's docking when the frame sends
// AppFrameMessage::CreatePanes: the text-output pane (402, docked at the
// bottom, hidden until text arrives) and the task-list pane (405, floating,
// hidden). The panes stay with the dock manager; the view does not delete
// them.
//
// GUI thread only; text from other threads arrives as posted messages.

#include "views/ClickPair.h"

#include "tyx/Gdi.h"
#include "tyx/MDIClient.h"
#include "tyx/View.h"

namespace tyx {
class DockManager;
}
class OutputDlg;
class ProgressDlg;

class MDIClientView : public tyx::View, public tyx::MDIClient {
    TYX_DISPATCH_CLASS(MDIClientView)
public:
    MDIClientView(tyx::Document* document, tyx::Window* parent);
    ~MDIClientView() override;

    const char* GetTypeName() const override { return "MDIClient View"; }
    tyx::Window* GetWindow() override { return this; }
    bool CanClose() override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    LRESULT EnableCommand(tyx::CommandEnabler* enabler) override;
    void OnChildActivated(tyx::MDIChild* child, int showState) override;
    void OnChildDeactivated(tyx::MDIChild* child, int showState) override;

    // --- Own bindings -----------------------------------------------------------------
    // Code 5: whether the window is the view's or inside it.
    UINT OnOwnsWindow(UINT code, LPARAM window);
    void OnLeftButtonDown(UINT keys, POINT at);

    tyx::DockManager* GetDockManager() const { return dockManager_; }

protected:
    void SetDockManager(tyx::DockManager* manager) { dockManager_ = manager; }

private:
    tyx::DockManager* dockManager_ = nullptr;
    ClickPair clicks_;
};

class HelioscribeView : public MDIClientView {
    TYX_DISPATCH_CLASS(HelioscribeView)
public:
    HelioscribeView(tyx::Document* document, tyx::Window* parent);
    ~HelioscribeView() override;

    void Paint(tyx::Dc& dc, bool erase, RECT& update) override;

    // --- Own bindings -----------------------------------------------------------------
    UINT OnContentsInitialised(UINT code, LPARAM hint);
    // lParam the frame's dock manager; nothing for null.
    LRESULT OnCreatePanes(WPARAM, LPARAM manager);
    // lParam the text; wParam 1: a heap copy (new[]) freed here.
    LRESULT OnOutputText(WPARAM owned, LPARAM text);
    LRESULT OnClearOutput(WPARAM, LPARAM);
    // The background is painted in Paint.
    BOOL OnEraseBackground(HDC dc);

    OutputDlg* GetOutputPane() const { return outputPane_; }
    ProgressDlg* GetTaskPane() const { return taskPane_; }

private:
    tyx::Brush brush_;
    OutputDlg* outputPane_ = nullptr;
    ProgressDlg* taskPane_ = nullptr;
};
