#include "GridExtent.h"

#include <gtest/gtest.h>

using quarlin::gridExtent;

namespace {

struct ExtentCase {
    int32_t width, height;
    double logRange;
    double spatialSampling, rangeSampling;
    int32_t gridWidth, gridHeight, bins;
};

class GridExtentTest : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(GridExtentTest, CellsAndBinsFollowTheImage) {
    const ExtentCase& c = GetParam();
    const quarlin::GridExtent extent = gridExtent(c.width, c.height, -2.0, -2.0 + c.logRange);
    EXPECT_NEAR(extent.spatialSampling, c.spatialSampling, 1e-9);
    EXPECT_NEAR(extent.rangeSampling, c.rangeSampling, 1e-12);
    EXPECT_EQ(extent.width, c.gridWidth);
    EXPECT_EQ(extent.height, c.gridHeight);
    EXPECT_EQ(extent.bins, c.bins);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GridExtentTest,
    ::testing::Values(
        // At most 150 cells a side for large images.
        ExtentCase{4000, 3000, 5.0, 3999.0 / 145, 0.08, 150, 113, 67},
        // At most 90 bins.
        ExtentCase{600, 450, 20.0, 599.0 / 145, 20.0 / 85, 150, 113, 90},
        // Small sides get cells of just under a pixel.
        ExtentCase{1000, 150, 5.0, 999.0 / 1005, 0.08, 1010, 154, 67},
        ExtentCase{200, 200, 5.0, 199.0 / 205, 0.08, 210, 210, 67},
        // One pixel along an axis: five cells along it.
        ExtentCase{1, 300, 0.0, 299.0 / 305, 0.08, 5, 310, 5},
        ExtentCase{300, 1, 0.0, 299.0 / 305, 0.08, 310, 5, 5},
        // A single pixel keeps a positive cell size.
        ExtentCase{1, 1, 0.0, 0.005, 0.08, 5, 5, 5}));

TEST(GridExtent, ThinImagesKeepABoundedGrid) {
    // Sub-pixel cells along 8000 pixels would take about 1.8 GB of grid.
    const quarlin::GridExtent extent = gridExtent(8000, 150, -5.0, 15.0);
    EXPECT_GT(extent.spatialSampling, 0.0);
    EXPECT_LE(double(extent.width) * extent.height * extent.bins, quarlin::maxGridCells);
    EXPECT_EQ(extent.width, 150);
}

} // namespace
