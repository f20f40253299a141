// The image-operation runner.
//
// A run is planned once (the region grid), then built in one aligned block:
// every RegionJob with its slots, then one ImageAction per region. The full
// form executes the actions on worker threads that outlive the call; the
// pipeline form hands them to a pipeline stage and leaves their lifetime to
// a clean-up stage.
//
// Workers: a full run takes T = min("cpu.count", regions) lanes, each a
// loop that takes the run's next region, and hands them to the core's
// global pool when that is idle and has T workers, else to a pool the
// runner keeps (made on first need, kept between calls, ended by
// stopRegionPools). Whatever the pool's size, exactly the threads that run
// a lane run regions, so at most T workers touch a run and its reduction
// copies. Starting and joining threads for every call would cost more than
// many a run (milliseconds a thread under Wine).
//
// Reductions: copy 0 keeps the initial data; a worker claims copy n (from 1
// up) on its first region and keeps it in a thread-local claim cell, tagged
// with the list's serial number so that a cell left from an older list is
// never mistaken for a claim of this one.

#include "helioscribe/image/RegionRunner.h"

#include "helioscribe/core/GlobalActionVector.h"
#include "helioscribe/system/Action.h"
#include "helioscribe/system/ActionPipeline.h"
#include "helioscribe/system/ActionServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Memory.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/Thread.h"
#include "hssdk/App.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace helioscribe::image {

namespace {

struct RegionReductionCopy {
    void* result;
    uint64_t dataLength;
    void* data;  // dataLength bytes that follow the entry
    void (*merge)(RegionReductionSummary* summary);
};

constexpr uint64_t copyHeaderBytes = (sizeof(RegionReductionCopy) + 15) & ~uint64_t(15);

std::atomic<uint64_t> nextListSerial{1};

struct RegionReductionList {
    std::vector<RegionReductionCopy*> copies;  // copy 0 is the master
    RegionReductionSummary* summary = nullptr;
    std::atomic<int32_t> claims{0};
    uint64_t serial = nextListSerial.fetch_add(1);

    RegionReductionList() = default;
    ~RegionReductionList() {
        for (RegionReductionCopy* copy : copies) system::alignedFree(copy);
        std::free(summary);
    }
    RegionReductionList(const RegionReductionList&) = delete;
    RegionReductionList& operator=(const RegionReductionList&) = delete;

    // The number of worker copies claimed so far.
    uint64_t claimed() const {
        return std::min<uint64_t>(uint64_t(claims.load()), copies.empty() ? 0 : copies.size() - 1);
    }
    void merge() {
        if (!summary || copies.empty() || !copies[0]->merge) return;
        summary->count = claimed();
        copies[0]->merge(summary);
    }
};

// Master copy plus one copy per worker, each holding the initial data; null
// when memory runs short.
std::unique_ptr<RegionReductionList> makeReductionList(const RegionReduction& reduction, int32_t workers) {
    auto list = std::make_unique<RegionReductionList>();
    list->copies.reserve(size_t(workers) + 1);
    list->summary = static_cast<RegionReductionSummary*>(
        std::malloc(sizeof(RegionReductionSummary) + size_t(workers) * sizeof(void*)));
    if (!list->summary) return nullptr;
    list->summary->result = reduction.result;
    list->summary->count = 0;
    list->summary->copies = reinterpret_cast<void**>(list->summary + 1);
    for (int32_t i = 0; i <= workers; ++i) {
        auto copy = static_cast<RegionReductionCopy*>(system::alignedAllocArray(1, copyHeaderBytes + reduction.dataLength));
        if (!copy) return nullptr;
        list->copies.push_back(copy);
        *copy = {reduction.result, reduction.dataLength, reinterpret_cast<char*>(copy) + copyHeaderBytes,
                 reduction.merge};
        if (reduction.dataLength) {
            if (reduction.initialData)
                std::memcpy(copy->data, reduction.initialData, reduction.dataLength);
            else
                std::memset(copy->data, 0, reduction.dataLength);
        }
        if (i > 0) list->summary->copies[i - 1] = copy->data;
    }
    return list;
}

struct ClaimCell {
    uint64_t serial;
    RegionReductionCopy* copy;
};

const char claimKey = 0;

void deleteClaimCell(void* cell) { delete static_cast<ClaimCell*>(cell); }

struct MainThreadRelease {
    ~MainThreadRelease() { system::releaseThreadLocal(&claimKey); }
} mainThreadRelease;

// The calling worker's copy of the list; null when every copy is taken.
RegionReductionCopy* claimCopy(RegionReductionList& list) {
    auto cell = static_cast<ClaimCell*>(system::getThreadLocal(&claimKey));
    if (!cell) {
        cell = new ClaimCell{0, nullptr};
        system::setThreadLocal(&claimKey, cell, deleteClaimCell, true);
    }
    if (cell->serial != list.serial) {
        size_t index = size_t(list.claims.fetch_add(1)) + 1;
        cell->serial = list.serial;
        cell->copy = index < list.copies.size() ? list.copies[index] : nullptr;
    }
    return cell->copy;
}

// What the actions of one run share besides their jobs.
struct RunState {
    std::atomic<int64_t> failures{0};
    std::atomic<int32_t> stopped{0};  // set when a region function threw
};

class ImageAction : public system::Action {
public:
    void run() override;

    ImageBuffer* const* buffers;
    size_t bufferCount;
    RegionFunction function;
    ImageProgress* progress;
    float progressStep;
    RegionJob* job;
    RegionReductionList* reductions;
    const void* scratchOwner;
    int32_t x, y, width, height;
    RunState* state;
};

size_t slotOf(size_t buffer, bool scratch) { return scratch && buffer > 0 ? buffer + 1 : buffer; }

void ImageAction::run() {
    if (state->stopped.load() != 0) return;
    if (progress && progress->isCancelled()) return;
    const bool scratch = scratchOwner != nullptr;
    LockedRegion** slots = job->regions;
    bool complete = true;
    // The buffers this action locked, so that each is unlocked once.
    ImageBuffer* lockedBuffers[16];
    std::unique_ptr<ImageBuffer*[]> moreLocked;
    ImageBuffer** locked = lockedBuffers;
    if (bufferCount > 16) {
        moreLocked.reset(new (std::nothrow) ImageBuffer*[bufferCount]);
        locked = moreLocked.get();
        if (!locked) {
            state->failures.fetch_add(1);
            return;
        }
    }
    size_t lockedCount = 0;
    for (size_t i = 0; i < bufferCount; ++i) {
        LockedRegion*& slot = slots[slotOf(i, scratch)];
        slot = nullptr;
        ImageBuffer* buffer = buffers[i];
        if (!buffer) continue;
        size_t first = 0;
        while (buffers[first] != buffer) ++first;
        if (first < i) {
            slot = slots[slotOf(first, scratch)];
            continue;
        }
        slot = buffer->lock(x, y, width, height, 0);
        if (slot)
            locked[lockedCount++] = buffer;
        else
            complete = false;
    }
    if (complete && reductions) {
        RegionReductionCopy* copy = claimCopy(*reductions);
        job->reductionData = copy ? copy->data : nullptr;
        job->reductionLength = copy ? copy->dataLength : 0;
        complete = copy != nullptr;
    }
    if (complete) {
        try {
            if (scratch) {
                ImageBuffer* first = buffers[0];
                ImageBuffer* output = getScratchBuffer(scratchOwner, first->getBlockWidth(), first->getBlockHeight(),
                                                       first->getChannels(), first->getBitsPerSample(),
                                                       first->getSampleFormat(), first->getPhotometric(), "output");
                LockedRegion* region = output ? output->lock(0, 0, width, height, 0) : nullptr;
                slots[1] = region;
                // Without a scratch region the function is skipped, as the
                // caller's region function cannot run without its output.
                if (region) {
                    try {
                        function(job);
                    } catch (...) {
                        output->unlock();
                        throw;
                    }
                    output->unlock();
                }
            } else {
                function(job);
            }
        } catch (...) {
            complete = false;
            state->stopped.store(1);
        }
    }
    for (size_t i = 0; i < lockedCount; ++i) locked[i]->unlock();
    if (!complete) state->failures.fetch_add(1);
    if (progress) progress->addProgress(progressStep);
}

struct Grid {
    int32_t width, height;
    int32_t overlapX, overlapY;
    int32_t regionWidth, regionHeight;
    int64_t columns, rows;
};

bool planGrid(const std::vector<ImageBuffer*>& buffers, const int32_t* overlap, const int32_t* regionSize,
              Grid& grid) {
    if (buffers.empty() || !buffers[0]) return false;
    ImageBuffer* first = buffers[0];
    grid.width = first->getWidth();
    grid.height = first->getHeight();
    grid.overlapX = overlap ? overlap[0] : 0;
    grid.overlapY = overlap ? overlap[1] : 0;
    if (grid.overlapX < 0 || grid.overlapY < 0) return false;
    if (regionSize) {
        grid.regionWidth = regionSize[0];
        grid.regionHeight = regionSize[1];
    } else {
        // Keep region plus overlap inside one block where the overlap allows.
        grid.regionWidth = first->getBlockWidth();
        grid.regionHeight = first->getBlockHeight();
        if (grid.overlapX <= 127 && grid.overlapX < grid.regionWidth) grid.regionWidth -= grid.overlapX;
        if (grid.overlapY <= 127 && grid.overlapY < grid.regionHeight) grid.regionHeight -= grid.overlapY;
    }
    if (grid.regionWidth <= 0 || grid.regionHeight <= 0) return false;
    grid.columns = grid.width / grid.regionWidth + (grid.width % grid.regionWidth ? 1 : 0);
    grid.rows = grid.height / grid.regionHeight + (grid.height % grid.regionHeight ? 1 : 0);
    return true;
}

class TlsPrologAction : public system::Action {
public:
    explicit TlsPrologAction(RegionReductionList* list) : list(list) {}
    // Every run of the stage starts from the initial data.
    void run() override {
        for (size_t i = 1; i < list->copies.size(); ++i)
            if (list->copies[0]->dataLength)
                std::memcpy(list->copies[i]->data, list->copies[0]->data, list->copies[0]->dataLength);
    }
    RegionReductionList* list;
};

class TlsEpilogAction : public system::Action {
public:
    explicit TlsEpilogAction(RegionReductionList* list) : list(list) {}
    void run() override { list->merge(); }
    RegionReductionList* list;
};

// Everything one run (or one pipeline stage pair) owns.
class RegionRun {
public:
    RegionRun() = default;
    ~RegionRun() {
        for (system::Action* action : actions) static_cast<ImageAction*>(action)->~ImageAction();
        system::alignedFree(block);
    }
    RegionRun(const RegionRun&) = delete;
    RegionRun& operator=(const RegionRun&) = delete;

    // False when memory runs short.
    bool build(const Grid& grid, const std::vector<ImageBuffer*>& list, RegionFunction function, void* context,
               ImageProgress* progress, int32_t flags, const RegionReduction* reduction, int32_t reductionWorkers) {
        buffers = list;
        const bool scratch = (flags & regionScratchOutput) != 0;
        const uint64_t slots = buffers.size() + (scratch ? 1 : 0);
        const uint64_t count = uint64_t(grid.columns) * uint64_t(grid.rows);
        if (reduction) {
            reductions = makeReductionList(*reduction, reductionWorkers);
            if (!reductions) return false;
        }
        if (count == 0) return true;
        const uint64_t jobBytes = sizeof(RegionJob) + slots * sizeof(LockedRegion*);
        constexpr uint64_t actionBytes = (sizeof(ImageAction) + alignof(ImageAction) - 1) & ~(alignof(ImageAction) - 1);
        const uint64_t recordBytes = ((jobBytes + alignof(ImageAction) - 1) & ~(alignof(ImageAction) - 1)) + actionBytes;
        if (count > UINT64_MAX / recordBytes) return false;
        block = system::alignedAllocArray(count, recordBytes);
        if (!block) return false;
        actions.reserve(count);
        const uint64_t jobsBytes = (count * jobBytes + alignof(ImageAction) - 1) & ~(alignof(ImageAction) - 1);
        auto jobBase = static_cast<char*>(block);
        auto actionBase = jobBase + jobsBytes;
        std::memset(jobBase, 0, jobsBytes);
        const float step = 1.0f / float(count);
        uint64_t index = 0;
        // Row by row, top to bottom; 64-bit steps so that no edge wraps.
        for (int64_t y = 0; y < grid.height; y += grid.regionHeight) {
            const int32_t height = int32_t(std::min<int64_t>(grid.regionHeight, grid.height - y));
            for (int64_t x = 0; x < grid.width; x += grid.regionWidth, ++index) {
                const int32_t width = int32_t(std::min<int64_t>(grid.regionWidth, grid.width - x));
                auto job = reinterpret_cast<RegionJob*>(jobBase + index * jobBytes);
                *job = {grid.width, grid.height, int32_t(x), int32_t(y), width, height, context, nullptr, 0, slots,
                        reinterpret_cast<LockedRegion**>(job + 1)};
                const int64_t left = std::max<int64_t>(x - grid.overlapX, 0);
                const int64_t top = std::max<int64_t>(y - grid.overlapY, 0);
                const int64_t right = std::min<int64_t>(x + width + grid.overlapX, grid.width);
                const int64_t bottom = std::min<int64_t>(y + height + grid.overlapY, grid.height);
                auto action = new (actionBase + index * actionBytes) ImageAction();
                action->buffers = buffers.data();
                action->bufferCount = buffers.size();
                action->function = function;
                action->progress = progress;
                action->progressStep = step;
                action->job = job;
                action->reductions = reductions.get();
                action->scratchOwner = scratch ? reinterpret_cast<const void*>(function) : nullptr;
                action->x = int32_t(left);
                action->y = int32_t(top);
                action->width = int32_t(right - left);
                action->height = int32_t(bottom - top);
                action->state = &state;
                actions.push_back(action);
            }
        }
        return true;
    }

    std::vector<ImageBuffer*> buffers;
    void* block = nullptr;
    std::vector<system::Action*> actions;
    std::unique_ptr<RegionReductionList> reductions;
    std::unique_ptr<TlsPrologAction> prolog;
    std::unique_ptr<TlsEpilogAction> epilog;
    RunState state;
};

class CleanupAction : public system::Action {
public:
    explicit CleanupAction(std::unique_ptr<RegionRun> run) : regionRun(std::move(run)) {}
    void run() override {}
    std::unique_ptr<RegionRun> regionRun;
};

bool addRegionStagesThroughTable(system::ActionPipeline* pipeline, const std::vector<void*>& buffers,
                                 hssdk::RegionFunction function, void* context, const char* stageName,
                                 uint32_t flags, void* reserved, void* overlap, void* regionSize, void* reduction) {
    std::vector<ImageBuffer*> list;
    try {
        list.reserve(buffers.size());
        for (void* buffer : buffers) list.push_back(static_cast<ImageBuffer*>(buffer));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return addRegionStages(pipeline, list, reinterpret_cast<RegionFunction>(function), context, stageName,
                           int32_t(flags), reserved, static_cast<const int32_t*>(overlap),
                           static_cast<const int32_t*>(regionSize), static_cast<const RegionReduction*>(reduction));
}

// One worker's share of a run: the next region not yet taken, until none is
// left.
class LaneAction : public system::Action {
public:
    LaneAction(const std::vector<system::Action*>& actions, std::atomic<size_t>& next)
        : actions(actions), next(next) {}
    void run() override {
        for (size_t i = next.fetch_add(1); i < actions.size(); i = next.fetch_add(1)) actions[i]->run();
    }

    const std::vector<system::Action*>& actions;
    std::atomic<size_t>& next;
};

// The pools the runner keeps between calls, idle ones only: a caller takes
// one out (or gets a new one while every kept pool is out, as with nested or
// concurrent runs) and gives it back. At most two idle pools stay.
class KeptPools {
public:
    system::ActionVector* take(int32_t threads) {
        {
            system::Lock lock(mutex_);
            for (size_t i = 0; i < idle_.size(); ++i)
                if (idle_[i]->threadCount() >= threads) {
                    system::ActionVector* pool = idle_[i];
                    idle_.erase(idle_.begin() + ptrdiff_t(i));
                    return pool;
                }
        }
        return new system::ActionVector(std::max(threads, configuredCpuCount()), 0);
    }

    // Keeps the pool, or ends it when enough are kept or keeping has stopped.
    void give(system::ActionVector* pool) {
        {
            system::Lock lock(mutex_);
            if (keeping_ && idle_.size() < 2) {
                idle_.push_back(pool);
                return;
            }
        }
        end(pool);
    }

    void keep(bool keeping) {
        std::vector<system::ActionVector*> ending;
        {
            system::Lock lock(mutex_);
            keeping_ = keeping;
            if (!keeping) ending.swap(idle_);
        }
        for (system::ActionVector* pool : ending) end(pool);
    }

private:
    static void end(system::ActionVector* pool) {
        try {
            delete pool;
        } catch (...) {
            // Interrupted while joining: the workers have still ended.
        }
    }

    system::Mutex mutex_;
    std::vector<system::ActionVector*> idle_;
    bool keeping_ = true;
};

// Never destroyed: at process exit idle workers simply end with the process.
KeptPools& keptPools() {
    static KeptPools* pools = new KeptPools();
    return *pools;
}

// Runs the actions on `workers` lanes of a pool that outlives the call.
void runOnLanes(const std::vector<system::Action*>& actions, int32_t workers) {
    std::atomic<size_t> next{0};
    std::vector<LaneAction> laneActions(size_t(workers), LaneAction(actions, next));
    std::vector<system::Action*> lanes;
    lanes.reserve(laneActions.size());
    for (LaneAction& lane : laneActions) lanes.push_back(&lane);
    system::ActionVector* global = core::globalActionVector;
    if (global && global->threadCount() >= workers && global->tryExecute(lanes)) return;
    system::ActionVector* pool = keptPools().take(workers);
    try {
        pool->execute(lanes);
    } catch (...) {
        keptPools().give(pool);
        throw;
    }
    keptPools().give(pool);
}

} // namespace

bool forEachRegion(const std::vector<ImageBuffer*>& buffers, RegionFunction function, void* context,
                   ImageProgress* progress, int32_t flags, void* reserved, const int32_t* overlap,
                   const int32_t* regionSize, const RegionReduction* reduction) {
    Grid grid;
    if (!function || !planGrid(buffers, overlap, regionSize, grid)) return false;
    const int64_t regions = grid.columns * grid.rows;
    int32_t workers = configuredCpuCount();
    if (workers > regions) workers = int32_t(regions);
    if (workers < 1) workers = 1;
    RegionRun run;
    try {
        if (!run.build(grid, buffers, function, context, progress, flags, reduction, workers)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Scratch buffers last as long as their thread: a run with scratch
    // output starts and ends its own workers, so that its buffers go with it
    // and the next run gets buffers of its own block size.
    try {
        if (flags & regionScratchOutput)
            runOnPrivatePool(run.actions, workers);
        else
            runOnLanes(run.actions, workers);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (run.reductions) run.reductions->merge();
    return run.state.failures.load() == 0;
}

int32_t configuredCpuCount() {
    try {
        return hssdk::App::getSystemProperties().getInt("cpu.count");
    } catch (const std::exception&) {
        return 0;  // no application service bound
    }
}

void runOnPrivatePool(const std::vector<system::Action*>& actions, int32_t threads) {
    auto pool = std::make_unique<system::ActionVector>(threads, 0);
    try {
        pool->execute(actions);
    } catch (...) {
        try {
            pool.reset();
        } catch (...) {
            // Interrupted again while joining: the workers have still ended.
        }
        throw;
    }
    pool.reset();
}

void installRegionStages() { system::setAddRegionStages(addRegionStagesThroughTable); }

void keepRegionPools() { keptPools().keep(true); }

void stopRegionPools() { keptPools().keep(false); }

bool forEachRegion(const std::vector<ImageBuffer*>& buffers, RegionFunction function, void* context,
                   ImageProgress* progress, const RegionReduction* reduction) {
    return forEachRegion(buffers, function, context, progress, 0, nullptr, nullptr, nullptr, reduction);
}

bool addRegionStages(system::ActionPipeline* pipeline, const std::vector<ImageBuffer*>& buffers,
                     RegionFunction function, void* context, const char* stageName, int32_t flags, void* reserved,
                     const int32_t* overlap, const int32_t* regionSize, const RegionReduction* reduction) {
    Grid grid;
    if (!pipeline || !function || !planGrid(buffers, overlap, regionSize, grid)) return false;
    using Stage = system::ActionPipeline::Stage;
    try {
        auto run = std::make_unique<RegionRun>();
        // One copy for each pipeline worker (the coordinator when it has none).
        if (!run->build(grid, buffers, function, context, nullptr, flags, reduction,
                        std::max(pipeline->threadCount(), 1)))
            return false;
        if (run->reductions) {
            run->prolog = std::make_unique<TlsPrologAction>(run->reductions.get());
            run->epilog = std::make_unique<TlsEpilogAction>(run->reductions.get());
        }
        const std::string name = stageName ? stageName : "";
        system::CountedRef<Stage> image(new Stage{name, 1, 0, run->prolog.get(), run->epilog.get(), &run->actions},
                                        system::deleteStage);
        system::CountedRef<Stage> cleanup(new Stage{name, 1, 1, nullptr, nullptr, nullptr}, system::deleteStage);
        auto cleanupActions = std::make_unique<std::vector<system::Action*>>();
        cleanupActions->reserve(1);
        cleanupActions->push_back(new CleanupAction(std::move(run)));
        cleanup->actions = cleanupActions.release();
        return pipeline->appendStages({image, cleanup});
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace helioscribe::image
