#include "helioscribe/image/RegionRunner.h"

#include "helioscribe/core/GlobalActionVector.h"
#include "helioscribe/system/Action.h"
#include "helioscribe/system/ActionPipeline.h"
#include "helioscribe/system/ActionServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Thread.h"
#include "ops_environment.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;
namespace hs = helioscribe::system;

namespace {

struct Seen {
    int32_t x, y, width, height;              // the job's region
    int32_t lockX, lockY, lockW, lockH;       // slot 0's locked rectangle
    std::vector<const LockedRegion*> slots;  // compared by address only
    std::vector<std::string> names;          // of each slot's buffer
    std::vector<int32_t> slotWidths;
    uint64_t regionCount;
};

struct Recorder {
    std::mutex mutex;
    std::vector<Seen> seen;
};

void record(RegionJob* job) {
    auto recorder = static_cast<Recorder*>(job->context);
    Seen s{job->x, job->y, job->width, job->height, 0, 0, 0, 0, {}, {}, {}, job->regionCount};
    const LockedRegion* r = job->regions[0];
    if (r) {
        s.lockX = r->x;
        s.lockY = r->y;
        s.lockW = r->width;
        s.lockH = r->height;
    }
    for (uint64_t i = 0; i < job->regionCount; ++i) {
        const LockedRegion* slot = job->regions[i];
        s.slots.push_back(slot);
        s.names.push_back(slot ? slot->descriptor->name : "");
        s.slotWidths.push_back(slot ? slot->width : 0);
    }
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->seen.push_back(s);
}

class TestProgress : public ImageProgress {
public:
    float getProgress() override { return total.load(); }
    void setProgress(float fraction) override { total.store(fraction); }
    void addProgress(float step) override {
        float old = total.load();
        while (!total.compare_exchange_weak(old, old + step)) {
        }
        steps.fetch_add(1);
    }
    bool isCancelled() override { return cancelled.load(); }

    std::atomic<float> total{0.0f};
    std::atomic<int> steps{0};
    std::atomic<bool> cancelled{false};
};

const Seen* find(const std::vector<Seen>& seen, int32_t x, int32_t y) {
    for (const Seen& s : seen)
        if (s.x == x && s.y == y) return &s;
    return nullptr;
}

} // namespace

// The region grid: the default regions are buffer 0's blocks, shrunk by an
// overlap of up to 127 so that region and overlap stay inside one block.
TEST(RegionRunner, GridFollowsBlocksOverlapAndRegionSize) {
    struct Case {
        const char* name;
        std::vector<int32_t> overlap;     // empty: none
        std::vector<int32_t> regionSize;  // empty: from the blocks
        int columns, rows;
        int32_t lastWidth, lastHeight;
    } cases[] = {
        {"blocks", {}, {}, 4, 3, 232, 88},
        {"overlap 2", {2, 2}, {}, 4, 3, 238, 92},
        {"overlap 128 keeps the block", {128, 128}, {}, 4, 3, 232, 88},
        {"region size", {}, {300, 500}, 4, 2, 100, 100},
    };
    auto image = makeBuffer(1000, 600, 1, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TestProgress progress;
        ASSERT_TRUE(forEachRegion({image.get()}, record, &recorder, &progress, 0, nullptr,
                                  c.overlap.empty() ? nullptr : c.overlap.data(),
                                  c.regionSize.empty() ? nullptr : c.regionSize.data(), nullptr));
        ASSERT_EQ(recorder.seen.size(), size_t(c.columns * c.rows));
        std::set<std::pair<int32_t, int32_t>> origins;
        int64_t area = 0;
        for (const Seen& s : recorder.seen) {
            origins.insert({s.x, s.y});
            area += int64_t(s.width) * s.height;
        }
        EXPECT_EQ(origins.size(), recorder.seen.size());
        EXPECT_EQ(area, 1000 * 600);
        int32_t right = 0, bottom = 0;
        for (const Seen& s : recorder.seen) {
            if (s.x + s.width == 1000) right = s.width;
            if (s.y + s.height == 600) bottom = s.height;
        }
        EXPECT_EQ(right, c.lastWidth);
        EXPECT_EQ(bottom, c.lastHeight);
        EXPECT_EQ(progress.steps.load(), c.columns * c.rows);
        EXPECT_NEAR(progress.total.load(), 1.0f, 1e-5f);
    }

    // The locked rectangle is the region grown by the overlap, clipped.
    Recorder recorder;
    const int32_t overlap[2] = {2, 2};
    ASSERT_TRUE(forEachRegion({image.get()}, record, &recorder, nullptr, 0, nullptr, overlap, nullptr, nullptr));
    const Seen* second = find(recorder.seen, 254, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::make_tuple(second->lockX, second->lockY, second->lockW, second->lockH),
              std::make_tuple(252, 0, 510 - 252, 256));
    const Seen* last = find(recorder.seen, 762, 508);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::make_tuple(last->lockX, last->lockY, last->lockW, last->lockH),
              std::make_tuple(760, 506, 240, 94));
}

TEST(RegionRunner, RefusesWhatCannotMakeAGrid) {
    auto image = makeBuffer(64, 64, 1, 8);
    Recorder recorder;
    const int32_t zero[2] = {0, 8}, negative[2] = {8, -1}, badOverlap[2] = {-1, 0};
    EXPECT_FALSE(forEachRegion({}, record, &recorder, nullptr, nullptr));
    EXPECT_FALSE(forEachRegion({nullptr, image.get()}, record, &recorder, nullptr, nullptr));
    EXPECT_FALSE(forEachRegion({image.get()}, nullptr, &recorder, nullptr, nullptr));
    EXPECT_FALSE(forEachRegion({image.get()}, record, &recorder, nullptr, 0, nullptr, nullptr, zero, nullptr));
    EXPECT_FALSE(forEachRegion({image.get()}, record, &recorder, nullptr, 0, nullptr, nullptr, negative, nullptr));
    EXPECT_FALSE(forEachRegion({image.get()}, record, &recorder, nullptr, 0, nullptr, badOverlap, nullptr, nullptr));
    EXPECT_TRUE(recorder.seen.empty());
}

// Slots: buffer order, with the scratch output in slot 1; a buffer listed
// twice shares one region; a null buffer leaves its slot null.
TEST(RegionRunner, SlotsForSharedNullAndScratchBuffers) {
    auto a = makeBuffer(300, 10, 3, 32);
    auto b = BufferPtr(allocateImageBuffer(300, 10, 1, 8, 1, 1, "b", nullptr, 0));

    Recorder twice;
    ASSERT_TRUE(forEachRegion({a.get(), a.get(), nullptr}, record, &twice, nullptr, nullptr));
    ASSERT_EQ(twice.seen.size(), 2u);
    for (const Seen& s : twice.seen) {
        ASSERT_EQ(s.regionCount, 3u);
        EXPECT_NE(s.slots[0], nullptr);
        EXPECT_EQ(s.slots[0], s.slots[1]);
        EXPECT_EQ(s.slots[2], nullptr);
    }

    Recorder scratch;
    ASSERT_TRUE(forEachRegion({a.get(), b.get()}, record, &scratch, nullptr, regionScratchOutput, nullptr, nullptr,
                              nullptr, nullptr));
    ASSERT_EQ(scratch.seen.size(), 2u);
    for (const Seen& s : scratch.seen) {
        ASSERT_EQ(s.regionCount, 3u);
        EXPECT_EQ(s.names, (std::vector<std::string>{"test", "output", "b"}));
        EXPECT_EQ(s.slotWidths, (std::vector<int32_t>{s.width, s.width, s.width}));
    }
}

namespace {

struct Sum {
    double total;
};

struct SumResult {
    double total = 0;
    uint64_t count = 0;
};

void sumRegion(RegionJob* job) {
    auto sum = static_cast<Sum*>(job->reductionData);
    ASSERT_EQ(job->reductionLength, sizeof(Sum));
    const LockedRegion* r = job->regions[0];
    auto row = static_cast<const uint8_t*>(r->data);
    for (int32_t y = 0; y < r->height; ++y, row += r->width + r->rowSkip)
        for (int32_t x = 0; x < r->width; ++x) sum->total += row[x];
}

void mergeSums(RegionReductionSummary* summary) {
    auto result = static_cast<SumResult*>(summary->result);
    result->count = summary->count;
    result->total = 0;
    for (uint64_t i = 0; i < summary->count; ++i) result->total += static_cast<Sum*>(summary->copies[i])->total;
}

// Holds every region until `parties` of them wait at once, so that each
// runs on its own worker.
struct Gate {
    std::atomic<int> arrived{0};
    int parties;
};

void gatedSumRegion(RegionJob* job) {
    auto gate = static_cast<Gate*>(*static_cast<void**>(job->context));
    gate->arrived.fetch_add(1);
    for (DWORD start = GetTickCount(); gate->arrived.load() < gate->parties && GetTickCount() - start < 60000;) Sleep(1);
    sumRegion(job);
}

} // namespace

// Every worker sums into its own copy, starting from the initial data;
// the merge sees one copy per worker that took work.
TEST(RegionRunner, ReductionsGiveEachWorkerACopyAndMergeThem) {
    auto image = makeBuffer(1024, 256, 1, 8);
    fill(*image, [](int x, int y, int) { return (x + y) % 7; });
    double expected = 0;
    for (float v : samples(*image)) expected += v;

    const Sum initial{1000.0};
    for (int32_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        setCpuCount(workers);
        Gate gate{{0}, workers};
        void* context = &gate;
        SumResult result;
        RegionReduction reduction{&result, sizeof(Sum), &initial, mergeSums};
        ASSERT_TRUE(forEachRegion({image.get()}, gatedSumRegion, &context, nullptr, &reduction));
        EXPECT_EQ(result.count, uint64_t(workers));
        EXPECT_DOUBLE_EQ(result.total, expected + 1000.0 * workers);
    }
    setCpuCount(4);
}

TEST(RegionRunner, CancelledBeforeTheRunCallsNothing) {
    auto image = makeBuffer(600, 600, 1, 8);
    Recorder recorder;
    TestProgress progress;
    progress.cancelled = true;
    EXPECT_TRUE(forEachRegion({image.get()}, record, &recorder, &progress, nullptr));
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(progress.steps.load(), 0);
}

namespace {

struct CancelAfter {
    TestProgress* progress;
    std::atomic<int> calls{0};
};

void cancelOnFirst(RegionJob* job) {
    auto c = static_cast<CancelAfter*>(job->context);
    c->calls.fetch_add(1);
    c->progress->cancelled = true;
}

} // namespace

TEST(RegionRunner, CancellationSkipsTheRegionsNotStarted) {
    setCpuCount(1);
    auto image = makeBuffer(1024, 1024, 1, 8);
    TestProgress progress;
    CancelAfter cancel{&progress};
    EXPECT_TRUE(forEachRegion({image.get()}, cancelOnFirst, &cancel, &progress, nullptr));
    EXPECT_EQ(cancel.calls.load(), 1);
    EXPECT_EQ(progress.steps.load(), 1);
    setCpuCount(4);
}

namespace {

void writeOnes(RegionJob* job) {
    for (int slot : {0, 1}) {
        LockedRegion* r = job->regions[slot];
        ASSERT_NE(r, nullptr);
        auto row = static_cast<uint8_t*>(r->data);
        for (int32_t y = 0; y < r->height; ++y, row += r->width + r->rowSkip)
            for (int32_t x = 0; x < r->width; ++x) row[x] += slot == 0 ? 1 : 100;
    }
}

void throwOnRegionZero(RegionJob* job) {
    if (job->x == 0 && job->y == 0) throw std::runtime_error("region failed");
}

} // namespace

// A buffer that cannot be locked for a region skips that region's function
// (which never gets another buffer's region in its place) and fails the run.
TEST(RegionRunner, AFailedLockSkipsTheRegionAndFailsTheRun) {
    auto source = makeBuffer(512, 256, 1, 8);  // two regions
    auto output = makeBuffer(256, 256, 1, 8);  // lacks the second
    fill(*source, [](int, int, int) { return 5; });
    fill(*output, [](int, int, int) { return 0; });
    EXPECT_FALSE(forEachRegion({source.get(), output.get()}, writeOnes, nullptr, nullptr, nullptr));
    std::vector<float> in = samples(*source), out = samples(*output);
    for (int32_t x : {0, 255}) EXPECT_EQ(in[x], 6.0f);
    for (int32_t x : {256, 511}) EXPECT_EQ(in[x], 5.0f) << "source overwritten at " << x;
    EXPECT_EQ(out[0], 100.0f);
}

// A region function that throws ends the run with a failure; its locks are
// released, so the buffers serve the next run.
TEST(RegionRunner, AThrowingFunctionFailsTheRunWithoutHanging) {
    for (int32_t workers : {1, 4}) {
        setCpuCount(workers);
        auto image = makeBuffer(1024, 512, 1, 8);
        EXPECT_FALSE(forEachRegion({image.get()}, throwOnRegionZero, nullptr, nullptr, nullptr));
        Recorder recorder;
        EXPECT_TRUE(forEachRegion({image.get()}, record, &recorder, nullptr, nullptr));
        EXPECT_EQ(recorder.seen.size(), 8u);
        for (const Seen& s : recorder.seen) EXPECT_NE(s.slots[0], nullptr);
    }
    setCpuCount(4);
}

namespace {

// Which workers ran a series of runs: how many times a thread took its
// first region of a run having run regions of an earlier run of the
// series, and how many regions ran on idle-priority threads (the global
// pool's).
struct Workers {
    int run = 0;
    std::mutex mutex;
    std::set<DWORD> threads;
    std::atomic<int> regions{0};
    std::atomic<int> onEarlierThreads{0};
    std::atomic<int> atIdlePriority{0};
};

thread_local const Workers* seriesOfThread = nullptr;
thread_local int runOfThread = -1;

void noteWorker(RegionJob* job) {
    auto workers = static_cast<Workers*>(job->context);
    workers->regions.fetch_add(1);
    if (seriesOfThread == workers && runOfThread < workers->run) workers->onEarlierThreads.fetch_add(1);
    seriesOfThread = workers;
    runOfThread = workers->run;
    if (GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_IDLE) workers->atIdlePriority.fetch_add(1);
    std::lock_guard<std::mutex> lock(workers->mutex);
    workers->threads.insert(GetCurrentThreadId());
}

void runSeries(ImageBuffer& image, Workers& workers, int runs) {
    for (int run = 0; run < runs; ++run) {
        workers.run = run;
        ASSERT_TRUE(forEachRegion({&image}, noteWorker, &workers, nullptr, nullptr));
    }
}

} // namespace

// Runs keep their workers between calls: later runs run on threads of
// earlier ones, and the caller only waits. Once the pools are stopped (the
// core plug-in's exit) every run ends its own workers.
TEST(RegionRunner, WorkersLiveAcrossCallsUntilThePoolsStop) {
    setCpuCount(4);
    auto image = makeBuffer(1024, 512, 1, 8);  // 8 regions
    Workers kept;
    runSeries(*image, kept, 10);
    EXPECT_EQ(kept.regions.load(), 80);
    EXPECT_GT(kept.onEarlierThreads.load(), 0);
    EXPECT_EQ(kept.threads.count(GetCurrentThreadId()), 0u);

    stopRegionPools();
    Workers stopped;
    runSeries(*image, stopped, 4);
    keepRegionPools();
    EXPECT_EQ(stopped.regions.load(), 32);
    EXPECT_EQ(stopped.onEarlierThreads.load(), 0);
}

// With the core's global pool idle a run takes its workers; while another
// caller holds it, the run goes to the runner's own workers at once.
TEST(RegionRunner, TakesTheGlobalPoolOnlyWhenItIsIdle) {
    setCpuCount(4);
    helioscribe::core::startGlobalActionVector(4);
    auto image = makeBuffer(1024, 512, 1, 8);
    Workers idle;
    runSeries(*image, idle, 1);
    EXPECT_EQ(idle.atIdlePriority.load(), 8);

    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hs::FunctionAction hold([](void* event) { WaitForSingleObject(event, 20000); }, release);
    const std::vector<hs::Action*> batch{&hold};
    std::thread holder([&] {
        helioscribe::core::globalActionVector->execute(batch);
        hs::releaseCallingThread();
    });
    for (DWORD start = GetTickCount(); !helioscribe::core::globalActionVector->isBusy() && GetTickCount() - start < 60000;)
        Sleep(1);
    Workers busy;
    runSeries(*image, busy, 1);
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    helioscribe::core::stopGlobalActionVector();
    EXPECT_EQ(busy.regions.load(), 8);
    EXPECT_EQ(busy.atIdlePriority.load(), 0);
}

namespace {

struct Nested {
    ImageBuffer* inner;
    std::atomic<int> innerRegions{0};
    std::atomic<int> failures{0};
};

void countInner(RegionJob* job) { static_cast<Nested*>(job->context)->innerRegions.fetch_add(1); }

void runInner(RegionJob* job) {
    auto nested = static_cast<Nested*>(job->context);
    if (!forEachRegion({nested->inner}, countInner, nested, nullptr, nullptr)) nested->failures.fetch_add(1);
}

} // namespace

// A region function may run regions itself: the inner runs find the outer
// run's workers taken and get workers of their own, on the global pool as
// on a kept one.
TEST(RegionRunner, NestedRunsDoNotWaitForTheOuterRunsWorkers) {
    setCpuCount(4);
    auto outer = makeBuffer(1024, 256, 1, 8);  // 4 regions
    auto inner = makeBuffer(512, 512, 1, 8);   // 4 regions each
    for (bool global : {false, true}) {
        SCOPED_TRACE(global ? "global pool" : "kept pool");
        if (global) helioscribe::core::startGlobalActionVector(4);
        Nested nested{inner.get()};
        EXPECT_TRUE(forEachRegion({outer.get()}, runInner, &nested, nullptr, nullptr));
        EXPECT_EQ(nested.innerRegions.load(), 16);
        EXPECT_EQ(nested.failures.load(), 0);
        helioscribe::core::stopGlobalActionVector();
    }
}

// The pipeline form: stages that run the regions on every start, each run
// starting the reduction from its initial data, and free everything when
// the pipeline drops them.
TEST(RegionRunner, PipelineStagesRunOnEveryStart) {
    installRegionStages();
    auto image = makeBuffer(1024, 256, 1, 8);
    fill(*image, [](int x, int, int) { return x % 3; });
    double expected = 0;
    for (float v : samples(*image)) expected += v;

    const auto& table = hs::actionPipelineServices();
    void* pipeline = table.addRef(table.create(3, nullptr, nullptr));
    ASSERT_NE(pipeline, nullptr);
    const Sum initial{0.0};
    SumResult result;
    RegionReduction reduction{&result, sizeof(Sum), &initial, mergeSums};
    hs::CountedRefBlock handle{image.get(), nullptr, 1};
    void* buffers[] = {&handle};
    EXPECT_EQ(table.processImages(pipeline, 1, buffers, reinterpret_cast<hssdk::RegionFunction>(sumRegion), nullptr,
                                  "sum", 0, nullptr, nullptr, nullptr, &reduction),
              1);
    for (int run = 0; run < 2; ++run) {
        result = SumResult();
        table.start(pipeline);
        table.wait(pipeline);
        EXPECT_DOUBLE_EQ(result.total, expected) << "run " << run;
        EXPECT_GE(result.count, 1u);
    }
    // Refused: no buffers, no function.
    EXPECT_EQ(table.processImages(pipeline, 0, buffers, reinterpret_cast<hssdk::RegionFunction>(sumRegion), nullptr,
                                  "x", 0, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(table.processImages(pipeline, 1, buffers, nullptr, nullptr, "x", 0, nullptr, nullptr, nullptr, nullptr),
              0);
    table.clear(pipeline);
    table.release(pipeline);
}

// Scratch buffers: one per owner and thread, made on first use and kept.
TEST(ScratchBuffers, OnePerOwnerAndThreadKeptFromTheFirstRequest) {
    const char ownerA = 0, ownerB = 0;
    ImageBuffer* a = getScratchBuffer(&ownerA, 16, 8, 3, 32, 3, 2, "output");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getScratchBuffer(&ownerA, 64, 64, 3, 32, 3, 2, "output"), a);
    EXPECT_EQ(a->getWidth(), 16);
    ImageBuffer* b = getScratchBuffer(&ownerB, 4, 4, 1, 8, 1, 1, "output");
    EXPECT_NE(b, a);
    EXPECT_EQ(getScratchBuffer(&ownerA, 1, 1, 1, 8, 1, 1, "output"), a);

    ImageBuffer* other = nullptr;
    std::thread([&] {
        other = getScratchBuffer(&ownerA, 16, 8, 3, 32, 3, 2, "output");
        hs::releaseCallingThread();
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(getScratchBuffer(&ownerA, 0, 0, 1, 8, 1, 1, "output"), a);
    EXPECT_EQ(getScratchBuffer(&ownerB, 0, 0, 1, 8, 1, 1, "output"), b);
    // A failed creation stores nothing.
    const char ownerC = 0;
    EXPECT_EQ(getScratchBuffer(&ownerC, -1, 4, 1, 8, 1, 1, "output"), nullptr);
    EXPECT_NE(getScratchBuffer(&ownerC, 4, 4, 1, 8, 1, 1, "output"), nullptr);
}
