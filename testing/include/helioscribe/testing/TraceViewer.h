#pragma once
// Plays the framework's trace viewer inside the test process: announces the
// named file mapping "_tyx_trace_" with the write handle of a message-mode
// pipe and this process's id, exactly as the viewer program does, and
// collects every write that arrives as one entry (one trace call, one
// entry). Tests check trace texts with it; the stand-in tyxTrace.exe uses
// it too.
//
// One viewer per process at a time (the mapping name is global). Entries
// are collected on a reader thread; the accessors are thread-safe.

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace helioscribe::testing {

class TraceViewer {
public:
    TraceViewer();
    // Stops reading and withdraws the announcement and the pipe.
    ~TraceViewer();
    TraceViewer(const TraceViewer&) = delete;
    TraceViewer& operator=(const TraceViewer&) = delete;

    // The writes received so far, one per entry.
    std::vector<std::string> Writes() const;
    // All received bytes in order.
    std::string Text() const;
    // Waits until at least count writes arrived; false after timeoutMs.
    bool WaitForWrites(size_t count, DWORD timeoutMs = 60000) const;
    // Waits until a write equal to text arrived; false after timeoutMs.
    bool WaitForWrite(const std::string& text, DWORD timeoutMs = 60000) const;
    void Clear();
    // The viewer goes away: the pipe's read end closes, so later writes to
    // the announced handle fail.
    void Stop();

private:
    void read();

    HANDLE readEnd_ = INVALID_HANDLE_VALUE;
    HANDLE writeEnd_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> writes_;
    std::thread reader_;
};

} // namespace helioscribe::testing
