// Views: the notification handlers, the view's attachment and its document,
// and the window and form views' part in command routing.

#include "tyx/View.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/Document.h"
#include "tyx/Links.h"

namespace tyx {

// Implements views, which link a document to what shows it. A view answers events the document
// sends under kViewMessage, and command routing runs through two static helpers of WindowView that
// FormView also uses: the window's own bindings are tried first, then the document, and for
// commands the base class's OnCommand last. A view is constructed with its document, which may be
// null, and detaches from it in its destructor. It owns its attachment.
ViewAttachment::~ViewAttachment() = default;

// --- View ------------------------------------------------------------------------------------

int View::DefaultValue = 32768;

TYX_DISPATCH_TOKEN(View)

void* View::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

void View::RegisterEvents() {
    // AddLink is given the addresses of these links, so they are static: built once and still
    // there after the function returns.
    static LinkTyxNotifyView<View> added(&View::OnViewAdded);
    static LinkTyxNotifyView<View> removed(&View::OnViewRemoved);
    static LinkTyxNotifyView<View> contents(&View::OnUpdateContents);
    static LinkTyxNotifyView<View> closed(&View::OnDocumentClosed);
    AddLink(EventKey(Document::kViewMessage, Document::kViewAdded, Document::kViewAdded, 0), &added);
    AddLink(EventKey(Document::kViewMessage, Document::kViewRemoved, Document::kViewRemoved, 0), &removed);
    AddLink(EventKey(Document::kViewMessage, Document::kContentsInitialised, Document::kContentsInitialised, 0),
            &contents);
    AddLink(EventKey(Document::kViewMessage, Document::kDocumentClosed, Document::kDocumentClosed, 0), &closed);
}

// The default is copied here, so changing DefaultValue later affects only views constructed
// afterwards.
View::View(Document* document) : document_(document), value_(DefaultValue) {}

View::~View() {
    delete attachment_;
    attachment_ = nullptr;
    // document_ is cleared before RemoveView is called, so the view no longer points to its
    // document while that call runs. A view without a document skips the step.
    if (Document* document = document_) {
        document_ = nullptr;
        document->RemoveView(this);
    }
}

// A null view counts as an unhandled event, {0, 0}, so callers need not test for it.
DispatchResult View::SendViewEvent(View* view, UINT code, LPARAM hint) {
    return view ? view->DispatchEvent(Document::kViewMessage, code, hint) : DispatchResult{0, 0};
}

void View::SetAttachment(ViewAttachment* attachment) {
    // Without this test, setting the current attachment again would delete the object and then
    // keep a dangling pointer to it. Passing null just drops the current one.
    if (attachment == attachment_)
        return;
    delete attachment_;
    attachment_ = attachment;
}

// Like the three handlers below, ignores its arguments and answers 1, so the event gets a nonzero
// result.
UINT View::OnViewAdded(UINT, LPARAM) { return 1; }

UINT View::OnViewRemoved(UINT, LPARAM) { return 1; }

UINT View::OnUpdateContents(UINT, LPARAM) { return 1; }

UINT View::OnDocumentClosed(UINT, LPARAM) { return 1; }

// --- WindowView ----------------------------------------------------------------------------

namespace {

// Walks from document to manager to application; a null at either of the first two steps gives
// null.
Module* managersApplication(Document* document) {
    DocManager* manager = document ? document->GetDocManager() : nullptr;
    return manager ? manager->GetApplication() : nullptr;
}

} // namespace

TYX_DISPATCH_TOKEN(WindowView)

void* WindowView::CastTo(tyx::ClassToken token) {
    if (token == ClassToken())
        return this;
    // The cast comes before the conversion to void*, because the View part may lie at another
    // address than the whole object and a void* can't be adjusted afterwards.
    if (token == View::ClassToken())
        return static_cast<View*>(this);
    return Window::CastTo(token);
}

void WindowView::RegisterEvents() {
    static LinkTyxNotifyView<WindowView> owns(&WindowView::OnOwnsWindow);
    AddLink(EventKey(Document::kViewMessage, Document::kOwnsWindow, Document::kOwnsWindow, 0), &owns);
    View::RegisterEvents();
    Window::RegisterEvents();
}

WindowView::WindowView(Document* document, Window* parent) : View(document) {
    Window::Init(parent, nullptr, managersApplication(document));
}

WindowView::~WindowView() {
    // An exception leaving a destructor would terminate the program, so one thrown by Destroy is
    // handed to ParkException instead.
    if (Window::GetHandle()) {
        try {
            Window::Destroy();
        } catch (...) {
            ParkException();
        }
    }
}

bool WindowView::CanClose() {
    Document* document = GetDocument();
    // The document is asked only once the window has agreed; without a document the window decides
    // alone.
    return Window::CanClose() && (!document || document->CanClose());
}

LRESULT WindowView::OnCommand(UINT id, HWND control, UINT code) {
    DispatchResult answer = ViewCommand(*this, GetDocument(), id, control, code);
    return answer.handled ? answer.result : Window::OnCommand(id, control, code);
}

LRESULT WindowView::EnableCommand(CommandEnabler* enabler) { return ViewCommandState(*this, GetDocument(), enabler); }

UINT WindowView::OnOwnsWindow(UINT, LPARAM hwnd) { return WindowOwns(*this, reinterpret_cast<HWND>(hwnd)); }

DispatchResult WindowView::ViewCommand(Window& window, Document* document, UINT id, HWND control, UINT code) {
    // Messages from a control are left unhandled, so OnCommand passes them to the base class. Menu
    // and accelerator commands arrive with a null control.
    if (control)
        return {0, 0};
    // A binding that is found ends the route even when it returns 0, since handled is 1
    // regardless. The id goes in the low word and the code in the high one: id 101 with code 1
    // gives 65536 + 101 = 65637.
    if (Link* link = window.FindCommandLink(id, 0))
        return {1, window.InvokeLink(link, MAKEWPARAM(id, code), 0)};
    return document ? document->OnCommand(id, code) : DispatchResult{0, 0};
}

LRESULT WindowView::ViewCommandState(Window& window, Document* document, CommandEnabler* enabler) {
    auto request = reinterpret_cast<LPARAM>(enabler);
    // The enabler travels to the handler as the LPARAM. It is read here without a test, so it must
    // not be null.
    if (Link* link = window.FindCommandEnableLink(enabler->id))
        return window.InvokeLink(link, 0, request);
    return document ? document->OnCommandEnable(enabler).result : 0;
}

UINT WindowView::WindowOwns(const Window& window, HWND hwnd) {
    HWND own = window.Window::GetHandle();
    // IsChild also accepts deeper descendants but not the window itself, hence the separate
    // comparison. A missing handle on either side gives 0.
    return own && hwnd && (hwnd == own || IsChild(own, hwnd)) ? 1 : 0;
}

// --- FormView ------------------------------------------------------------------------------

namespace {

// Without a document the form's template id is -1.
long long documentsTemplate(Document* document) { return document ? document->GetResourceId() : -1; }

} // namespace

TYX_DISPATCH_TOKEN(FormView)

void* FormView::CastTo(tyx::ClassToken token) {
    if (token == ClassToken())
        return this;
    // Form is asked before View, so a token both could answer yields Form's pointer.
    if (void* form = Form::CastTo(token))
        return form;
    return token == View::ClassToken() ? static_cast<View*>(this) : nullptr;
}

void FormView::RegisterEvents() {
    static LinkTyxNotifyView<FormView> owns(&FormView::OnOwnsWindow);
    AddLink(EventKey(Document::kViewMessage, Document::kOwnsWindow, Document::kOwnsWindow, 0), &owns);
    Form::RegisterEvents();
    View::RegisterEvents();
}

FormView::FormView(Document* document, Window* parent) : FormView(documentsTemplate(document), document, parent) {}

FormView::FormView(long long templateId, Document* document, Window* parent)
    : Form(parent, "", 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, templateId,
           managersApplication(document), 0),
      View(document) {}

FormView::~FormView() = default;

bool FormView::CanClose() {
    Document* document = GetDocument();
    return Window::CanClose() && (!document || document->CanClose());
}

LRESULT FormView::OnCommand(UINT id, HWND control, UINT code) {
    DispatchResult answer = WindowView::ViewCommand(*this, GetDocument(), id, control, code);
    return answer.handled ? answer.result : Form::OnCommand(id, control, code);
}

LRESULT FormView::EnableCommand(CommandEnabler* enabler) {
    return WindowView::ViewCommandState(*this, GetDocument(), enabler);
}

UINT FormView::OnOwnsWindow(UINT, LPARAM hwnd) { return WindowView::WindowOwns(*this, reinterpret_cast<HWND>(hwnd)); }

} // namespace tyx
