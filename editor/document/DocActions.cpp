#include "document/DocActions.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "document/DocState.h"

#include <exception>
#include <system_error>
#include <thread>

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

// An action that builds its result beside the state on show runs while that
// state is written: both only read its pixels, and the result reaches the
// document at the completion, which a failed backup stops.
void BackupDocAction::execute() {
    std::exception_ptr saveError;
    std::thread saver;
    if (action->buildsBeside()) {
        try {
            saver = std::thread([&] {
                try {
                    backup = document->PushUndoState(action->getUndoName(), &progress);
                } catch (...) {
                    saveError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the state is saved first, as for others.
        }
    }
    if (saver.joinable()) {
        try {
            action->execute();
        } catch (...) {
            saver.join();
            throw;
        }
        saver.join();
        if (saveError) std::rethrow_exception(saveError);
        if (backup && progress.getProgress() < 0.2f) progress.setProgress(1.0f);
    } else {
        backup = document->PushUndoState(action->getUndoName(), &progress);
        if (backup) {
            if (progress.getProgress() < 0.2f) progress.setProgress(1.0f);
            if (!progress.isCancelled()) action->execute();
        }
    }
    if (!backup && !progress.isCancelled()) {
        errorCode = 1;
        errorMessage = "Backup fails";
    }
}

UndoDocAction::UndoDocAction(BackupRef state, bool needsBackup, UndoStates* document,
                             const hssdk::AppProgress& progress)
    : undoState(std::move(state)), needsBackup(needsBackup), document(document), progress(progress) {}

UndoDocAction::~UndoDocAction() { delete presentBackup; }

// The state on show is written while the saved one is read back: they
// are different images and files, nothing changes the document until the
// completion, and the undo takes the longer of the two instead of both.
void UndoDocAction::execute() {
    text = "Helioscribe " + programText(IDS_UNDO_TITLE);
    std::thread writer;
    std::exception_ptr writeError;
    hssdk::AppProgress child(static_cast<void*>(nullptr));
    if (needsBackup) {
        child = childProgress(progress, 0.2f);
        writer = std::thread([&] {
            try {
                presentBackup = document->CreateAndRunBackup("", &child);
            } catch (...) {
                writeError = std::current_exception();
            }
        });
    }
    bool restored = false;
    if (!progress.isCancelled()) {
        try {
            undoState->restore(&progress);
            restored = !progress.isCancelled();
        } catch (const std::exception& e) {
            errorMessage = e.what();
            errorCode = 2;
        } catch (...) {
            if (writer.joinable()) writer.join();
            throw;
        }
    }
    if (writer.joinable()) writer.join();
    if (needsBackup && (writeError || !presentBackup)) {
        // Without the present state there is nothing to redo: the saved
        // state goes back to its file alone.
        if (restored) docstate::setImage(undoState->state, hssdk::Image(nullptr));
        errorMessage = programText(IDS_REDO_FAILED);
        errorCode = 1;
    }
    if (progress.isCancelled() || errorCode != 0) {
        delete presentBackup;
        presentBackup = nullptr;
        cancelled = true;
    }
    if (writeError) std::rethrow_exception(writeError);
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
