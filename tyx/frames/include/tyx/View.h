#pragma once
// Views: what shows a document and receives its notifications. View is the
// part every view shares: the document it shows (not owned), an optional
// attachment it owns, and the typed handlers of the framework's
// notification codes 1 to 4 (0x7E03, keyed by code). WindowView is a view
// that is a framework Window, FormView one that is a Form made from a
// dialog template; both also answer code 5 (does it own a window) and send
// the commands and command states they do not take themselves to their
// document, which puts the document between the focused window and the
// application in the routes. A view does not add itself to
// its document (the standard template or the application does); its
// destructor removes it. GUI thread only.

#include "tyx/Form.h"
#include "tyx/Window.h"

namespace tyx {

class Document;

// An object a view owns and deletes through this destructor.
class TYX_API ViewAttachment {
public:
    virtual ~ViewAttachment();
};

class TYX_API View : public virtual Dispatch {
    TYX_DISPATCH_CLASS(View)
public:
    // Copied into each new view's value; 32768 at start.
    static int DefaultValue;

    explicit View(Document* document);
    // Deletes the attachment, then leaves the document (which may close
    // and delete the document).
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // 0x7E03 (code, hint) through the view's own table; no window needed.
    static DispatchResult SendViewEvent(View* view, UINT code, LPARAM hint);

    virtual ViewAttachment* GetAttachment() const { return attachment_; }
    virtual const char* GetTypeName() const = 0;
    // The view's window; null for a view without one.
    virtual Window* GetWindow() { return nullptr; }
    // The handlers of codes 1 to 4; each answers 1 here.
    virtual UINT OnViewAdded(UINT code, LPARAM hint);
    virtual UINT OnViewRemoved(UINT code, LPARAM hint);
    virtual UINT OnUpdateContents(UINT code, LPARAM hint);
    virtual UINT OnDocumentClosed(UINT code, LPARAM hint);

    // Null once the document went or let the view go.
    Document* GetDocument() const { return document_; }
    // Deletes the previous attachment.
    void SetAttachment(ViewAttachment* attachment);
    int GetValue() const { return value_; }
    void SetValue(int value) { value_ = value; }

private:
    friend class Document;

    Document* document_;
    ViewAttachment* attachment_ = nullptr;
    int value_;
};

class TYX_API WindowView : public View, public virtual Window {
    TYX_DISPATCH_CLASS(WindowView)
public:
    // A child of the parent (made with it), no text, the module of the
    // document manager's application.
    WindowView(Document* document, Window* parent);
    // The window goes first, then the view leaves its document.
    ~WindowView() override;

    const char* GetTypeName() const override { return "Window View"; }
    Window* GetWindow() override { return this; }

    // --- Window's operations -----------------------------------------------------------
    // The window's children and the document agree.
    bool CanClose() override;
    // Menu, accelerator and tool-bar commands: the view's own binding, then
    // the document; control commands and the rest take Window's route.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // The view's own binding, else the document's answer.
    LRESULT EnableCommand(CommandEnabler* enabler) override;

    // Code 5: 1 when the window is the view's or inside it.
    UINT OnOwnsWindow(UINT code, LPARAM hwnd);

    // What the window views share. A command without a control: the
    // window's own binding, else the document's answer; {0, 0} when
    // neither takes it (the caller goes on with Window's route).
    static DispatchResult ViewCommand(Window& window, Document* document, UINT id, HWND control, UINT code);
    // The window's own command-state binding, else the document's.
    static LRESULT ViewCommandState(Window& window, Document* document, CommandEnabler* enabler);
    // 1 when hwnd is the window or inside it.
    static UINT WindowOwns(const Window& window, HWND hwnd);
};

class TYX_API FormView : public Form, public View {
    TYX_DISPATCH_CLASS(FormView)
public:
    // A form of the "Dialog" resource numbered as the document's resource
    // id (the empty template without one), a child of the parent, no text,
    // at the default place, in the module of the document manager's
    // application.
    FormView(Document* document, Window* parent);
    FormView(long long templateId, Document* document, Window* parent);
    // The view leaves its document first, then the form goes.
    ~FormView() override;

    const char* GetTypeName() const override { return "Form View"; }
    Window* GetWindow() override { return this; }

    // --- Window's operations, as a window view's -------------------------------------------
    bool CanClose() override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    LRESULT EnableCommand(CommandEnabler* enabler) override;

    // Code 5: 1 when the window is the form or inside it.
    UINT OnOwnsWindow(UINT code, LPARAM hwnd);
};

} // namespace tyx
