// The curve clients against the core plug-in's curve tables: building,
// deriving, sampling and inverting, loading and saving named curves in one
// file, and the roots of a polynomial with the release of their block.

#include "ProgramPlugIns.h"

#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/CurveClients.h"

#include <string>
#include <vector>

using namespace hssdk;
using helioscribe::testing::TempFolder;

namespace {

class CurveClientsTest : public helioscribe::testing::ProgramPlugIns {};

TEST_F(CurveClientsTest, BuildingAndDerivingCurves) {
    const PolynomialCurve empty;
    EXPECT_NE(empty.handle, nullptr);
    EXPECT_EQ(empty.getTypeName(), "polynomial");
    EXPECT_EQ(empty.evaluate(3.0), 0.0);

    const PolynomialCurve cubic({1.0, 2.0, 0.0, 4.0});  // 1 + 2x + 4x^3
    EXPECT_EQ(cubic.evaluate(2.0), 37.0);
    const PolynomialCurve slope(derivative, cubic);    // 2 + 12x^2
    EXPECT_EQ(slope.evaluate(2.0), 50.0);
    // Through the base class, each client calls its own table.
    const Curve& base = slope;
    EXPECT_EQ(base.evaluate(1.0), 14.0);
    EXPECT_EQ(base.getTypeName(), "polynomial");

    EXPECT_EQ(PolynomialCurve(std::vector<double>{}).handle, nullptr);
    EXPECT_EQ(DiscreteCurve(std::vector<double>{}).handle, nullptr);
    EXPECT_EQ(DiscreteCurve().getSize(), 0u);

    const DiscreteCurve table({0.0, 0.25, 1.0});
    EXPECT_EQ(table.getTypeName(), "discrete");
    ASSERT_EQ(table.getSize(), 3u);
    EXPECT_EQ(std::vector<double>(table.getData(), table.getData() + 3), (std::vector<double>{0.0, 0.25, 1.0}));

    // x^2 sampled on [0, 1], and its inverse, the square root.
    const PolynomialCurve square({0.0, 0.0, 1.0});
    const DiscreteCurve samples(sampled, square, 5);
    ASSERT_EQ(samples.getSize(), 5u);
    EXPECT_EQ(samples.getData()[2], 0.25);
    const DiscreteCurve root(inverse, square, 1025);
    EXPECT_EQ(root.getSize(), 1025u);
    EXPECT_NEAR(root.evaluate(0.25), 0.5, 1e-3);
}

TEST_F(CurveClientsTest, ChannelsSavedAndLoadedInOneFile) {
    TempFolder folder;
    const std::string file = folder.file("response.crv");
    const PolynomialCurve red({0.0, 1.0}), green({0.0, 2.0}), blue({0.0, 3.0});
    red.save(file.c_str(), "red", "w");
    green.save(file.c_str(), "green", "a");
    blue.save(file.c_str(), "blue", "a");
    const std::string text = folder.read("response.crv");
    const size_t r = text.find("polynomial red"), g = text.find("polynomial green"), b = text.find("polynomial blue");
    ASSERT_NE(b, std::string::npos) << text;
    EXPECT_LT(r, g);
    EXPECT_LT(g, b);

    const char* names[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        PolynomialCurve loaded;
        loaded.load(file.c_str(), names[i]);
        EXPECT_EQ(loaded.evaluate(1.0), i + 1.0) << names[i];
    }

    // A discrete table goes the same way, under a name of its own.
    const DiscreteCurve table({0.0, 0.5, 1.0});
    table.save(file.c_str(), "lookup", "a");
    DiscreteCurve loadedTable;
    loadedTable.load(file.c_str(), "lookup");
    EXPECT_EQ(loadedTable.getSize(), 3u);
}

TEST_F(CurveClientsTest, FailedLoadsAndSavesKeepTheCurve) {
    TempFolder folder;
    const std::string file = folder.file("red-only.crv");
    PolynomialCurve({0.0, 1.0}).save(file.c_str(), "red", "w");
    const std::string saved = folder.read("red-only.crv");

    PolynomialCurve green({5.0});
    void* const handle = green.handle;
    try {
        green.load(file.c_str(), "green");
        ADD_FAILURE() << "green loaded";
    } catch (const CurveException& e) {
        EXPECT_STREQ(e.what(), "curve name not in file");
    }
    EXPECT_EQ(green.handle, handle);
    EXPECT_EQ(green.evaluate(9.0), 5.0);

    DiscreteCurve table({0.5});
    EXPECT_THROW(table.load(folder.file("missing.crv").c_str(), "red"), CurveException);
    EXPECT_EQ(table.getSize(), 1u);
    // A folder cannot be written as a file; the file beside it stays as it was.
    EXPECT_THROW(green.save(folder.path().c_str(), "green", "w"), CurveException);
    EXPECT_THROW(table.save(folder.path().c_str(), "table", "a"), CurveException);
    EXPECT_EQ(folder.read("red-only.crv"), saved);
}

// Counts the frees of the system allocator and passes them on.
const AllocatorServices* realAllocator = nullptr;
std::vector<void*> freed;
const AllocatorServices countingAllocator = {
    [](uint64_t size) { return realAllocator->allocate(size); },
    [](void* block) {
        freed.push_back(block);
        realAllocator->free(block);
    },
};

TEST_F(CurveClientsTest, SolutionsAndTheirBlock) {
    realAllocator = allocatorServices;
    ASSERT_NE(realAllocator, nullptr);
    allocatorServices = &countingAllocator;
    freed.clear();

    const PolynomialCurve quadratic({6.0, -5.0, 1.0});  // (x - 2)(x - 3)
    EXPECT_EQ(quadratic.solve(0.0, 1e-9), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(freed.size(), 1u);  // once, the whole block
    EXPECT_TRUE(PolynomialCurve({1.0, 0.0, 1.0}).solve(0.0, 1e-9).empty());  // no real root: only the null
    EXPECT_EQ(freed.size(), 2u);
    // No answer at all (a leading coefficient of 0 cannot be solved): nothing to free.
    EXPECT_TRUE(PolynomialCurve({1.0, 0.0}).solve(0.0, 1e-9).empty());
    EXPECT_EQ(freed.size(), 2u);

    allocatorServices = realAllocator;
}

} // namespace
