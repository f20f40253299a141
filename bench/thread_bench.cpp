// Measures the worker pool's dispatch cost and the mutex's contended
// hand-off next to std::mutex. Prints one line per figure.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "helioscribe/system/Action.h"
#include "helioscribe/system/Mutex.h"

using namespace helioscribe::system;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The smallest useful work, one atomic add, so the time measured is nearly all the pool's own. It
// holds the counter by reference, so the counter must outlive the action.
class CountAction : public Action {
public:
    explicit CountAction(std::atomic<long>& counter) : counter(counter) {}
    // Workers may add at the same time, so the add must be atomic; relaxed order is enough because
    // no other data is passed through the counter.
    void run() override { counter.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long>& counter;
};

void poolDispatch(int workers) {
    constexpr int actionCount = 10000, rounds = 20;
    std::atomic<long> counter{0};
    // Owns the actions while the pool gets bare pointers, so it must stay alive across each
    // execute call.
    std::vector<std::unique_ptr<CountAction>> owned;
    std::vector<Action*> actions;
    for (int i = 0; i < actionCount; ++i) {
        owned.push_back(std::make_unique<CountAction>(counter));
        actions.push_back(owned.back().get());
    }
    ActionVector pool(workers, THREAD_PRIORITY_NORMAL);
    pool.execute(actions);  // warm-up
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) pool.execute(actions);
    double s = secondsSince(start);
    // The warm-up batch counts too, so the total must be 10,000 x 21 = 210,000. With s = 0.04 the
    // line shows 2 ms per batch and 200 ns per action.
    std::printf("pool, %2d workers: 10,000 tiny actions in %8.3f ms per batch, %7.1f ns per action%s\n",
                workers, s / rounds * 1e3, s / rounds / actionCount * 1e9,
                counter.load() == long(actionCount) * (rounds + 1) ? "" : "  (COUNT WRONG)");
}

// Two threads hand the lock to each other in strict turns.
template <class M>
double handOff(M& mutex, int turns) {
    // Both are plain variables, touched by the players only while they hold the mutex.
    int turn = 0;
    long done = 0;
    auto player = [&](int me) {
        for (;;) {
            mutex.lock();
            // Tested before the turn, so both players leave once the count is reached, whoever's
            // turn it is.
            if (done >= turns) {
                mutex.unlock();
                return;
            }
            // A player that gets the lock out of turn releases it and tries again, so those extra
            // lock rounds are part of the hand-off time.
            if (turn == me) {
                turn = 1 - me;
                ++done;
            }
            mutex.unlock();
        }
    };
    auto start = Clock::now();
    std::thread a(player, 0), b(player, 1);
    a.join();
    b.join();
    return secondsSince(start) / turns;
}

// Several threads increment one counter under the lock.
template <class M>
double contended(M& mutex, int threads, int perThread) {
    long counter = 0;
    auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                mutex.lock();
                ++counter;
                mutex.unlock();
            }
        });
    for (auto& t : pool) t.join();
    // Wall time over all locks taken: 4 threads x 20,000 gives 80,000. Starting and joining the
    // threads is included.
    return secondsSince(start) / (double(threads) * perThread);
}

} // namespace

int main() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int cpus = int(info.dwNumberOfProcessors);
    std::printf("processors: %d\n", cpus);
    poolDispatch(1);
    poolDispatch(cpus);

    constexpr int turns = 2000;
    Mutex ours;
    std::mutex standard;
    // The two calls may be evaluated in either order, but each joins its threads before returning,
    // so the runs never overlap.
    std::printf("hand-off, 2 threads in turns: Mutex %9.2f us, std::mutex %9.2f us per hand-off\n",
                handOff(ours, turns) * 1e6, handOff(standard, turns) * 1e6);
    constexpr int perThread = 20000;
    std::printf("4 threads x %d lock/unlock: Mutex %9.3f us, std::mutex %9.3f us per lock\n", perThread,
                contended(ours, 4, perThread) * 1e6, contended(standard, 4, perThread) * 1e6);
    Mutex quiet;
    auto start = Clock::now();
    for (int i = 0; i < 1000000; ++i) {
        quiet.lock();
        quiet.unlock();
    }
    // Must be taken before start is reset for the std::mutex loop.
    double oursUncontended = secondsSince(start) / 1e6;
    start = Clock::now();
    for (int i = 0; i < 1000000; ++i) {
        standard.lock();
        standard.unlock();
    }
    std::printf("uncontended lock/unlock: Mutex %6.1f ns, std::mutex %6.1f ns\n", oursUncontended * 1e9,
                secondsSince(start) / 1e6 * 1e9);
    return 0;
}
