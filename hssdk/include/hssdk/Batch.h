#pragma once
// Batches as the SDK sees them: the table "hssdk::Batch" that the core
// plug-in publishes, hssdk::Batch, the client that holds one counted
// reference to a batch (a queue of child processes that one thread of the
// core runs one after another), and hssdk::BatchListener, through which a
// plug-in hears a child's output lines, its exit code or why it could not
// be started. The core keeps one batch for the whole application, which
// hssdk::App::getBatch hands out.
//
// Ownership: a batch dies with its last reference, wherever that is held;
// destroying it terminates the running child and drops the queue. A listener
// added with mode 1 belongs to the batch from that call on; otherwise it
// stays the caller's, and both it and the client must outlive the finished
// or error call of its process (or the cancel that dropped it).
//
// Threads: clients may be copied, released and used on any thread. Listener
// operations run on the core's threads (reader threads and the batch thread),
// never on the thread that called add; the calls for one process never
// overlap. A listener deleted by the batch is deleted while the batch is
// locked: its destructor must not call the batch.

#include "hssdk/PlugIn.h"

#include <cstdint>

#include "hssdk/BatchServices.h"

namespace hssdk {

// Bound by bindImageServices; null while the table is not registered.
extern const BatchServices* batchServices;

class Batch;

// What a plug-in implements to hear one queued process. Each operation gets
// the client that queued the process. Lines are UTF-8 bytes as the child
// wrote them, without CR, and end with one '\n' (a last line the child did
// not end is delivered with one, too). Per process: any lines,
// then exactly one of finished (the child ran; -100 when it was cancelled)
// or error (it was not started). A child that ran is also told by exited
// the moment it ends, among its lines and before finished: what it started
// may still be running then, and its last lines still on their way. An
// exception a listener throws is dropped, since the core's threads cannot
// take it.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void stdoutLine(Batch* client, const char* line) {}
    virtual void stderrLine(Batch* client, const char* line) {}
    virtual void exited(Batch* client, int exitCode) {}
    virtual void finished(Batch* client, int exitCode) {}
    virtual void error(Batch* client, const char* text) {}
};

// Turns the core's callbacks into calls of the listener (the first context
// word) with the client (the second); its destroy entry deletes the listener.
extern const BatchListenerCallbacks batchListenerCallbacks;

class Batch : public Object {
public:
    // A new batch with a thread of its own, held by this client.
    // ServiceException when the table is not bound, std::bad_alloc when the
    // core is out of memory; the core's MutexException or ThreadException
    // pass through.
    Batch();
    // Takes one reference to an existing batch (null stays null).
    explicit Batch(void* handle);
    Batch(const Batch& other);
    Batch& operator=(const Batch& other);
    // Drops this client's reference; the last one terminates the running
    // child, drops the queue and ends the batch thread before it returns.
    ~Batch() override;

    // Queues the command line (UTF-8, program and arguments as a command
    // line takes them; quote outside text with the system's argument
    // quoting). Mode 1 gives the listener to the batch, which deletes it
    // once it lets go of the process; any other mode leaves it the caller's.
    // A null listener runs the process unobserved. True when the process was
    // queued; on false nothing is reported for it, and in mode 1 the
    // listener has been deleted (unless memory ran out before the core could
    // take it).
    // Members below throw ServiceException when the table is not bound.
    bool add(const char* commandLine, BatchListener* listener = nullptr, int mode = 0);
    // Drops the queued processes (they report nothing) and terminates the
    // running one, which reports finished with -100.
    void cancel();
    // True while a process runs or waits in the queue.
    bool isBusy() const;
    // Returns when nothing runs and nothing is queued.
    void wait() const;
};

} // namespace hssdk
