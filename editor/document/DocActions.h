#pragma once
// Document actions: the changes the editor makes to an image document. An
// action works on a snapshot of the document's state (hssdk::ImageDocState)
// and leaves its result there; the document applies the result when the
// action reports neither a cancel nor a failure. No exception leaves
// execute: a failure is recorded as an error code (1 the operation failed,
// 2 out of memory or an exception caught while running, 3 the warping
// service failed) and a message, shown by the document with the action's
// text as caption.
//
// BackupDocAction saves the document's present state in its undo list
// before it runs the action it wraps; UndoDocAction and RedoDocAction bring
// a saved state back. What they need of the document is UndoStates.
//
// Threads: execute runs on the action runner's worker or on the caller;
// the cancel state comes from progress objects that the GUI thread may
// cancel at any time. The document does not touch an action while it runs.

#include "document/BackupAction.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/AppProgress.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageDocState.h"

#include <cstdint>
#include <exception>
#include <string>

// Carries the message of a failed image operation to the action's handler.
class ImageDocException : public std::exception {
public:
    explicit ImageDocException(const char* text) : message(text ? text : "") {}
    explicit ImageDocException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// A saved state as the document's lists, the backup thread and the undo and
// redo actions share it: atomic counts, so a reference may go on any thread.
using BackupRef = helioscribe::system::AtomicCountedRef<BackupAction>;

// The document's side of undo: saving its present state.
class UndoStates {
public:
    virtual ~UndoStates() = default;
    // Files the present state (written now, or the background backup) as
    // the newest undo state under the name; null when none could be saved.
    virtual BackupAction* PushUndoState(const char* name, hssdk::Progress* progress) = 0;
    // A written backup of the present state, owned by the caller, or null.
    virtual BackupAction* CreateAndRunBackup(const char* name, hssdk::Progress* progress) = 0;
};

class AbstractImageDocAction : public hssdk::ImageDocAction {
public:
    // An empty state of its own.
    AbstractImageDocAction();
    // One more reference on the caller's state.
    explicit AbstractImageDocAction(const hssdk::ImageDocState& state);

    bool isCancelled() override { return cancelled; }
    bool isFailed() override { return errorCode != 0; }
    const char* getText() override { return text.c_str(); }
    const char* getErrorMessage() override { return errorMessage.c_str(); }
    int64_t getErrorCode() override { return errorCode; }
    hssdk::ImageDocState getDocState() override { return state; }
    const char* getName() override { return name.c_str(); }
    const char* getUndoName() override { return undoName.c_str(); }
    // True when execute builds its result beside the state's image and
    // changes none of the image's pixels, layers or buffers: the state on
    // show can then be saved while it runs.
    virtual bool buildsBeside() const { return false; }

    bool cancelled = false;
    std::string text;
    std::string errorMessage;
    int64_t errorCode = 0;
    hssdk::ImageDocState state;
    std::string name;
    std::string undoName;
};

class BackupDocAction : public hssdk::ImageDocAction {
public:
    // Owns the action; progress is the saving share of the task (a child
    // with weight 0.2).
    BackupDocAction(UndoStates* document, AbstractImageDocAction* action, const hssdk::AppProgress& progress);
    ~BackupDocAction() override;
    BackupDocAction(const BackupDocAction&) = delete;
    BackupDocAction& operator=(const BackupDocAction&) = delete;

    void execute() override;
    bool isCancelled() override { return action->isCancelled(); }
    bool isFailed() override { return action->isFailed() || errorCode != 0; }
    const char* getText() override { return action->getText(); }
    const char* getErrorMessage() override;
    int64_t getErrorCode() override { return action->getErrorCode(); }
    hssdk::ImageDocState getDocState() override { return action->getDocState(); }
    const char* getName() override { return action->getName(); }
    const char* getUndoName() override { return action->getUndoName(); }

    UndoStates* document;
    AbstractImageDocAction* action;
    hssdk::AppProgress progress;
    // Filed in the document's undo list (which owns it), or null.
    BackupAction* backup = nullptr;
    int64_t errorCode = 0;
    std::string errorMessage;
};

class UndoDocAction : public AbstractImageDocAction {
public:
    // state: the newest undo entry; needsBackup: the document keeps no
    // saved copy of the state on show.
    UndoDocAction(BackupRef state, bool needsBackup, UndoStates* document, const hssdk::AppProgress& progress);
    ~UndoDocAction() override;

    void execute() override;

    BackupRef undoState;
    bool needsBackup;
    UndoStates* document;
    // The state on show saved during execute (owned until the completion
    // takes it), or null.
    BackupAction* presentBackup = nullptr;
    hssdk::AppProgress progress;
};

class RedoDocAction : public AbstractImageDocAction {
public:
    RedoDocAction(BackupRef state, const hssdk::AppProgress& progress);

    void execute() override;

    BackupRef redoState;
    hssdk::AppProgress progress;
};
