#pragma once
// DocManager: the application's document manager, its registry of document
// kinds and open documents. A kind is a named DocTemplate that makes a
// document, its frame and its view; opening or creating a document asks the
// template for them, lets the document load or initialise itself and
// records the document with its frame. The manager tells which document is
// active (the one owning the main window's routing start), asks the
// documents whether the application may close, shows document messages
// from the string table, and takes part in command routing (menu commands
// no window took) and at the end of the command-state route; applications
// derive from it and bind those commands in its own message table.
//
// Ownership: the application owns the manager (Application::SetDocManager)
// and deletes it through its virtual destructor; the manager owns its
// templates and deletes the documents still recorded when it goes. GUI
// thread only.

#include "tyx/CountedRef.h"
#include "tyx/IDocManager.h"
#include "tyx/String.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tyx {

class Application;
class DocTemplate;
class Document;
class Module;

class TYX_API DocManager : public virtual Dispatch, public IDocManager {
    TYX_DISPATCH_CLASS(DocManager)
public:
    // The current application's manager.
    DocManager();
    explicit DocManager(Application* application);
    // Closes (when open) and deletes every recorded document, letting the
    // windows they closed go, then the templates.
    ~DocManager() override;
    DocManager(const DocManager&) = delete;
    DocManager& operator=(const DocManager&) = delete;

    Application* GetApplication() const { return application_; }

    // --- Templates and documents ---------------------------------------------------------
    // Takes the template; false (and the template deleted) when one of its
    // name is there already.
    bool AddTemplate(DocTemplate* docTemplate);
    // The number removed (0 or 1).
    int RemoveTemplate(const char* name);
    // The template's document loads the path; {null, null} for an unknown
    // template or a failed load (the new frame is closed then).
    DispatchCast OpenDocument(const char* templateName, const char* path, intptr_t resourceId, Module* module);
    // The template's new document, recorded and initialised.
    DispatchCast NewDocument(const char* templateName, intptr_t resourceId, Module* module);
    bool AttachDocument(Document* document);
    // Removes the document and its frame entry; false when not recorded.
    bool DetachDocument(Document* document);
    Document* FindDocument(const char* name) const;
    bool HasDocument(const char* name) const { return FindDocument(name) != nullptr; }
    bool ContainsDocument(const Document* document) const;
    // A malloc'ed array of the documents in order, null-terminated (free
    // it with free); null when it cannot be allocated.
    Document** GetDocuments() const;
    int GetDocumentCount() const { return int(documents_.size()); }
    Dispatch* GetFrame(Document* document) const;
    Dispatch* GetFrameByName(const char* name) const;

    // --- What subclasses override ------------------------------------------------
    // The first document owning the main window's routing start (for an
    // MDI frame the active child's view); null when none does.
    virtual Document* GetActiveDocument();
    // 0x7E0A (code, pointer) to the main window when it has one; its answer.
    virtual LRESULT NotifyDocumentChange(WPARAM code, void* pointer);
    // 0x7E09 (code, pointer) likewise; code 1 when a view leaves its document.
    virtual LRESULT NotifyViewChange(WPARAM code, void* pointer);
    // A box on the main window with the application's string (or "Error:
    // Message not found"), captioned with the document's name; any flags
    // but 0 get MB_ICONQUESTION. The button.
    virtual int ShowMessage(Document* document, UINT stringId, UINT flags);
    // Called before the main window's menu bar is redrawn with that menu.
    void UpdateMenus(HMENU menu) override;
    // Whether every recorded document agrees to close; true without documents.
    bool CanCloseAll(bool ask) override;
    virtual void EmptyHook();
    // WM_COMMAND (id, code), LPARAM 0, through the manager's own table.
    DispatchResult OnCommand(UINT id, UINT code) override;
    // The manager's command-enable binding for the request's id, called
    // with the request: {1, its result}; {0, 0} without one.
    DispatchResult OnCommandEnable(CommandEnabler* enabler) override;

    // The messages to the main window.
    static constexpr UINT kViewChangeMessage = 0x7E09;
    static constexpr UINT kDocumentChangeMessage = 0x7E0A;

private:
    // The template's document and frame; {null, null} for an unknown name.
    DispatchCast Make(const char* templateName, intptr_t resourceId, Module* module);
    LRESULT SendToMainWindow(UINT message, WPARAM code, void* pointer);

    std::vector<Document*> documents_;
    std::map<Document*, Dispatch*> frames_;
    Application* application_;
    std::map<String, CountedRef<DocTemplate>> templates_;
};

} // namespace tyx
