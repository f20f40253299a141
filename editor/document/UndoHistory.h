#pragma once
// The image document's earlier states: the undo and redo lists, the state
// on show saved by undo and redo (presentBackup), and the background backup
// that an idle-priority thread writes while the user still chooses a change
// (a dialog is open), so that the change can file it without waiting.
//
// The document derives from this class and answers its hooks: its present
// state, modified flag and title, applying a saved state, running an undo
// or redo action, and showing an error. A state always travels with the
// name of the change that leads away from it.
//
// Lists have no length limit; every entry is a written BackupAction whose
// state holds no image, one scratch file each. The counts of the shared
// references are atomic (BackupRef), so the backup thread's reference and
// an undo's cancel may meet on different threads.
//
// Locks: pendingLock guards pendingBackup, threadLock backupThread,
// listsLock the lists and presentBackup. Only ReturnUndoState holds two
// (pendingLock, then listsLock). Threads: the GUI thread (undo, redo, their
// completions, StartBackup, ReturnUndoState), the backup thread
// (BackgroundBackup) and the action runner's worker (PushUndoState).

#include "document/DocActions.h"

#include "hssdk/AppProgress.h"
#include "hssdk/Threads.h"

#include <mutex>

#include <string>
#include <vector>

class UndoHistory : public UndoStates {
public:
    UndoHistory();
    // EndBackups must have run (the document's destructor calls it, while
    // the hooks still work); the lists go with their files.
    ~UndoHistory() override;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // --- Hooks of the document ---
    // A snapshot of the present state (a state object of its own).
    virtual hssdk::ImageDocState HistoryState() = 0;
    virtual bool HistoryModified() = 0;
    // The version of the picture on show: every change makes a new one, so
    // a state that comes back can be told from the one last saved.
    virtual uint64_t HistoryVersion() { return 0; }
    virtual std::string HistoryTitle() = 0;
    // Shows the saved state, with the modified flag it was taken with and
    // its version.
    virtual void HistoryApply(const hssdk::ImageDocState& state, bool modified, uint64_t version) = 0;
    // Hands an undo (undo true) or redo action to the action runner; its
    // completion must come back to CompleteUndo or CompleteRedo.
    virtual void RequestHistoryAction(hssdk::ImageAction* action, bool undo) = 0;
    // An error box; from a thread other than the GUI thread it must not
    // wait for the user there.
    virtual void ShowHistoryError(const std::string& text, const std::string& caption) = 0;

    // --- Backups ---
    // A new backup of the present state (not written), or null.
    BackupAction* CreateBackup(const char* name, hssdk::Progress* progress);
    // Writes it; a write error is shown ("The file cannot saved.") and gives
    // false.
    bool RunBackup(BackupAction* backup);
    BackupAction* CreateAndRunBackup(const char* name, hssdk::Progress* progress) override;
    // Starts the background backup unless a thread object exists (true
    // then too); false when it cannot start.
    bool StartBackup();
    // Waits for the background thread (serving messages sent to this
    // thread meanwhile) and deletes it.
    void StopBackup();
    bool HasBackupThread();
    // Gives up the background backup: marked cancelled, no longer pending.
    void CancelPendingBackup();
    void SetPendingBackup(BackupRef backup);
    // The backup thread's body.
    void BackgroundBackup();
    // Gives up the background backup and waits for its thread; the document
    // calls it first in its destructor.
    void EndBackups();

    // --- Undo states ---
    BackupAction* PushUndoState(const char* name, hssdk::Progress* progress) override;
    // Empties the redo list and presentBackup, then files the state.
    void AddUndoState(BackupRef state);
    // Takes the state out of the undo list again and makes it the pending
    // backup; false when it is not in the list.
    bool ReturnUndoState(BackupAction* backup);

    // --- Undo and redo ---
    // True when the action was requested.
    bool Undo();
    bool Redo();
    // The completions, on the GUI thread.
    void CompleteUndo(hssdk::Action* action, bool cancelled);
    void CompleteRedo(hssdk::Action* action, bool cancelled);

    size_t GetUndoCount();
    size_t GetRedoCount();
    // The newest entries (check the count first). The pointers stay valid
    // only while no other thread files a state: a plug-in's PushUndoState
    // on a worker empties the redo list. Code that runs beside workers
    // takes NewestState.
    BackupAction* GetLastUndoState();
    BackupAction* GetLastRedoState();
    // The newest undo (undo true) or redo state, or null, with a reference
    // that keeps it alive while it is used.
    BackupRef NewestState(bool undo);
    // The scratch files of every state the history holds (tests, diagnostics).
    std::vector<std::string> GetBackupFiles();

protected:
    std::mutex pendingLock;
    std::mutex threadLock;
    std::mutex listsLock;
    BackupRef pendingBackup;
    hssdk::Thread<UndoHistory>* backupThread = nullptr;
    std::vector<BackupRef> undoList;
    std::vector<BackupRef> redoList;
    BackupRef presentBackup;

private:
    // The progress title of an undo or redo: "Undo: <name>: '<title>'".
    std::string historyTitle(unsigned titleId, const BackupRef& state);
    void reportFailure(hssdk::ImageAction& action);
};
