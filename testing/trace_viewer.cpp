/*
 * Captures trace output through a named pipe whose write end is advertised in the shared mapping
 * "_tyx_trace_", so that code finding the mapping can write to it. A background thread turns each
 * pipe message into one entry of writes_, which the query and wait methods read under mutex_. Stop
 * ends capture, but the collected entries stay readable until Clear.
 */
#include "helioscribe/testing/TraceViewer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace helioscribe::testing {

namespace {

constexpr DWORD kPipeBuffer = 1 << 17;

std::wstring uniquePipeName() {
    static std::atomic<int> counter{0};
    return L"\\\\.\\pipe\\helio-trace-viewer-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1));
}

} // namespace

TraceViewer::TraceViewer() {
    std::wstring name = uniquePipeName();
    // Message mode keeps the boundaries between writes, so one WriteFile of up to kPipeBuffer
    // bytes becomes one entry.
    readEnd_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (readEnd_ == INVALID_HANDLE_VALUE) throw std::runtime_error("trace viewer: no pipe");
    // Opened before ConnectNamedPipe, which on this blocking pipe would otherwise wait for a
    // client on this same thread.
    writeEnd_ = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writeEnd_ == INVALID_HANDLE_VALUE) {
        CloseHandle(readEnd_);
        throw std::runtime_error("trace viewer: no write end");
    }
    ConnectNamedPipe(readEnd_, nullptr);  // already connected by the open above

    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"_tyx_trace_");
    if (!mapping_) {
        CloseHandle(writeEnd_);
        CloseHandle(readEnd_);
        throw std::runtime_error("trace viewer: no mapping");
    }
    if (void* view = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0)) {
        // Layout: the handle widened to 64 bits at offset 0, the process id at offset 8. The
        // handle value means something only within that process.
        uint64_t handle = reinterpret_cast<uintptr_t>(writeEnd_);
        DWORD process = GetCurrentProcessId();
        std::memcpy(view, &handle, 8);
        std::memcpy(static_cast<char*>(view) + 8, &process, 4);
        UnmapViewOfFile(view);
    }
    reader_ = std::thread([this] { read(); });
}

TraceViewer::~TraceViewer() {
    Stop();
    if (writeEnd_ != INVALID_HANDLE_VALUE) CloseHandle(writeEnd_);
}

void TraceViewer::Stop() {
    if (!reader_.joinable()) return;
    if (mapping_) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Must be set before the wake-up byte is written; otherwise the reader could store that
        // byte and block in ReadFile again, and join would never return.
        stopping_ = true;
    }
    // Wakes the reader, which sees the stop flag and ends.
    DWORD written = 0;
    WriteFile(writeEnd_, "", 1, &written, nullptr);
    reader_.join();
    DisconnectNamedPipe(readEnd_);
    CloseHandle(readEnd_);
    readEnd_ = INVALID_HANDLE_VALUE;
}

void TraceViewer::read() {
    std::vector<char> buffer(kPipeBuffer);
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(readEnd_, buffer.data(), DWORD(buffer.size()), &got, nullptr);
        std::lock_guard<std::mutex> lock(mutex_);
        // Once stopping, the message just read is dropped, be it the wake-up byte or a late trace.
        // ERROR_MORE_DATA is no end: an oversized message continues as further entries.
        if (stopping_ || (!ok && GetLastError() != ERROR_MORE_DATA)) return;
        writes_.emplace_back(buffer.data(), got);
        arrived_.notify_all();
    }
}

std::vector<std::string> TraceViewer::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::string TraceViewer::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& write : writes_) text += write;
    return text;
}

bool TraceViewer::WaitForWrites(size_t count, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts entries since the last Clear, and returns at once when enough are there.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return writes_.size() >= count; });
}

bool TraceViewer::WaitForWrite(const std::string& text, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& write : writes_)
            if (write == text) return true;
        return false;
    });
}

void TraceViewer::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
}

} // namespace helioscribe::testing
