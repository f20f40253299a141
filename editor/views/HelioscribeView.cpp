/*
 * Makes the MDI client area act as a document view, and adds the docked output and task panes with
 * their text messages. Commands try the view and its document before the MDI client, and closing
 * asks both the window and the document. The dock manager and pane pointers stay null until the
 * CreatePanes message has been handled, so the handlers that use them test them first.
 */
#include "views/HelioscribeView.h"

#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "views/OutputDlg.h"
#include "views/ProgressDlg.h"

#include "hsres/Resources.h"
#include "tyx/Dc.h"
#include "tyx/DockManager.h"
#include "tyx/Document.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"

// --- MDIClientView -------------------------------------------------------------------

TYX_DISPATCH_TOKEN(MDIClientView)

void* MDIClientView::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    // The two bases lie at different addresses within the object, so each base's CastTo supplies
    // its own pointer. MDIClient is asked only when View finds nothing.
    if (void* view = View::CastTo(token)) return view;
    return MDIClient::CastTo(token);
}

void MDIClientView::RegisterEvents() {
    static tyx::LinkTyxNotifyView<MDIClientView> owns(&MDIClientView::OnOwnsWindow);
    static tyx::LinkButton<MDIClientView> leftDown(&MDIClientView::OnLeftButtonDown);
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, tyx::Document::kOwnsWindow, tyx::Document::kOwnsWindow, 0),
            &owns);
    AddLink(WM_LBUTTONDOWN, &leftDown);
    View::RegisterEvents();
    MDIClient::RegisterEvents();
}

// The MDI client part makes the window part (a client made with its frame).
MDIClientView::MDIClientView(tyx::Document* document, tyx::Window*) : View(document) {}

MDIClientView::~MDIClientView() = default;

bool MDIClientView::CanClose() {
    tyx::Document* document = GetDocument();
    // The document is asked only if the window agrees to close; a view without a document is
    // decided by the window alone.
    return Window::CanClose() && (!document || document->CanClose());
}

LRESULT MDIClientView::OnCommand(UINT id, HWND control, UINT code) {
    const tyx::DispatchResult answer = tyx::WindowView::ViewCommand(*this, GetDocument(), id, control, code);
    // The handled flag, not the result, decides the fallback, so a command handled with result 0
    // does not reach MDIClient.
    return answer.handled ? answer.result : MDIClient::OnCommand(id, control, code);
}

LRESULT MDIClientView::EnableCommand(tyx::CommandEnabler* enabler) {
    return tyx::WindowView::ViewCommandState(*this, GetDocument(), enabler);
}

void MDIClientView::OnChildActivated(tyx::MDIChild* child, int showState) {
    if (dockManager_) dockManager_->ActiveChildChanged(child, showState);
}

void MDIClientView::OnChildDeactivated(tyx::MDIChild*, int showState) {
    // Null reports that no child is active, whichever child lost the activation.
    if (dockManager_) dockManager_->ActiveChildChanged(nullptr, showState);
}

UINT MDIClientView::OnOwnsWindow(UINT, LPARAM window) {
    return tyx::WindowView::WindowOwns(*this, reinterpret_cast<HWND>(window));
}

void MDIClientView::OnLeftButtonDown(UINT, POINT) {
    HWND parent = ::GetParent(Window::GetHandle());
    // Click stands first in the condition so that it sees each press, even when there is no parent
    // to post to.
    if (clicks_.Click(GetDoubleClickTime()) && parent) PostMessageW(parent, AppFrameMessage::OpenDialog, 0, 0);
}

// --- HelioscribeView -----------------------------------------------------------------------

TYX_DISPATCH_TOKEN(HelioscribeView)

void* HelioscribeView::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : MDIClientView::CastTo(token);
}

void HelioscribeView::RegisterEvents() {
    static tyx::LinkTyxNotifyView<HelioscribeView> contents(&HelioscribeView::OnContentsInitialised);
    static tyx::LinkParamL<HelioscribeView> createPanes(&HelioscribeView::OnCreatePanes);
    static tyx::LinkParamL<HelioscribeView> output(&HelioscribeView::OnOutputText);
    static tyx::LinkParamL<HelioscribeView> clear(&HelioscribeView::OnClearOutput);
    static tyx::LinkEraseBkgnd<HelioscribeView> erase(&HelioscribeView::OnEraseBackground);
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, tyx::Document::kContentsInitialised,
                          tyx::Document::kContentsInitialised, 0),
            &contents);
    AddLink(AppFrameMessage::CreatePanes, &createPanes);
    AddLink(AppFrameMessage::OutputText, &output);
    AddLink(AppFrameMessage::ClearOutput, &clear);
    AddLink(WM_ERASEBKGND, &erase);
    MDIClientView::RegisterEvents();
}

HelioscribeView::HelioscribeView(tyx::Document* document, tyx::Window* parent)
    : MDIClientView(document, parent), brush_(GetSysColor(COLOR_APPWORKSPACE)) {
    // WS_CLIPCHILDREN keeps the fill in Paint from drawing over the image windows.
    Attributes().style |= WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    Attributes().exStyle |= WS_EX_CLIENTEDGE;
}

HelioscribeView::~HelioscribeView() = default;

void HelioscribeView::Paint(tyx::Dc& dc, bool, RECT& update) {
    FillRect(dc.GetDc(), &update, static_cast<HBRUSH>(brush_.GetHandle()));
}

// TRUE tells Windows the background is done, so the area is not filled twice, which would flicker.
BOOL HelioscribeView::OnEraseBackground(HDC) { return TRUE; }

UINT HelioscribeView::OnContentsInitialised(UINT, LPARAM) { return 1; }

namespace {

// A pane as the docking sees it, set up as both panes are: every
// capability, not shown yet, its command id and title.
void prepareDockable(tyx::DockControlInterface& pane, short id, const tyx::String& title) {
    pane.SetFlags(0x3F7F);
    // Clears bit 0 alone and keeps the other state bits: 5 becomes 4.
    pane.SetState(pane.GetState() & ~1u);
    pane.SetCommandId(id);
    pane.SetTitle(title);
    pane.SetWideTitle(tyx::WideString(title.CStr()));
}

tyx::String loadString(unsigned id) {
    tyx::Module* module = currentModule();
    // Without a module the pane gets an empty title instead of failing.
    return module ? module->LoadString(id) : tyx::String();
}

} // namespace

// Each call makes new panes and replaces both pointers, so the message is to be sent once per
// view. For both panes the order is the same: prepare, create, add to the manager, hide.
LRESULT HelioscribeView::OnCreatePanes(WPARAM, LPARAM lParam) {
    auto* manager = reinterpret_cast<tyx::DockManager*>(lParam);
    if (!manager) return 0;
    SetDockManager(manager);
    HWND frameHandle = ::GetParent(Window::GetHandle());
    tyx::Window* frame = GetParent();

    outputPane_ = new OutputDlg(frame);
    prepareDockable(*outputPane_, IDD_OUTPUT, loadString(IDS_TEXT_OUTPUT));
    outputPane_->Create();
    manager->AddControl(tyx::kDockBottom, outputPane_, 2, 2);
    // HideBar names the pane by its id, so prepareDockable and AddControl must have run before it.
    manager->HideBar(IDD_OUTPUT);

    taskPane_ = new ProgressDlg(frame);
    prepareDockable(*taskPane_, IDD_TASK_LIST, loadString(IDS_TASK_LIST_TITLE));
    taskPane_->Create();
    manager->AddControl(tyx::kDockFloating, taskPane_, 0, 0);
    manager->HideBar(IDD_TASK_LIST);

    // Posted, so the frame places the pane after this handler has returned. The pointer travels as
    // a tyx::Window*, and the receiver must cast it back to exactly that type, since a pointer to
    // another base may differ in address.
    if (frameHandle)
        PostMessageW(frameHandle, AppFrameMessage::PlaceTaskPane, 0,
                     reinterpret_cast<LPARAM>(static_cast<tyx::Window*>(taskPane_)));
    return 0;
}

// With owned 0 the text still belongs to the sender and must stay valid until this handler has
// run; otherwise it must come from new[], as it is freed here.
LRESULT HelioscribeView::OnOutputText(WPARAM owned, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    if (outputPane_) {
        // IsWindowVisible also looks at the parent windows, so ShowBar is called for a pane whose
        // parent is hidden too. Without a dock manager the text is still appended.
        if (GetDockManager() && !IsWindowVisible(outputPane_->tyx::Window::GetHandle()))
            GetDockManager()->ShowBar(IDD_OUTPUT);
        outputPane_->AppendText(text);
    }
    // Stands outside the pane test so that an owned text is freed even when there is no pane, and
    // after AppendText, which reads it.
    if (owned && text) delete[] text;
    return 0;
}

LRESULT HelioscribeView::OnClearOutput(WPARAM, LPARAM) {
    // Empties the pane but does not ask the dock manager to hide it.
    if (outputPane_) outputPane_->Clear();
    return 0;
}
