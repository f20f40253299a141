#pragma once
// Dialog: a Window whose HWND the Win32 dialog manager makes from an
// in-memory template, modally (DoModal) or modelessly (Create). The template
// is the module's "Dialog" resource, loaded again at every run, or the copy
// of a template given at construction, which the dialog owns.
//
// The object is bound to its HWND before the first message through a WH_CBT
// hook of the creating thread: the first window of the dialog class
// "#32770" that the thread creates after the hook is set becomes the
// dialog's, so every message (WM_INITDIALOG included) takes the framework's
// message path. The hook and its record are removed when the dialog call
// returns, also when the dialog manager failed before it made the window.
// Items whose class is a name beginning with '{' are left out of the window
// and kept in the stored template.
//
// A modal dialog ends with Destroy (EndDialog); its children are created
// again at the next run. A modeless dialog with the auto-delete flag (set
// for dialogs made from a template) is deleted by the application after the
// message that closed it. GUI thread only; one dialog at a time may be in
// creation on a thread.

#include "tyx/Window.h"

namespace tyx {

class TYX_API Dialog : public Window {
    TYX_DISPATCH_CLASS(Dialog)
public:
    enum : UINT {
        kTemplateFromResource = 0x4,
    };

    // --- Construction ------------------------------------------------------------
    // From the module's "Dialog" resource: a UTF-8 name, or a number
    // (MAKEINTRESOURCEA). Not auto-deleted.
    Dialog(Window* parent, const char* nameOrNumber, Module* module = nullptr);
    // From a copy of the template (either layout); style and extended style
    // are taken from it. Auto-deleted when modeless and closed.
    Dialog(const void* dialogTemplate, Window* parent, Module* module = nullptr);
    ~Dialog() override;

    // --- Window's operations -------------------------------------------------------
    // Creates the modeless dialog; throws Window::XWindow 32749, 32748 or 32747.
    bool Create() override;
    // Destroy(IDCANCEL).
    bool Destroy() override;
    bool Close(int result) override;
    // Accelerators, the MDI system keys when the parent is the active MDI
    // child, then the dialog keys.
    bool PreTranslateMessage(MSG* msg) override;
    // Also looks into child dialogs and forms, in child order.
    HWND GetDlgItem(int id) const override;
    void FillWindowClass(WNDCLASSW& windowClass) const override;
    // The dialog class, atom 32770.
    const wchar_t* GetClassName() const override;

    // --- Dialog's own operations -------------------------------------------------
    // Runs the dialog and returns the value given to EndDialog; -1 throws
    // Window::XWindow 32746; a handler's exception comes out here.
    virtual INT_PTR DoModal();
    // At WM_INITDIALOG: reads the window back, InitDialog, the framework
    // children (Window::XWindow 32745 when one fails); 1.
    virtual BOOL OnInitDialog(HWND focus);
    virtual void OnOKHook();
    virtual void OnCancelHook();
    // Default processing; subclasses return a brush.
    virtual HBRUSH CtlColorDialog(HDC dc, HWND dialog);
    // The stored template becomes the module's resource; then PrepareTemplate.
    virtual const void* TemplateFromResource(const char* nameOrNumber);
    // The template to create from, without '{' items (the stored one when it
    // has none); installs the creation hook. Null without a template.
    virtual const void* PrepareTemplate();
    virtual HWND CreateModeless();
    virtual INT_PTR RunModal();
    // For subclasses; the result is not used.
    virtual BOOL InitDialog();

    // Modal: EndDialog with the result (children marked to be made again);
    // modeless: Window::Destroy.
    virtual bool Destroy(int result);

    // --- Data ----------------------------------------------------------------------------
    const void* GetTemplate() const { return template_; }
    // The template's resource name (UTF-8) or number; null for a dialog
    // made from a template in memory.
    const char* GetTemplateName() const { return templateName_; }
    bool IsModal() const { return modal_ != 0; }
    // The WM_INITDIALOG parameter of the next run.
    void SetInitParam(LPARAM param) { initParam_ = param; }
    // The small icon from the module (null: the framework library's); false,
    // and the current icon kept, when it does not load.
    bool SetSmallIcon(const wchar_t* nameOrNumber, Module* module = nullptr);

    // --- Win32 entries ---------------------------------------------------------------
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);

    // --- What dialogs and forms share ------------------------------------------------------
    // Sets the creation hook for the calling thread: the first window of the
    // class (a name) that the thread creates from then on is bound to
    // window (SubclassHandle), and the hook removes itself. A second call
    // on the thread replaces the first.
    static void AwaitCreation(Window* window, const wchar_t* className);
    // Removes the hook while it still waits for window (the dialog manager
    // failed before it made the window).
    static void EndAwaitCreation(Window* window);
    // GetDlgItem of window, else of its child dialogs and forms in child
    // order (each asked with its own GetDlgItem); null when none has it.
    static HWND FindItem(const Window& window, int id);
    // The window's accelerators, the MDI system keys when its parent is the
    // active MDI child, then the dialog keys.
    static bool TranslateDialogKeys(Window& window, MSG* msg);
    // Window::XWindow 32749 when the window's class cannot be registered,
    // 32748 (about the window given) when a child's cannot.
    static void RegisterClasses(Window& window, Window* reportedForChild);
    // The arrows in a group of radio buttons. The dialog manager moves the
    // focus to the next button of the group but clicks it only when it is
    // an automatic radio button; a plain one, which its owner checks when
    // it hears the click, would get the focus and stay unchecked. While a
    // dialog or form of the thread holds them (from its set-up to its
    // destruction), a message filter of the thread's dialog keys moves the
    // focus itself and clicks the button it lands on when that is not
    // checked, automatic or plain: the arrow selects, as in Windows.
    static void HoldRadioArrows(Window* window);
    static void ReleaseRadioArrows(Window* window);
    // The rule for one key message seen by IsDialogMessageW: true when it
    // was an arrow that moved onto a radio button (and is used up).
    static bool MoveInRadioGroup(const MSG* msg);
    static LRESULT CALLBACK RadioArrowFilter(int code, WPARAM wParam, LPARAM lParam);
    // After the modeless dialog call that made (or not) the window's HWND:
    // a failure parked while it was set up is raised again, the window
    // gone; without a bound window Window::XWindow 32747 (a window made but
    // not bound is destroyed). Otherwise the window is read back; true.
    static bool EndModelessCreation(Window& window, HWND made);

    // --- Bindings (subclasses chain to them) ---------------------------------------------
    void OnClose();
    void OnOK();
    void OnCancel();
    LRESULT OnCtlColorDlg(WPARAM dc, LPARAM dialog);

protected:
    // For dialogs whose window another creator runs (property sheets).
    void SetModal(bool modal) { modal_ = modal ? 1 : 0; }

private:
    HINSTANCE Instance() const;
    HWND OwnerHandle() const;
    // The template for this run: from the resource or the stored one.
    const void* TemplateForRun();
    // After the dialog call: the hook removed if the dialog manager never
    // reached it, a template made for this run freed.
    void EndRun(const void* run);
    // Removes this dialog's creation hook when the dialog manager never
    // reached it.
    void RemoveCreationHook();
    // The delete rule after closing.
    void DeleteWhenGone();
    // Parks the exception being handled and ends a modal run.
    void ParkFailure();

    void* template_ = nullptr;
    const char* templateName_ = nullptr;  // owned UTF-8 copy, or a number
    LPARAM initParam_ = 0;
    int modal_ = 0;
    HICON smallIcon_ = nullptr;
};

// Centres the first top-level dialog that the calling thread sets up while
// the object lives (the box of MessageBoxW, a common dialog) over the
// owner's top-level window, on the work area of its monitor
// (Window::CenterOver), once the dialog has placed itself and before it
// shows. Win32 puts such dialogs in the middle of the screen, away from a
// main window that is elsewhere, or over its edge. Without an owner
// nothing moves. Lives on the stack of the call that shows the dialog;
// such calls nest.
class TYX_API NextDialogCentred {
public:
    explicit NextDialogCentred(HWND owner);
    ~NextDialogCentred();
    NextDialogCentred(const NextDialogCentred&) = delete;
    NextDialogCentred& operator=(const NextDialogCentred&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    HWND owner_;
    HHOOK hook_ = nullptr;
    NextDialogCentred* outer_ = nullptr;  // the call this one runs inside
    bool done_ = false;
};

} // namespace tyx
