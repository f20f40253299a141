// The "hssdk::ImageBuffer" table as another deliverable uses it: found by
// name, buffers as counted handles, and the SDK client over them.

#include <gtest/gtest.h>

#include <vector>

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/MemMapImageBuffer.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/ImageBuffer.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

// Fetches the core's table before looking the same name up, and leaves the looked-up pointer in
// the SDK's global for the hssdk::ImageBuffer clients. The core's own reference is returned so
// that a test can compare the two addresses.
const hssdk::ImageBufferServices& bound() {
    const hssdk::ImageBufferServices& table = imageBufferServices();
    hssdk::imageBufferServices =
        static_cast<const hssdk::ImageBufferServices*>(sys::NamingService::instance()->lookup("hssdk::ImageBuffer"));
    return table;
}

} // namespace

TEST(ImageBufferServicesTest, HandlesThroughTheRegisteredTable) {
    const hssdk::ImageBufferServices& table = bound();
    ASSERT_EQ(&table, hssdk::imageBufferServices);
    const hssdk::ImageBufferServices& t = *hssdk::imageBufferServices;

    // A created handle starts at a count of 0, so the addRef below takes the first reference and
    // the single release further down gives it back.
    void* handle = t.create(2500, 700, 1, 8, 2, 2, "named", nullptr, 0);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(0, sys::countedHandleCount(static_cast<sys::CountedRefBlock*>(handle)));
    EXPECT_EQ(handle, t.addRef(handle));
    EXPECT_STREQ("named", t.getName(handle));
    EXPECT_STREQ("standard", t.getTypeName(handle));
    EXPECT_EQ(2500, t.getWidth(handle));
    EXPECT_EQ(700, t.getHeight(handle));
    EXPECT_EQ(2500u, t.getBytesPerRow(handle));
    int32_t block[2] = {0, 0};
    EXPECT_EQ(256, t.getBlockSize(handle, block));
    EXPECT_EQ(256, block[0]);
    EXPECT_EQ(256, block[1]);

    std::vector<uint8_t> row(2500);
    // The cast wraps at 256, so column x holds x mod 256: column 1000 holds 232 and column 2499
    // holds 195.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(t.write(handle, 0, 3, 2500, 1, row.data(), 0));
    LockedRegion* region = t.lock(handle, 1000, 3, 48, 1, lockModeRead);
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(1u, region->descriptor->bytesPerPixel);
    EXPECT_EQ(static_cast<uint8_t>(1000), static_cast<uint8_t*>(region->data)[0]);
    // A mode of 0 yields no region, so the one unlock below pairs with the read lock above.
    EXPECT_EQ(nullptr, t.lock(handle, 0, 0, 1, 1, 0));
    EXPECT_TRUE(t.unlock(handle));
    uint8_t back[3];
    // Ten columns are asked for from 2497, but only 2497 to 2499 exist. The read is clipped to
    // those three and still succeeds, which is why three bytes are enough for the result.
    EXPECT_TRUE(t.read(handle, 2497, 3, 10, 1, back, 0));
    EXPECT_EQ(static_cast<uint8_t>(2499), back[2]);
    // Column 2500 is one past the last, so nothing is left after clipping and the read fails.
    EXPECT_FALSE(t.read(handle, 2500, 0, 1, 1, back, 0));
    t.release(handle);

    EXPECT_EQ(nullptr, t.create(10, 10, 3, 7, 1, 2, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, t.addRef(nullptr));
    t.release(nullptr);

    // Tiles are not square: blocks of a tiled buffer follow its tiles.
    void* tiled = t.addRef(newImageBufferHandle(new TiledImageBuffer(2500, 700, 1, 8, 2, 2, "tiled")));
    ASSERT_STREQ("tiled", t.getTypeName(tiled));
    // The dimensions match those of the standard buffer above, yet the second value differs, so
    // callers must ask for both values instead of assuming 256.
    EXPECT_EQ(256, t.getBlockSize(tiled, block));
    EXPECT_EQ(256, block[0]);
    EXPECT_EQ(175, block[1]);
    t.release(tiled);
}

TEST(ImageBufferServicesTest, ClientsShareOneBufferDestroyedOnce) {
    bound();
    // This has to be set before the first client is constructed to get a memory-mapped buffer. It
    // is replaced right after that, ahead of the first ASSERT, so an early return cannot leave the
    // 0 behind for later tests.
    sys::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=0");
    // Declared outside the scope so that the path outlives the buffer it came from.
    std::string spill;
    {
        hssdk::ImageBuffer first(100, 20, 3, 16, 1, 2, "c", nullptr, 0);
        sys::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
        ASSERT_NE(nullptr, first.handle);
        auto* block = static_cast<sys::CountedRefBlock*>(first.handle);
        EXPECT_EQ(1, sys::countedHandleCount(block));
        EXPECT_STREQ("memmapped", hssdk::imageBufferServices->getTypeName(first.handle));
        spill = static_cast<MemMapImageBuffer*>(block->object)->getFileName();
        EXPECT_TRUE(sys::fileExists(spill));
        {
            hssdk::ImageBuffer copy(first);
            EXPECT_EQ(2, sys::countedHandleCount(block));
            hssdk::ImageBuffer other(10, 10, 1, 8, 1, 1, nullptr, nullptr, 0);
            // The assignment drops the 10 by 10 buffer and joins the first one, taking its count
            // from 2 to 3. Assigning a client to itself must leave it at 3.
            other = copy;
            EXPECT_EQ(3, sys::countedHandleCount(block));
            other = other;
            EXPECT_EQ(3, sys::countedHandleCount(block));
        }
        EXPECT_EQ(1, sys::countedHandleCount(block));
        EXPECT_TRUE(sys::fileExists(spill));
    }
    EXPECT_FALSE(sys::fileExists(spill)) << "the last release destroys the buffer";

    // A refused create leaves the client empty instead of throwing, and copying an empty client
    // gives another empty one.
    hssdk::ImageBuffer failed(10, 10, 3, 7, 1, 2, nullptr, nullptr, 0);
    EXPECT_EQ(nullptr, failed.handle);
    hssdk::ImageBuffer copyOfNothing(failed);
    EXPECT_EQ(nullptr, copyOfNothing.handle);
}
