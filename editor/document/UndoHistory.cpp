/*
 * Saves document states as backups and moves them between the undo and redo lists. A backup begins
 * either on the idle thread, which leaves it in pendingBackup, or in PushUndoState, which takes
 * the pending one if there is one and files it. Undo and Redo only choose a state and request an
 * action; the lists change when CompleteUndo or CompleteRedo receives the finished action, so a
 * failed or cancelled one leaves them as they were. EndBackups has to run while the derived
 * document still answers the hooks.
 */
#include "document/UndoHistory.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "hssdk/Exceptions.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace {

// Drops the pixels of a saved state: they live in its file (and, for the
// state on show, in the document).
void dropImage(BackupAction& backup) {
    hssdk::imageDocStateServices->setImage(backup.state.handle, nullptr);
}

} // namespace

UndoHistory::UndoHistory() = default;

UndoHistory::~UndoHistory() { StopBackup(); }

BackupAction* UndoHistory::CreateBackup(const char* name, hssdk::Progress* progress) {
    try {
        auto* backup = new BackupAction(HistoryState(), name, HistoryModified(), progress);
        backup->version = HistoryVersion();
        return backup;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Null counts as a failure, so the result of CreateBackup can be passed straight in. Only image
// write errors are caught and shown; other exceptions go on to the caller.
bool UndoHistory::RunBackup(BackupAction* backup) {
    if (!backup) return false;
    try {
        backup->run();
        return true;
    } catch (const hssdk::ImageIoException& e) {
        ShowHistoryError(e.what(), programText(IDS_BACKUP_WRITE_FAILED));
        return false;
    }
}

BackupAction* UndoHistory::CreateAndRunBackup(const char* name, hssdk::Progress* progress) {
    BackupAction* backup = CreateBackup(name, progress);
    if (RunBackup(backup)) return backup;
    delete backup;
    return nullptr;
}

bool UndoHistory::StartBackup() {
    // Asked before locking, because HasBackupThread takes threadLock itself and a std::mutex must
    // not be locked twice by one thread. A thread that has finished still counts until StopBackup
    // deletes it.
    if (HasBackupThread()) return true;
    try {
        std::unique_lock<std::mutex> lock(threadLock);
        backupThread = new hssdk::Thread<UndoHistory>(this, &UndoHistory::BackgroundBackup);
        backupThread->setPriority(THREAD_PRIORITY_IDLE);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void UndoHistory::StopBackup() {
    // Held through the whole wait, so the backup thread's body must never take threadLock, or the
    // join could not end.
    std::unique_lock<std::mutex> lock(threadLock);
    if (!backupThread) return;
    // Someone waits for it now: it no longer yields to every other thread,
    // such as the workers of the change that waits.
    backupThread->setPriority(THREAD_PRIORITY_NORMAL);
    // Messages sent to this thread are served meanwhile, so a thread that
    // sends to it while it ends never waits for it.
    for (;;) {
        try {
            // Waits in short slices, so that sent messages are served in between. An interrupt
            // does not end the wait: the thread uses this object and must be gone before the
            // pointer is deleted.
            if (backupThread->joinFor(20)) break;
        } catch (const hssdk::InterruptException&) {
        }
        MSG message;
        // Peeking makes Windows deliver messages sent from other threads; posted ones stay in the
        // queue for the normal message loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    delete backupThread;
    backupThread = nullptr;
}

bool UndoHistory::HasBackupThread() {
    std::unique_lock<std::mutex> lock(threadLock);
    return backupThread != nullptr;
}

void UndoHistory::CancelPendingBackup() {
    std::unique_lock<std::mutex> lock(pendingLock);
    if (!pendingBackup) return;
    // The backup thread may still be writing this object; its own reference in BackgroundBackup
    // keeps it alive after this one is dropped.
    pendingBackup->cancelled = true;
    pendingBackup.release();
}

void UndoHistory::SetPendingBackup(BackupRef backup) {
    std::unique_lock<std::mutex> lock(pendingLock);
    pendingBackup = std::move(backup);
}

void UndoHistory::BackgroundBackup() {
    try {
        BackupRef own(CreateBackup("", nullptr));
        if (!own) return;
        // Made pending before it is written, so that CancelPendingBackup can reach it during the
        // write.
        SetPendingBackup(own);
        if (!RunBackup(own.get())) {
            std::unique_lock<std::mutex> lock(pendingLock);
            // Withdraws only its own backup: a cancel may have emptied the place in the meantime.
            if (pendingBackup == own) pendingBackup.release();
        }
    } catch (const std::exception& e) {
        ShowHistoryError(e.what(), programText(IDS_BACKUP_WRITE_FAILED));
    }
}

void UndoHistory::EndBackups() {
    // Cancelled first, so that the mark is set before the wait for the thread begins.
    CancelPendingBackup();
    StopBackup();
}

BackupAction* UndoHistory::PushUndoState(const char* name, hssdk::Progress* progress) {
    try {
        // The join settles pendingBackup: the thread has written it, or has withdrawn it after a
        // write error, so it can be taken below without a further check.
        StopBackup();
        BackupRef state;
        {
            std::unique_lock<std::mutex> lock(pendingLock);
            if (pendingBackup) {
                state = std::move(pendingBackup);
                lock.unlock();
                state->setName(name);
            } else {
                // Released before the write, which can take long; otherwise an undo or a cancel on
                // another thread would wait for the file.
                lock.unlock();
                state = BackupRef(CreateAndRunBackup(name, progress));
                // A backup whose progress was cancelled may be incomplete and is not filed.
                if (state && progress && progress->isCancelled()) state.release();
            }
        }
        if (!state) return nullptr;
        AddUndoState(state);
        // The undo list's reference keeps the returned object alive, so the pointer is good only
        // while the state stays filed.
        return state.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void UndoHistory::AddUndoState(BackupRef state) {
    std::unique_lock<std::mutex> lock(listsLock);
    // The redo states and presentBackup belong to the picture before this change; kept, they would
    // lead to pictures that no longer follow from the one on show.
    redoList.clear();
    presentBackup.release();
    undoList.push_back(std::move(state));
}

// Serves a change that did not happen: the document still shows what this backup holds, so the
// next PushUndoState can file it again without writing a new file. Both locks are held so that no
// other thread sees the state in neither place.
bool UndoHistory::ReturnUndoState(BackupAction* backup) {
    std::unique_lock<std::mutex> pending(pendingLock);
    std::unique_lock<std::mutex> lists(listsLock);
    const auto found =
        std::find_if(undoList.begin(), undoList.end(), [&](const BackupRef& s) { return s.get() == backup; });
    if (found == undoList.end()) return false;
    // Copied before the erase, which destroys the list's reference and ends the iterator's
    // validity.
    pendingBackup = *found;
    undoList.erase(found);
    return true;
}

std::string UndoHistory::historyTitle(unsigned titleId, const BackupRef& state) {
    return programText(titleId) + ": " + state->getName() + ": '" + HistoryTitle() + "'";
}

bool UndoHistory::Undo() {
    // The undo replaces the picture, so a backup of the present one must not be filed for a later
    // change.
    CancelPendingBackup();
    BackupRef state;
    bool needsBackup;
    {
        std::unique_lock<std::mutex> lock(listsLock);
        if (undoList.empty()) return false;
        state = undoList.back();
        // The first undo after a change has to save the picture on show, or redo could not return
        // to it. Later undos find it in presentBackup.
        needsBackup = !presentBackup;
    }
    try {
        hssdk::AppProgress progress(true);
        auto* action = new UndoDocAction(state, needsBackup, this, progress);
        progress.begin();
        progress.setText(historyTitle(IDS_UNDO_TITLE, state).c_str());
        RequestHistoryAction(action, true);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Needs no backup of the present picture: an entry gets into the redo list only through
// CompleteUndo, which also sets presentBackup.
bool UndoHistory::Redo() {
    CancelPendingBackup();
    BackupRef state;
    {
        std::unique_lock<std::mutex> lock(listsLock);
        if (redoList.empty()) return false;
        state = redoList.back();
    }
    try {
        hssdk::AppProgress progress(true);
        auto* action = new RedoDocAction(state, progress);
        progress.begin();
        progress.setText(historyTitle(IDS_REDO_TITLE, state).c_str());
        RequestHistoryAction(action, false);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void UndoHistory::reportFailure(hssdk::ImageAction& action) {
    ShowHistoryError(std::string(action.getErrorMessage()) + ": " + HistoryTitle() + "!", action.getText());
}

// With A and B in the undo list and C on show, an undo applies B, leaves A in the undo list, puts
// C in the redo list and makes B presentBackup. A redo then applies C, returns B to the undo list
// and makes C presentBackup.
void UndoHistory::CompleteUndo(hssdk::Action* action, bool cancelled) {
    auto* undo = dynamic_cast<UndoDocAction*>(action);
    if (!undo) return;
    if (undo->isFailed()) {
        reportFailure(*undo);
        return;
    }
    if (cancelled) return;
    const BackupRef state = undo->undoState;
    // Applied before dropImage takes the pixels out of the state, and before listsLock is taken,
    // so that the document's hook runs without the lock.
    HistoryApply(state->state, state->modified, state->version);
    dropImage(*state);
    BackupRef present;
    if (undo->presentBackup) {
        dropImage(*undo->presentBackup);
        // The action is left with null, so the backup passes to the history alone.
        present = BackupRef(std::exchange(undo->presentBackup, nullptr));
    }
    std::unique_lock<std::mutex> lock(listsLock);
    // Checked again because a worker may have filed a state since Undo chose this one; only the
    // same entry is removed.
    if (!undoList.empty() && undoList.back() == state) undoList.pop_back();
    if (present) presentBackup = std::move(present);
    if (presentBackup) {
        // The name belongs to the change between two pictures, so it moves to the state on the
        // other side of it: undoing "Rotate" leaves a redo entry named "Rotate".
        presentBackup->setName(state->getName());
        redoList.push_back(presentBackup);
    }
    presentBackup = state;
}

// The mirror of CompleteUndo: the state comes from the redo list, and the former presentBackup
// goes to the undo list under the redone change's name.
void UndoHistory::CompleteRedo(hssdk::Action* action, bool cancelled) {
    auto* redo = dynamic_cast<RedoDocAction*>(action);
    if (!redo) return;
    if (redo->isFailed()) {
        reportFailure(*redo);
        return;
    }
    if (cancelled) return;
    const BackupRef state = redo->redoState;
    HistoryApply(state->state, state->modified, state->version);
    dropImage(*state);
    std::unique_lock<std::mutex> lock(listsLock);
    if (!redoList.empty() && redoList.back() == state) redoList.pop_back();
    if (presentBackup) {
        presentBackup->setName(state->getName());
        undoList.push_back(presentBackup);
    }
    presentBackup = state;
}

size_t UndoHistory::GetUndoCount() {
    std::unique_lock<std::mutex> lock(listsLock);
    return undoList.size();
}

size_t UndoHistory::GetRedoCount() {
    std::unique_lock<std::mutex> lock(listsLock);
    return redoList.size();
}

BackupAction* UndoHistory::GetLastUndoState() {
    std::unique_lock<std::mutex> lock(listsLock);
    return undoList.empty() ? nullptr : undoList.back().get();
}

BackupAction* UndoHistory::GetLastRedoState() {
    std::unique_lock<std::mutex> lock(listsLock);
    return redoList.empty() ? nullptr : redoList.back().get();
}

BackupRef UndoHistory::NewestState(bool undo) {
    std::unique_lock<std::mutex> lock(listsLock);
    const std::vector<BackupRef>& list = undo ? undoList : redoList;
    // The reference is copied while the lock is held, so the state survives even if another thread
    // empties the list right after.
    return list.empty() ? BackupRef() : list.back();
}

std::vector<std::string> UndoHistory::GetBackupFiles() {
    std::vector<std::string> files;
    {
        // The two locks are taken one after the other, never together, so a state that moves in
        // between can be missed or listed twice.
        std::unique_lock<std::mutex> lock(pendingLock);
        if (pendingBackup) files.push_back(pendingBackup->fileName);
    }
    std::unique_lock<std::mutex> lock(listsLock);
    for (const BackupRef& s : undoList) files.push_back(s->fileName);
    for (const BackupRef& s : redoList) files.push_back(s->fileName);
    if (presentBackup) files.push_back(presentBackup->fileName);
    return files;
}
