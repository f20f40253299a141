#include "workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace hsimageio::codec {

// The jobs of one batch, taken one at a time by the caller and by the
// process's threads. A thread that comes after the batch ended finds no
// job and goes back.
struct Workers::Batch {
    std::mutex mutex;
    std::condition_variable finished;
    std::function<void(size_t)> job; // set and cleared by the caller, under the lock
    size_t count = 0, next = 0, done = 0;
    std::exception_ptr error;

    void work() {
        for (;;) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!job || next >= count) return;
                index = next++;
            }
            std::exception_ptr failure;
            try {
                job(index);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (failure && !error) error = failure;
            if (++done == count) finished.notify_all();
        }
    }
};

namespace {

// How long a thread waits for work before it ends.
constexpr auto idleLife = std::chrono::seconds(60);

// The process's threads and the batches waiting for them. Never destroyed:
// its threads may still wait in it when the process ends.
class Crew {
public:
    static Crew& instance() {
        static Crew* crew = new Crew;
        return *crew;
    }

    // Asks for `helpers` threads to take the batch's jobs; a thread the
    // system will not give leaves them to the others and to the caller.
    void serve(const std::shared_ptr<Workers::Batch>& batch, unsigned helpers) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (unsigned i = 0; i < helpers; ++i) queue_.push_back(batch);
        // Threads at work take what is queued when they are done; new ones
        // start only for what the waiting ones cannot take at once.
        const size_t queued = queue_.size();
        unsigned missing = queued > idle_ ? unsigned(std::min<size_t>(queued - idle_, helpers)) : 0;
        missing = std::min(missing, limit() > threads_ ? limit() - threads_ : 0u);
        threads_ += missing;
        lock.unlock();
        wake_.notify_all();
        for (unsigned i = 0; i < missing; ++i)
            if (!startThread()) {
                std::lock_guard<std::mutex> again(mutex_);
                --threads_;
            }
    }

private:
    static unsigned limit() { return 4 * (Workers::helpers() + 1); }

    bool startThread() {
#ifdef _WIN32
        // The thread holds this module until it ends, so the module is not
        // unloaded under it.
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                reinterpret_cast<LPCWSTR>(&Crew::instance), &module))
            return false;
        HANDLE thread = CreateThread(nullptr, 0, &Crew::threadMain, module, 0, nullptr);
        if (!thread) {
            FreeLibrary(module);
            return false;
        }
        CloseHandle(thread);
        return true;
#else
        try {
            std::thread([this] { serveUntilIdle(); }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
#endif
    }

#ifdef _WIN32
    static DWORD WINAPI threadMain(void* module) {
        instance().serveUntilIdle();
        FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    }
#endif

    void serveUntilIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (queue_.empty()) {
                ++idle_;
                const bool woken = wake_.wait_for(lock, idleLife, [this] { return !queue_.empty(); });
                --idle_;
                if (!woken) {
                    --threads_;
                    return;
                }
            }
            std::shared_ptr<Workers::Batch> batch = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            batch->work();
            batch.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Workers::Batch>> queue_;
    unsigned threads_ = 0, idle_ = 0;
};

} // namespace

Workers::Workers() : batch_(std::make_shared<Batch>()) {}

Workers::~Workers() {
    try {
        wait();
    } catch (...) {
    }
}

unsigned Workers::helpers() {
    // The processors, or the count HELIO_CODING_THREADS sets (to measure a
    // save as on a machine of that many, or to leave processors to others).
    static const unsigned processors = [] {
        if (const char* forced = std::getenv("HELIO_CODING_THREADS")) {
            const long count = std::strtol(forced, nullptr, 10);
            if (count > 0) return unsigned(std::min(count, 1024L));
        }
        return std::thread::hardware_concurrency();
    }();
    return std::clamp(processors, 1u, 16u) - 1;
}

void Workers::start(size_t count, std::function<void(size_t)> job, bool share) {
    {
        std::lock_guard<std::mutex> lock(batch_->mutex);
        batch_->job = std::move(job);
        batch_->count = count;
        batch_->next = batch_->done = 0;
        batch_->error = nullptr;
    }
    busy_ = true;
    if (share && count > 1) Crew::instance().serve(batch_, unsigned(std::min<size_t>(helpers(), count - 1)));
}

void Workers::wait() {
    if (!busy_) return;
    batch_->work();
    std::unique_lock<std::mutex> lock(batch_->mutex);
    batch_->finished.wait(lock, [&] { return batch_->done == batch_->count; });
    busy_ = false;
    batch_->job = nullptr;
    if (batch_->error) std::rethrow_exception(std::exchange(batch_->error, nullptr));
}

} // namespace hsimageio::codec
