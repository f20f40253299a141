#pragma once
// The "hssdk::Batch" table and the listener callback table that a batch
// client hands it. The system library implements the table; the SDK's
// hssdk::Batch client calls it. Plain function tables: no C++ type or
// exception crosses them except where an entry says so.

#include <cstdint>

namespace hssdk {

// The plug-in's listener table; every entry but destroy gets the listener
// object and the client object first.
struct BatchListenerCallbacks {
    // A complete line of standard output (resp. error), ending in one '\n'.
    void (*stdoutLine)(void* listener, void* client, const char* line);
    void (*stderrLine)(void* listener, void* client, const char* line);
    // The child has ended and all its output has come; -100 when it was
    // cancelled.
    void (*finished)(void* listener, void* client, int exitCode);
    // The child could not be started, or its run failed.
    void (*error)(void* listener, void* client, const char* text);
    // The proxy is destroyed and was asked to destroy the listener.
    void (*destroy)(void* listener);
    // The child has ended at this moment, with the code; what it started
    // may still write, and finished follows once its output has all come.
    // Read only when add's flags hold batchListenerExited: tables made
    // before this entry have five.
    void (*exited)(void* listener, void* client, int exitCode);
};

// Flags of BatchServices::add.
inline constexpr uint64_t batchListenerOwned = 1;   // the proxy destroys the listener
inline constexpr uint64_t batchListenerExited = 2;  // the table has the exited entry

// "hssdk::Batch". create lets MutexException and ThreadException pass (null
// only when memory is exhausted); cancel, wait and the last release let
// InterruptException pass when the calling thread is interrupted.
struct BatchServices {
    void* (*create)();
    // 1 queued, 0 not. A null listener runs the process with no listener.
    int (*add)(void* batch, const char* commandLine, void* listener, void* client,
               const BatchListenerCallbacks* callbacks, uint64_t flags);
    // Drops what is queued and terminates the running process (exit -100).
    void (*cancel)(void* batch);
    bool (*isBusy)(void* batch);
    // Returns when nothing is queued and nothing runs.
    void (*wait)(void* batch);
    void* (*addRef)(void* batch);
    void (*release)(void* batch);
};

} // namespace hssdk
