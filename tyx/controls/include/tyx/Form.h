#pragma once
// Form: a child window made from a dialog template: a modeless dialog
// without frame that lives inside another window (a frame, a view, a
// dialog, another form, a tab page) and hosts controls. Its window class is
// "TYX:Form", the system dialog class under the framework's name. The
// template is a "Dialog" resource of the form's module, or an empty
// template built from the form's own style, place and size (in the
// parent's font when the style asks for DS_SETFONT and the parent has
// one). The creation hook binds the new window to the form before its
// first message; WM_INITDIALOG sets up the framework children, bound to
// the template's controls by id.
//
// The form fills its background with its own colour once one is set
// ("BACKGROUND", back with "DEFAULT"), else follows the button-face colour;
// with themed controls on (tab pages) buttons and statics get the themed
// parent background. It reflects the framework colour message to its
// controls, and a form inside a form or a dialog passes WM_COMMAND,
// WM_NOTIFY and the command-state requests (0x7FFF) up to it, so the outer
// one handles them; GetDlgItem searches nested forms and dialogs. It runs
// the dialog keys. GUI thread only.

#include "tyx/Control.h"

namespace tyx {

class Brush;
struct DialogTemplateHeader;

class TYX_API Form : public Control {
    TYX_DISPATCH_CLASS(Form)
public:
    enum : UINT { kTemplateWindow = 0x4 };
    // frameFromTemplate: the parent takes the template's frame styles and
    // caption when the form is created.
    enum : int { kFrameFromTemplate = 1 };

    // --- Construction ------------------------------------------------------------------
    // From the "Dialog" resource templateId of the module, created with the
    // parent (visible, clipping) as its template says.
    Form(Window* parent, long long templateId, Module* module = nullptr, int frameFromTemplate = 0);
    // At the given place; the style loses WS_BORDER and becomes a visible,
    // clipping child. A negative template id: the empty template.
    Form(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
         long long templateId, Module* module = nullptr, int frameFromTemplate = 0);
    ~Form() override;

    // --- Window's and Control's operations ----------------------------------------------
    // Throws Window::XWindow 32749 (the form's class), 32748 (a child's
    // class) or 32747 (no window); an exception raised while the window was
    // set up comes out here, the window gone.
    bool Create() override;
    bool PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Themed buttons and statics, else Window::DefaultHandler.
    LRESULT DefaultHandler() override;
    HWND GetDlgItem(int id) const override;
    void FillWindowClass(WNDCLASSW& windowClass) const override;
    const wchar_t* GetClassName() const override { return L"TYX:Form"; }
    // "BACKGROUND" and "DEFAULT" (true); any other key false.
    bool SetColor(const char* key, COLORREF colour) override;
    // "BACKGROUND": the background colour; else Control's answer.
    COLORREF GetColor(const char* key) const override;

    // --- Form's own operations --------------------------------------------------------------
    // At WM_INITDIALOG: the framework children, then the window counts as
    // created; TRUE.
    virtual BOOL InitDialog(LPARAM param);
    void UseSystemBackground();
    HWND GetItemHandle(int id) const { return GetDlgItem(id); }
    void NextControl();
    void PreviousControl();
    void FocusControl(Window* control);
    void FocusItem(int id);
    void SetThemedControls(bool themed) { themedControls_ = themed ? 1 : 0; }
    bool HasSystemBackground() const { return systemBackground_ != 0; }
    long long GetTemplateId() const { return templateId_; }

    // --- Win32 entries ----------------------------------------------------------------------
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // --- Bindings ---------------------------------------------------------------------------------
    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    BOOL OnEraseBackground(HDC dc);
    void OnSysColorChange();
    LRESULT OnCtlColorDialog(WPARAM wParam, LPARAM lParam);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

protected:
    // The template to create from (malloc'ed), with the class "TYX:Form";
    // installs the creation hook. Null for none.
    void* PrepareTemplate(const void* dialogTemplate);
    // The parent takes the template's frame styles and caption.
    void AdoptTemplateFrame(const DialogTemplateHeader& header);

private:
    // The empty template of the form's style, place and size; null when
    // the memory cannot be had.
    void* BuildTemplate();
    void ReplaceBrush(COLORREF colour);
    void DeleteThemedBrush();

    Brush* backgroundBrush_ = nullptr;
    HBRUSH themedBrush_ = nullptr;
    long long templateId_;
    int frameFromTemplate_;
    COLORREF backgroundColour_;
    int systemBackground_ = 1;
    int themedControls_ = 0;
};

} // namespace tyx
