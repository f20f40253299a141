// Document: children, views, the lifecycle passed to the children, the view
// notifications and the document's part in command routing.

#include "tyx/Document.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/View.h"

#include <algorithm>

namespace tyx {

// Keeps a tree of documents and the views that show them. Lifecycle steps, searches and commands
// pass down through ChildrenWhile, which stops once a step answers false; searches use this by
// answering false when they have found something. A parent owns its children through counted
// references, while views are listed without being owned. When its last view leaves, a root
// document may close and delete itself inside RemoveView, so a caller must not count on it
// afterwards.
TYX_DISPATCH_TOKEN(Document)

// No bindings of its own.
void Document::RegisterEvents() {}

void* Document::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

// --- Construction --------------------------------------------------------------------

namespace {

DocManager* applicationsManager() {
    Application* application = currentApplication();
    return application ? dynamic_cast<DocManager*>(application->GetDocManager()) : nullptr;
}

} // namespace

Document::Document(intptr_t resourceId, Document* parent)
    : parent_(parent), name_("Document"), resourceId_(resourceId) {
    // The parent's reference owns the child and deletes it on release, so a child must come from
    // new. It takes over the manager its parent has at this moment and is not entered in that
    // manager's list.
    if (parent) {
        manager_ = parent->manager_;
        parent->children_.emplace_back(this);
    } else {
        manager_ = applicationsManager();
    }
}

Document::~Document() {
    // The children are released from a list of their own: a child that
    // goes finds no entry of its parent to remove, and one that lives on
    // elsewhere has no parent any more.
    std::vector<CountedRef<Document>> children;
    children.swap(children_);
    for (CountedRef<Document>& child : children)
        if (child)
            child->parent_ = nullptr;
    children.clear();
    // The views still listed forget this document: they must not remove
    // themselves from it later.
    for (View* view : views_)
        if (view->document_ == this)
            view->document_ = nullptr;
    views_.clear();
    if (parent_) {
        auto& siblings = parent_->children_;
        auto entry = std::find_if(siblings.begin(), siblings.end(),
                                  [this](const CountedRef<Document>& child) { return child.get() == this; });
        if (entry != siblings.end()) {
            // Deleted other than by the parent's release: the entry goes
            // without deleting this document a second time.
            entry->block()->object = nullptr;
            siblings.erase(entry);
        }
    }
}

Document* Document::GetChild(int index) const {
    // The sign is tested before the cast, since -1 as size_t would be a huge index. Out of range
    // gives null.
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)].get() : nullptr;
}

void Document::SetDocManager(DocManager* manager) {
    // Only a root document is taken out of the old manager's list. The new manager is not told
    // here; recording is done by AttachDocument.
    if (!parent_ && manager_ && manager_ != manager)
        manager_->DetachDocument(this);
    manager_ = manager;
}

Document* Document::GetRootDocument() {
    Document* root = this;
    while (root->parent_)
        root = root->parent_;
    return root;
}

// --- Lifecycle -------------------------------------------------------------------------

template <typename ChildStep>
bool Document::ChildrenWhile(ChildStep step) {
    // A copy of the references: a step may change the list.
    std::vector<CountedRef<Document>> children = children_;
    // The copied references also keep each child alive until the walk ends, even if a step drops
    // it from the list. With no children the answer is true.
    for (CountedRef<Document>& child : children)
        if (!step(*child))
            return false;
    return true;
}

// The document resets itself before its children start. The first child that answers false ends
// the walk, and nothing undoes what was already reset.
bool Document::OnNewDocument() {
    ResetContents();
    return ChildrenWhile([](Document& child) { return child.OnNewDocument(); });
}

// Reads nothing from the path itself: without children it answers true, which
// DocManager::OpenDocument takes as loaded.
bool Document::OnOpenDocument(const char* path) {
    ResetContents();
    return ChildrenWhile([path](Document& child) { return child.OnOpenDocument(path); });
}

bool Document::OnSaveDocument() {
    return ChildrenWhile([](Document& child) { return child.OnSaveDocument(); });
}

bool Document::OnSaveDocumentAs(const char* path) {
    return ChildrenWhile([path](Document& child) { return child.OnSaveDocumentAs(path); });
}

bool Document::OnCloseDocument() {
    return ChildrenWhile([](Document& child) { return child.OnCloseDocument(); });
}

bool Document::CanClose() {
    return ChildrenWhile([](Document& child) { return child.CanClose(); });
}

// While this answers false, RemoveView and the manager's destructor skip OnCloseDocument; a
// document that has something to close overrides it.
bool Document::IsOpen() { return false; }

// Lets RemoveView delete a root document once its last view has gone; an override answering false
// keeps it alive without views.
bool Document::AutoDelete() { return true; }

void Document::ResetContents() {}

int Document::ShowMessage(UINT stringId, UINT flags) {
    return manager_ ? manager_->ShowMessage(this, stringId, flags) : 0;
}

// --- Views -------------------------------------------------------------------------------

bool Document::Listed(const View* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

bool Document::AddView(View* view) {
    if (!view)
        return false;
    views_.push_back(view);
    // The new view is passed as the exception too, so the others hear of it but it does not hear
    // of itself.
    UpdateAllViews(kViewAdded, reinterpret_cast<LPARAM>(view), view);
    return true;
}

bool Document::RemoveView(View* view) {
    if (!Listed(view))
        return false;
    // The main window is told while the view is still listed; the remaining views are told after
    // it has gone.
    if (manager_)
        manager_->NotifyViewChange(1, view);
    views_.erase(std::find(views_.begin(), views_.end(), view));
    UpdateAllViews(kViewRemoved, reinterpret_cast<LPARAM>(view), view);
    if (!views_.empty())
        return true;
    // Kept in a local because closing and deleting follow, after which no member may be read. The
    // last view's value decides the answer: the initial 32768 gives true, 0 gives false.
    bool answer = view->GetValue() != 0;
    if (IsOpen())
        OnCloseDocument();
    // A child document goes only with its parent's reference to it.
    if (!parent_ && AutoDelete()) {
        // The view is no longer listed, so the destructor would not clear its pointer; left set,
        // it would point to a deleted document.
        if (view->document_ == this)
            view->document_ = nullptr;
        // The base destructor does not do this, and the manager's list and frame map would keep a
        // dangling pointer.
        if (manager_)
            manager_->DetachDocument(this);
        delete this;
    }
    return answer;
}

// Null starts the walk: with views A and B, null gives A, A gives B and B gives null. A view that
// is not listed also gives null.
View* Document::GetNextView(View* view) const {
    if (!view)
        return views_.empty() ? nullptr : views_.front();
    auto found = std::find(views_.begin(), views_.end(), view);
    if (found == views_.end() || ++found == views_.end())
        return nullptr;
    return *found;
}

std::vector<View*> Document::ViewWindows(View* except) const {
    // The result is a copy, so callers that send messages test Listed again before each view: an
    // earlier handler may have removed it.
    std::vector<View*> windows;
    for (View* view : views_)
        if (view != except && view->GetWindow())
            windows.push_back(view);
    return windows;
}

// --- Notifications ---------------------------------------------------------------------

bool Document::UpdateAllViews(UINT code, LPARAM hint, View* except) {
    bool result = ChildrenWhile([&](Document& child) { return child.UpdateAllViews(code, hint, except); });
    // This document's own views are told even when a child has already answered false. Listed
    // skips views that a handler removed during the round.
    for (View* view : ViewsNow()) {
        if (view == except || !Listed(view))
            continue;
        DispatchResult answer = View::SendViewEvent(view, code, hint);
        // A view without a handler counts as agreeing; only a handled answer of 0 makes the result
        // false, and the loop still goes on.
        if (answer.handled && !answer.result)
            result = false;
    }
    return result;
}

View* Document::FindView(UINT code, LPARAM hint, View* except) {
    View* found = nullptr;
    // The step stores what it found and answers false to end the walk, so a match in a child comes
    // before this document's own views.
    ChildrenWhile([&](Document& child) { return !(found = child.FindView(code, hint, except)); });
    if (found)
        return found;
    for (View* view : ViewWindows(except))
        if (Listed(view) && View::SendViewEvent(view, code, hint).result)
            return view;
    return nullptr;
}

bool Document::OwnsWindow(HWND hwnd) {
    bool owned = false;
    ChildrenWhile([&](Document& child) { return !(owned = child.OwnsWindow(hwnd)); });
    return owned || FindView(kOwnsWindow, reinterpret_cast<LPARAM>(hwnd), nullptr) != nullptr;
}

bool Document::SendToViewWindows(UINT code, LPARAM hint, View* except) {
    // ChildrenWhile answers true for an empty list; without the first test a document with no
    // children would report success though no window had answered.
    bool children = !children_.empty() &&
                    ChildrenWhile([&](Document& child) { return child.SendToViewWindows(code, hint, except); });
    bool answered = false;
    for (View* view : ViewWindows(except))
        if (Listed(view) && view->GetWindow()->SendMessage(kViewMessage, code, hint))
            answered = true;
    return children || answered;
}

View* Document::FindViewWindow(UINT code, LPARAM hint, View* except) {
    View* found = nullptr;
    ChildrenWhile([&](Document& child) { return !(found = child.FindViewWindow(code, hint, except)); });
    if (found)
        return found;
    for (View* view : ViewWindows(except))
        if (Listed(view) && view->GetWindow()->SendMessage(kViewMessage, code, hint))
            return view;
    return nullptr;
}

bool Document::ToFirstViewWindow(bool (Document::*step)(UINT, LPARAM, View*), UINT message, bool post, UINT code,
                                 LPARAM hint, View* except) {
    bool done = false;
    // The step is the calling method itself, so each child repeats the whole search below it. True
    // means that a window was found, not what it answered.
    ChildrenWhile([&](Document& child) { return !(done = (child.*step)(code, hint, except)); });
    if (done)
        return true;
    std::vector<View*> windows = ViewWindows(except);
    if (windows.empty())
        return false;
    Window* window = windows.front()->GetWindow();
    if (post)
        PostMessageW(window->Window::GetHandle(), message, code, hint);
    else
        window->SendMessage(message, code, hint);
    return true;
}

bool Document::SendToFirstViewWindow(UINT code, LPARAM hint, View* except) {
    return ToFirstViewWindow(&Document::SendToFirstViewWindow, kFirstViewMessage, false, code, hint, except);
}

bool Document::PostToFirstViewWindow(UINT code, LPARAM hint, View* except) {
    return ToFirstViewWindow(&Document::PostToFirstViewWindow, kViewMessage, true, code, hint, except);
}

bool Document::PostToViewWindows(UINT code, LPARAM hint, View* except) {
    bool posted = false;
    // Covers this document's own views, not its children's. Posting runs no handler in between, so
    // the list cannot change and Listed is not needed.
    for (View* view : ViewWindows(except))
        if (PostMessageW(view->GetWindow()->Window::GetHandle(), kViewMessage, code, hint))
            posted = true;
    return posted;
}

// --- Commands ------------------------------------------------------------------------------

DispatchResult Document::OnCommand(UINT id, UINT code) {
    DispatchResult answer{0, 0};
    // The answer outlives the walk: this document's own binding is tried only when no child took
    // the command.
    ChildrenWhile([&](Document& child) {
        answer = child.DispatchEvent(WM_COMMAND, MAKEWPARAM(id, code), 0);
        return !answer.handled;
    });
    if (answer.handled)
        return answer;
    return DispatchEvent(WM_COMMAND, MAKEWPARAM(id, code), 0);
}

DispatchResult Document::OnCommandEnable(CommandEnabler* enabler) {
    DispatchResult answer{0, 0};
    // Each child passes the request to its own children first, so a binding deeper in the tree
    // wins over one nearer the root.
    ChildrenWhile([&](Document& child) {
        answer = child.OnCommandEnable(enabler);
        return !answer.handled;
    });
    if (answer.handled)
        return answer;
    auto request = reinterpret_cast<LPARAM>(enabler);
    if (Link* link = FindLink(0x7FFF, enabler->id, request))
        return {1, InvokeLink(link, 0, request)};
    return {0, 0};
}

} // namespace tyx
