// How soon a load ends once it is cancelled: a file loaded through the
// core's load action with a progress object, as the editor loads it, first
// whole (the reference: its time, and when the decoder had read the whole
// file), then cancelled at given seconds into the load and in the
// decoder's last pass (the given seconds after its last read of the file),
// each round timing the load from the cancel to its end. A round waits
// first for the process to go idle again: a decode the load left behind
// ends on its own thread, and its end is reported too.
//
//   cancel_bench.exe FILE [SECONDS ...] [--last-pass SECONDS ...]
//
// Default: cancels 2 s in, and 0 and 2 s into the last pass.

#include "ImagePlugIns.h"

#include "helioscribe/system/NamingService.h"
#include "hssdk/AppProgress.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The load's progress object: its value, its cancel, and when the value
// reached the decoder's share (the load's read reports the decoder's reads
// of the file as 90% of the task).
struct Progress {
    std::mutex mutex;
    float value = 0.0f;
    Clock::time_point readAll{};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> hasReadAll{false};
};
constexpr float decodeShare = 0.9f;

Progress* progressOf(void* p) { return static_cast<Progress*>(p); }

const hssdk::AppProgressServices progressTable = {
    [](int32_t) -> void* { return new Progress; },
    [](void*) {},
    [](void*) {},
    [](void* p) { progressOf(p)->cancelled = true; },
    [](void*, const char*) {},
    [](void*) -> const char* { return ""; },
    [](void* p) {
        std::lock_guard<std::mutex> lock(progressOf(p)->mutex);
        return progressOf(p)->value;
    },
    [](void* p, float v) {
        std::lock_guard<std::mutex> lock(progressOf(p)->mutex);
        progressOf(p)->value = v;
    },
    [](void* p, float v) {
        Progress& progress = *progressOf(p);
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.value += v;
        if (!progress.hasReadAll && progress.value >= decodeShare - 1e-4f) {
            progress.readAll = Clock::now();
            progress.hasReadAll = true;
        }
    },
    [](void* p) -> int32_t { return progressOf(p)->cancelled ? 1 : 0; },
    [](void*) -> int32_t { return 1; },
    [](void*, float) -> void* { return nullptr; },
    [](void* p) -> void* { return p; },
    [](void*) {},
};

double processSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

// Waits until the process spends less than a tenth of a processor over half
// a second; returns when it did.
Clock::time_point settle() {
    for (;;) {
        const double before = processSeconds();
        const Clock::time_point at = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (processSeconds() - before < 0.05) return at;
    }
}

struct Round {
    bool failed = false;
    bool cancelled = false;
    double whole = 0;      // start to end
    double readAll = -1;   // start to the decoder's last read
    double afterCancel = -1;
    Clock::time_point cancel{};
};

// One load; when `at` >= 0 a watcher cancels it `at` seconds after the
// start, or with `lastPass`, `at` seconds after the decoder's last read.
Round load(const hssdk::ImageLoadActionServices& table, const std::string& path, double at, bool lastPass) {
    Progress progress;
    void* action = table.addRef(table.create(path.c_str(), nullptr, &progress));
    std::atomic<bool> done{false};
    Round round;
    const Clock::time_point start = Clock::now();
    std::thread watcher([&] {
        if (at < 0) return;
        if (lastPass)
            while (!progress.hasReadAll && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point from = lastPass ? progress.readAll : start;
        const auto when = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
        while (!done && Clock::now() < when) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done) return;
        round.cancel = Clock::now();
        progress.cancelled = true;
    });
    table.execute(action);
    const Clock::time_point end = Clock::now();
    done = true;
    watcher.join();
    round.whole = secondsBetween(start, end);
    if (progress.hasReadAll) round.readAll = secondsBetween(start, progress.readAll);
    if (progress.cancelled) round.afterCancel = secondsBetween(round.cancel, end);
    round.failed = table.isFailed(action);
    round.cancelled = table.isCancelled(action);
    if (round.failed) std::fprintf(stderr, "load failed: %s\n", table.getErrorMessage(action));
    table.release(action);
    return round;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "cancel_bench.exe FILE [SECONDS ...] [--last-pass SECONDS ...]\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<double> inLoad, inLastPass;
    bool lastPass = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--last-pass") == 0)
            lastPass = true;
        else
            (lastPass ? inLastPass : inLoad).push_back(std::atof(argv[i]));
    }
    if (argc == 2) {
        inLoad = {2.0};
        inLastPass = {0.0, 2.0};
    }

    helioscribe::system::NamingService::instance()->add("hssdk::AppProgress",
                                                        const_cast<hssdk::AppProgressServices*>(&progressTable));
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    hssdk::bindImageActionServices();
    const auto* table =
        registeredTable<hssdk::ImageLoadActionServices>("hssdk::ImageLoadAction");
    if (!table) return 1;

    const Round whole = load(*table, path, -1, false);
    if (whole.failed) return 1;
    std::printf("whole load: %.2f s, the decoder's last read at %.2f s\n", whole.whole, whole.readAll);
    auto cancelled = [&](double at, bool inPass) {
        settle();
        const Round round = load(*table, path, at, inPass);
        const Clock::time_point idle = settle();
        char when[64];
        std::snprintf(when, sizeof when, inPass ? "%.1f s into the last pass" : "%.1f s into the load", at);
        if (round.afterCancel < 0) {
            std::printf("cancel %s: the load ended first (%.2f s)\n", when, round.whole);
            return;
        }
        std::printf("cancel %s: the load ended %.3f s after the cancel (%s); the process idle again %.1f s "
                    "after it\n",
                    when, round.afterCancel, round.cancelled ? "cancelled" : round.failed ? "failed" : "loaded",
                    secondsBetween(round.cancel, idle));
    };
    for (double at : inLoad) cancelled(at, false);
    for (double at : inLastPass) cancelled(at, true);
    registry.unloadAll();
    return 0;
}
