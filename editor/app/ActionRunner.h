#pragma once
// Long work of the editor runs as SDK actions on one worker thread, while
// what they produce is applied on the GUI thread that owns the windows. The
// runner hands an action to its one-thread queue (or runs it at once) in a
// wrapper that carries the starter's completion and the caller's callback;
// when the action has run, the wrapper is sent to the target window as
// AppFrameMessage::ActionDone, whose handler (Complete) calls the
// completion, then the callback, then deletes the wrapper and the action.
//
// The main frame owns one runner, targets it at its own window and answers
// RunAction and ActionDone with it.
//
// Threads: Run from any thread; Complete on the GUI thread only. Actions
// run one after another on the queue's thread, completions in the order
// the actions finished.

#include "hssdk/Action.h"
#include "hssdk/ActionQueue.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

// The caller's callback: callback(data, 0, cancelled) on the GUI thread
// after the action ended.
using ActionCallback = void (*)(void* data, int64_t reserved, int32_t cancelled);
// The starter's completion, called before the callback:
// completion(owner, action, cancelled).
using ActionCompletion = void (*)(void* owner, hssdk::ImageAction* action, bool cancelled);

// The record of AppFrameMessage::RunAction: six 8-byte fields; async is read
// as a 32-bit integer.
struct ActionRunRecord {
    hssdk::ImageAction* action;
    int32_t async;
    ActionCallback callback;
    void* data;
    ActionCompletion completion;
    void* owner;
};
static_assert(sizeof(ActionRunRecord) == 48, "six 8-byte fields");

// The thread that ran the program's static initialisation: the GUI thread,
// which later runs the message loop.
DWORD userInterfaceThread();

class ActionRunner {
public:
    // What a synchronous run on the GUI thread shows meanwhile.
    struct WaitCursor {
        std::function<void()> begin;
        std::function<void()> end;
    };

    explicit ActionRunner(WaitCursor waitCursor = {});
    // Drops the pending actions (completed as cancelled) and waits for the
    // running one; wrappers that ran but whose ActionDone can no longer
    // arrive (the target window is gone) are deleted too.
    ~ActionRunner();
    ActionRunner(const ActionRunner&) = delete;
    ActionRunner& operator=(const ActionRunner&) = delete;

    // The window that receives ActionDone.
    void SetTarget(HWND window) { target_ = window; }

    // Runs the action (owned from here on; null does nothing). async != 0:
    // queued, the call returns at once. async 0 on the GUI thread: run here
    // with the wait cursor, completion and callback done before the return.
    // async 0 elsewhere: queued, then waits until the queue is idle; on the
    // queue's own thread the action runs at once instead (waiting there
    // would wait for itself). Always true.
    bool Run(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
             ActionCompletion completion, void* owner);
    bool Run(const ActionRunRecord& record) {
        return Run(record.action, record.async, record.callback, record.data, record.completion, record.owner);
    }

    // The ActionDone handler: lParam the wrapper. Completion, callback,
    // then the wrapper and its action deleted. Null does nothing.
    static void Complete(LPARAM wrapper);

    // Drops the pending actions unrun: each one's completion and callback
    // are called as cancelled, then its wrapper and action are deleted.
    // Waits for the running one first, on the GUI thread serving the
    // messages other threads send meanwhile. Nothing before the first
    // queued action.
    void DropPending();

private:
    class Wrapper;
    friend class Wrapper;
    hssdk::ActionQueue& Queue();
    void Forget(Wrapper* wrapper);

    WaitCursor waitCursor_;
    HWND target_ = nullptr;
    // Made on the first queued action, so frames that never run one need
    // no queue services.
    std::once_flag queueOnce_;
    std::unique_ptr<hssdk::ActionQueue> queue_;
    // Wrappers made and not yet completed.
    std::mutex liveLock_;
    std::unordered_set<Wrapper*> live_;
};
