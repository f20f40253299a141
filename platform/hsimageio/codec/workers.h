#pragma once
// Threads that share the coding of independent pieces of one file (TIFF
// strips and tiles, PNG Deflate blocks, JPEG runs of MCUs, OpenEXR
// chunks): one per processor beside the calling thread (fewer when a batch
// has fewer jobs), at most 16 in all; the environment variable
// HELIO_CODING_THREADS, read once, stands for the processors' count. The threads belong to the process and serve every file
// in turn: starting a thread costs a few milliseconds under Wine, which a
// small picture's whole save would otherwise pay again and again. A thread
// left without work for a while ends (and with it its hold on this module).
// One batch at a time: start() hands job(0) .. job(count - 1) to the
// threads and returns; wait() runs what is left on the calling thread,
// waits for the rest and throws the first exception a job threw.
//
// Threads: one object is driven by one thread at a time; objects on
// different threads share the process's threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace hsimageio::codec {

class Workers {
public:
    Workers();
    // A started batch's jobs run to their end first: they use what the
    // caller keeps for them.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Threads beside the caller that start() would use.
    static unsigned helpers();

    // Hands the jobs to the threads; with `share` false (a batch too small
    // to be worth a thread) they all run in wait().
    void start(size_t count, std::function<void(size_t)> job, bool share = true);
    void wait();
    void run(size_t count, std::function<void(size_t)> job, bool share = true) {
        start(count, std::move(job), share);
        wait();
    }
    bool busy() const { return busy_; }

    struct Batch;

private:
    std::shared_ptr<Batch> batch_; // shared with the threads that take its jobs
    bool busy_ = false;
};

} // namespace hsimageio::codec
