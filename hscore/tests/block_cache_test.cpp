// The cache of large pixel blocks: a freed block serves the next request of
// about its size, the cache stays within its bounds, and what nobody asks
// for is freed once the cache has been idle.

#include "helioscribe/image/BlockCache.h"

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/system/Memory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace helioscribe::image;

namespace {

constexpr uint64_t megabyte = 1 << 20;

// Starts and ends every test with an empty cache.
class BlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override { trimBlockCache(); }
    void TearDown() override {
        setBlockCacheIdleDelay(2000);
        startBlockCache();
        trimBlockCache();
    }
};

TEST_F(BlockCacheTest, AFreedBlockServesTheNextRequestOfAboutItsSize) {
    struct Case {
        const char* name;
        uint64_t freed, requested;
        bool reused;
    } cases[] = {
        {"same size", 8 * megabyte, 8 * megabyte, true},
        {"an eighth smaller", 9 * megabyte, 8 * megabyte, true},
        {"much smaller", 16 * megabyte, 8 * megabyte, false},
        {"larger", 8 * megabyte, 9 * megabyte, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* first = allocateBlock(c.freed);
        ASSERT_NE(first, nullptr);
        std::memset(first, 1, c.freed);
        freeBlock(first);
        EXPECT_EQ(cachedBlockBytes(), c.freed);
        void* second = allocateBlock(c.requested);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second == first, c.reused);
        EXPECT_EQ(cachedBlockBytes(), c.reused ? 0 : c.freed);
        std::memset(second, 2, c.requested);
        freeBlock(second);
        trimBlockCache();
        EXPECT_EQ(cachedBlockBytes(), 0u);
    }

    // Small blocks and blocks from elsewhere go straight back to the heap.
    freeBlock(allocateBlock(4096));
    freeBlock(helioscribe::system::alignedAllocArray(1, 4 * megabyte));
    freeBlock(nullptr);
    EXPECT_EQ(cachedBlockBytes(), 0u);
}

TEST_F(BlockCacheTest, KeepsAtMostSixteenBlocksTheOldestGoingFirst) {
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(allocateBlock(megabyte + uint64_t(i) * 4096));
    for (void* block : blocks) freeBlock(block);
    uint64_t newest = 0;
    for (int i = 4; i < 20; ++i) newest += megabyte + uint64_t(i) * 4096;
    EXPECT_EQ(cachedBlockBytes(), newest);
    // The first four went to the heap: a request of the first size now gets
    // the smallest kept block that fits.
    EXPECT_EQ(allocateBlock(megabyte), blocks[4]);
    freeBlock(blocks[4]);
}

TEST_F(BlockCacheTest, FreesWhatNobodyAsksForOnceIdleAndNothingOnceStopped) {
    setBlockCacheIdleDelay(50);
    freeBlock(allocateBlock(2 * megabyte));
    EXPECT_EQ(cachedBlockBytes(), 2 * megabyte);
    for (DWORD start = GetTickCount(); cachedBlockBytes() != 0 && GetTickCount() - start < 60000;) Sleep(10);
    EXPECT_EQ(cachedBlockBytes(), 0u);

    setBlockCacheIdleDelay(60000);
    freeBlock(allocateBlock(2 * megabyte));
    stopBlockCache();
    EXPECT_EQ(cachedBlockBytes(), 0u);
    freeBlock(allocateBlock(2 * megabyte));
    EXPECT_EQ(cachedBlockBytes(), 0u);
    startBlockCache();
    freeBlock(allocateBlock(2 * megabyte));
    EXPECT_EQ(cachedBlockBytes(), 2 * megabyte);
}

// A buffer made after one of the same layout was destroyed gets its pixels.
TEST_F(BlockCacheTest, ImageBuffersReuseThePixelsOfDestroyedOnes) {
    auto pixelsOf = [](ImageBuffer* buffer) {
        LockedRegion* region = buffer->lock(0, 0, 1, 1, 0);
        void* data = region ? region->data : nullptr;
        buffer->unlock();
        return data;
    };
    ImageBuffer* first = allocateImageBuffer(1000, 500, 3, 32, 3, 2, "first", nullptr, 0);
    ASSERT_NE(first, nullptr);
    void* pixels = pixelsOf(first);
    destroyImageBuffer(first);
    ImageBuffer* second = allocateImageBuffer(1000, 500, 3, 32, 3, 2, "second", nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pixelsOf(second), pixels);
    destroyImageBuffer(second);
}

} // namespace
