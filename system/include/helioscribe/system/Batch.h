#pragma once
// Batches: a queue of child processes that one thread of the batch runs one
// after another, oldest first, never two at once. Plug-ins reach batches
// only through the "hssdk::Batch" table, whose handles are counted handles
// (create gives count 0; each holder takes addRef and gives back release;
// the last release destroys the batch). A plug-in that passes a listener
// hears the child's lines, its exit code and error texts through a
// ProcessListenerProxy that forwards to the plug-in's callback table.
//
// Ownership: the batch holds the queued and the current process by atomic
// counted references; dropping the last destroys the process and its
// listeners (and so the proxy, which may destroy the plug-in's listener).
//
// Threads: every operation may be called from any thread. Line callbacks
// run on the process's reader threads, the exit code and errors on the batch
// thread, always under the process's listener mutex. The proxy's destroy
// callback runs while the batch mutex is held (on the batch thread after a
// run, or on the thread that cancels or destroys the batch): it must not
// call the batch. cancel and the last release wait, holding the batch mutex,
// for the current process to start or to give up starting, except on the
// batch thread: a listener's error or exit callback may cancel or release its
// own batch (wait returns at once there), and a last release on the batch
// thread leaves the freeing to that thread once the run has returned.

#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Thread.h"

#include "hssdk/BatchServices.h"

namespace helioscribe::system {

class Batch {
public:
    // Starts the batch thread; MutexException or ThreadException.
    Batch();
    // Terminates the current process, drops the queue and joins the batch
    // thread. InterruptException when the destroying thread is interrupted
    // while it joins (thrown once the thread has ended).
    ~Batch() noexcept(false);

    // False when the batch thread has ended, or on a standard exception.
    bool add(const AtomicCountedRef<Process>& process);
    void cancel();
    // The deleter of batch handles: deletes the batch, or on the batch
    // thread hands the freeing to that thread. Returns 0.
    static int32_t destroy(void* batch);
    bool isBusy();
    void wait();

    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    void run();
    void runQueue();
    bool onBatchThread() const;
    // With the mutex held: waits until the current process has started or
    // will never start, then terminates it. An interrupt of the waiting
    // thread throws InterruptException, or is noted in *interrupted and
    // the wait goes on when that is given.
    void terminateCurrent(bool* interrupted);

    Thread<Batch>* thread_ = nullptr;
    std::vector<AtomicCountedRef<Process>> queue_;
    AtomicCountedRef<Process> current_;
    uint64_t busy_ = 0;
    bool stop_ = false;
    bool threadEnded_ = false;
    bool orphaned_ = false;               // set by destroy() on the batch thread
    ConditionVariable condition_;
    Mutex mutex_;
};

// The registered table; referencing it keeps its unit (and registration).
const hssdk::BatchServices& batchServices();

} // namespace helioscribe::system

namespace helioscribe::core::batch {

// Forwards a process's lines, exit code and errors to a plug-in's table.
class ProcessListenerProxy : public system::ProcessLineListener {
public:
    // flags: those of BatchServices::add (batchListenerOwned,
    // batchListenerExited).
    ProcessListenerProxy(void* listener, void* client, const hssdk::BatchListenerCallbacks* callbacks,
                         uint64_t flags)
        : listener(listener), client(client), callbacks(callbacks), flags(flags) {}
    ~ProcessListenerProxy() override;

    void finished(system::Process* process, int exitCode) override;
    void exited(system::Process* process, int exitCode) override;
    void error(system::Process* process, const char* text) override;
    void stdoutLine(system::Process* process, const char* line) override;
    void stderrLine(system::Process* process, const char* line) override;

    void* listener;
    void* client;
    const hssdk::BatchListenerCallbacks* callbacks;
    uint64_t flags;

    ProcessListenerProxy(const ProcessListenerProxy&) = delete;
    ProcessListenerProxy& operator=(const ProcessListenerProxy&) = delete;
};

} // namespace helioscribe::core::batch
