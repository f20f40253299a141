#include "app/ActionRunner.h"

#include "app/AppFrameMessage.h"

#include <atomic>
#include <exception>
#include <vector>

namespace {

// Recorded during static initialisation, on the thread that runs it.
const DWORD startThread = GetCurrentThreadId();

// Set while a queued wrapper runs on this thread.
thread_local bool onQueueThread = false;

} // namespace

DWORD userInterfaceThread() { return startThread; }

class ActionRunner::Wrapper : public hssdk::Action {
public:
    Wrapper(ActionRunner& runner, hssdk::ImageAction* action, ActionCallback callback, void* data,
            ActionCompletion completion, void* owner)
        : runner_(runner), action_(action), callback_(callback), data_(data), completion_(completion),
          owner_(owner) {}
    ~Wrapper() override { delete action_; }

    // Runs the action and sends the wrapper to the target: at once on the
    // GUI thread, queued from any other.
    // An action that throws ended without its work: it completes as
    // cancelled.
    void execute() override {
        try {
            action_->execute();
            cancelled_ = action_->isCancelled();
        } catch (...) {
            cancelled_ = true;
        }
        ran_ = true;
        if (!SendNotifyMessageW(runner_.target_, AppFrameMessage::ActionDone, 0, reinterpret_cast<LPARAM>(this)) &&
            GetCurrentThreadId() == userInterfaceThread())
            Complete(reinterpret_cast<LPARAM>(this));
    }

    // A wrapper dropped before it ran ends as cancelled.
    void Cancel() { cancelled_ = true; }

    // Completion, callback, then the wrapper and its action deleted, also
    // when one of them throws.
    static void FinishAndDelete(Wrapper* wrapper) {
        struct Delete {
            Wrapper* wrapper;
            ~Delete() { delete wrapper; }
        } remove{wrapper};
        if (wrapper->completion_) wrapper->completion_(wrapper->owner_, wrapper->action_, wrapper->cancelled_);
        if (wrapper->callback_) wrapper->callback_(wrapper->data_, 0, wrapper->cancelled_ ? 1 : 0);
    }

    bool queued = false;
    bool Ran() const { return ran_; }
    ActionRunner& Runner() { return runner_; }

private:
    ActionRunner& runner_;
    hssdk::ImageAction* action_;
    ActionCallback callback_;
    void* data_;
    ActionCompletion completion_;
    void* owner_;
    bool cancelled_ = false;
    std::atomic<bool> ran_{false};
};

namespace {

// Runs a queued wrapper, marking the thread as the queue's meanwhile.
class QueuedRun : public hssdk::Action {
public:
    explicit QueuedRun(hssdk::Action& wrapper) : wrapper_(wrapper) {}
    void execute() override {
        onQueueThread = true;
        wrapper_.execute();
        onQueueThread = false;
    }

private:
    hssdk::Action& wrapper_;
};

} // namespace

ActionRunner::ActionRunner(WaitCursor waitCursor) : waitCursor_(std::move(waitCursor)) {}

ActionRunner::~ActionRunner() {
    DropPending();
    std::lock_guard<std::mutex> lock(liveLock_);
    if (target_ && IsWindow(target_)) return;
    for (Wrapper* wrapper : live_) delete wrapper;
    live_.clear();
}

hssdk::ActionQueue& ActionRunner::Queue() {
    std::call_once(queueOnce_, [this] { queue_ = std::make_unique<hssdk::ActionQueue>(1); });
    return *queue_;
}

bool ActionRunner::Run(hssdk::ImageAction* action, int async, ActionCallback callback, void* data,
                       ActionCompletion completion, void* owner) {
    const DWORD thread = GetCurrentThreadId();
    if (!action) return true;
    auto* wrapper = new Wrapper(*this, action, callback, data, completion, owner);
    {
        std::lock_guard<std::mutex> lock(liveLock_);
        live_.insert(wrapper);
    }
    if (async == 0 && thread == userInterfaceThread()) {
        if (waitCursor_.begin) waitCursor_.begin();
        wrapper->execute();
        if (waitCursor_.end) waitCursor_.end();
        return true;
    }
    if (async == 0 && onQueueThread) {
        wrapper->execute();
        return true;
    }
    wrapper->queued = true;
    // The queue owns the small runner object, never the wrapper, which lives
    // until its completion on the GUI thread. Without a queue (its services
    // missing or out of memory) the action is dropped unrun.
    hssdk::ActionQueue* queue = nullptr;
    try {
        queue = &Queue();
        if (!queue->add(new QueuedRun(*wrapper), true)) queue = nullptr;
    } catch (const std::exception&) {
        queue = nullptr;
    }
    if (!queue) {
        Forget(wrapper);
        delete wrapper;
        return true;
    }
    if (async == 0) queue->wait();
    return true;
}

void ActionRunner::Complete(LPARAM lParam) {
    auto* wrapper = reinterpret_cast<Wrapper*>(lParam);
    if (!wrapper) return;
    wrapper->Runner().Forget(wrapper);
    Wrapper::FinishAndDelete(wrapper);
}

void ActionRunner::Forget(Wrapper* wrapper) {
    std::lock_guard<std::mutex> lock(liveLock_);
    live_.erase(wrapper);
}

void ActionRunner::DropPending() {
    if (!queue_) return;
    queue_->clear();
    // On the GUI thread the wait serves sent messages: a running action
    // that sends to one of its windows would otherwise wait for it forever.
    if (GetCurrentThreadId() == userInterfaceThread()) {
        while (queue_->isBusy()) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        }
    }
    queue_->wait();
    std::vector<Wrapper*> dropped;
    {
        std::lock_guard<std::mutex> lock(liveLock_);
        for (Wrapper* wrapper : live_)
            if (wrapper->queued && !wrapper->Ran()) dropped.push_back(wrapper);
        for (Wrapper* wrapper : dropped) live_.erase(wrapper);
    }
    // Their callers still wait for their end: each completes as cancelled,
    // so counters come down and callback records are freed. A failing
    // completion ends no other one (and nothing leaves the destructor).
    for (Wrapper* wrapper : dropped) {
        wrapper->Cancel();
        try {
            Wrapper::FinishAndDelete(wrapper);
        } catch (...) {
        }
    }
}
