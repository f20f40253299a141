#pragma once
// Threads that share the coding of independent pieces of one file (TIFF
// strips and tiles, PNG Deflate blocks, JPEG restart intervals): one per
// processor beside the calling thread (fewer when the first batch has fewer
// jobs), started at the first batch that is
// worth sharing and kept until the object goes, so a file pays for starting
// them once (a few milliseconds a thread under Wine). One batch at a time:
// start() hands job(0) .. job(count - 1) to the threads and returns; wait()
// runs what is left on the calling thread, waits for the rest and throws
// the first exception a job threw.
//
// Threads: one object is driven by one thread at a time.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hsimageio::codec {

class Workers {
public:
    Workers() = default;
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

private:
    void work();
    void serve();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::function<void(size_t)> job_; // set and cleared by the caller, under the lock
    size_t count_ = 0, next_ = 0, done_ = 0;
    uint64_t round_ = 0;
    bool stop_ = false, busy_ = false;
    std::exception_ptr error_;
};

} // namespace hsimageio::codec
