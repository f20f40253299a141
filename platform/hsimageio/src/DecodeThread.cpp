#include "DecodeThread.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace hsimageio {
namespace {

// How often the waiting caller looks at its progress object without a
// report (ms).
constexpr DWORD cancelLook = 20;

// What the waiting caller and the decoding thread share; the last of them
// to let go deletes it.
struct Relay {
    Decode decode;
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // a report, or the end
    std::atomic<int32_t> stopped{0};
    std::mutex mutex;
    std::vector<float> reports;  // not passed on yet
    bool ended = false;
    std::exception_ptr error;  // of a decode that ended

    Relay() = default;
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() {
        if (wake) CloseHandle(wake);
    }

    void report(float fraction) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(fraction);
        }
        SetEvent(wake);
    }
};

Relay* relayOf(void* progress) { return static_cast<Relay*>(progress); }

// The decode's progress object: its reports go to the caller, and it is
// cancelled once the caller is.
const hssdk::ProgressCallbacks relayCallbacks = {
    [](void*) {},
    [](void*) {},
    [](void* relay) { relayOf(relay)->stopped.store(1); },
    [](void*, const char*) {},
    [](void*) -> const char* { return ""; },
    [](void*) { return 0.0f; },
    [](void*, float) {},
    [](void* relay, float fraction) { relayOf(relay)->report(fraction); },
    [](void* relay) { return relayOf(relay)->stopped.load(); },
    [](void*) -> int32_t { return 1; },
    [](void*) {},
};

struct Start {
    std::shared_ptr<Relay> relay;
    HMODULE module;
};

void runDecode(Relay& relay) {
    std::exception_ptr error;
    try {
        relay.decode(ReadProgress(&relay, &relayCallbacks));
    } catch (...) {
        error = std::current_exception();
    }
    // What the decode holds goes here, on its thread, before the caller
    // hears of the end.
    relay.decode = nullptr;
    {
        std::lock_guard<std::mutex> lock(relay.mutex);
        relay.error = error;
        relay.ended = true;
    }
    SetEvent(relay.wake);
}

DWORD WINAPI decodeThread(void* data) {
    HMODULE module;
    {
        const std::unique_ptr<Start> start(static_cast<Start*>(data));
        module = start->module;
        runDecode(*start->relay);
    }
    FreeLibraryAndExitThread(module, 0);
}

// The decoding thread, at the caller's priority (the editor loads on an
// idle one); null when the system gives none.
HANDLE startThread(const std::shared_ptr<Relay>& relay) {
    HMODULE module = nullptr;
    if (!relay->wake || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                            reinterpret_cast<LPCWSTR>(&decodeThread), &module))
        return nullptr;
    auto* start = new Start{relay, module};
    HANDLE thread = CreateThread(nullptr, 0, &decodeThread, start, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete start;
        FreeLibrary(module);
        return nullptr;
    }
    SetThreadPriority(thread, GetThreadPriority(GetCurrentThread()));
    ResumeThread(thread);
    return thread;
}

} // namespace

bool decodeOnThread(Decode decode, const ReadProgress& progress) {
    auto relay = std::make_shared<Relay>();
    relay->decode = std::move(decode);
    HANDLE thread = startThread(relay);
    if (!thread) {
        relay->decode(progress);
        return true;
    }
    for (;;) {
        WaitForSingleObject(relay->wake, cancelLook);
        std::vector<float> reports;
        bool ended;
        {
            std::lock_guard<std::mutex> lock(relay->mutex);
            reports.swap(relay->reports);
            ended = relay->ended;
        }
        for (float fraction : reports) {
            if (progress.cancelled()) break;
            progress.add(fraction);
        }
        if (ended) {
            // The thread has only to let go of this module.
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            if (relay->error) std::rethrow_exception(relay->error);
            return true;
        }
        if (progress.cancelled()) {
            relay->stopped.store(1);
            CloseHandle(thread);
            return false;
        }
    }
}

} // namespace hsimageio
