#include "helioscribe/system/ActionQueue.h"

#include <windows.h>

namespace helioscribe::system {
namespace {

// Nothing may escape into the worker loop, or the worker would end with the
// action still counted as running and wait() would never return; without
// memory for the text the failure is still counted.
void describeInto(std::string& failure) {
    try {
        failure = describeCurrentException();
    } catch (...) {
    }
}

} // namespace

ActionQueue::ActionQueue(uint64_t threadCount) {
    if (threadCount == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        threadCount = info.dwNumberOfProcessors;
    }
    try {
        startWorkerThreads(this, &ActionQueue::run, threadCount, THREAD_PRIORITY_IDLE, threads_);
    } catch (...) {
        stopWorkers();
        throw;
    }
}

ActionQueue::~ActionQueue() noexcept(false) {
    {
        Lock lock(mutex_);
        discardPending();
    }
    stopWorkers();
}

void ActionQueue::stopWorkers() {
    {
        Lock lock(mutex_);
        stopFlag_ = 1;
        condition_.notifyAll();
    }
    joinAndDelete(threads_);
}

bool ActionQueue::add(Action* action, bool owned) {
    Lock lock(mutex_);
    if (!pending_.pushBack(Entry{action, owned ? 1u : 0u})) return false;
    condition_.notifyAll();
    return true;
}

void ActionQueue::discardPending() {
    for (uint64_t i = 0; i < pending_.size(); ++i) {
        Entry& e = pending_.at(i);
        if (e.owned == 1) {
            try {
                delete e.action;
            } catch (...) {
                // A throwing destructor must not leave the rest undiscarded.
            }
        }
    }
    pending_.clear();
}

void ActionQueue::clear() {
    Lock lock(mutex_);
    if (pending_.empty()) return;
    discardPending();
    // A waiter parked on the entries just discarded may get no other wake-up:
    // no action need be running to end with a notify.
    condition_.notifyAll();
}

void ActionQueue::wait() {
    Lock lock(mutex_);
    while (!pending_.empty() || runningActions_ != 0) condition_.wait(lock, -1);
}

bool ActionQueue::isBusy() {
    Lock lock(mutex_);
    return !pending_.empty() || runningActions_ != 0;
}

std::string ActionQueue::lastFailure() {
    Lock lock(mutex_);
    return lastFailure_;
}

void ActionQueue::run() {
    try {
        Lock lock(mutex_);
        for (;;) {
            while (pending_.empty() && stopFlag_ == 0) condition_.wait(lock, -1);
            if (stopFlag_ != 0) return;
            Entry entry = pending_.front();
            pending_.popFront();
            ++runningActions_;
            lock.unlock();
            std::string failure;
            bool failed = false;
            try {
                entry.action->run();
            } catch (...) {
                failed = true;
                describeInto(failure);
            }
            if (entry.owned == 1) {
                try {
                    delete entry.action;
                } catch (...) {
                    if (!failed) describeInto(failure);
                    failed = true;
                }
            }
            lock.lock();
            if (failed) {
                lastFailure_ = std::move(failure);
                failures_.fetch_add(1);
            }
            if (--runningActions_ == 0) condition_.notifyAll();
        }
    } catch (const std::exception&) {
        // An interrupted wait ends this worker; the Lock has let the mutex go.
    }
}

} // namespace helioscribe::system
