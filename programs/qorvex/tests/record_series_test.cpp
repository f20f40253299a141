// The program's records as a series: the analysis reads them as it reads
// the same pixels held in memory, writes their exposures, and reads each
// file row once per pass; a record's coverage is where its shifted rows
// hold samples.

#include "ProgramPlugIns.h"
#include "RowSource.h"
#include "SyntheticSeries.h"

#include "helioscribe/qorvex/RecordSeries.h"
#include "helioscribe/qorvex/TransferFunctions.h"

#include <numeric>

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;
using helioscribe::testing::RowSource;

namespace {

class RecordSeriesTest : public helioscribe::testing::ProgramPlugIns {};

// The same samples go in twice, once from memory and once through row sources wrapped as records,
// so any difference in the point lists comes from how the series reads its rows.
TEST_F(RecordSeriesTest, RecordsReadLikeTheirPixelsInMemory) {
    const int width = 64, height = 48;
    MemorySeries memory = bracket(width, height, 8, {0.5, 1.0});
    std::vector<RowSource> files;
    for (size_t j = 0; j < 2; ++j) {
        // The lambda copies this pointer, not the pixels, so memory must outlive the files.
        const uint8_t* pixels = memory.pixels(j);
        files.emplace_back(width, height, [=](int x, int y, int c) { return pixels[(y * width + x) * 3 + c]; });
    }
    std::vector<ExposureImage> records{files[0].record("dark"), files[1].record("bright")};
    RecordSeries series(records);
    // The layout checks below index record 1, so a wrong count ends the test here.
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.width(), width);
    EXPECT_EQ(series.layout(1).pixelSize, 3u);
    EXPECT_EQ(series.layout(1).bitsPerSample, 8u);

    PointLists fromRecords[3], fromMemory[3];
    estimateBTF(series, 0.02, 0.85, 1.0, fromRecords);
    estimateBTF(memory, 0.02, 0.85, 1.0, fromMemory);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fromRecords[c], fromMemory[c]);
    // Rows 0 to 47 in rising order, each once: a second pass over a file, or one per channel,
    // would lengthen its request list.
    std::vector<int> everyRow(height);
    std::iota(everyRow.begin(), everyRow.end(), 0);
    for (const RowSource& file : files) EXPECT_EQ(file.requests, everyRow);

    // Each ratio is darker over brighter exposure, and each channel is scaled to mean 1: 0.25
    // gives 2 * 0.25 / 1.25 = 0.4 and 2 / 1.25 = 1.6.
    const std::vector<double> ratios[3] = {{0.5}, {0.25}, {1.0}};
    applyExposureRatios(series, ratios);
    EXPECT_EQ(records[0].exposure, (std::vector<double>{2.0 / 3, 0.4, 1.0}));
    EXPECT_EQ(records[1].exposure, (std::vector<double>{4.0 / 3, 1.6, 1.0}));
}

TEST_F(RecordSeriesTest, CoverageIsWhereShiftedRowsHoldSamples) {
    // Every file pixel is non-zero, so an aligned zero is padding.
    const int width = 20, height = 12;
    // The largest sample is 1 + 19 + 11 + 2 = 33, so the cast cannot wrap to zero.
    RowSource file(width, height, [](int x, int y, int c) { return uint8_t(1 + x + y + c); });
    struct Case {
        int shiftX, shiftY;
        // Upper bounds are exclusive. Shift 3, -2 puts file column 0 at column 3 and file row 2 at
        // row 0, leaving columns 3 to 19 and rows 0 to 9. A shift by the full width or height
        // leaves an empty range.
        Coverage expected;
    } cases[] = {
        {0, 0, {0, 0, 20, 12}},   {3, -2, {3, 0, 20, 10}},  {-5, 4, {0, 4, 15, 12}},
        {20, 0, {20, 0, 20, 12}}, {0, -12, {0, 0, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.shiftX << ", " << c.shiftY);
        std::vector<ExposureImage> records{file.record()};
        records[0].shiftX = c.shiftX;
        records[0].shiftY = c.shiftY;
        RecordSeries series(records);
        const Coverage coverage = series.coverage(0);
        EXPECT_EQ(std::vector<int>({coverage.x0, coverage.y0, coverage.x1, coverage.y1}),
                  std::vector<int>({c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}));
        series.beginShiftedPass();
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = series.readShiftedLine(0, y);
            // Checked both ways: samples inside the coverage, zeros outside it, and zeros
            // everywhere when it is empty.
            for (int x = 0; x < width; ++x) ASSERT_EQ(row[x * 3] != 0, coverage.contains(x, y)) << x << "," << y;
        }
        series.endShiftedPass();
    }
}

} // namespace
