// Exposure image records over a line-based file made in memory: the aligned
// row access of a pass for every kind of shift, with each file row read once
// and in increasing order; shared scan lines between copies; the in-memory
// format kind; row-read failures.

#include "ProgramPlugIns.h"
#include "RowSource.h"

#include "helioscribe/qorvex/ExposureImage.h"
#include "hssdk/Exceptions.h"

#include <numeric>

using helioscribe::qorvex::ExposureImage;
using helioscribe::testing::RowSource;

namespace {

class ExposureImageTest : public helioscribe::testing::ProgramPlugIns {};

constexpr int width = 9, height = 7;

// Red is x + 1, green y + 1, blue 200: no source pixel is all zeros.
RowSource source() {
    return RowSource(width, height, [](int x, int y, int c) { return uint8_t(c == 0 ? x + 1 : c == 1 ? y + 1 : 200); });
}

std::vector<int> allRows() {
    std::vector<int> rows(height);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

TEST_F(ExposureImageTest, ShiftedPassesGiveTheAlignedImageAndReadEachRowOnce) {
    const struct {
        int shiftX, shiftY;
    } cases[] = {
        {0, 0}, {0, 2}, {0, -2}, {3, 0}, {-3, 0}, {2, -1}, {-4, 3},
        {width - 1, height - 1},  // one pixel of content left
        {width, 0}, {0, height + 5}, {-width - 2, -height},  // content moved out entirely
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.shiftX << ", " << c.shiftY);
        // A fresh source per case keeps the request log to this pass alone.
        RowSource file = source();
        std::vector<ExposureImage> records{file.record()};
        ExposureImage& record = records[0];
        record.shiftX = c.shiftX;
        record.shiftY = c.shiftY;
        helioscribe::qorvex::beginShiftedPass(records);
        for (int y = 0; y < height; ++y) {
            record.readShiftedLine(y);
            for (int x = 0; x < width; ++x) {
                // An aligned pixel comes from the source position before the shift. With shift (2,
                // -1), pixel (2, 0) is source (0, 1), red 1 and green 2, while row 6 would need
                // source row 7 and is expected to be all zeros.
                const int sx = x - c.shiftX, sy = y - c.shiftY;
                const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
                const uint32_t expected[] = {inside ? uint32_t(sx + 1) : 0u, inside ? uint32_t(sy + 1) : 0u, inside ? 200u : 0u};
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(record.sample(x, ch), expected[ch]) << "x " << x << " y " << y;
            }
        }
        helioscribe::qorvex::endShiftedPass(records);
        // Holds for every shift, even where no content is left: the pass still has to ask for rows
        // 0 to 6 once each.
        EXPECT_EQ(file.requests, allRows());
    }
}

TEST_F(ExposureImageTest, CopiesShareFileAndScanLine) {
    RowSource file = source();
    ExposureImage record = file.record("first");
    ExposureImage copy = record;
    EXPECT_EQ(record.image.handle, nullptr);
    ASSERT_NE(record.lineFile, nullptr);
    // One reference each for the record and its copy; the local one in RowSource::record() is gone
    // by now.
    EXPECT_EQ(record.file.useCount(), 2);
    // Read through one record and seen through the other: green in row 4 is 4 + 1 = 5.
    record.readLine(record.lineData(), 4);
    EXPECT_EQ(copy.lineData(), record.lineData());
    EXPECT_EQ(copy.sample(2, 1), 5u);
    EXPECT_EQ(copy.name, "first");
}

TEST_F(ExposureImageTest, InMemoryKindIsReadOnceAtConstruction) {
    RowSource file = source();
    ExposureImage pattern = file.record();
    ExposureImage record(pattern.name, pattern.file, helioscribe::qorvex::inMemoryFormatKind, pattern.scanLine, width,
                         height, 8, 1, 0, {1, 1, 1});
    ASSERT_NE(record.image.handle, nullptr);
    // Seven requests in all, so making the pattern record read nothing and constructing the
    // in-memory one read the whole file.
    EXPECT_EQ(file.requests, allRows());
    std::vector<uint8_t> row(width * 3);
    // Going bottom-up shows that the stored image can be read in any order; the log must stay at
    // seven requests.
    for (int y = height - 1; y >= 0; --y) {
        record.readLine(row.data(), y);
        EXPECT_EQ(row, file.rows[y]);
    }
    EXPECT_EQ(file.requests.size(), size_t(height));
}

TEST_F(ExposureImageTest, AFailedRowReadThrowsTheFormatText) {
    RowSource file = source();
    ExposureImage record = file.record();
    // height is the first row past the end: the source's callback returns 0 for it, which readLine
    // must turn into an exception.
    EXPECT_THROW(record.readLine(record.lineData(), height), hssdk::ImageIoException);
}

} // namespace
