#pragma once
// Document templates: a named document kind that knows how to make a
// document, a frame and a view for it, through three creators it owns. The
// document creator makes the document from a resource id; the view creator
// gives a window creator bound to the document, which makes the view
// window; the frame creator (tyx/FrameCreator.h) makes the frame, whose
// client the view becomes. StdDocTemplate builds the frame from the
// "FrameWindow" resource of the id when there is one, else an overlapped
// frame around the view, and adds the view to the document. GUI thread
// only.

#include "tyx/DocManager.h"
#include "tyx/FrameCreator.h"

#include <cstdint>

namespace tyx {

class Document;

class TYX_API DocCreator {
public:
    virtual ~DocCreator();
    virtual Document* Create(intptr_t resourceId) = 0;
};

class TYX_API ViewCreator {
public:
    virtual ~ViewCreator();
    // A new creator (owned by the caller) of view windows of the document.
    virtual WindowCreator* Create(Document* document, Window* parent) = 0;
};

// Makes a D (a Document with D's constructor (resource id, parent)).
template <typename D>
class DocCreatorT : public DocCreator {
public:
    Document* Create(intptr_t resourceId) override { return new D(resourceId, nullptr); }
};

// Makes a V (a view window with V's constructor (document, parent)) of the
// creator's document; the arguments of the window creator are not used.
template <typename V>
class ViewWindowCreatorT : public WindowCreator {
public:
    ViewWindowCreatorT(Document* document, Window* parent) : document_(document), parent_(parent) {}
    Window* Create(const char*, Window*, int, DWORD, DWORD, int, int, int, int, HMENU, const void*) override {
        return new V(document_, parent_);
    }
    WindowCreator* Clone() const override { return new ViewWindowCreatorT(document_, parent_); }

private:
    Document* document_;
    Window* parent_;
};

template <typename V>
class ViewCreatorT : public ViewCreator {
public:
    WindowCreator* Create(Document* document, Window* parent) override {
        return new ViewWindowCreatorT<V>(document, parent);
    }
};

class TYX_API DocTemplate {
public:
    // Takes the three creators (any may be null).
    DocTemplate(const char* name, FrameCreator* frameCreator, ViewCreator* viewCreator, DocCreator* docCreator);
    virtual ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    // The document and its frame (either may be null).
    virtual DispatchCast CreateDocumentAndFrame(intptr_t resourceId, Module* module) = 0;
    virtual FrameWindow* CreateFrame(Document* document, intptr_t resourceId, Module* module) = 0;

    const char* GetName() const { return name_.CStr(); }

protected:
    FrameCreator* frameCreator_;
    ViewCreator* viewCreator_;
    DocCreator* docCreator_;

private:
    String name_;
};

class TYX_API StdDocTemplate : public DocTemplate {
public:
    using DocTemplate::DocTemplate;

    // The document, its frame; a view that is the frame's client is told
    // code 6 and added to the document.
    DispatchCast CreateDocumentAndFrame(intptr_t resourceId, Module* module) override;
    // The "FrameWindow" resource of the id (a name above 0xFFFF) from the
    // module (null: the current application) with the view as client;
    // without one an overlapped frame at the default place around a new
    // view. The caption gets " - " and the document's name when it has
    // one. Null without a frame creator or when no frame can be made.
    FrameWindow* CreateFrame(Document* document, intptr_t resourceId, Module* module) override;
};

} // namespace tyx
