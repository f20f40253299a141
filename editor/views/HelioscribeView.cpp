#include "views/HelioscribeView.h"

#include "app/AppFrameMessage.h"

#include "tyx/Dc.h"
#include "tyx/Document.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"

// --- MDIClientView -------------------------------------------------------------------

TYX_DISPATCH_TOKEN(MDIClientView)

void* MDIClientView::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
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
    return Window::CanClose() && (!document || document->CanClose());
}

LRESULT MDIClientView::OnCommand(UINT id, HWND control, UINT code) {
    const tyx::DispatchResult answer = tyx::WindowView::ViewCommand(*this, GetDocument(), id, control, code);
    return answer.handled ? answer.result : MDIClient::OnCommand(id, control, code);
}

LRESULT MDIClientView::EnableCommand(tyx::CommandEnabler* enabler) {
    return tyx::WindowView::ViewCommandState(*this, GetDocument(), enabler);
}

UINT MDIClientView::OnOwnsWindow(UINT, LPARAM window) {
    return tyx::WindowView::WindowOwns(*this, reinterpret_cast<HWND>(window));
}

void MDIClientView::OnLeftButtonDown(UINT, POINT) {
    HWND parent = ::GetParent(Window::GetHandle());
    if (clicks_.Click(GetDoubleClickTime()) && parent) PostMessageW(parent, AppFrameMessage::OpenDialog, 0, 0);
}

// --- HelioscribeView -----------------------------------------------------------------------

TYX_DISPATCH_TOKEN(HelioscribeView)

void* HelioscribeView::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : MDIClientView::CastTo(token);
}

void HelioscribeView::RegisterEvents() {
    static tyx::LinkTyxNotifyView<HelioscribeView> contents(&HelioscribeView::OnContentsInitialised);
    static tyx::LinkEraseBkgnd<HelioscribeView> erase(&HelioscribeView::OnEraseBackground);
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, tyx::Document::kContentsInitialised,
                          tyx::Document::kContentsInitialised, 0),
            &contents);
    AddLink(WM_ERASEBKGND, &erase);
    MDIClientView::RegisterEvents();
}

HelioscribeView::HelioscribeView(tyx::Document* document, tyx::Window* parent)
    : MDIClientView(document, parent), brush_(GetSysColor(COLOR_APPWORKSPACE)) {
    Attributes().style |= WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    Attributes().exStyle |= WS_EX_CLIENTEDGE;
}

HelioscribeView::~HelioscribeView() = default;

void HelioscribeView::Paint(tyx::Dc& dc, bool, RECT& update) {
    FillRect(dc.GetDc(), &update, static_cast<HBRUSH>(brush_.GetHandle()));
}

BOOL HelioscribeView::OnEraseBackground(HDC) { return TRUE; }

UINT HelioscribeView::OnContentsInitialised(UINT, LPARAM) { return 1; }
