#pragma once
// Small helpers for the thread tests: Win32 events with bounded waits and
// library threads running a lambda (only those can be interrupted).

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/Thread.h"

namespace helioscribe::testing {

// Every wait in the tests is bounded by this, far beyond any expected delay.
constexpr DWORD generousMs = 20000;

class Event {
public:
    explicit Event(bool manualReset = true) : h(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~Event() { CloseHandle(h); }
    void set() { SetEvent(h); }
    bool waitFor(DWORD ms = generousMs) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
    bool isSet() { return waitFor(0); }
    HANDLE h;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

class LambdaThreadData : public system::ThreadData {
public:
    explicit LambdaThreadData(std::function<void()> body, Event* destroyed = nullptr)
        : body(std::move(body)), destroyed(destroyed) {}
    ~LambdaThreadData() override {
        if (destroyed) destroyed->set();
    }
    void run() override { body(); }
    std::function<void()> body;
    Event* destroyed;
};

inline std::unique_ptr<system::ThreadBase> startThread(std::function<void()> body, Event* destroyed = nullptr) {
    auto thread = std::make_unique<system::ThreadBase>();
    auto record = new LambdaThreadData(std::move(body), destroyed);
    record->addRef();
    thread->start(record);
    return thread;
}

// Joins with a bound; true when the thread ended.
inline bool joinFor(system::ThreadBase& thread, DWORD ms = generousMs) {
    return WaitForSingleObject(thread.data()->handle, ms) == WAIT_OBJECT_0;
}

// Waits until the thread's interrupt has been taken by one of its waits;
// true when it was.
inline bool interruptConsumed(system::ThreadData* record) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < generousMs; Sleep(1))
        if (WaitForSingleObject(record->interruptEvent, 0) == WAIT_TIMEOUT) return true;
    return false;
}

// Events of listeners on any thread, kept in the order they arrive.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    // Everything logged so far, emptying the log.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // The events logged as "<name> <text>", as their texts.
    std::vector<std::string> of(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(name + " ", 0) == 0) out.push_back(e.substr(name.size() + 1));
        return out;
    }
};

} // namespace helioscribe::testing
