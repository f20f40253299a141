#include "document/DocActions.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

namespace {

// A child of the progress taking the weight of its range.
hssdk::AppProgress childProgress(const hssdk::AppProgress& parent, float weight) {
    return hssdk::AppProgress(hssdk::appProgressServices->createChild(parent.handle, weight));
}

} // namespace

AbstractImageDocAction::AbstractImageDocAction() = default;

AbstractImageDocAction::AbstractImageDocAction(const hssdk::ImageDocState& state) : state(state) {}

BackupDocAction::BackupDocAction(UndoStates* document, AbstractImageDocAction* action,
                                 const hssdk::AppProgress& progress)
    : document(document), action(action), progress(progress) {}

BackupDocAction::~BackupDocAction() { delete action; }

const char* BackupDocAction::getErrorMessage() {
    return errorCode != 0 ? errorMessage.c_str() : action->getErrorMessage();
}

void BackupDocAction::execute() {
    backup = document->PushUndoState(action->getUndoName(), &progress);
    if (backup) {
        if (progress.getProgress() < 0.2f) progress.setProgress(1.0f);
        if (!progress.isCancelled()) action->execute();
    } else if (!progress.isCancelled()) {
        errorCode = 1;
        errorMessage = "Backup fails";
    }
}

UndoDocAction::UndoDocAction(BackupRef state, bool needsBackup, UndoStates* document,
                             const hssdk::AppProgress& progress)
    : undoState(std::move(state)), needsBackup(needsBackup), document(document), progress(progress) {}

UndoDocAction::~UndoDocAction() { delete presentBackup; }

void UndoDocAction::execute() {
    text = "Helioscribe " + programText(IDS_UNDO_TITLE);
    if (needsBackup) {
        hssdk::AppProgress child = childProgress(progress, 0.2f);
        presentBackup = document->CreateAndRunBackup("", &child);
        if (!presentBackup) {
            errorMessage = programText(IDS_REDO_FAILED);
            errorCode = 1;
        }
    }
    if (!progress.isCancelled() && errorCode == 0) {
        try {
            undoState->restore(&progress);
        } catch (const std::exception& e) {
            errorMessage = e.what();
            errorCode = 2;
        }
    }
    if (progress.isCancelled() || errorCode != 0) {
        delete presentBackup;
        presentBackup = nullptr;
        cancelled = true;
    }
}

RedoDocAction::RedoDocAction(BackupRef state, const hssdk::AppProgress& progress)
    : redoState(std::move(state)), progress(progress) {}

void RedoDocAction::execute() {
    text = "Helioscribe " + programText(IDS_REDO_TITLE);
    if (!progress.isCancelled()) {
        try {
            redoState->restore(&progress);
        } catch (const std::exception& e) {
            errorMessage = e.what();
            errorCode = 2;
        }
    }
    if (progress.isCancelled() || errorCode != 0) cancelled = true;
}
