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
// for the current process to start or to give up starting.

#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Thread.h"

#ifndef HSSDK_BATCH_TABLES
#define HSSDK_BATCH_TABLES
// The SDK's batch header carries the same definitions for the plug-ins;
// whichever comes first in a unit defines them.
namespace hssdk {

// The plug-in's listener table; every entry but destroy gets the listener
// object and the client object first.
struct BatchListenerCallbacks {
    // A complete line of standard output (resp. error), ending in one '\n'.
    void (*stdoutLine)(void* listener, void* client, const char* line);
    void (*stderrLine)(void* listener, void* client, const char* line);
    // The child has ended; -100 when it was cancelled.
    void (*finished)(void* listener, void* client, int exitCode);
    // The child could not be started, or its run failed.
    void (*error)(void* listener, void* client, const char* text);
    // The proxy is destroyed and was asked to destroy the listener.
    void (*destroy)(void* listener);
};

// "hssdk::Batch". create lets MutexException and ThreadException pass (null
// only when memory is exhausted); cancel, wait and the last release let
// InterruptException pass when the calling thread is interrupted.
struct BatchServices {
    void* (*create)();
    // 1 queued, 0 not. A null listener runs the process with no listener.
    int (*add)(void* batch, const char* commandLine, void* listener, void* client,
               const BatchListenerCallbacks* callbacks, uint64_t deleteListener);
    // Drops what is queued and terminates the running process (exit -100).
    void (*cancel)(void* batch);
    bool (*isBusy)(void* batch);
    // Returns when nothing is queued and nothing runs.
    void (*wait)(void* batch);
    void* (*addRef)(void* batch);
    void (*release)(void* batch);
};

} // namespace hssdk
#endif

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
    bool isBusy();
    void wait();

    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    void run();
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
    ProcessListenerProxy(void* listener, void* client, const hssdk::BatchListenerCallbacks* callbacks,
                         uint64_t deleteListener)
        : listener(listener), client(client), callbacks(callbacks), deleteListener(deleteListener) {}
    ~ProcessListenerProxy() override;

    void finished(system::Process* process, int exitCode) override;
    void error(system::Process* process, const char* text) override;
    void stdoutLine(system::Process* process, const char* line) override;
    void stderrLine(system::Process* process, const char* line) override;

    void* listener;
    void* client;
    const hssdk::BatchListenerCallbacks* callbacks;
    uint64_t deleteListener;

    ProcessListenerProxy(const ProcessListenerProxy&) = delete;
    ProcessListenerProxy& operator=(const ProcessListenerProxy&) = delete;
};

} // namespace helioscribe::core::batch
