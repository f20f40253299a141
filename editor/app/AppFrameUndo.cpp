// The main frame's Undo and Redo items over the active image document.

#include "app/AppFrame.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "document/ImageDoc.h"

#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/View.h"

// Follows the chain from MDI client to active child, view and document; a missing link, or a
// document of another type, gives null.
ImageDoc* AppFrame::ActiveImageDoc() const {
    tyx::MDIClient* client = GetMDIClient();
    tyx::MDIChild* child = client ? client->GetActiveChild() : nullptr;
    tyx::View* view = child ? tyx::DispatchCast::To<tyx::View>(child->GetClient()) : nullptr;
    return view ? tyx::DispatchCast::To<ImageDoc>(view->GetDocument()) : nullptr;
}

// Starts from the plain, disabled item, which stands when there is no document, a preview or a
// running action holds it, or no state is left that way.
AppFrame::UndoMenuState AppFrame::UndoMenuItem(bool undo, ImageDoc* document) {
    UndoMenuState item{programText(undo ? IDS_UNDO : IDS_REDO), false};
    if (!document || document->IsPreviewActive() || document->IsBusy()) return item;
    const BackupRef newest = document->NewestState(undo);
    if (!newest) return item;
    item.text = programText(undo ? IDS_UNDO_NAMED : IDS_REDO_NAMED);
    // Replaces just the first "%s", so "Undo %s" with a state named "Crop" reads "Undo Crop"; a
    // text without it stays whole.
    if (const size_t at = item.text.find("%s"); at != std::string::npos) item.text.replace(at, 2, newest->getName());
    item.enabled = true;
    return item;
}
