// The lock, queue and pipeline clients against stand-in tables that log
// every call, so a test sees exactly what a client asks of the core (and
// what it does not).

#include "hssdk/ActionQueue.h"
#include "hssdk/ByteUtil.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/Threads.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The stubs append here in the order they are called, and the mutex entries end in a space, so one
// string comparison checks the order, the number and the absence of calls. Creation and reference
// counting leave no trace in it.
std::string calls;
// Net references by handle: addRef adds one, release takes one, and a handle not seen before
// starts at 0. The create entries add nothing, so the 1 a test expects for a fresh queue comes
// from the client's own addRef.
std::map<void*, int> references;

// Prints a handle as its number, so handleOf(31) logs as "31" and the expected strings can be
// written by hand.
std::string name(void* handle) { return std::to_string(reinterpret_cast<uintptr_t>(handle)); }
// These made-up addresses point at nothing. The stubs use them as map keys and as text and must
// not dereference them.
void* handleOf(uintptr_t value) { return reinterpret_cast<void*>(value); }

const hssdk::MutexServices mutexTable = {
    []() -> void* { return handleOf(1); },
    [](void*) { calls += "destroy "; },
    [](void*) { calls += "lock "; },
    [](void*) { calls += "unlock "; },
};

// Apart from the counting, these entries return fixed values and log nothing, so queue tests look
// at the references instead.
const hssdk::ActionQueueServices queueTable = {
    [](uint64_t) -> void* { return handleOf(10); },
    [](void*, void*, const hssdk::ActionCallbacks*, uint64_t) -> int32_t { return 1; },
    [](void*) {},
    [](void*) {},
    [](void*) -> int32_t { return 0; },
    [](void*) -> uint64_t { return 1; },
    [](void* queue) {
        // The same handle is returned, so copies of a client share one key and one count.
        ++references[queue];
        return queue;
    },
    [](void* queue) { --references[queue]; },
};

// Every entry logs itself; processImages also the handles and arguments.
const hssdk::ActionPipelineServices pipelineTable = {
    [](uint64_t, const hssdk::ActionPipelineListenerCallbacks*, void*) -> void* { return handleOf(20); },
    [](void*) { calls += "clear "; },
    [](void*, void (*)(void*), void*, const char*) -> int32_t {
        calls += "addStage ";
        return 1;
    },
    [](void* pipeline, uint64_t count, void* const* buffers, hssdk::RegionFunction, void* context,
       const char* stage, uint32_t flags, void* p1, void* p2, void* p3, void* p4) -> int32_t {
        calls += "processImages " + name(pipeline) + " [";
        // The separator goes between handles and not after the last: 31 and 32 give "[31 32]".
        // Writing i + 1 < count avoids count - 1, which would wrap round for an unsigned count of
        // 0.
        for (uint64_t i = 0; i < count; ++i) calls += name(buffers[i]) + (i + 1 < count ? " " : "");
        calls += "] " + name(context) + " " + stage + " " + std::to_string(flags) + " " + name(p1) + " " +
                 name(p2) + " " + name(p3) + " " + name(p4);
        // Nonzero but not 1, so the test also shows that such a result is taken as success.
        return 7;
    },
    [](void*, const char*) { calls += "enableStage "; },
    [](void*, const char*) { calls += "disableStage "; },
    [](void*) { calls += "start "; },
    [](void*) { calls += "cancel "; },
    [](void*) { calls += "wait "; },
    [](void*) -> int32_t { return 0; },
    [](void* pipeline) {
        ++references[pipeline];
        return pipeline;
    },
    [](void* pipeline) { --references[pipeline]; },
};

// Not const, because SetUp fills in the two reference entries by name. The tests here can use just
// those buffer operations that need no other entry.
hssdk::ImageBufferServices bufferTable = {};

// The log, the counts and the service pointers are globals shared by the tests, so they are reset
// before each test and the pointers are cleared after it.
struct ThreadClientsTest : ::testing::Test {
    void SetUp() override {
        calls.clear();
        references.clear();
        bufferTable.addRef = [](void* buffer) {
            ++references[buffer];
            return buffer;
        };
        bufferTable.release = [](void* buffer) { --references[buffer]; };
        hssdk::mutexServices = &mutexTable;
        hssdk::actionQueueServices = &queueTable;
        hssdk::actionPipelineServices = &pipelineTable;
        hssdk::imageBufferServices = &bufferTable;
    }
    void TearDown() override {
        // TearDown runs after the test body has returned. Clients must therefore be locals of the
        // body, since their destructors still call through these tables.
        hssdk::mutexServices = nullptr;
        hssdk::actionQueueServices = nullptr;
        hssdk::actionPipelineServices = nullptr;
        hssdk::imageBufferServices = nullptr;
    }
};

} // namespace

// Locking a held lock or unlocking a free one throws and leaves the mutex
// alone; the destructor unlocks only what is still locked.
TEST_F(ThreadClientsTest, MutexLockMisuseThrowsWithoutTouchingTheMutex) {
    {
        // The outer block ends the mutex's life before the last check, which is how "destroy "
        // comes to be in the log.
        hssdk::Mutex mutex;
        {
            hssdk::MutexLock lock(mutex);
            try {
                // The throw has to come before the call to the table, or a second "lock " would
                // show in the log compared below.
                lock.lock();
                ADD_FAILURE() << "a second lock was taken";
            } catch (const hssdk::LockException& e) {
                EXPECT_STREQ(e.what(), "system : lock exception");
            }
            EXPECT_TRUE(lock.locked);
            lock.unlock();
            EXPECT_THROW(lock.unlock(), hssdk::LockException);
            EXPECT_FALSE(lock.locked);
        }
        // The lock object has been destroyed by now. Its destructor found the lock already
        // released, so there is one "unlock " and not two.
        EXPECT_EQ(calls, "lock unlock ");
        {
            hssdk::MutexLock lock(mutex);
        }
        EXPECT_EQ(calls, "lock unlock lock unlock ");
    }
    EXPECT_EQ(calls, "lock unlock lock unlock destroy ");
}

TEST_F(ThreadClientsTest, QueueAndPipelineAssignedToThemselvesKeepTheirReference) {
    {
        hssdk::ActionQueue queue(1);
        hssdk::ActionPipeline pipeline(1);
        // The reference makes this a true self-assignment without the compiler warning that naming
        // the variable twice can bring. The handle is checked as well as the count, because an
        // operator that released and cleared its own handle first would have nothing left to copy.
        hssdk::ActionQueue& sameQueue = queue;
        hssdk::ActionPipeline& samePipeline = pipeline;
        queue = sameQueue;
        pipeline = samePipeline;
        EXPECT_EQ(queue.handle, handleOf(10));
        EXPECT_EQ(pipeline.handle, handleOf(20));
        EXPECT_EQ(references[handleOf(10)], 1);
        EXPECT_EQ(references[handleOf(20)], 1);

        hssdk::ActionQueue copy(queue);
        // Two different objects that hold the same handle: the assignment must come out even,
        // leaving one reference for queue and one for copy.
        copy = queue;
        EXPECT_EQ(references[handleOf(10)], 2);
    }
    EXPECT_EQ(references[handleOf(10)], 0);
    EXPECT_EQ(references[handleOf(20)], 0);
}

// Without buffers nothing reaches the core; with buffers their handles go
// in vector order and the further arguments unchanged.
TEST_F(ThreadClientsTest, ProcessImagesPassesTheBuffersOrNothing) {
    hssdk::ActionPipeline pipeline(2);
    EXPECT_FALSE(pipeline.processImages({}, nullptr, handleOf(5), "none", 3, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(calls, "");

    {
        // The buffers live in a block of their own so that they, and the copies made while the
        // vector is filled, are gone before the count is read.
        const std::vector<hssdk::ImageBuffer> buffers = {hssdk::ImageBuffer(handleOf(31)),
                                                         hssdk::ImageBuffer(handleOf(32))};
        EXPECT_TRUE(pipeline.processImages(buffers, nullptr, handleOf(5), "stage", 3, handleOf(41), handleOf(42),
                                           handleOf(43), handleOf(44)));
        EXPECT_EQ(calls, "processImages 20 [31 32] 5 stage 3 41 42 43 44");
    }
    EXPECT_EQ(references[handleOf(31)], 0);  // no reference of the call is left behind
}

TEST(ByteUtil, ReplaceByteChangesOnlyTheNamedByte) {
    const struct {
        uint32_t value;
        // Counts from the least significant byte: in 0x11223344, index 1 is 0x33, which 0xAA turns
        // into 0x1122AA44.
        int32_t index;
        uint8_t byte;
        uint32_t expected;
    } cases[] = {
        {0x11223344u, 0, 0xAA, 0x112233AAu},
        {0x11223344u, 1, 0xAA, 0x1122AA44u},
        {0x11223344u, 2, 0xAA, 0x11AA3344u},
        {0x11223344u, 3, 0xAA, 0xAA223344u},
        {0xFFFFFFFFu, 2, 0x00, 0xFF00FFFFu},  // clears, also next to set bits
        {0x00000000u, 2, 0xFF, 0x00FF0000u},
        {0x11223344u, 4, 0xAA, 0x11223344u},  // no such byte
        {0x11223344u, -1, 0xAA, 0x11223344u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hssdk::replaceByte(c.value, c.index, c.byte), c.expected) << c.index << " " << std::hex << c.value;
    // Evaluated while compiling, so replaceByte must stay constexpr or the build fails. The byte
    // 0x80 at index 2 sets bit 23.
    static_assert(hssdk::replaceByte(0x00000000u, 2, 0x80) == 0x00800000u);
}
