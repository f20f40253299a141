// Alignment: the byte-wise bit-image shift against its pixel rule, the
// percentile threshold, and whole searches over series made in memory:
// a known shift found in a darker and in a clipped exposure, pairwise shifts
// summed against the last record, and images too small or too flat to align.

#include "ProgramPlugIns.h"
#include "RowSource.h"
#include "TestFormat.h"

#include "helioscribe/qorvex/ImageAlignment.h"

#include <algorithm>
#include <random>

using namespace helioscribe::qorvex;
using helioscribe::testing::RowSource;

namespace {

class ImageAlignmentTest : public helioscribe::testing::ProgramPlugIns {};

TEST(BitImage, ShiftMovesWholeBytesAsTheRuleSays) {
    std::mt19937 random(7);
    for (int width : {5, 16, 21}) {
        BitImage source(width, 6), moved(width, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < width; ++x)
                if (random() & 1) source.row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
        for (int dx = -width - 1; dx <= width + 1; ++dx) {
            for (int dy : {-6, -2, 0, 1, 5, 6}) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " shift " << dx << ", " << dy);
                source.shift(dx, dy, moved);
                const int m = std::abs(dx), n = m % 8, length = (width - m + 7) / 8;
                for (int y = 0; y < 6; ++y) {
                    for (int x = 0; x < 8 * source.rowBytes(); ++x) {
                        const int sy = y - dy;
                        bool expected = false;
                        if (m < width && sy >= 0 && sy < 6) {
                            if (dx >= 0 && x >= dx && x < 8 * (m / 8 + length)) expected = source.pixel(x - dx, sy);
                            if (dx < 0 && x < 8 * length - n) expected = source.pixel(x + m, sy);
                        }
                        ASSERT_EQ(moved.pixel(x, y), expected) << "pixel " << x << ", " << y;
                    }
                }
            }
        }
    }
}

TEST(GreyImage, PercentileIsNeverBelowEight) {
    const struct {
        std::vector<uint8_t> levels;
        uint8_t expected;
    } cases[] = {
        {{4, 4, 4, 4}, 8},
        {{100, 100, 100, 100}, 100},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 255}, 90},  // target 9 of 10
        {{0, 255}, 255},
    };
    for (const auto& c : cases) {
        GreyImage grey(int(c.levels.size()), 1);
        grey.pixels = c.levels;
        EXPECT_EQ(grey.percentile(0.83), c.expected);
    }
}

// A frame of the test scene moved by (dx, dy), its levels scaled and clipped.
RowSource frame(int width, int height, int dx, int dy, double gain) {
    return RowSource(width, height, [=](int x, int y, int) {
        return uint8_t(std::min(255.0, helioscribe::testing::testScene(x - dx, y - dy) * gain));
    });
}

std::string shiftsOf(std::vector<RowSource>& frames, std::vector<ExposureImage>& records, int verbose) {
    for (RowSource& f : frames) records.push_back(f.record(("frame" + std::to_string(records.size())).c_str()));
    ::testing::internal::CaptureStdout();
    estimateShifts(records, verbose);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(ImageAlignmentTest, KnownShiftsAreFoundInDarkAndClippedFrames) {
    std::vector<RowSource> frames;
    frames.push_back(frame(256, 192, -3, -1, 0.3));  // dark; (2, 1) against frame 1
    frames.push_back(frame(256, 192, -1, 0, 1.0));   // (6, -3) against frame 2
    frames.push_back(frame(256, 192, 5, -3, 2.0));   // (-5, 3) against frame 3
    frames.push_back(frame(256, 192, 0, 0, 3.0));    // the reference, mostly clipped
    std::vector<ExposureImage> records;
    const std::string out = shiftsOf(frames, records, 1);
    EXPECT_EQ(records[0].shiftX, 3);
    EXPECT_EQ(records[0].shiftY, 1);
    EXPECT_EQ(records[1].shiftX, 1);
    EXPECT_EQ(records[1].shiftY, 0);
    EXPECT_EQ(records[2].shiftX, -5);
    EXPECT_EQ(records[2].shiftY, 3);
    EXPECT_EQ(records[3].shiftX, 0);
    EXPECT_EQ(records[3].shiftY, 0);
    EXPECT_EQ(out,
              "summary of shifts against image 'frame3'\n"
              "image 'frame2' shifted : xs = -5 : ys = 3\n"
              "image 'frame1' shifted : xs = 1 : ys = 0\n"
              "image 'frame0' shifted : xs = 3 : ys = 1\n");
    // Each file was read once, top to bottom.
    for (const RowSource& f : frames) EXPECT_TRUE(std::is_sorted(f.requests.begin(), f.requests.end()));
    EXPECT_EQ(frames[0].requests.size(), 192u);
}

TEST_F(ImageAlignmentTest, SeriesThatCannotBeAlignedKeepZeroShifts) {
    const struct {
        int width, height, dx;
        double gain;  // of the first frame; 0: both frames one flat grey
    } cases[] = {
        {31, 80, 2, 1.0},   // the coarsest level is empty: "image too dark"
        {80, 31, 2, 1.0},
        {64, 64, 0, 0.0},   // no pixel differs from the threshold
        {128, 96, 0, 0.5},  // the same scene in both frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        std::vector<RowSource> frames;
        for (double gain : {c.gain, 1.0}) {
            if (c.gain == 0)
                frames.push_back(RowSource(c.width, c.height, [](int, int, int) { return uint8_t(90); }));
            else
                frames.push_back(frame(c.width, c.height, frames.empty() ? c.dx : 0, 0, gain));
        }
        std::vector<ExposureImage> records;
        EXPECT_EQ(shiftsOf(frames, records, 1), "no shifts against image 'frame1'\n");
        EXPECT_EQ(records[0].shiftX, 0);
        EXPECT_EQ(records[0].shiftY, 0);
    }
}

} // namespace
