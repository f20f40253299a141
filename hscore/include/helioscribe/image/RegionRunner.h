#pragma once
// The image-operation runner: cuts buffer 0 into a grid of regions and calls
// one region function per region with a RegionJob that holds the locked
// rectangle of every buffer taking part.
//
// - forEachRegion runs the whole grid on min("cpu.count", regions) workers
//   and returns when every region is done; the calling thread only waits.
//   The workers belong to the core's global pool when it is idle, else to a
//   pool the runner keeps between calls (see keepRegionPools); a run with
//   scratch output starts and ends workers of its own.
// - addRegionStages runs nothing: it appends an image stage and a clean-up
//   stage to a pipeline, which runs the regions on its workers as often as
//   it is started and frees everything when it drops its stages.
//
// RegionJob, RegionReduction and RegionReductionSummary cross into plug-ins,
// so their layouts are fixed. A region function may be called on many
// threads at once, each with its own job; it must not throw (a throw still
// ends the run, with a failure).
//
// Scratch output (flag regionScratchOutput): slot 1 of every job is a
// per-thread buffer of buffer 0's block size and format, kept by
// getScratchBuffer for each worker thread and each region function.

#include "helioscribe/image/BufferDescriptor.h"
#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageProgress.h"

#include <cstdint>
#include <vector>

namespace helioscribe::system {
class Action;
class ActionPipeline;
}

namespace helioscribe::image {

struct RegionJob {
    int32_t imageWidth;   // of buffer 0
    int32_t imageHeight;
    int32_t x;            // the region itself, without overlap
    int32_t y;
    int32_t width;
    int32_t height;
    void* context;        // the caller's, unchanged
    void* reductionData;  // this worker's copy, or null
    uint64_t reductionLength;
    uint64_t regionCount;
    LockedRegion** regions;  // regionCount slots that follow the record
};

using RegionFunction = void (*)(RegionJob* job);

struct RegionReductionSummary;

// Per-worker data of a run: every worker gets its own copy of the initial
// data; after the run merge receives the copies the workers used.
struct RegionReduction {
    void* result;             // passed through to the merge
    uint64_t dataLength;
    const void* initialData;  // dataLength bytes
    void (*merge)(RegionReductionSummary* summary);
};

struct RegionReductionSummary {
    void* result;
    uint64_t count;  // copies the workers used
    void** copies;   // count data pointers, in copy order
};

enum RegionFlags : int32_t {
    regionScratchOutput = 1,
};

// buffers: buffer 0 defines the grid; null entries leave their slots null
// and a buffer listed twice shares one region. overlap and regionSize are
// (x, y) pairs or null; reserved is not read. False when nothing could be
// run (no buffer 0, a region size or buffer 0 side that is not positive, a
// negative overlap, no memory) or when a region failed: a distinct buffer
// did not lock (that region's function is skipped) or the function threw
// (the regions not yet started are skipped). A cancelled run answers true.
// InterruptException passes when the calling thread is interrupted, and
// ThreadException when the run's workers cannot be started.
bool forEachRegion(const std::vector<ImageBuffer*>& buffers, RegionFunction function, void* context,
                   ImageProgress* progress, int32_t flags, void* reserved, const int32_t* overlap,
                   const int32_t* regionSize, const RegionReduction* reduction);
// No scratch output, no overlap, regions of buffer 0's block size.
bool forEachRegion(const std::vector<ImageBuffer*>& buffers, RegionFunction function, void* context,
                   ImageProgress* progress, const RegionReduction* reduction);

// Appends the two stages (both named stageName, "" for null) under the
// pipeline's lock; the caller's list need not outlive the call. False,
// adding nothing, for the refusals of forEachRegion or a null pipeline or
// function.
bool addRegionStages(system::ActionPipeline* pipeline, const std::vector<ImageBuffer*>& buffers,
                     RegionFunction function, void* context, const char* stageName, int32_t flags,
                     void* reserved, const int32_t* overlap, const int32_t* regionSize,
                     const RegionReduction* reduction);

// The system property "cpu.count"; 0 when it or the application service
// is missing.
int32_t configuredCpuCount();

// Runs the actions on a pool of `threads` workers at normal priority that
// lives for this call only; returns once every worker has ended.
// InterruptException passes when the calling thread is interrupted.
void runOnPrivatePool(const std::vector<system::Action*>& actions, int32_t threads);

// Whether forEachRegion keeps its pools between calls. It does from the
// start; stopRegionPools ends the idle kept pools and makes every later run
// end its workers before it returns (the core plug-in's exit, before its
// code may be unloaded); keepRegionPools lets runs keep pools again (its
// init). Any thread.
void keepRegionPools();
void stopRegionPools();

// Makes the pipeline table's processImages build its stages with
// addRegionStages; the core plug-in calls it at init.
void installRegionStages();

// The calling thread's scratch buffer of an owner (compared by address),
// made on first use with these dimensions and kept until the thread ends;
// a later request of the same owner gets the same buffer whatever it asks
// for. Null when the buffer cannot be made.
ImageBuffer* getScratchBuffer(const void* owner, int32_t width, int32_t height, uint64_t channels,
                              uint64_t bitsPerSample, uint64_t sampleFormat, uint64_t photometric, const char* name);
// Thread-local cleanup of one thread's scratch buffers.
void freeScratchList(void* cell);

} // namespace helioscribe::image
