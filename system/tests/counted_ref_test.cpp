#include "helioscribe/system/CountedRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <functional>
#include <thread>
#include <vector>

using namespace helioscribe::system;

namespace {

std::atomic<int> deleted{0};

int32_t countDeletion(void*) {
    deleted.fetch_add(1);
    return 0;
}

struct Base {
    virtual ~Base() = default;
};

struct Derived : Base {
    explicit Derived(std::atomic<int>& destroyed) : destroyed(destroyed) {}
    ~Derived() override { destroyed.fetch_add(1); }
    std::atomic<int>& destroyed;
    int value = 42;
};

} // namespace

TEST(CountedRef, BlockLayout) {
    EXPECT_EQ(sizeof(CountedRefBlock), 24u);
    EXPECT_EQ(offsetof(CountedRefBlock, count), 16u);
}

TEST(CountedRef, EmptyReferences) {
    CountedRef<int> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.block(), nullptr);
    EXPECT_EQ(empty.count(), 0);
    empty.release();
    empty.release();
    CountedRef<int> copy = empty;
    EXPECT_EQ(copy.block(), nullptr);

    AtomicCountedRef<int> atomicEmpty;
    atomicEmpty.release();
    EXPECT_FALSE(AtomicCountedRef<int>::fromBlock(nullptr));
}

TEST(CountedRef, LastOfTwoReleasesCallsTheDeleterOnce) {
    std::atomic<int> destroyed{0};
    {
        CountedRef<Base> a(new Derived(destroyed), deleteObject<Base>);
        EXPECT_EQ(a.count(), 1);
        CountedRef<Base> b = a;
        EXPECT_EQ(a.count(), 2);
        EXPECT_EQ(a.block(), b.block());
        EXPECT_EQ(static_cast<Derived*>(b.get())->value, 42);

        a.release();
        EXPECT_FALSE(a);
        EXPECT_EQ(a.block(), nullptr);
        EXPECT_EQ(b.count(), 1);
        a.release();  // already given back: nothing
        EXPECT_EQ(b.count(), 1);
        EXPECT_EQ(destroyed.load(), 0);

        b.release();
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(b.block(), nullptr);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(CountedRef, CopyMoveAndAssign) {
    std::atomic<int> destroyed{0};
    {
        CountedRef<Base> a(new Derived(destroyed), deleteObject<Base>);
        CountedRef<Base> b(new Derived(destroyed), deleteObject<Base>);
        CountedRef<Base> c = a;
        c = c;
        EXPECT_EQ(a.count(), 2);
        c = b;  // gives back a's second reference
        EXPECT_EQ(a.count(), 1);
        EXPECT_EQ(b.count(), 2);
        CountedRef<Base> d = std::move(c);
        EXPECT_EQ(c.block(), nullptr);
        EXPECT_EQ(b.count(), 2);
        a = std::move(d);  // a's object dies
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(b.count(), 2);
    }
    EXPECT_EQ(destroyed.load(), 2);

    // A reference to a base shares the block of a reference to the derived class.
    {
        CountedRef<Derived> derived(new Derived(destroyed), deleteObject<Base>);
        CountedRef<Base> base = derived;
        EXPECT_EQ(derived.count(), 2);
    }
    EXPECT_EQ(destroyed.load(), 3);
}

TEST(CountedRef, NullObjectSkipsTheDeleter) {
    deleted = 0;
    { CountedRef<int> r(nullptr, countDeletion); EXPECT_FALSE(r); EXPECT_EQ(r.block(), nullptr); }
    { AtomicCountedRef<int> r(nullptr, countDeletion); }
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(deleteObject<Base>(nullptr), 0);
}

TEST(CountedHandle, NullIsIgnored) {
    EXPECT_EQ(addRefCountedHandle(static_cast<CountedRefBlock*>(nullptr)), nullptr);
    EXPECT_EQ(addRefCountedHandle(static_cast<void*>(nullptr)), nullptr);
    EXPECT_FALSE(releaseCountedHandle(static_cast<CountedRefBlock*>(nullptr)));
    EXPECT_FALSE(releaseCountedHandle(static_cast<void*>(nullptr)));
    EXPECT_EQ(countedHandleCount(nullptr), 0);
}

TEST(CountedHandle, CreateAddRefRelease) {
    std::atomic<int> destroyed{0};
    CountedRefBlock* h = createCountedHandle(static_cast<Base*>(new Derived(destroyed)), deleteObject<Base>);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(countedHandleCount(h), 0);
    EXPECT_EQ(addRefCountedHandle(h), h);
    EXPECT_EQ(addRefCountedHandle(static_cast<void*>(h)), h);
    EXPECT_EQ(countedHandleCount(h), 2);
    EXPECT_FALSE(releaseCountedHandle(h));  // 2 -> 1 only decrements
    EXPECT_EQ(countedHandleCount(h), 1);
    EXPECT_EQ(destroyed.load(), 0);

    {
        // An AtomicCountedRef over the same block takes and gives back its own reference.
        auto ref = AtomicCountedRef<Base>::fromBlock(h);
        EXPECT_EQ(countedHandleCount(h), 2);
        EXPECT_EQ(ref.block(), h);
    }
    EXPECT_EQ(countedHandleCount(h), 1);

    EXPECT_TRUE(releaseCountedHandle(h));  // 1 -> 0: deleter, block freed
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(CountedHandle, FileStreamDeleter) {
    std::FILE* f = std::tmpfile();
    if (!f) GTEST_SKIP() << "no temporary file";
    CountedRefBlock* h = addRefCountedHandle(createCountedHandle(f, closeFileStream));
    EXPECT_TRUE(releaseCountedHandle(h));
    EXPECT_EQ(closeFileStream(nullptr), 0);
}

namespace {

// A fixed set of threads that run one job per round, all starting together;
// thread creation is slow under Wine, so the threads live for all rounds.
class RoundPool {
public:
    RoundPool(int threads, std::function<void(int thread)> job) : job_(std::move(job)) {
        for (int i = 0; i < threads; ++i) pool_.emplace_back([this, i] { run(i); });
    }
    ~RoundPool() {
        stop_ = true;
        round_.fetch_add(1);
        for (auto& t : pool_) t.join();
    }
    // Starts one round and waits until every thread has finished its job.
    void runRound() {
        done_ = 0;
        round_.fetch_add(1);
        while (done_.load() < int(pool_.size())) std::this_thread::yield();
    }

private:
    void run(int i) {
        int seen = 0;
        for (;;) {
            while (round_.load() == seen) std::this_thread::yield();
            seen = round_.load();
            if (stop_) return;
            job_(i);
            done_.fetch_add(1);
        }
    }

    std::function<void(int)> job_;
    std::atomic<int> round_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> pool_;
};

struct Tracked : Base {
    Tracked(std::atomic<int>& d, std::atomic<int>& r, std::atomic<int>& s) : destroyed(d), releases(r), seen(s) {}
    ~Tracked() override {
        seen = releases.load();
        destroyed.fetch_add(1);
    }
    std::atomic<int>& destroyed;
    std::atomic<int>& releases;
    std::atomic<int>& seen;
};

} // namespace

// Many threads each give back one reference of one handle at the same moment:
// the deleter runs exactly once, on the thread of the release that took the
// count from 1 to 0, and only that release frees the block.
TEST(CountedHandle, ConcurrentReleasesDeleteOnce) {
    const int threads = 16;
    const int rounds = 2000;
    std::atomic<int> destroyed{0};
    std::atomic<int> lastReleasers{0};
    std::atomic<int> releasesDone{0};
    std::atomic<int> deleterSawReleases{-1};
    std::atomic<CountedRefBlock*> handle{nullptr};
    RoundPool pool(threads, [&](int) {
        bool last = releaseCountedHandle(handle.load());
        if (last) lastReleasers.fetch_add(1);
        releasesDone.fetch_add(1);
    });
    for (int round = 0; round < rounds; ++round) {
        destroyed = 0;
        lastReleasers = 0;
        releasesDone = 0;
        deleterSawReleases = -1;
        CountedRefBlock* h = createCountedHandle(
            static_cast<Base*>(new Tracked(destroyed, releasesDone, deleterSawReleases)), deleteObject<Base>);
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < threads; ++i) addRefCountedHandle(h);
        handle = h;
        pool.runRound();
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
        ASSERT_EQ(lastReleasers.load(), 1) << "round " << round;
        // The deleter ran inside the last release: that releaser had not yet counted itself.
        ASSERT_LT(deleterSawReleases.load(), threads) << "round " << round;
    }
}

// The same through AtomicCountedRef copies held by many threads.
TEST(CountedRef, AtomicCopiesReleasedConcurrently) {
    const int threads = 12;
    std::atomic<int> destroyed{0};
    std::vector<AtomicCountedRef<Base>> copies(threads);
    RoundPool pool(threads, [&](int i) {
        AtomicCountedRef<Base> local = copies[size_t(i)];  // one more, then both go
        copies[size_t(i)].release();
        local.release();
    });
    for (int round = 0; round < 2000; ++round) {
        destroyed = 0;
        {
            AtomicCountedRef<Base> original(new Derived(destroyed), deleteObject<Base>);
            for (auto& copy : copies) copy = original;
            ASSERT_EQ(original.count(), threads + 1);
        }
        pool.runRound();
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
    }
}

// The framework's uses of the same template: default deleters by type, empty
// references that allocate nothing, assignment on one block, and a failed
// block allocation that destroys the object and reaches the caller.
namespace {

int allocations = 0;

CountedRefBlock* countingAllocator(void* object, CountedRefDeleter deleter) {
    ++allocations;
    return newCountedRefBlock(object, deleter);
}

CountedRefBlock* failingAllocator(void*, CountedRefDeleter) { throw std::bad_alloc(); }

// Installs a block allocator for one scope.
struct AllocatorScope {
    explicit AllocatorScope(CountedRefBlockAllocator allocator)
        : previous(std::exchange(countedRefBlockAllocator, allocator)) {}
    ~AllocatorScope() { countedRefBlockAllocator = previous; }
    CountedRefBlockAllocator previous;
};

int32_t keepAlive(void*) {
    deleted.fetch_add(1);
    return 0;
}

} // namespace

TEST(CountedRef, EmptyAndSameBlockAssignmentsAllocateAndReleaseNothing) {
    AllocatorScope counting(countingAllocator);
    allocations = 0;
    std::atomic<int> destroyed{0};
    CountedRef<Base> empty;
    CountedRef<Base> copy = empty;
    copy = empty;
    EXPECT_FALSE(copy);
    EXPECT_EQ(allocations, 0);

    CountedRef<Base> a(new Derived(destroyed));  // default deleter: virtual delete
    CountedRef<Base> b = a;
    a = b;  // same block
    b = b;
    EXPECT_EQ(a.count(), 2);
    a = empty;  // one reference given back, the object lives on in b
    EXPECT_EQ(destroyed.load(), 0);
    b = empty;  // the last one: destroyed
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(allocations, 1);
}

TEST(CountedRef, LastOfThreeRunsTheDeleterOnce) {
    std::atomic<int> destroyed{0};
    auto* a = new CountedRef<Base>(new Derived(destroyed));
    auto* b = new CountedRef<Base>(*a);
    CountedRef<Base> c = *b;
    delete a;
    delete b;
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(c.count(), 1);
    c.release();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(CountedRef, NullWithADeleterAndNoOpDeleters) {
    deleted = 0;
    { CountedRef<void> none(nullptr, countDeletion); EXPECT_EQ(none.block(), nullptr); }
    EXPECT_EQ(deleted.load(), 0);

    int alive = 7;
    { CountedRef<int> borrowed(&alive, keepAlive); }  // only the block goes
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(alive, 7);

    { CountedRef<void> storage(std::malloc(16)); }  // untyped storage: freed
    { CountedRef<float> samples(new float[4], deleteArray<float>); }
}

TEST(CountedRef, FailedBlockAllocationDestroysTheObjectAndPropagates) {
    std::atomic<int> destroyed{0};
    {
        AllocatorScope failing(failingAllocator);
        EXPECT_THROW(CountedRef<Base>(new Derived(destroyed)), std::bad_alloc);
        EXPECT_EQ(destroyed.load(), 1);
        deleted = 0;
        int object = 0;
        EXPECT_THROW(CountedRef<int>(&object, countDeletion), std::bad_alloc);
        EXPECT_EQ(deleted.load(), 1);
        EXPECT_NO_THROW(CountedRef<Base>(nullptr));  // no block needed
    }
    CountedRef<Base> fine(new Derived(destroyed));
    EXPECT_TRUE(fine);
}
