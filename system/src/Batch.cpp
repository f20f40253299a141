#include "helioscribe/system/Batch.h"

#include <windows.h>

#include <exception>
#include <new>

#include "helioscribe/system/NamingService.h"

namespace helioscribe::system {

Batch::Batch() {
    thread_ = new Thread<Batch>();
    try {
        auto record = new MethodThreadData<Batch>(this, &Batch::run);
        record->addRef();
        thread_->start(record);
    } catch (...) {
        delete thread_;
        throw;
    }
}

Batch::~Batch() noexcept(false) {
    // The batch thread uses this object until it is joined, so an interrupt
    // is reported only once everything has ended.
    bool interrupted = false;
    {
        Lock lock(mutex_);
        terminateCurrent(&interrupted);
        queue_.clear();
    }
    if (thread_) {
        {
            Lock lock(mutex_);
            stop_ = true;
            condition_.notifyAll();
        }
        try {
            thread_->join();
        } catch (const InterruptException&) {
            interrupted = true;
            thread_->joinUninterruptibly();
        }
        delete thread_;
    }
    if (interrupted) throw InterruptException(0);
}

int32_t Batch::destroy(void* object) {
    auto batch = static_cast<Batch*>(object);
    if (!batch || !batch->onBatchThread()) {
        delete batch;
        return 0;
    }
    // A listener of the current run gave back the last reference: the batch
    // thread cannot join itself, and its run still uses this object, so the
    // thread frees the batch once the run has returned.
    Lock lock(batch->mutex_);
    batch->terminateCurrent(nullptr);
    batch->queue_.clear();
    batch->stop_ = true;
    batch->orphaned_ = true;
    return 0;
}

bool Batch::onBatchThread() const {
    return thread_ && thread_->data() && thread_->data()->threadId == GetCurrentThreadId();
}

void Batch::terminateCurrent(bool* interrupted) {
    if (!current_) return;
    // A process taken from the queue is idle until its run starts it; one
    // whose start failed stays idle for good, which its returned run tells.
    // On the batch thread (a listener of the current run) the run cannot
    // move on while this waits, so it is only asked to end.
    while (!onBatchThread() && current_->state() == Process::idle && !current_->hasRunReturned()) {
        if (waitInterruptible(nullptr, 100) == 2) {
            if (!interrupted) throw InterruptException(0);
            *interrupted = true;
        }
    }
    current_->terminate();
}

bool Batch::add(const AtomicCountedRef<Process>& process) {
    Lock lock(mutex_);
    if (threadEnded_) return false;
    queue_.push_back(process);
    if (queue_.size() == 1) condition_.notifyAll();
    return true;
}

void Batch::cancel() {
    Lock lock(mutex_);
    terminateCurrent(nullptr);
    if (queue_.empty()) return;
    queue_.clear();
    // A waiter parked on the processes just dropped may get no other wake-up.
    condition_.notifyAll();
}

bool Batch::isBusy() {
    Lock lock(mutex_);
    return !queue_.empty() || busy_ != 0;
}

void Batch::wait() {
    Lock lock(mutex_);
    // The batch thread's own run cannot end while its listener waits for it.
    if (onBatchThread()) return;
    while (!queue_.empty() || busy_ != 0) condition_.wait(lock, -1);
}

void Batch::run() {
    runQueue();
    if (orphaned_) {
        // Set on this thread by destroy(); nothing else refers to the batch.
        thread_->detach();
        delete thread_;
        thread_ = nullptr;
        delete this;
    }
}

void Batch::runQueue() {
    Lock lock(mutex_);
    try {
        for (;;) {
            if (queue_.empty() && !stop_) {
                condition_.wait(lock, -1);
                continue;
            }
            if (stop_) return;
            current_ = queue_.front();
            queue_.erase(queue_.begin());
            ++busy_;
            lock.unlock();
            try {
                current_->run();
            } catch (const std::exception& e) {
                // One failed run must not stop the batch: report and go on.
                try {
                    current_->notifyError(e.what());
                } catch (...) {
                }
            } catch (...) {
            }
            lock.lock();
            current_.release();
            --busy_;
            if (queue_.empty()) condition_.notifyAll();
        }
    } catch (const std::exception&) {
        // The batch cannot go on (its wait failed): refuse further work and
        // wake whoever waits for the end of work, which has come.
        if (!lock.locked) lock.lock();
        threadEnded_ = true;
        queue_.clear();
        busy_ = 0;
        condition_.notifyAll();
    }
}

} // namespace helioscribe::system

namespace helioscribe::core::batch {

ProcessListenerProxy::~ProcessListenerProxy() {
    if ((flags & hssdk::batchListenerOwned) && callbacks && callbacks->destroy) callbacks->destroy(listener);
}

void ProcessListenerProxy::finished(system::Process*, int exitCode) {
    if (callbacks && callbacks->finished) callbacks->finished(listener, client, exitCode);
}

void ProcessListenerProxy::exited(system::Process*, int exitCode) {
    if ((flags & hssdk::batchListenerExited) && callbacks && callbacks->exited)
        callbacks->exited(listener, client, exitCode);
}

void ProcessListenerProxy::error(system::Process*, const char* text) {
    if (callbacks && callbacks->error) callbacks->error(listener, client, text);
}

void ProcessListenerProxy::stdoutLine(system::Process*, const char* line) {
    if (!callbacks || !callbacks->stdoutLine) return;
    std::string text = std::string(line) + '\n';
    callbacks->stdoutLine(listener, client, text.c_str());
}

void ProcessListenerProxy::stderrLine(system::Process*, const char* line) {
    if (!callbacks || !callbacks->stderrLine) return;
    std::string text = std::string(line) + '\n';
    callbacks->stderrLine(listener, client, text.c_str());
}

} // namespace helioscribe::core::batch

namespace helioscribe::system {
namespace {

Batch* batchOf(void* handle) { return static_cast<Batch*>(static_cast<CountedRefBlock*>(handle)->object); }

void* batchCreate() {
    Batch* batch = nullptr;
    try {
        batch = new Batch();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CountedRefBlock* block = createCountedHandle(batch, Batch::destroy);
    if (!block) delete batch;
    return block;
}

int batchAdd(void* handle, const char* commandLine, void* listener, void* client,
             const hssdk::BatchListenerCallbacks* callbacks, uint64_t flags) {
    if (!handle) return 0;
    try {
        AtomicCountedRef<Process> process(new Process(commandLine, nullptr), deleteObject<Process>);
        if (listener) {
            process->addListener(CountedRef<ProcessListener>(
                new core::batch::ProcessListenerProxy(listener, client, callbacks, flags),
                deleteObject<ProcessListener>));
        }
        return batchOf(handle)->add(process) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void batchCancel(void* handle) {
    if (handle) batchOf(handle)->cancel();
}

bool batchIsBusy(void* handle) { return handle && batchOf(handle)->isBusy(); }

void batchWait(void* handle) {
    if (handle) batchOf(handle)->wait();
}

void* batchAddRef(void* handle) { return addRefCountedHandle(handle); }
void batchRelease(void* handle) { releaseCountedHandle(handle); }

const hssdk::BatchServices batchTable = {batchCreate, batchAdd,    batchCancel, batchIsBusy,
                                         batchWait,   batchAddRef, batchRelease};

ServiceRegistration registerBatch("hssdk::Batch", const_cast<hssdk::BatchServices*>(&batchTable));

} // namespace

const hssdk::BatchServices& batchServices() { return batchTable; }

} // namespace helioscribe::system
