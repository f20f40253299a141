#pragma once
// Small helpers for the thread tests: Win32 events with bounded waits and
// library threads running a lambda (only those can be interrupted).

#include <windows.h>

#include <functional>
#include <memory>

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

} // namespace helioscribe::testing
