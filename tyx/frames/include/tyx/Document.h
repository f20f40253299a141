#pragma once
// Document: the data side of the document/view machinery. A document holds
// the views that show it (not owned), may own child documents, passes the
// lifecycle steps (new, open, save, save as, close) and the close question
// to its children, notifies its views through the view-notification
// message 0x7E03 (synchronously through their tables, or to their windows)
// and takes part in command routing and command states, children first.
//
// Lifetime: a top-level document is made by its template and recorded by
// the document manager; when its last view goes it closes itself (when
// open) and deletes itself (when it auto-deletes), leaving the manager. A
// child document is owned by its parent's counted reference and goes only
// when the parent releases it. A document that goes clears itself from the
// views it still lists. GUI thread only.

#include "tyx/CountedRef.h"
#include "tyx/Dispatch.h"
#include "tyx/String.h"

#include <cstdint>
#include <vector>

namespace tyx {

class CommandEnabler;
class DocManager;
class View;

class TYX_API Document : public virtual Dispatch {
    TYX_DISPATCH_CLASS(Document)
public:
    // View-notification codes (WPARAM of 0x7E03 and 0x7E02; the hint in
    // LPARAM). Applications use their own from kApplicationCodes.
    enum : UINT {
        kViewAdded = 1,
        kViewRemoved = 2,
        kContentsInitialised = 3,
        kDocumentClosed = 4,
        kOwnsWindow = 5,
        kNewFrameClient = 6,
        kApplicationCodes = 100,
    };
    static constexpr UINT kViewMessage = 0x7E03;
    static constexpr UINT kFirstViewMessage = 0x7E02;

    // With a parent: the parent's manager, and the parent's list holds it.
    // Without: the current application's document manager.
    explicit Document(intptr_t resourceId = 0, Document* parent = nullptr);
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // --- Lifecycle: each answers false at the first step that fails -------------------
    // ResetContents, then the children's.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const char* path);
    // The children's.
    virtual bool OnSaveDocument();
    virtual bool OnSaveDocumentAs(const char* path);
    virtual bool OnCloseDocument();
    virtual Document* GetRootDocument();
    // The children's agreement.
    virtual bool CanClose();
    // False: such a document is not closed when its last view goes.
    virtual bool IsOpen();
    // True: the document deletes itself after its last view.
    virtual bool AutoDelete();
    // A child's first; else a view answers code 5 for the window.
    virtual bool OwnsWindow(HWND hwnd);
    // The manager's message box for this document; 0 without a manager.
    virtual int ShowMessage(UINT stringId, UINT flags);
    // WM_COMMAND through each child's table, then this one's.
    virtual DispatchResult OnCommand(UINT id, UINT code);
    // Each child's answer, then this document's command-state binding.
    virtual DispatchResult OnCommandEnable(CommandEnabler* enabler);
    // Empty: applications clear their data here.
    virtual void ResetContents();

    // --- Views ----------------------------------------------------------------------------
    // False for null; the other views are told code 1 with the new view.
    bool AddView(View* view);
    // False for a view not in the list. The others are told code 2; the
    // last view's removal closes an open document and deletes an
    // auto-deleting top-level one (then the answer is the view's value).
    bool RemoveView(View* view);
    // The view after the given one, the first for null; null at the end or
    // for a view not in the list.
    View* GetNextView(View* view) const;
    int GetViewCount() const { return int(views_.size()); }

    // --- Notifications: children first, the excepted view skipped -----------------------
    // Through the views' tables; false when a handled answer was 0 (every
    // view is still told).
    bool UpdateAllViews(UINT code, LPARAM hint, View* except);
    // The first view with a window whose handler answers non-zero.
    View* FindView(UINT code, LPARAM hint, View* except);
    // SendMessage 0x7E03 to the view windows: true when one answered.
    bool SendToViewWindows(UINT code, LPARAM hint, View* except);
    View* FindViewWindow(UINT code, LPARAM hint, View* except);
    // 0x7E02 to the first view window (true), false when there is none.
    bool SendToFirstViewWindow(UINT code, LPARAM hint, View* except);
    // PostMessageW 0x7E03 to the first view window.
    bool PostToFirstViewWindow(UINT code, LPARAM hint, View* except);
    // This document only: 0x7E03 posted to every view window.
    bool PostToViewWindows(UINT code, LPARAM hint, View* except);

    // --- Data -------------------------------------------------------------------------------
    const char* GetName() const { return name_.CStr(); }
    void SetName(const char* name) { name_ = String(name); }
    intptr_t GetResourceId() const { return resourceId_; }
    Document* GetParentDocument() const { return parent_; }
    DocManager* GetDocManager() const { return manager_; }
    // A top-level document leaves its manager's list first; it does not
    // join the new one's.
    void SetDocManager(DocManager* manager);
    int GetChildCount() const { return int(children_.size()); }
    Document* GetChild(int index) const;

private:
    // The views as they are now, for walks whose handlers may change the
    // list; Listed says whether one is still there.
    std::vector<View*> ViewsNow() const { return views_; }
    bool Listed(const View* view) const;
    // The views with windows that are not the excepted one.
    std::vector<View*> ViewWindows(View* except) const;
    // The same walk over the children first (stopping as each step says),
    // then this document's views.
    template <typename ChildStep>
    bool ChildrenWhile(ChildStep step);
    // The children's step until one delivers, else the message sent or
    // posted to this document's first view window.
    bool ToFirstViewWindow(bool (Document::*step)(UINT, LPARAM, View*), UINT message, bool post, UINT code,
                           LPARAM hint, View* except);

    std::vector<CountedRef<Document>> children_;
    std::vector<View*> views_;
    Document* parent_ = nullptr;
    DocManager* manager_ = nullptr;
    String name_;
    intptr_t resourceId_ = 0;
};

} // namespace tyx
