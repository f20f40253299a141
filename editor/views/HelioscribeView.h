#pragma once
// The main view: the view of the main document whose window is the main
// frame's MDI client area, the image windows being its MDI children.
//
// MDIClientView joins the framework's view and MDI client: commands and
// command states without a control go to the view's own bindings and then
// to its document, the rest to the MDI client; two left clicks on the
// empty area within the double-click time post AppFrameMessage::OpenDialog
// to the frame (ClickPair).
//
// HelioscribeView paints the empty area in the application-workspace
// colour. GUI thread only.

#include "views/ClickPair.h"

#include "tyx/Gdi.h"
#include "tyx/MDIClient.h"
#include "tyx/View.h"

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

    // --- Own bindings -----------------------------------------------------------------
    // Code 5: whether the window is the view's or inside it.
    UINT OnOwnsWindow(UINT code, LPARAM window);
    void OnLeftButtonDown(UINT keys, POINT at);

private:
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
    // The background is painted in Paint.
    BOOL OnEraseBackground(HDC dc);

private:
    tyx::Brush brush_;
};
