#include "workers.h"

#include <algorithm>
#include <system_error>

namespace hsimageio::codec {

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A started batch's jobs run to their end: they use what the caller
    // keeps for them.
    for (std::thread& thread : threads_) thread.join();
}

unsigned Workers::helpers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 16u) - 1; }

void Workers::start(size_t count, std::function<void(size_t)> job, bool share) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        count_ = count;
        next_ = done_ = 0;
        error_ = nullptr;
        busy_ = true;
        if (share) ++round_;
    }
    if (!share) return;
    wake_.notify_all();
    // The batch is out before the threads start (a few milliseconds each
    // under Wine): each takes jobs as soon as it runs. Threads the system
    // will not give leave their jobs to the others and to wait().
    if (threads_.empty() && count > 1) try {
            for (size_t i = 0; i < std::min<size_t>(helpers(), count - 1); ++i) threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
        }
}

void Workers::wait() {
    if (!busy_) return;
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_ == count_; });
    busy_ = false;
    job_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void Workers::work() {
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

void Workers::serve() {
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

} // namespace hsimageio::codec
