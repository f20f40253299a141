#pragma once
// Property pages and sheets over the common-controls property sheet.
// A PropPage is a framework dialog whose window is one page of a sheet,
// made from a dialog-template resource; the sheet's page notifications
// (PSN_SETACTIVE ... PSN_QUERYCANCEL) reach virtual operations that
// derived pages override. A PropSheet collects the pages' handles (at most
// kMaxPages) and runs the modal sheet.
//
// Binding: a page's window is bound to its PropPage at its WM_INITDIALOG,
// from the page record's lParam; the sheet's window to its PropSheet in the
// sheet callback (PSCB_INITIALIZED). The sheet's own initialisation runs at
// its first WM_SHOWWINDOW.
//
// Ownership: a page added to a sheet becomes the sheet's framework child
// (deleted with it). The sheet destroys the page handles of a run when it
// closes; a page removed before the run has its handle destroyed by
// RemovePage. GUI thread only.

#include "tyx/Dialog.h"
#include "tyx/String.h"

#include <commctrl.h>
#include <prsht.h>

namespace tyx {

class TYX_API PropPage : public Dialog {
    TYX_DISPATCH_CLASS(PropPage)
public:
    // The dialog template is a resource name (UTF-8) or number of the
    // application's module; the tab title its string titleId.
    PropPage(const char* dialogTemplate, UINT titleId, Application* application = nullptr);
    // The tab shows the template's caption.
    explicit PropPage(const char* dialogTemplate, Application* application = nullptr);
    ~PropPage() override;

    // --- Dialog's operations: the sheet makes the page's window ----------------------
    bool Create() override { return false; }
    void CreateWindow(HMENU) override {}
    INT_PTR DoModal() override { return 0; }
    HWND CreateModeless() override { return nullptr; }
    INT_PTR RunModal() override { return 0; }

    // --- The page ---------------------------------------------------------------------------
    // The page handle for a sheet; throws Window::XWindow 32749 or 32748
    // when a class cannot be registered, 32747 when there is no handle.
    virtual HPROPSHEETPAGE CreatePage();
    // CreatePropertySheetPageW of the page record (PSP_USETITLE only with a
    // title), bound to this page.
    virtual HPROPSHEETPAGE CreatePageHandle();
    HPROPSHEETPAGE GetPageHandle() const { return pageHandle_; }
    const String& GetTitle() const { return title_; }

    // --- Notifications: each default leaves its value in DWLP_MSGRESULT --------------
    // and answers 0.
    virtual int OnApply(UINT id, NMHDR* header);         // 1
    virtual int OnHelp(UINT id, NMHDR* header);          // 0
    virtual int OnKillActive(UINT id, NMHDR* header);    // 1
    virtual int OnQueryCancel(UINT id, NMHDR* header);   // 1
    virtual int OnReset(UINT id, NMHDR* header);         // 0
    virtual int OnSetActive(UINT id, NMHDR* header);     // 1
    virtual int OnWizBack(UINT id, NMHDR* header);       // 1
    virtual int OnWizFinish(UINT id, NMHDR* header);     // 1
    virtual int OnWizNext(UINT id, NMHDR* header);       // 1

    // The page record's dialog procedure: binds the page window at
    // WM_INITDIALOG and sets the page up.
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Stores the value as the dialog's message result; 0.
    int Answer(LONG_PTR value);

private:
    HPROPSHEETPAGE pageHandle_ = nullptr;
    String title_;
};

class TYX_API PropSheet : public Dialog {
    TYX_DISPATCH_CLASS(PropSheet)
public:
    enum : int { kMaxPages = 32 };

    // The caption is the string captionId of the application's module. A
    // sheet needs a parent window.
    PropSheet(Window* parent, UINT captionId, Application* application = nullptr);
    ~PropSheet() override;

    // --- Dialog's operations ---------------------------------------------------------------
    bool Create() override { return false; }
    void CreateWindow(HMENU) override {}
    HWND CreateModeless() override { return nullptr; }
    INT_PTR RunModal() override { return 0; }
    // Runs the modal sheet: PropertySheetW's result (positive when a page
    // applied changes); -1, or a sheet without pages, throws Window::XWindow
    // 32746, a class that cannot be registered 32749 or 32748.
    INT_PTR DoModal() override;
    virtual INT_PTR Run();

    // --- Pages ---------------------------------------------------------------------------------
    // Makes the page's handle and adds it (to the showing sheet too); false
    // for a page past kMaxPages.
    bool AddPage(PropPage& page);
    // Before the run the handle leaves the list (and is destroyed); while
    // the sheet shows, only when the sheet confirms. False otherwise.
    bool RemovePage(int index);
    bool RemovePage(PropPage& page);
    // PSM_SETCURSEL's answer; 0 for a page the sheet does not hold.
    LRESULT SetActivePage(int index);
    LRESULT SetActivePage(PropPage& page);
    int GetPageCount() const { return count_; }
    // The handle in that place of the array (places past the count keep
    // what they held); null outside the array.
    HPROPSHEETPAGE GetPageHandle(int index) const;
    const String& GetCaption() const { return caption_; }
    const PROPSHEETHEADERW& GetHeader() const { return header_; }

    // The sheet callback: binds the sheet's window at PSCB_INITIALIZED.
    static int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam);

    // --- Bindings --------------------------------------------------------------------------
    void OnClose();
    LRESULT OnPaint();
    void OnShowWindow(BOOL shown, UINT status);

private:
    int IndexOf(const PropPage& page) const;

    PROPSHEETHEADERW header_{};
    HPROPSHEETPAGE pages_[kMaxPages] = {};
    int count_ = 0;
    int firstShow_ = 1;
    String caption_;
};

} // namespace tyx
