/*
 * Keeps an open mark and tells the views when it changes, unless the document has a parent; a new
 * document and one opened from a path take the same steps, and the path is not used.
 */
#include "document/HelioscribeDoc.h"

TYX_DISPATCH_TOKEN(HelioscribeDoc)

void* HelioscribeDoc::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Document::CastTo(token); }

void HelioscribeDoc::RegisterEvents() { Document::RegisterEvents(); }

HelioscribeDoc::HelioscribeDoc(intptr_t resourceId, tyx::Document* parent) : Document(resourceId, parent) {
    SetName("");
}

HelioscribeDoc::~HelioscribeDoc() = default;

bool HelioscribeDoc::Opened() {
    if (!Document::OnNewDocument()) return false;
    open_ = 1;
    if (!GetParentDocument()) UpdateAllViews(kContentsInitialised, 0, nullptr);
    return true;
}

bool HelioscribeDoc::OnNewDocument() { return Opened(); }
bool HelioscribeDoc::OnOpenDocument(const char*) { return Opened(); }

// A refusal by the base class leaves the mark set and the views untold.
bool HelioscribeDoc::OnCloseDocument() {
    if (!Document::OnCloseDocument()) return false;
    open_ = 0;
    if (!GetParentDocument()) UpdateAllViews(kDocumentClosed, 0, nullptr);
    return true;
}
