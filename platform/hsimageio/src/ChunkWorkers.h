#pragma once
// Threads that run a band's jobs for a file being read or written, one per
// processor beside the calling thread, started at the first band and kept
// until the file object goes (starting a thread costs milliseconds under
// the system layer the tests run on).

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hsimageio {

// A band is started and left to them while the caller copies the band before
// it; the caller helps with what is left when it waits for the band.
class ChunkWorkers {
public:
    ~ChunkWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // A started band's jobs run to their end: they write into rows that
        // live longer than these threads.
        for (std::thread& thread : threads_) thread.join();
    }

    // Starts job(0) .. job(count - 1) on the threads; one band at a time.
    void start(size_t count, std::function<void(size_t)> job) {
        if (threads_.empty()) {
            const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u) - 1;
            for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
            count_ = count;
            next_ = done_ = 0;
            error_ = nullptr;
            busy_ = true;
            ++round_;
        }
        wake_.notify_all();
    }

    // Runs what is left of the started band here and waits for the rest; a
    // job's exception is thrown here.
    void wait() {
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == count_; });
        busy_ = false;
        job_ = nullptr;
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

    bool busy() const { return busy_; }

    void run(size_t count, std::function<void(size_t)> job) {
        start(count, std::move(job));
        wait();
    }

private:
    void work() {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job_ || next_ >= count_) return;
                index = next_++;
            }
            std::exception_ptr error;
            try {
                job_(index);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (error && !error_) error_ = error;
            if (++done_ == count_) finished_.notify_all();
        }
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_ && round_ == seen) return;
                seen = round_;
            }
            work();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::function<void(size_t)> job_; // set and cleared by the caller, under the lock
    size_t count_ = 0, next_ = 0, done_ = 0;
    uint64_t round_ = 0;
    bool stop_ = false, busy_ = false;
    std::exception_ptr error_;
};

} // namespace hsimageio
