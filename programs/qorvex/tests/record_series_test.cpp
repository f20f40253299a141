// The program's records as a series: the analysis reads them as it reads
// the same pixels held in memory, writes their exposures, and reads each
// file row once per pass.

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

TEST_F(RecordSeriesTest, RecordsReadLikeTheirPixelsInMemory) {
    const int width = 64, height = 48;
    MemorySeries memory = bracket(width, height, 8, {0.5, 1.0});
    std::vector<RowSource> files;
    for (size_t j = 0; j < 2; ++j) {
        const uint8_t* pixels = memory.pixels(j);
        files.emplace_back(width, height, [=](int x, int y, int c) { return pixels[(y * width + x) * 3 + c]; });
    }
    std::vector<ExposureImage> records{files[0].record("dark"), files[1].record("bright")};
    RecordSeries series(records);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.width(), width);
    EXPECT_EQ(series.layout(1).pixelSize, 3u);
    EXPECT_EQ(series.layout(1).bitsPerSample, 8u);

    PointLists fromRecords[3], fromMemory[3];
    estimateBTF(series, 0.02, 0.85, 1.0, fromRecords);
    estimateBTF(memory, 0.02, 0.85, 1.0, fromMemory);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fromRecords[c], fromMemory[c]);
    std::vector<int> everyRow(height);
    std::iota(everyRow.begin(), everyRow.end(), 0);
    for (const RowSource& file : files) EXPECT_EQ(file.requests, everyRow);

    const std::vector<double> ratios[3] = {{0.5}, {0.25}, {1.0}};
    applyExposureRatios(series, ratios);
    EXPECT_EQ(records[0].exposure, (std::vector<double>{2.0 / 3, 0.4, 1.0}));
    EXPECT_EQ(records[1].exposure, (std::vector<double>{4.0 / 3, 1.6, 1.0}));
}

} // namespace
