// Scan-line layouts from BitsPerSample and SampleFormat entries made by the
// image-format plug-in, the one-block line, the header over caller memory,
// and the refusal of lines that cannot exist.

#include "ProgramPlugIns.h"

#include "helioscribe/programs/ScanLineBuffer.h"
#include "hssdk/Exceptions.h"

#include <cstring>
#include <optional>
#include <vector>

using namespace helioscribe::programs;
using hssdk::ImageDirectoryEntry;

namespace {

// Adds no set-up of its own; each test relies on what the base fixture provides.
class ScanLineBufferTest : public helioscribe::testing::ProgramPlugIns {};

// The entry starts with count 0 and grows by one per value, so an empty list still gives an
// existing entry without values. That differs from a null handle, which stands for an entry that
// is absent.
ImageDirectoryEntry entry(uint32_t tag, const std::vector<int32_t>& values) {
    ImageDirectoryEntry made(tag, hssdk::entryShort, 0);
    for (int32_t v : values) made.append(v);
    return made;
}

// Each row is traced by size and offset. Bits are rounded up to whole bytes and then to 1, 2, 4 or
// 8: 24 bits need 3 bytes and take 4, 40 need 5 and take 8. Offsets are running sums without
// alignment padding, so sizes 1, 2, 4 start at 0, 1 and 3.
TEST_F(ScanLineBufferTest, LayoutsOfEveryChannelKind) {
    struct Case {
        std::vector<int32_t> bits;
        std::optional<std::vector<int32_t>> formats;  // none: no SampleFormat entry
        std::vector<uint64_t> sizes;
        std::vector<uint64_t> offsets;
    };
    const Case cases[] = {
        {{16, 16, 16}, {{1, 1, 1}}, {2, 2, 2}, {0, 2, 4}},
        {{32, 32, 32}, {{3, 3, 3}}, {4, 4, 4}, {0, 4, 8}},
        {{64, 64, 64}, {{3, 3, 3}}, {8, 8, 8}, {0, 8, 16}},
        {{16, 16, 16}, {{3}}, {4, 4, 4}, {0, 4, 8}},  // one value for all channels: half floats stored as float
        {{16, 16}, std::nullopt, {2, 2}, {0, 2}},     // no entry: unsigned integers
        {{16, 16}, {{}}, {2, 2}, {0, 2}},
        {{8, 16, 32}, {{1, 1, 3}}, {1, 2, 4}, {0, 1, 3}},
        {{24, 40, 1, 12}, std::nullopt, {4, 8, 1, 2}, {0, 4, 12, 13}},
        {{48, 56, 64}, {{2}}, {8, 8, 8}, {0, 8, 16}},
        {{8}, {{1}}, {1}, {0}},
        {{}, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same assertions.
        SCOPED_TRACE(::testing::PrintToString(c.bits));
        const ImageDirectoryEntry bits = entry(258, c.bits);
        // The null handle plays the part of a directory lookup that found nothing.
        const ImageDirectoryEntry formats = c.formats ? entry(339, *c.formats) : ImageDirectoryEntry(nullptr);
        const int width = 3000;
        hssdk::SharedRef<ScanLineBuffer> line = createScanLineBuffer(width, bits, formats);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line->sampleSizes, c.sizes);
        EXPECT_EQ(*line->sampleOffsets, c.offsets);
        uint64_t pixelSize = 0;
        for (uint64_t size : c.sizes) pixelSize += size;
        EXPECT_EQ(line->pixelSize, pixelSize);
        EXPECT_EQ(line->width, width);
        // Equal handles show that the line refers to the very entries passed in.
        EXPECT_EQ(line->bitsPerSample.handle, bits.handle);
        EXPECT_EQ(line->sampleFormat.handle, formats.handle);
        // The line follows the header in the same block, and all of it is there.
        EXPECT_EQ(line->data, reinterpret_cast<uint8_t*>(line.get() + 1));
        // Writes up to the last byte of the line, 3000 x 24 = 72000 bytes for three 64-bit
        // channels, and none for the row without channels.
        std::memset(line->data, 0xA5, width * pixelSize);
    }
}

// Ten pixels of three 16-bit samples take 60 bytes, exactly the vector's size. The vector must
// outlive the header, whose data points straight into it.
TEST_F(ScanLineBufferTest, AHeaderOverCallerMemory) {
    std::vector<uint16_t> memory(3 * 10);
    const ImageDirectoryEntry bits = entry(258, {16, 16, 16});
    hssdk::SharedRef<ScanLineBuffer> line = createScanLineBufferOver(memory.data(), 10, bits, ImageDirectoryEntry(nullptr));
    EXPECT_EQ(line->data, reinterpret_cast<uint8_t*>(memory.data()));
    EXPECT_EQ(line->pixelSize, 6u);
    EXPECT_EQ(*line->sampleOffsets, (std::vector<uint64_t>{0, 2, 4}));
    // The header is reference counted even though the pixels belong to the caller.
    hssdk::SharedRef<ScanLineBuffer> copy = line;
    EXPECT_EQ(line.useCount(), 2);
}

TEST_F(ScanLineBufferTest, LinesThatCannotExistAreRefused) {
    const ImageDirectoryEntry four64 = entry(258, {64, 64, 64, 64});
    const ImageDirectoryEntry floats = entry(339, {3});
    // Four 64-bit samples make 32 bytes a pixel, and 32 x INT32_MAX is just under 64 GiB. The
    // negative width must fail with the same text.
    for (int width : {-1, INT32_MAX}) {  // INT32_MAX: 64 GiB
        try {
            createScanLineBuffer(width, four64, floats);
            ADD_FAILURE() << width;
        } catch (const hssdk::ImageIoException& e) {
            EXPECT_STREQ(e.what(), "can't allocate scan line object");
        }
    }
    // A negative width is refused here too, although no pixel memory would have to be allocated.
    EXPECT_THROW(createScanLineBufferOver(nullptr, -1, four64, floats), hssdk::ImageIoException);
}

} // namespace
