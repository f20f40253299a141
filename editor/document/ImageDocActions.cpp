// The image document's changes: the operations that build document
// actions, their execution through the main frame's action runner and the
// completions that apply the results, undo and redo included.

#include "document/ImageDoc.h"

#include "app/AppFrame.h"
#include "document/DocState.h"
#include "document/ImageChangeActions.h"

#include <memory>
#include <new>

namespace {

// A new root progress of the task list, cancelable for asynchronous runs.
hssdk::AppProgress rootProgress(int async) { return hssdk::AppProgress(async == 1); }

} // namespace

// Refuses when the document is not editable or is busy; otherwise hands a new MirrorAction, built
// on the present state, to ExecuteAction, which owns it from then on. The action and ExecuteAction
// share one root progress. True means the action was handed over for running, not that the picture
// has changed.
bool ImageDoc::FlipHorizontal(int async, ActionCallback callback, void* data) {
    if (!IsEditable() || IsBusy()) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new MirrorAction(0, GetState(), progress), progress, true, true, async, callback, data);
}

bool ImageDoc::FlipVertical(int async, ActionCallback callback, void* data) {
    if (!IsEditable() || IsBusy()) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new MirrorAction(1, GetState(), progress), progress, true, true, async, callback, data);
}

bool ImageDoc::Rotate(double angle, const char* filter, int overflow, uint32_t colour, bool keepSize, int async,
                      ActionCallback callback, void* data) {
    if (!IsEditable() || IsBusy()) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new RotateAction(angle, filter, overflow, int32_t(colour), keepSize, GetState(), progress),
                         progress, true, true, async, callback, data);
}

bool ImageDoc::Resample(int width, int height, double blur, const char* filter, int async, ActionCallback callback,
                        void* data) {
    if (!IsEditable() || IsBusy()) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new ResampleAction(width, height, blur, filter, GetState(), progress), progress, true, true,
                         async, callback, data);
}

bool ImageDoc::SetColorMode(int photometric, bool undoable, bool showProgress, int async, ActionCallback callback,
                            void* data) {
    // The cast to unsigned also refuses negative values: -1 becomes 4294967295, which is above 2,
    // so only 0, 1 and 2 pass. Asking for the present mode is refused too, so no undo state is
    // filed for a change without effect.
    if (IsBusy() || photometric == GetPhotometric() || unsigned(photometric) > 2) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new ColorModeAction(GetPhotometric(), photometric, GetState(), progress), progress, undoable,
                         showProgress, async, callback, data);
}

bool ImageDoc::SetBitsPerSample(int64_t bits, bool undoable, bool showProgress, int async, ActionCallback callback,
                                void* data) {
    // Only the depths 8, 16 and 32 pass, and only when they differ from the present one.
    if (IsBusy() || bits == GetBitsPerSample() || (bits != 8 && bits != 16 && bits != 32)) return false;
    hssdk::AppProgress progress = rootProgress(async);
    return ExecuteAction(new BitsPerSampleAction(bits, GetState(), progress), progress, undoable, showProgress, async,
                         callback, data);
}

// Turns a built action into a request. An undoable action is wrapped in a BackupDocAction, so that
// the earlier state is saved together with the change; any other action runs bare. Takes ownership
// of the action in every case, also when it returns false.
bool ImageDoc::ExecuteAction(AbstractImageDocAction* action, hssdk::AppProgress& progress, bool undoable,
                             bool showProgress, int async, ActionCallback callback, void* data) {
    // Owned before anything can throw: if building the title fails, the action is deleted on the
    // way out.
    std::unique_ptr<AbstractImageDocAction> owned(action);
    std::unique_ptr<hssdk::ImageAction> toRun;
    try {
        // An action named "Rotate" on a document titled "a.png" gives "Rotate: 'a.png'".
        const std::string title = std::string(action->getName()) + ": '" + GetTitle() + "'";
        if (undoable) {
            // The backup reports to a child of the root progress, as the wrapped action already
            // reports to the root itself.
            const hssdk::AppProgress saving(hssdk::appProgressServices->createChild(progress.handle, 0.2f));
            toRun = std::make_unique<BackupDocAction>(this, owned.release(), saving);
        } else {
            toRun = std::move(owned);
        }
        if (showProgress) {
            progress.begin();
            progress.setText(title.c_str());
        }
    } catch (const std::exception&) {
        // Nothing has been counted as pending yet, so a failure here needs no completion and the
        // callback gets no call from this document.
        return false;
    }
    // From here the outcome arrives through OnActionDone. The null owner makes RequestAction pass
    // this document to it.
    RequestAction(toRun.release(), async, callback, data, &ImageDoc::OnActionDone, nullptr);
    return true;
}

// Sends the action to a view by the RunAction hint. Once a view has taken it, the completion must
// call RemovePendingAction, as OnActionDone, OnUndoDone and OnRedoDone do.
void ImageDoc::RequestAction(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
                             ActionCompletion completion, void* owner) {
    // Counted before the hint goes out, so that a completion arriving before Tell returns finds
    // its entry to remove.
    AddPendingAction();
    // The record lives on this stack frame: a receiver that runs the action later must copy the
    // fields, not keep the pointer.
    ActionRunRecord record{action, async, callback, data, completion, owner ? owner : this};
    if (!Tell(ImageDocHint::RunAction, &record)) {
        // No view took it: nothing will complete it.
        RemovePendingAction();
        delete action;
    }
}

// Completion of the document's changes: puts the undo list right after a failure or cancel, ends
// the pending entry, then shows the error, does nothing more, or applies the result.
void ImageDoc::OnActionDone(void* owner, hssdk::ImageAction* action, bool cancelled) {
    // The cast is valid because RequestAction stored its own ImageDoc pointer as the owner;
    // another owner type must not be paired with this completion.
    auto* document = static_cast<ImageDoc*>(owner);
    auto* docAction = dynamic_cast<hssdk::ImageDocAction*>(action);
    if (!document || !docAction) return;
    // The picture has not changed, so the state filed for this change must leave the undo list, or
    // an undo would lead to the picture already on show. An action that is not undoable has no
    // wrapper and skips this.
    if (cancelled || docAction->isFailed())
        if (auto* wrapper = dynamic_cast<BackupDocAction*>(docAction); wrapper && wrapper->backup)
            document->ReturnUndoState(wrapper->backup);
    // Comes before the error and cancel exits below, so that those paths release the document too.
    document->RemovePendingAction();
    if (docAction->isFailed()) {
        const std::string text = std::string(docAction->getErrorMessage()) + ": " + document->GetTitle() + "!";
        // The record only points into text, which therefore has to outlive the Tell call.
        const ImageErrorRecord record{text.c_str(), docAction->getText()};
        document->Tell(ImageDocHint::ShowError, &record);
        return;
    }
    if (cancelled) return;
    const hssdk::ImageDocState result = docAction->getDocState();
    hssdk::ImageBuffer newDisplay = docstate::displayBuffer(result);
    const hssdk::ImageBuffer* oldDisplay = document->GetDisplayBuffer();
    // The handle and the size are noted before RestoreState replaces the state they are read from;
    // afterwards there would be nothing to compare with.
    const void* oldHandle = oldDisplay ? oldDisplay->handle : nullptr;
    const int oldWidth = document->GetWidth(), oldHeight = document->GetHeight();
    document->RestoreState(result);
    ImageChangedRecord record{nullptr, 1};
    // Three cases: another display buffer is announced with the buffer itself; the same buffer
    // with a new size, such as 800x600 becoming 600x800, with a record whose buffer is null; the
    // same buffer and size with no record at all. The record and newDisplay are locals, valid only
    // during the call.
    if (!oldHandle || newDisplay.handle != oldHandle) {
        record.displayBuffer = &newDisplay;
        document->NotifyImageChanged(&record);
    } else if (document->GetWidth() != oldWidth || document->GetHeight() != oldHeight) {
        document->NotifyImageChanged(&record);
    } else {
        document->NotifyImageChanged(nullptr);
    }
}

void ImageDoc::RequestHistoryAction(hssdk::ImageAction* action, bool undo) {
    // History actions run asynchronously without a caller's callback; the flag only selects which
    // completion, and so which list, the result reaches.
    RequestAction(action, 1, nullptr, nullptr, undo ? &ImageDoc::OnUndoDone : &ImageDoc::OnRedoDone, nullptr);
}

void ImageDoc::OnUndoDone(void* owner, hssdk::ImageAction* action, bool cancelled) {
    auto* document = static_cast<ImageDoc*>(owner);
    if (!document) return;
    // Removed first, so that the early returns of CompleteUndo for a failed or cancelled undo
    // leave no pending entry behind.
    document->RemovePendingAction();
    document->CompleteUndo(action, cancelled);
}

void ImageDoc::OnRedoDone(void* owner, hssdk::ImageAction* action, bool cancelled) {
    auto* document = static_cast<ImageDoc*>(owner);
    if (!document) return;
    document->RemovePendingAction();
    document->CompleteRedo(action, cancelled);
}

void ImageDoc::ShowHistoryError(const std::string& text, const std::string& caption) {
    // The backup thread gets here as well, through RunBackup. Only the GUI thread tells the views
    // directly; other threads post the error to the frame, where the caption comes before the
    // text.
    if (GetCurrentThreadId() == userInterfaceThread()) {
        const ImageErrorRecord record{text.c_str(), caption.c_str()};
        Tell(ImageDocHint::ShowError, &record);
    } else {
        AppFrame::PostError(caption.c_str(), text.c_str());
    }
}
