// The lock, unlock, read and write contracts, run against every storage
// kind, then what is particular to each kind.

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helioscribe/image/DibImageBuffer.h"
#include "helioscribe/image/MemMapImageBuffer.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/Memory.h"
#include "helioscribe/system/MemoryMappedFile.h"
#include "helioscribe/system/Paths.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

// One storage kind as the fixture sees it: a name, a factory and the facts the shared tests need
// to know in advance.
struct Kind {
    const char* label;
    // Returns a buffer made with new; the caller owns it, and SetUp hands it to a unique_ptr at
    // once.
    std::function<ImageBuffer*()> make;
    bool directAlways;  // every region is direct (standard and display kinds)
    int crossX, crossY; // a point where four tiles (or two) meet
};

// Pixels that the caller memory kind points into. At namespace scope the vector outlives the
// fixture's buffer; making that kind again refills it with zeros, so two such buffers would share
// their pixels.
std::vector<char> callerMemory;

// The list is built afresh on each call, and the test parameter is an index into it. A new entry
// also needs a larger Range in the instantiation below.
std::vector<Kind> kinds() {
    return {
        {"standard",
         [] {
             // Three channels of 16 bits take 6 bytes a pixel, so this is 360000 bytes of pixels
             // plus 32 spare.
             uint64_t bytes = 300ull * 200 * 6 + 32;
             return new StandardImageBuffer(sys::alignedAllocArray(1, bytes), 300, 200, 3, 16, 1, 2, "s", 1, 1, 0);
         },
         true, 150, 100},
        {"caller memory with padding",
         [] {
             // 130 rows of 70 * 3 = 210 pixel bytes and 4 padding bytes, 27820 in all. The last
             // constructor argument repeats that padding.
             callerMemory.assign(130 * (70 * 3 + 4), 0);
             return new StandardImageBuffer(callerMemory.data(), 70, 130, 3, 8, 1, 2, nullptr, 1, 0, 4);
         },
         true, 35, 65},
        {"tiled", [] { return new TiledImageBuffer(2500, 700, 1, 16, 1, 1, "t"); }, false, 1024, 350},
        {"tiled two tile rows", [] { return new TiledImageBuffer(1100, 1300, 2, 8, 1, 1, "t2"); }, false, 1024, 1024},
        {"memmapped", [] { return new MemMapImageBuffer(1000, 600, 4, 32, 3, 2, "m"); }, false, 512, 256},
        {"display", [] { return new DibImageBuffer(640, 480, "d"); }, true, 320, 240},
    };
}

// The byte that position (stored row, column byte) of a kind holds after fill.
uint8_t patternByte(int64_t row, int64_t column, int salt) {
    // One row down adds 31 and one byte to the right adds 7, so a slip by one in either direction
    // changes the value. The sum wraps at 256: row 2, column 3, salt 0 gives 62 + 21 = 83.
    return static_cast<uint8_t>(row * 31 + column * 7 + salt);
}

// Builds the whole image as rows without padding, in the stored row order that read and write use,
// ready to compare or to write with a row gap of 0.
std::vector<uint8_t> packed(ImageBuffer& b, int salt) {
    size_t rowBytes = b.getWidth() * b.getBytesPerPixel();
    std::vector<uint8_t> bytes(rowBytes * b.getHeight());
    for (int64_t r = 0; r < b.getHeight(); ++r)
        for (size_t c = 0; c < rowBytes; ++c) bytes[r * rowBytes + c] = patternByte(r, c, salt);
    return bytes;
}

// Reads rectangle (x, y, w, h) into packed rows.
std::vector<uint8_t> readRect(ImageBuffer& b, int x, int y, int w, int h) {
    // Sized from w and h as given, so the rectangle must lie inside the image: read clips, and a
    // clipped result would leave unused zeros at the end.
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * b.getBytesPerPixel());
    EXPECT_TRUE(b.read(x, y, w, h, bytes.data(), 0));
    return bytes;
}

// Copies a locked region into packed rows. rowSkip is the gap from the end of one region row to
// the start of the next, not the full stride, so a step is rowBytes + rowSkip.
std::vector<uint8_t> regionBytes(const LockedRegion& region) {
    size_t rowBytes = region.width * region.descriptor->bytesPerPixel;
    std::vector<uint8_t> bytes;
    const uint8_t* row = static_cast<const uint8_t*>(region.data);
    for (int i = 0; i < region.height; ++i) {
        bytes.insert(bytes.end(), row, row + rowBytes);
        row += rowBytes + region.rowSkip;
    }
    return bytes;
}

// Complementing changes every byte of the region, so after unlock the kept and the discarded
// outcome can't be confused. Bytes in the row gap stay as they are.
void invertRegion(const LockedRegion& region) {
    size_t rowBytes = region.width * region.descriptor->bytesPerPixel;
    uint8_t* row = static_cast<uint8_t*>(region.data);
    for (int i = 0; i < region.height; ++i) {
        for (size_t c = 0; c < rowBytes; ++c) row[c] = static_cast<uint8_t>(~row[c]);
        row += rowBytes + region.rowSkip;
    }
}

// Runs each contract test against one entry of kinds(), chosen by index, with a new buffer already
// holding the pattern of salt 0.
class EveryKind : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // Copied by value because kinds() returns a temporary vector.
        kind = kinds()[GetParam()];
        buffer.reset(kind.make());
        ASSERT_TRUE(buffer);
        std::vector<uint8_t> all = packed(*buffer, 0);
        ASSERT_TRUE(buffer->write(0, 0, buffer->getWidth(), buffer->getHeight(), all.data(), 0));
    }
    Kind kind;
    std::unique_ptr<ImageBuffer> buffer;
};

// Checks that read and write clip alike and step over the row gap. Comparing with packed() ties
// the result to absolute positions, which a plain round trip would not.
TEST_P(EveryKind, ReadsBackWhatWasWrittenAtAnyStride) {
    ImageBuffer& b = *buffer;
    EXPECT_EQ(packed(b, 0), readRect(b, 0, 0, b.getWidth(), b.getHeight()));
    // A rectangle crossing tile rows and columns, read at a stride with 8
    // spare bytes; then written back shifted and read packed.
    int x = kind.crossX - 3, y = kind.crossY - 5, w = b.getWidth(), h = b.getHeight();
    // The full width and height are passed from an inner origin, so clipping must leave cw by ch.
    // The tiled kind starts at 1021, 345 and leaves 1479 by 355 pixels.
    int cw = b.getWidth() - x, ch = b.getHeight() - y;
    size_t rowBytes = cw * b.getBytesPerPixel();
    // The rows in memory are spaced by the clipped width plus 8 bytes. The 0xee fill shows whether
    // read writes into the gap.
    std::vector<uint8_t> strided((rowBytes + 8) * ch, 0xee);
    ASSERT_TRUE(b.read(x, y, w, h, strided.data(), 8));
    std::vector<uint8_t> all = packed(b, 0);
    size_t fullRow = b.getWidth() * b.getBytesPerPixel();
    for (int i = 0; i < ch; ++i) {
        ASSERT_EQ(0, std::memcmp(strided.data() + i * (rowBytes + 8),
                                 all.data() + (y + i) * fullRow + x * b.getBytesPerPixel(), rowBytes))
            << "row " << i;
        ASSERT_EQ(0xee, strided[i * (rowBytes + 8) + rowBytes]);
    }
    // This changes the gap bytes too, from 0xee to 0xb4. If write took them for pixels, the
    // following rows would be shifted and the comparison below would fail.
    for (auto& v : strided) v ^= 0x5a;
    ASSERT_TRUE(b.write(x, y, w, h, strided.data(), 8));
    std::vector<uint8_t> back = readRect(b, x, y, cw, ch);
    for (int i = 0; i < ch; ++i)
        for (size_t c = 0; c < rowBytes; ++c)
            ASSERT_EQ(static_cast<uint8_t>(all[(y + i) * fullRow + x * b.getBytesPerPixel() + c] ^ 0x5a),
                      back[i * rowBytes + c]);

    // An origin outside the image is refused, but a width or height of zero or less counts as
    // nothing to do and succeeds, even with a null pointer.
    EXPECT_FALSE(b.read(-1, 0, 1, 1, strided.data(), 0));
    EXPECT_FALSE(b.write(0, b.getHeight(), 1, 1, strided.data(), 0));
    EXPECT_TRUE(b.read(0, 0, 0, 5, nullptr, 0));
    EXPECT_TRUE(b.write(0, 0, 5, -1, nullptr, 0));
}

// For each case the region must match what read returns, and after unlock the inverted bytes must
// be either in the buffer or gone, depending on whether the region was direct or a copy and on the
// mode.
TEST_P(EveryKind, LockGivesTheClippedRectangleAndUnlockKeepsChanges) {
    ImageBuffer& b = *buffer;
    const int W = b.getWidth(), H = b.getHeight();
    struct Case {
        int x, y, w, h;
        uint32_t mode;
        // Holds for the kinds that may hand out copies; for kinds with directAlways the changes
        // stay whatever this says.
        bool kept;  // the inverted bytes stay after unlock
    };
    const Case cases[] = {
        {0, 0, 10, 10, 0, true},                        // inside the first block
        {kind.crossX - 3, kind.crossY - 2, 40, 9, 0, true},  // across tile columns and rows
        {W - 1, 0, 50, 50, 0, true},                    // clipped to one column
        {3, H - 4, 20, 100, 0, true},                   // clipped at the bottom
        {kind.crossX - 3, kind.crossY - 2, 40, 9, lockModeRead, false},  // a copy is discarded
        {5, 5, 8, 8, lockModeRead, true},               // direct: changes land anyway
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " mode " << c.mode);
        int y = c.y;
        // Display buffers lock image rows; keep inside the image.
        if (b.getFlag() == rowOrderBottomUp && y + c.h > H) continue;
        LockedRegion* region = b.lock(c.x, y, c.w, c.h, c.mode);
        ASSERT_NE(nullptr, region);
        EXPECT_EQ(std::min(c.w, W - c.x), region->width);
        EXPECT_EQ(std::min(c.h, H - y), region->height);
        EXPECT_EQ(b.getBytesPerPixel(), region->descriptor->bytesPerPixel);
        // A thread may hold one region of a buffer at a time; the refusal leaves the first region
        // usable, as the steps below rely on.
        EXPECT_EQ(nullptr, b.lock(0, 0, 1, 1, 0)) << "second lock of one thread";
        // Uses the region's own position, not the requested one: a display buffer is locked by
        // image row but reports the stored row, which is what read expects.
        std::vector<uint8_t> before = readRect(b, region->x, region->y, region->width, region->height);
        EXPECT_EQ(before, regionBytes(*region));
        bool kept = c.kept || kind.directAlways;
        invertRegion(*region);
        // Taken out before unlock ends the region, since the comparison still needs the rectangle.
        int rx = region->x, ry = region->y, rw = region->width, rh = region->height;
        EXPECT_TRUE(b.unlock());
        std::vector<uint8_t> expected = before;
        if (kept)
            for (auto& v : expected) v = static_cast<uint8_t>(~v);
        EXPECT_EQ(expected, readRect(b, rx, ry, rw, rh));
        // Puts the old bytes back, so the next case starts from the pattern again.
        b.write(rx, ry, rw, rh, before.data(), 0);
    }
    // A bad origin gives null, whereas a size reaching past the right edge is clipped. x equal to
    // W is already outside.
    EXPECT_EQ(nullptr, b.lock(-1, 0, 10, 10, 0));
    EXPECT_EQ(nullptr, b.lock(0, -1, 10, 10, 0));
    EXPECT_EQ(nullptr, b.lock(W, 0, 1, 1, 0));
    // The kinds that are always direct report success even with nothing locked, so a true result
    // there doesn't prove that a region was held.
    EXPECT_EQ(kind.directAlways, b.unlock()) << "unlock without a region";
}

// The rectangle starts left of and above the meeting point, so tiled kinds must use a copy. Under
// this mode the caller has to fill the whole region, as the test does, because nothing is promised
// about its old contents.
TEST_P(EveryKind, WriteModeLockNeedsNoOldPixels) {
    ImageBuffer& b = *buffer;
    LockedRegion* region = b.lock(kind.crossX - 7, kind.crossY - 1, 30, 3, lockModeWrite);
    ASSERT_NE(nullptr, region);
    std::vector<uint8_t> bytes(static_cast<size_t>(region->width) * region->height * b.getBytesPerPixel());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    uint8_t* row = static_cast<uint8_t*>(region->data);
    size_t rowBytes = region->width * b.getBytesPerPixel();
    // The source rows are packed while the region rows are rowSkip bytes apart, so the two
    // positions advance separately.
    for (int i = 0; i < region->height; ++i, row += rowBytes + region->rowSkip)
        std::memcpy(row, bytes.data() + i * rowBytes, rowBytes);
    int x = region->x, y = region->y, w = region->width, h = region->height;
    ASSERT_TRUE(b.unlock());
    EXPECT_EQ(bytes, readRect(b, x, y, w, h));
}

// Walks the image in steps of the block size the buffer reports and shows that such locks reach
// the storage itself. Afterwards two threads lock the same rectangle at once.
TEST_P(EveryKind, BlockAlignedBlocksAreDirectAndThreadsGetOwnRegions) {
    ImageBuffer& b = *buffer;
    const int bw = b.getBlockWidth(), bh = b.getBlockHeight();
    for (int y = 0; y < b.getHeight(); y += bh) {
        for (int x = 0; x < b.getWidth(); x += bw) {
            // For bottom-up rows the block is mirrored so that it lands on stored row y, and its
            // height is cut here because such a lock is refused past the end. With 480 rows and a
            // block height of 200, y = 400 would give image rows 0 to 79.
            int ly = b.getFlag() == rowOrderBottomUp ? std::max(0, b.getHeight() - y - bh) : y;
            LockedRegion* region = b.lock(x, ly, bw, b.getFlag() == rowOrderBottomUp ? std::min(bh, b.getHeight() - y) : bh,
                                          lockModeRead);
            ASSERT_NE(nullptr, region) << x << "," << y;
            // A direct region keeps a change made under the read mode.
            uint8_t* first = static_cast<uint8_t*>(region->data);
            *first = static_cast<uint8_t>(~*first);
            int rx = region->x, ry = region->y;
            // Saved while the region is still locked; its data pointer must not be used after
            // unlock.
            uint8_t expected = *first;
            ASSERT_TRUE(b.unlock());
            uint8_t now = 0;
            b.read(rx, ry, 1, 1, &now, 0);
            ASSERT_EQ(expected, now) << "block " << x << "," << y << " was a copy";
        }
    }

    // Held while the other thread locks and unlocks the same rectangle, to show that the limit of
    // one region applies per thread.
    LockedRegion* mine = b.lock(0, 0, 4, 4, 0);
    ASSERT_NE(nullptr, mine);
    LockedRegion* theirs = nullptr;
    bool theirUnlock = false;
    std::thread other([&] {
        theirs = b.lock(0, 0, 4, 4, 0);
        theirUnlock = b.unlock();
        sys::releaseCallingThread();
    });
    other.join();
    EXPECT_NE(nullptr, theirs);
    // Compares addresses only; the other region has ended by now and must not be dereferenced.
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(theirUnlock);
    EXPECT_NE(nullptr, mine->data) << "own region untouched";
    // Still refused, so the other thread's unlock has not ended this thread's region.
    EXPECT_EQ(nullptr, b.lock(0, 0, 4, 4, 0));
    EXPECT_TRUE(b.unlock());
}

// The range must match the number of entries in kinds(). GoogleTest accepts only letters, digits
// and underscores in these names, so "tiled two tile rows" becomes tiled_two_tile_rows, and labels
// must stay distinct after that change.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::Range(0, 6), [](const auto& info) {
    std::string name = kinds()[info.param].label;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// --- Base buffer and region pool -------------------------------------------

TEST(BaseBufferTest, DescriptorAndBlocks) {
    // No pixels are needed, as only the description is queried. 12 bits take two whole bytes a
    // sample, so three channels make 6, and the block is 256 limited by the image size: 256 by
    // 200.
    StandardImageBuffer twelve(nullptr, 300, 200, 3, 12, 1, 2, nullptr, 1, 0, 0);
    EXPECT_EQ(6u, twelve.getBytesPerPixel());
    EXPECT_STREQ("", twelve.getName());
    EXPECT_EQ(256, twelve.getBlockWidth());
    EXPECT_EQ(200, twelve.getBlockHeight());
    // A 7-bit sample has no byte size, so a pixel counts 0 bytes and the row consists of its 12
    // padding bytes alone.
    StandardImageBuffer seven(nullptr, 100, 1000, 3, 7, 1, 2, "n", 1, 0, 12);
    EXPECT_EQ(0u, seven.getBytesPerPixel());
    EXPECT_EQ(12u, seven.getBytesPerRow());
    EXPECT_EQ(100, seven.getBlockWidth());
    EXPECT_EQ(256, seven.getBlockHeight());
    EXPECT_STREQ("standard", seven.getTypeName());

    // A row is 10 * 3 + 4 = 34 bytes.
    std::vector<char> memory(34 * 4);
    StandardImageBuffer padded(memory.data(), 10, 4, 3, 8, 1, 2, "p", 1, 0, 4);
    EXPECT_EQ(34u, padded.getBytesPerRow());
    LockedRegion* region = padded.lock(2, 1, 5, 2, 0);
    ASSERT_NE(nullptr, region);
    // Five pixels take 15 of the 34 bytes, which leaves 19 to skip. The data starts one row and
    // two pixels in, at byte 34 + 6 = 40.
    EXPECT_EQ(19, region->rowSkip);
    EXPECT_EQ(memory.data() + 34 + 6, region->data);
    EXPECT_TRUE(padded.unlock());
}

// Twelve regions open at once need three heap records, so the other nine are held without one. The
// count stays at three after unlocking and through the second round, which shows that records are
// kept and used again.
TEST(BaseBufferTest, PoolReusesHeapRecords) {
    std::thread worker([] {
        std::vector<std::unique_ptr<ImageBuffer>> buffers;
        for (int i = 0; i < 12; ++i) buffers.emplace_back(new TiledImageBuffer(8, 8, 1, 8, 1, 1, nullptr));
        for (int round = 0; round < 2; ++round) {
            // Twelve buffers are needed because one thread can't hold two regions of the same
            // buffer.
            for (auto& b : buffers) ASSERT_NE(nullptr, b->lock(0, 0, 2, 2, 0));
            EXPECT_EQ(3u, regionPoolHeapRecords());
            for (auto& b : buffers) ASSERT_TRUE(b->unlock());
            EXPECT_EQ(3u, regionPoolHeapRecords());
        }
        sys::releaseCallingThread();
    });
    worker.join();
}

// --- Tiled --------------------------------------------------------------------

TEST(TiledBufferTest, GeometryAndCopiedRegions) {
    // The block is the tile width divided by the smallest power of two that brings it to 256 or
    // less before rounding. 513 / 2 is 256.5, still too wide, so 513 / 4 gives 128.
    const struct { int width, tileWidth, across, block; } widths[] = {
        {200, 200, 1, 200}, {300, 300, 1, 150}, {513, 513, 1, 128},
        {1000, 1000, 1, 250}, {1024, 1024, 1, 256}, {2500, 1024, 3, 256},
    };
    for (const auto& w : widths) {
        TiledImageBuffer b(w.width, 10, 1, 8, 1, 1, nullptr);
        EXPECT_EQ(static_cast<size_t>(w.across), b.getTiles().size()) << w.width;
        EXPECT_EQ(w.tileWidth, b.getTiles()[0].width) << w.width;
        EXPECT_EQ(w.block, b.getBlockWidth()) << w.width;
    }
    TiledImageBuffer b(2500, 700, 2, 16, 1, 1, nullptr);
    // Two full tiles cover 2048 columns, leaving 2500 - 2048 = 452. The height of 700 is divided
    // by 4, giving blocks of 175 rows.
    EXPECT_EQ(452, b.getTiles()[2].width);
    EXPECT_EQ(175, b.getBlockHeight());
    // Columns 1000 to 1047 cross the tile edge at 1024, so the region is a copy with packed rows.
    LockedRegion* copy = b.lock(1000, 0, 48, 10, 0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, copy->rowSkip);
    EXPECT_TRUE(b.unlock());
    // Starts at the edge and stays in the second tile, so it points at that tile's first pixel. At
    // 4 bytes a pixel the gap is 924 * 4 = 3696 bytes.
    LockedRegion* direct = b.lock(1024, 0, 100, 10, 0);
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ((1024 - 100) * 4, direct->rowSkip);
    EXPECT_EQ(b.getTiles()[1].pixels, direct->data);
    EXPECT_TRUE(b.unlock());
    // Clipped to the 452 columns of the last tile. The region then spans whole tile rows, so there
    // is no gap although it is not a copy.
    LockedRegion* last = b.lock(2048, 0, 500, 1, 0);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(452, last->width);
    EXPECT_EQ(0, last->rowSkip);
    EXPECT_TRUE(b.unlock());
}

// Sizes that can't be stored must end in bad_alloc before pixels are used; 7 bits a sample fails
// because it has no byte size.
TEST(TiledBufferTest, RefusesAbsurdSizes) {
    EXPECT_THROW(TiledImageBuffer(-5, 10, 1, 8, 1, 1, nullptr), std::bad_alloc);
    EXPECT_THROW(TiledImageBuffer(10, 0, 1, 8, 1, 1, nullptr), std::bad_alloc);
    EXPECT_THROW(TiledImageBuffer(10, 10, 1, 7, 1, 1, nullptr), std::bad_alloc);
    uint64_t bytes;
    // The product doesn't fit in 64 bits and must be reported, not wrapped. The accepted case
    // below is large but fits: 2147483647 * 1000 * 32, plus 32 extra bytes.
    EXPECT_FALSE(checkedImageBytes(INT32_MAX, INT32_MAX, UINT64_MAX / 4, 32, bytes));
    EXPECT_FALSE(checkedImageBytes(-1, 10, 4, 0, bytes));
    EXPECT_TRUE(checkedImageBytes(INT32_MAX, 1000, 32, 32, bytes));
    EXPECT_EQ(2147483647ull * 32000 + 32, bytes);
}

// --- Memory-mapped --------------------------------------------------------------

TEST(MemMapBufferTest, TileSlotsAndDirectRegions) {
    // At 16 bytes a pixel, tiles of 512 by 256 give two columns and three rows; the last tile is
    // 1000 - 512 = 488 wide and 600 - 512 = 88 high.
    MemMapImageBuffer b(1000, 600, 4, 32, 3, 2, nullptr);
    const auto& tiles = b.getTiles();
    ASSERT_EQ(6u, tiles.size());
    EXPECT_EQ(512, tiles[0].width);
    EXPECT_EQ(488, tiles[1].width);
    EXPECT_EQ(88, tiles[5].height);
    EXPECT_EQ(256, b.getBlockWidth());
    EXPECT_EQ(256, b.getBlockHeight());
    // Windows maps a file view only at offsets that are multiples of this value, so each tile's
    // slot is a whole number of such units and the slots follow one another without gaps.
    const uint64_t g = sys::allocationGranularity();
    uint64_t offset = 0;
    for (const auto& t : tiles) {
        EXPECT_EQ(offset, t.offset);
        EXPECT_EQ((uint64_t(t.width) * t.height * 16 + 64 + g) / g * g, t.size);
        offset += t.size;
    }
    // Literal sizes check the formula above independently. The first tile has 2097152 pixel bytes;
    // adding 64 and 65536 and rounding down to a unit gives 33 * 65536 = 2162688.
    if (g == 65536) {
        const uint64_t sizes[] = {2162688, 2031616, 2162688, 2031616, 786432, 720896};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(sizes[i], tiles[i].size);
        EXPECT_EQ(9895936u, offset);
    }
    EXPECT_EQ(offset, sys::fileSize(b.getFileName()));

    // Crosses the tile edge at 512, so it is a copy, and no tile stays mapped while it is held.
    LockedRegion* copy = b.lock(500, 0, 20, 10, 0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, copy->rowSkip);
    EXPECT_EQ(0, b.mappedTiles());
    EXPECT_TRUE(b.unlock());
    LockedRegion* direct = b.lock(512, 0, 20, 10, 0);
    ASSERT_NE(nullptr, direct);
    // The second tile is 488 pixels wide, so 468 pixels of 16 bytes are skipped. A direct region
    // keeps its tile mapped until unlock.
    EXPECT_EQ((488 - 20) * 16, direct->rowSkip);
    EXPECT_EQ(1, b.mappedTiles());
    // A second thread in the same tile shares the mapping, which goes only
    // when both have unlocked.
    std::thread other([&] {
        LockedRegion* r = b.lock(600, 5, 4, 4, 0);
        EXPECT_NE(nullptr, r);
        EXPECT_EQ(1, b.mappedTiles());
        EXPECT_TRUE(b.unlock());
        sys::releaseCallingThread();
    });
    other.join();
    EXPECT_EQ(1, b.mappedTiles());
    EXPECT_TRUE(b.unlock());
    EXPECT_EQ(0, b.mappedTiles());

    MemMapImageBuffer small(300, 100, 1, 8, 1, 1, nullptr);
    EXPECT_EQ(1u, small.getTiles().size());
    EXPECT_EQ(150, small.getBlockWidth());
    EXPECT_EQ(100, small.getBlockHeight());
}

// Follows the number at the end of the spill file names and checks that a name already taken is
// passed over and that the files go away with their buffers.
TEST(MemMapBufferTest, SpillFilesAreExclusiveAndRemoved) {
    std::string first, second, third;
    {
        MemMapImageBuffer a(10, 10, 1, 8, 1, 1, nullptr);
        first = a.getFileName();
        EXPECT_TRUE(sys::fileExists(first));
        std::string directory = sys::tempPath();
        // A result of 0 from rfind with start position 0 means that the name begins with this
        // prefix.
        EXPECT_EQ(0u, first.rfind(sys::joinPath(directory, "~~helio~mmap~"), 0)) << first;
        // The counter is the number after the last tilde, so a name ending in mmap~7 gives 7.
        int n = std::atoi(first.c_str() + first.rfind('~') + 1);
        // Take the next name behind the counter's back, as another process would.
        std::string taken = sys::joinPath(directory, "~~helio~mmap~" + std::to_string(n + 1));
        // CREATE_NEW fails if the file exists, so the assertion also shows that the name was still
        // free.
        HANDLE h = CreateFileA(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CloseHandle(h);
        MemMapImageBuffer b(10, 10, 1, 8, 1, 1, nullptr);
        second = b.getFileName();
        EXPECT_EQ(sys::joinPath(directory, "~~helio~mmap~" + std::to_string(n + 2)), second);
        EXPECT_EQ(0u, sys::fileSize(taken)) << "a foreign file is never truncated or reused";
        sys::removeFile(taken);
        // The taken file is gone by now, yet the next number is n + 3: the counter moves on and
        // doesn't return to the free name.
        MemMapImageBuffer c(10, 10, 1, 8, 1, 1, nullptr);
        third = c.getFileName();
        EXPECT_EQ(sys::joinPath(directory, "~~helio~mmap~" + std::to_string(n + 3)), third);
    }
    // The names were copied into strings outside the block, so they can still be checked after the
    // buffers are destroyed.
    EXPECT_FALSE(sys::fileExists(first));
    EXPECT_FALSE(sys::fileExists(second));
    EXPECT_FALSE(sys::fileExists(third));
    EXPECT_THROW(MemMapImageBuffer(0, 10, 1, 8, 1, 1, nullptr), std::bad_alloc);
    EXPECT_THROW(MemMapImageBuffer(INT32_MAX, INT32_MAX, 4, 64, 3, 1, nullptr), std::bad_alloc);
}

// A spill file past 4 GiB, written and read back block by block; needs about
// 5 GB of disk, so it runs only with HELIO_BIG_SPILL_TEST=1.
TEST(MemMapBufferTest, SpillFileBeyondFourGiB) {
    if (std::getenv("HELIO_BIG_SPILL_TEST") == nullptr) GTEST_SKIP() << "set HELIO_BIG_SPILL_TEST=1 to run";
    // 40000 * 30000 * 4 is 4.8 billion bytes, past the 4294967296 that 32 bits can address; the
    // next check makes sure a whole tile starts beyond that point.
    MemMapImageBuffer b(40000, 30000, 1, 32, 3, 1, nullptr);
    ASSERT_GT(b.getTiles().back().offset, 1ull << 32);
    // The odd multiplier modulo 2^32 gives different values along a row, and the xor with y
    // different values down a column, so data from a wrong offset shows up.
    auto value = [](uint32_t x, uint32_t y) { return x * 2654435761u ^ y; };
    // The first pass writes all blocks before the second reads them, so a tile that overwrote
    // another would be found.
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < b.getHeight(); y += b.getBlockHeight()) {
            for (int x = 0; x < b.getWidth(); x += b.getBlockWidth()) {
                LockedRegion* r = b.lock(x, y, b.getBlockWidth(), b.getBlockHeight(), pass ? lockModeRead : lockModeWrite);
                ASSERT_NE(nullptr, r);
                auto* row = static_cast<uint8_t*>(r->data);
                for (int i = 0; i < r->height; ++i, row += r->width * 4 + r->rowSkip) {
                    auto* p = reinterpret_cast<uint32_t*>(row);
                    // Tests every 97th pixel from the block's first column, which touches all rows
                    // at little cost. The read after the loops must therefore use a column that
                    // was written.
                    for (int j = 0; j < r->width; j += 97) {
                        if (pass == 0)
                            p[j] = value(x + j, y + i);
                        else
                            ASSERT_EQ(value(x + j, y + i), p[j]);
                    }
                }
                ASSERT_TRUE(b.unlock());
            }
        }
    }
    uint32_t last = 0;
    // Rounds down to the first column of the last block, one that was written: with a block width
    // of 256, 39999 / 256 * 256 is 39936.
    const int lastBlock = 39999 / b.getBlockWidth() * b.getBlockWidth();
    ASSERT_TRUE(b.read(lastBlock, 29999, 1, 1, &last, 0));
    EXPECT_EQ(value(lastBlock, 29999), last);
    PROCESS_MEMORY_COUNTERS counters{};
    ASSERT_TRUE(K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
    std::printf("file %s, peak working set %llu MiB\n", b.getFileName(),
                static_cast<unsigned long long>(counters.PeakWorkingSetSize >> 20));
    // The peak covers the whole process, earlier tests included. Staying below 1 GiB against 4.8
    // GB of pixels shows that tiles don't remain in memory after unlock.
    EXPECT_LT(counters.PeakWorkingSetSize, 1ull << 30);
    EXPECT_EQ(0, b.mappedTiles());
}

// --- Display ---------------------------------------------------------------------

TEST(DisplayBufferTest, MirroredRowsDrawnThroughGdi) {
    // Writes pixels through lock and lets GDI draw them, to prove that image row 0, stored last,
    // appears at the top.
    DibImageBuffer b(640, 480, "screen");
    ASSERT_TRUE(b.hasPixels());
    EXPECT_STREQ("system", b.getTypeName());
    EXPECT_EQ(0, b.getFlag());
    EXPECT_EQ(3u, b.getPhotometric());
    EXPECT_EQ(4u, b.getChannels());
    EXPECT_EQ(8u, b.getBitsPerSample());
    EXPECT_EQ(2560u, b.getBytesPerRow());
    LockedRegion* top = b.lock(0, 0, 10, 1, 0);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(479, top->y);
    // Image row 0 red, the rest blue: GDI must show red at the top.
    for (int i = 0; i < 10; ++i) static_cast<uint32_t*>(top->data)[i] = 0xffff0000u;
    EXPECT_TRUE(b.unlock());
    // Rows 470 to 489 pass the end of 480, and here the lock is refused where the other kinds
    // clip.
    EXPECT_EQ(nullptr, b.lock(0, 470, 10, 20, 0));
    // Image rows 1 to 479 are stored rows 0 to 478, hence y is 0. The region points into the
    // bitmap, so the loop steps by the full 640 pixels, not by 10.
    LockedRegion* rest = b.lock(0, 1, 10, 479, 0);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(0, rest->y);
    for (int r = 0; r < rest->height; ++r)
        for (int i = 0; i < 10; ++i) static_cast<uint32_t*>(rest->data)[r * 640 + i] = 0xff0000ffu;
    EXPECT_TRUE(b.unlock());
    // Completes GDI calls this thread has batched before the pixels are used for drawing.
    GdiFlush();

    const auto& dib = b.getDibSection();
    ASSERT_TRUE(dib);
    EXPECT_EQ(1, dib->bottomUp);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    // Made from the screen context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 10);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(target, bitmap);
    ASSERT_TRUE(BitBlt(target, 0, 0, 10, 10, dib->deviceContext, 0, 0, SRCCOPY));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(target, 3, 0));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(target, 3, 1));
    // A bitmap must not be deleted while selected into a context, so the previous one goes back
    // first.
    SelectObject(target, previous);
    DeleteObject(bitmap);
    DeleteDC(target);

    // An empty display buffer is constructed without throwing, unlike the tiled and mapped kinds,
    // so callers have to check hasPixels or a null lock.
    DibImageBuffer none(0, 10, nullptr);
    EXPECT_FALSE(none.hasPixels());
    EXPECT_EQ(nullptr, none.lock(0, 0, 1, 1, 0));
}

} // namespace
