// DocManager: templates, the recorded documents with their frames, opening
// and creating documents, the active document, messages, and the manager's
// part in closing, command routing and command states.

#include "tyx/DocManager.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/DocTemplate.h"
#include "tyx/Document.h"
#include "tyx/MessageBox.h"
#include "tyx/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tyx {

// Keeps the templates by name, the documents in a list and a map from each recorded document to
// its frame. Opening and creating look up the template, let it make the document and its frame,
// and then record them; detaching drops both records together. Questions about names, closing and
// window ownership walk the documents in list order and stop at the first one that decides.
// Notifications go to the application's main window, and commands are looked up in the manager's
// own bindings. The application may be null, so the methods that use it test it first.
TYX_DISPATCH_TOKEN(DocManager)

// No bindings of its own: applications derive and add theirs.
void DocManager::RegisterEvents() {}

void* DocManager::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

DocManager::DocManager() : application_(currentApplication()) {}

DocManager::DocManager(Application* application) : application_(application) {}

DocManager::~DocManager() {
    // The base destructor of a document does not detach it from its manager, so the list entry and
    // the frame entry are both dropped here. The frame map uses the old pointer only as a key.
    while (!documents_.empty()) {
        Document* document = documents_.front();
        if (document->IsOpen())
            document->OnCloseDocument();
        delete document;
        documents_.erase(documents_.begin());
        frames_.erase(document);
        // The windows the document closed go now.
        if (application_) {
            // A handler run by the pump may throw, and an exception leaving a destructor would end
            // the program. It is swallowed, and the loop goes on with the next document.
            try {
                application_->PumpMessages();
            } catch (...) {
            }
        }
    }
}

// --- Templates -----------------------------------------------------------------------------

bool DocManager::AddTemplate(DocTemplate* docTemplate) {
    if (!docTemplate)
        return false;
    CountedRef<DocTemplate> reference(docTemplate);
    // Under a name already taken emplace stores nothing: the answer is false and the earlier
    // template stays.
    return templates_.emplace(String(docTemplate->GetName()), reference).second;
}

int DocManager::RemoveTemplate(const char* name) { return int(templates_.erase(String(name))); }

// --- Opening and creating ------------------------------------------------------------------

DispatchCast DocManager::Make(const char* templateName, intptr_t resourceId, Module* module) {
    auto found = templates_.find(String(templateName));
    if (found == templates_.end())
        return {};
    // The template stays while it works, even when a handler removes it.
    CountedRef<DocTemplate> docTemplate = found->second;
    return docTemplate->CreateDocumentAndFrame(resourceId, module);
}

namespace {

// The cast gives null for a null frame or one that is not a Window; the caller then has nothing to
// post to.
HWND frameHandle(Dispatch* frame) {
    auto* window = dynamic_cast<Window*>(frame);
    return window ? window->Window::GetHandle() : nullptr;
}

} // namespace

DispatchCast DocManager::OpenDocument(const char* templateName, const char* path, intptr_t resourceId,
                                      Module* module) {
    DispatchCast made = Make(templateName, resourceId, module);
    if (!made.document)
        return made;
    // While the document loads it is not in the list yet, so FindDocument and GetFrame do not know
    // it.
    if (made.document->OnOpenDocument(path)) {
        documents_.push_back(made.document);
        frames_[made.document] = made.frame;
        return made;
    }
    // A document that did not load is not recorded: its frame closes
    // itself, and with its view the document; one without a view nothing
    // else would delete. The caller gets nothing it could still use.
    if (HWND frame = frameHandle(made.frame))
        PostMessageW(frame, WM_CLOSE, 0, 0);
    if (!made.document->GetViewCount())
        delete made.document;
    return {};
}

DispatchCast DocManager::NewDocument(const char* templateName, intptr_t resourceId, Module* module) {
    DispatchCast made = Make(templateName, resourceId, module);
    if (made.document) {
        // Listed before OnNewDocument runs, so code called from there can find the document by
        // name. Its frame is entered only afterwards; until then GetFrame has none for it.
        documents_.push_back(made.document);
        made.document->OnNewDocument();
        frames_[made.document] = made.frame;
    }
    return made;
}

// --- The recorded documents ------------------------------------------------------------

bool DocManager::AttachDocument(Document* document) {
    documents_.push_back(document);
    return true;
}

// Drops the records only; neither the document nor its frame is deleted. Document::RemoveView
// relies on this just before the document deletes itself.
bool DocManager::DetachDocument(Document* document) {
    auto found = std::find(documents_.begin(), documents_.end(), document);
    if (found == documents_.end())
        return false;
    documents_.erase(found);
    frames_.erase(document);
    return true;
}

// The comparison is exact, including case, and a null name looks for an empty one. Documents start
// with the same name, "Document", so duplicates are possible and the first in the list wins.
Document* DocManager::FindDocument(const char* name) const {
    for (Document* document : documents_)
        if (std::strcmp(document->GetName(), name ? name : "") == 0)
            return document;
    return nullptr;
}

bool DocManager::ContainsDocument(const Document* document) const {
    return std::find(documents_.begin(), documents_.end(), document) != documents_.end();
}

// A snapshot ended by a null pointer, which the caller releases with free. Three documents take
// four slots; an empty list still gives an array holding just the terminator, so a null answer
// means the allocation failed.
Document** DocManager::GetDocuments() const {
    auto** array = static_cast<Document**>(std::malloc((documents_.size() + 1) * sizeof(Document*)));
    if (!array)
        return nullptr;
    std::copy(documents_.begin(), documents_.end(), array);
    array[documents_.size()] = nullptr;
    return array;
}

Dispatch* DocManager::GetFrame(Document* document) const {
    auto found = frames_.find(document);
    return found != frames_.end() ? found->second : nullptr;
}

Dispatch* DocManager::GetFrameByName(const char* name) const {
    Document* document = FindDocument(name);
    return document ? GetFrame(document) : nullptr;
}

Document* DocManager::GetActiveDocument() {
    Window* main = application_ ? application_->GetMainWindow() : nullptr;
    HWND target = main ? main->GetHandle() : nullptr;
    if (!target)
        return nullptr;
    // OwnsWindow asks the document's children and then its views, so a document can match through
    // a child's view. If several match, the earliest recorded one is the answer.
    for (Document* document : documents_)
        if (document->OwnsWindow(target))
            return document;
    return nullptr;
}

// --- Messages to the main window and message boxes -----------------------------------

LRESULT DocManager::SendToMainWindow(UINT message, WPARAM code, void* pointer) {
    Window* main = application_ ? application_->GetMainWindow() : nullptr;
    // Without a created main window the answer is 0, which a caller cannot tell from a receiver
    // that answered 0.
    if (!main || !main->Window::GetHandle())
        return 0;
    return main->SendMessage(message, code, reinterpret_cast<LPARAM>(pointer));
}

LRESULT DocManager::NotifyViewChange(WPARAM code, void* pointer) {
    return SendToMainWindow(kViewChangeMessage, code, pointer);
}

LRESULT DocManager::NotifyDocumentChange(WPARAM code, void* pointer) {
    return SendToMainWindow(kDocumentChangeMessage, code, pointer);
}

int DocManager::ShowMessage(Document* document, UINT stringId, UINT flags) {
    String text = application_ ? application_->LoadString(stringId) : String();
    if (text.IsEmpty())
        text = "Error: Message not found";
    const char* caption = document ? document->GetName() : "";
    // Zero flags stay zero, a plain OK box; other flags gain the question icon. MB_YESNO, 0x04,
    // becomes 0x24.
    UINT type = flags ? flags | MB_ICONQUESTION : flags;
    Window* main = application_ ? application_->GetMainWindow() : nullptr;
    if (main)
        return main->MessageBox(text.CStr(), caption, type);
    return showMessageBox(nullptr, utf8ToWide(text.CStr()).c_str(), utf8ToWide(caption).c_str(), type);
}

// --- The application's questions ----------------------------------------------------------

void DocManager::UpdateMenus(HMENU) {}

// Stops at the first refusal, so documents later in the list are not asked. The loop runs over the
// list itself, not a copy: CanClose must not attach or detach documents.
bool DocManager::CanCloseAll(bool) {
    for (Document* document : documents_)
        if (!document->CanClose())
            return false;
    return true;
}

void DocManager::EmptyHook() {}

DispatchResult DocManager::OnCommand(UINT id, UINT code) {
    return DispatchEvent(WM_COMMAND, MAKEWPARAM(id, code), 0);
}

DispatchResult DocManager::OnCommandEnable(CommandEnabler* enabler) {
    auto request = reinterpret_cast<LPARAM>(enabler);
    // Once a binding is found the request counts as handled, whatever its handler answers; {0, 0}
    // tells the caller that the manager has no binding for this id.
    if (Link* link = FindLink(0x7FFF, enabler->id, request))
        return {1, InvokeLink(link, 0, request)};
    return {0, 0};
}

} // namespace tyx
