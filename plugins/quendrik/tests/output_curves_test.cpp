// The tone-mapping dialog's output curves against the core's curve tables:
// which tables each curve mode selects, the transfer, curve files and their
// hook, inversion.

#include "ProgramPlugIns.h"

#include "helioscribe/quendrik/OutputCurves.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace helioscribe::quendrik;
using helioscribe::testing::TempFolder;

namespace {

using OutputCurvesTest = helioscribe::testing::ProgramPlugIns;

// The table's value at x, read as the curve step reads it.
double at(const CurveTable& table, double x) {
    // Samples lie evenly over 0 to 1. With 5 samples, x = 0.3 gives p = 1.2, so the result is
    // sample 1 plus 0.2 of the step to sample 2. x must not be negative, because p is converted to
    // an unsigned index.
    const double p = x * double(table.count - 1);
    const auto k = uint64_t(p);
    // At x = 1 the index is the last sample, which has no right neighbour to blend with, so that
    // sample is returned as it is.
    return k + 1 >= table.count ? table.samples[table.count - 1]
                                : table.samples[k] + (p - double(k)) * (table.samples[k + 1] - table.samples[k]);
}

// Shared by the whole test program, so a test that checks the messages has to clear it first.
std::vector<std::string> shownErrors;
void recordError(void*, const char* message) { shownErrors.push_back(message); }

TEST_F(OutputCurvesTest, ModesSelectTheirTables) {
    OutputCurves curves(3, {});
    // With gamma 2.0 the curve is x to the power 1/2, hence 0.25 maps to 0.5 in each of the three
    // channels.
    curves.setTransfer(false, 2.0);
    const CurveTable* gamma = curves.selected(curveModeGamma);
    ASSERT_NE(gamma, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gamma[i].count, OutputCurves::sampleCount);
        EXPECT_NEAR(at(gamma[i], 0.25), 0.5, 1e-4);
    }
    EXPECT_EQ(curves.selected(curveModeNone), nullptr);
    EXPECT_EQ(curves.selected(curveModeUser), gamma) << "user defined before a load takes the gamma curve";
    EXPECT_EQ(curves.selected(curveModeComputed), nullptr) << "no document curves";

    curves.setTransfer(true, 2.0);
    // The expected 0.045 is well away from the 0.1 that the plain gamma 2.0 curve gives at 0.01,
    // so the check tells the two transfers apart.
    EXPECT_NEAR(at(curves.selected(curveModeGamma)[0], 0.01), 4.5 * 0.01, 1e-3) << "Rec. 709 is linear near black";
}

TEST_F(OutputCurvesTest, CurveFilesThroughTheHookAndInversion) {
    TempFolder folder;
    const std::string squares = folder.file("squares.crv"), noRed = folder.file("nored.crv");
    hssdk::PolynomialCurve square({0.0, 0.0, 1.0});
    square.save(squares.c_str(), "red", "w");
    // The first channel opens the file with "w" and the others append, so that one file ends up
    // holding three curves.
    square.save(squares.c_str(), "green", "a");
    square.save(squares.c_str(), "blue", "a");
    square.save(noRed.c_str(), "green", "w");
    square.save(noRed.c_str(), "blue", "a");

    OutputCurves curves(3, {});
    curves.setTransfer(false, 2.2);
    shownErrors.clear();
    // Code 3 has the file read and checked: 2 refuses it after one message, 0 accepts it.
    EXPECT_EQ(curveFileHookAnswer(3, noRed, curves, recordError, nullptr), 2);
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Invalid curve format"});
    EXPECT_EQ(curveFileHookAnswer(1, noRed, curves, recordError, nullptr), 0) << "other codes are not checked";
    EXPECT_EQ(shownErrors.size(), 1u);
    curves.useLoadedFile();
    EXPECT_FALSE(curves.userCurveLoaded());
    // Adopting after a refused file leaves no user curve, so the user mode still falls back to the
    // gamma table.
    EXPECT_EQ(curves.selected(curveModeUser), curves.selected(curveModeGamma));

    EXPECT_EQ(curveFileHookAnswer(3, squares, curves, recordError, nullptr), 0);
    curves.useLoadedFile();
    ASSERT_TRUE(curves.userCurveLoaded());
    const CurveTable* user = curves.selected(curveModeUser);
    ASSERT_NE(user, curves.selected(curveModeGamma));
    // Inverted at first: the square root; sampled after Invert is unchecked.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(user[i], 0.25), 0.5, 1e-3);
    curves.setInvert(false);
    // The table is fetched again because setInvert changes what the mode yields: now 0.5 squared,
    // 0.25.
    user = curves.selected(curveModeUser);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(user[i], 0.5), 0.25, 1e-3);

    // A failed later load keeps the loaded curves.
    EXPECT_EQ(curveFileHookAnswer(3, noRed, curves, recordError, nullptr), 2);
    curves.useLoadedFile();
    EXPECT_NEAR(at(curves.selected(curveModeUser)[0], 0.5), 0.25, 1e-3);
}

TEST_F(OutputCurvesTest, ComputedTablesComeFromTheDocumentsCurves) {
    const hssdk::PolynomialCurve square({0.0, 0.0, 1.0});
    OutputCurves grey(1, {square});
    const CurveTable* computed = grey.selected(curveModeComputed);
    ASSERT_NE(computed, nullptr);
    EXPECT_NEAR(at(computed[0], 0.25), 0.5, 1e-3) << "the inverse response";
    grey.setInvert(false);
    EXPECT_NEAR(at(grey.selected(curveModeComputed)[0], 0.5), 0.25, 1e-3) << "the sampled response";

    // Three channels with a single document curve cannot fill three tables, so the computed mode
    // has none to offer.
    OutputCurves tooFew(3, {square});
    EXPECT_EQ(tooFew.selected(curveModeComputed), nullptr);
}

} // namespace
