#include "helioscribe/system/Action.h"

#include <windows.h>

#include <new>

namespace helioscribe::system {

std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

ActionVector::ActionVector(int threadCount, int priority) {
    auto base = reinterpret_cast<uintptr_t>(indexRoom_);
    nextIndex_ = new (reinterpret_cast<void*>((base + 63) & ~uintptr_t(63))) std::atomic<int32_t>(0);
    try {
        startWorkerThreads(this, &ActionVector::run, uint64_t(threadCount > 0 ? threadCount : 0), priority, threads_);
    } catch (...) {
        stopWorkers();
        throw;
    }
}

ActionVector::~ActionVector() noexcept(false) { stopWorkers(); }

void ActionVector::stopWorkers() {
    cancel();
    {
        Lock lock(mutex_);
        stopFlag_ = 1;
        condition_.notifyAll();
    }
    joinAndDelete(threads_);
}

void ActionVector::runGuarded(Action* action) {
    try {
        action->run();
    } catch (...) {
        // Nothing may escape into the worker loop: a worker that ends inside
        // a batch leaves execute waiting for it for good.
        try {
            std::string text = describeCurrentException();
            Lock lock(mutex_);
            lastFailure_ = std::move(text);
            failures_.fetch_add(1);
        } catch (...) {
            failures_.fetch_add(1);
        }
    }
}

void ActionVector::execute(const std::vector<Action*>& actions) { submit(actions, true); }

bool ActionVector::tryExecute(const std::vector<Action*>& actions) { return submit(actions, false); }

bool ActionVector::submit(const std::vector<Action*>& actions, bool waitForTurn) {
    if (threads_.empty()) {
        // Without workers the caller is the pool.
        for (Action* action : actions) {
            if (cancelFlag_.load() == 1) break;
            runGuarded(action);
        }
        return true;
    }
    Lock lock(mutex_);
    // One submitter at a time: installing a batch while another submitter's
    // batch waits for its first worker would replace it, and that submitter
    // would return having run nothing. The turn is taken and the batch
    // installed under one hold of the mutex.
    if (!waitForTurn && submitting_) return false;
    while (submitting_) condition_.wait(lock, -1);
    submitting_ = true;
    struct Turn {
        ActionVector& pool;
        ~Turn() {
            pool.submitting_ = false;
            pool.condition_.notifyAll();
        }
    } turn{*this};
    while (activeWorkers_ != 0) condition_.wait(lock, -1);
    if (cancelFlag_.load() != 1 && !actions.empty()) {
        actions_ = actions.data();
        nextIndex_->store(0);
        count_ = static_cast<int32_t>(actions.size());
        condition_.notifyAll();
    }
    try {
        while (nextIndex_->load() < count_ || activeWorkers_ != 0) condition_.wait(lock, -1);
    } catch (const InterruptException&) {
        // The caller frees the batch once this returns: the workers must have
        // left it first, so the rest of this batch is dropped and the wait
        // goes on. Only this batch: a lasting cancel would turn every later
        // batch of a shared pool into a silent no-op.
        nextIndex_->store(count_);
        while (nextIndex_->load() < count_ || activeWorkers_ != 0) {
            try {
                condition_.wait(lock, -1);
            } catch (const InterruptException&) {
            }
        }
        throw;
    }
    return true;
}

bool ActionVector::isBusy() {
    Lock lock(mutex_);
    return submitting_ || nextIndex_->load() < count_ || activeWorkers_ != 0;
}

void ActionVector::cancel() {
    int32_t expected = 0;
    cancelFlag_.compare_exchange_strong(expected, 1);
}

void ActionVector::resetCancel() {
    int32_t expected = 1;
    cancelFlag_.compare_exchange_strong(expected, 0);
}

std::string ActionVector::lastFailure() {
    Lock lock(mutex_);
    return lastFailure_;
}

void ActionVector::run() {
    try {
        Lock lock(mutex_);
        for (;;) {
            while (nextIndex_->load() >= count_ && stopFlag_ == 0) condition_.wait(lock, -1);
            if (stopFlag_ != 0) return;
            ++activeWorkers_;
            Action* const* batch = actions_;
            const int32_t count = count_;
            lock.unlock();
            for (int32_t i = nextIndex_->fetch_add(1); i < count; i = nextIndex_->fetch_add(1)) {
                if (cancelFlag_.load() == 1) break;
                runGuarded(batch[i]);
            }
            lock.lock();
            if (--activeWorkers_ == 0) condition_.notifyAll();
        }
    } catch (const std::exception&) {
        // An interrupted wait ends this worker; the Lock has let the mutex go.
    }
}

} // namespace helioscribe::system
