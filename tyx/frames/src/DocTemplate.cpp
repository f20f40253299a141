// Document templates: the document, its frame from a "FrameWindow"
// resource or an overlapped default, and the view added to the document.

#include "tyx/DocTemplate.h"

#include "FrameFactory.h"
#include "tyx/Application.h"
#include "tyx/Document.h"
#include "tyx/Module.h"
#include "tyx/Trace.h"
#include "tyx/View.h"

#include <memory>

namespace tyx {

namespace {

// WS_OVERLAPPEDWINDOW, WS_CLIPSIBLINGS, WS_CLIPCHILDREN.
constexpr DWORD kDefaultFrameStyle = 0x06CF0000;

// Builds a document together with its frame and view. The document is made first because the view
// creator needs it; CreateFrame then tries the frame resource with the given number, carried in a
// name pointer, and falls back to a default overlapped frame. If the frame's client turns out to
// be a view, it is added to the document last. Creators are optional, so the document or the frame
// in the result may be null.
const char* resourceName(intptr_t resourceId) { return reinterpret_cast<const char*>(resourceId); }

} // namespace

DocCreator::~DocCreator() = default;

ViewCreator::~ViewCreator() = default;

// Takes over the three creators, which the destructor deletes: they must come from new and not be
// shared with another template. Null is allowed for each.
DocTemplate::DocTemplate(const char* name, FrameCreator* frameCreator, ViewCreator* viewCreator,
                         DocCreator* docCreator)
    : frameCreator_(frameCreator), viewCreator_(viewCreator), docCreator_(docCreator), name_(name) {}

DocTemplate::~DocTemplate() {
    delete frameCreator_;
    delete viewCreator_;
    delete docCreator_;
}

DispatchCast StdDocTemplate::CreateDocumentAndFrame(intptr_t resourceId, Module* module) {
    Document* document = docCreator_ ? docCreator_->Create(resourceId) : nullptr;
    FrameWindow* frame = CreateFrame(document, resourceId, module);
    Window* client = frame ? frame->GetClient() : nullptr;
    if (auto* view = dynamic_cast<View*>(client)) {
        // The view gets this event before it is listed, so it comes ahead of any notification the
        // document sends to its views.
        View::SendViewEvent(view, Document::kNewFrameClient, 0);
        if (document)
            document->AddView(view);
    }
    DispatchCast made;
    made.frame = frame;
    made.document = document;
    return made;
}

FrameWindow* StdDocTemplate::CreateFrame(Document* document, intptr_t resourceId, Module* module) {
    if (!frameCreator_)
        return nullptr;
    // A lookup that makes a frame keeps the creator it was given, so it gets a clone and the
    // template can make further frames from its own.
    std::unique_ptr<WindowCreator> cloned(frameCreator_->Clone());
    std::unique_ptr<FrameCreator> frames(dynamic_cast<FrameCreator*>(cloned.get()));
    if (!frames)
        return nullptr;
    // Both pointers hold the same object here; letting go of one prevents a second delete. Had the
    // cast failed, cloned would still own the clone and delete it.
    cloned.release();
    if (!module)
        module = currentApplication();
    std::unique_ptr<WindowCreator> clients(viewCreator_ ? viewCreator_->Create(document, nullptr) : nullptr);
    FrameWindow* frame = nullptr;
    if (module) {
        // The lookup takes both creators when it makes a frame.
        frame = module->LoadFrameWindow(frames.get(), clients.get(), resourceName(resourceId));
        if (frame) {
            // Released only on success, when the frame has taken them. Otherwise they stay owned
            // here, and the frame creator serves again for the default frame.
            frames.release();
            clients.release();
        }
    }
    if (!frame) {
        // The default frame: overlapped at the system's place, around a
        // view of the document.
        std::unique_ptr<WindowCreator> views(viewCreator_ ? viewCreator_->Create(document, nullptr) : nullptr);
        Window* view = views ? views->Create(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0,
                                             reinterpret_cast<HMENU>(resourceId), nullptr)
                             : nullptr;
        try {
            frame = detail::makeFrame(FrameCreatorPair{frames.get(), nullptr}, "", view, 0, kDefaultFrameStyle, 0,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        } catch (const XBase& failure) {
            // The failure ends here as a trace line; the caller gets a null frame beside a
            // document that may well exist.
            trace("StdDocTemplate : error : no frame for the document: %s\n", failure.Text());
            frame = nullptr;
        }
    }
    // An empty document name leaves the title alone. A frame titled "Editor" around a document
    // named "Document" becomes "Editor - Document".
    if (frame && document && *document->GetName()) {
        String caption(frame->GetTitle());
        caption += " - ";
        caption += document->GetName();
        frame->SetWindowText(caption.CStr());
    }
    return frame;
}

} // namespace tyx
