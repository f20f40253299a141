// The input list: the argument syntax with its split from the end, numbers
// read whole or refused, the first entry of a path given twice, and the
// expansion of paths and patterns with its de-duplication and its -6 for an
// argument that matches nothing.

#include "helioscribe/qorvex/InputList.h"
#include "helioscribe/system/CommandLine.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

using namespace helioscribe::qorvex;

namespace {

TEST(InputList, ArgumentSyntax) {
    const struct {
        const char* argument;
        const char* path;
        bool entry;
        float fNumber, time, bias;
    } cases[] = {
        {"a.tif", "a.tif", false, 0, 0, 0},
        {"a.tif,8,0.01,-1", "a.tif", true, 8, 0.01f, -1},
        {"img,2005,8,0.5", "img", true, 2005, 8, 0.5f},
        // A time may be a fraction; a bias may carry its sign.
        {"a.tif,8,1/60,0", "a.tif", true, 8, 1.0f / 60, 0},
        {"a.tif,8,1/256,+1", "a.tif", true, 8, 1.0f / 256, 1},
        // e-notation: the exponent belongs to the number; an 'e' after a letter does not.
        {"x,1e-3", "x", true, 0.001f, 0, 0},
        {"f2.jpg,8,1e-3,0", "f2.jpg", true, 8, 0.001f, 0},
        {"a.tif,2.5E+1,5.e-1,-1e0", "a.tif", true, 25, 0.5f, -1},
        {"image,8", "image", true, 8, 0, 0},
        {"a.tif,8,1e", "a.tif,8,1e", false, 0, 0, 0},
        {"a.tif,4", "a.tif", true, 4, 0, 0},
        {"a.tif,,0.5", "a.tif", true, 0, 0.5f, 0},
        {"d:\\x,y\\b.tif,2.8,0.1", "d:\\x,y\\b.tif", true, 2.8f, 0.1f, 0},
        {",8", "", true, 8, 0, 0},
        {"1,2", "1", true, 2, 0, 0},  // the scan stops on the first character
        {"shots/1,8,1/4", "shots/1", true, 8, 0.25f, 0},  // a folder's slash is no fraction's
        // A field far longer than any fixed field buffer is read whole.
        {"a.tif,0000000000000000000000000000000000000000000000000000008,0.5", "a.tif", true, 8, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::vector<std::string> arguments{c.argument};
        InputTable table;
        parseInputList(arguments, table);
        EXPECT_EQ(arguments[0], c.path);
        ASSERT_EQ(table.size(), c.entry ? 1u : 0u);
        if (!c.entry) continue;
        const InputExposure& numbers = table.at(c.path);
        EXPECT_EQ(numbers.name, c.path);
        EXPECT_FLOAT_EQ(numbers.fNumber, c.fNumber);
        EXPECT_FLOAT_EQ(numbers.exposureTime, c.time);
        EXPECT_FLOAT_EQ(numbers.exposureBias, c.bias);
    }
}

// A number of an argument is read whole, or the argument is refused with
// the number and the argument named: never the start of a number, and
// nothing after the third.
TEST(InputList, NumbersThatAreNotReadWholeAreRefused) {
    const struct {
        const char* argument;
        const char* message;
    } cases[] = {
        {"a.tif,8,1.2.5,0", "invalid exposure time '1.2.5' in input: a.tif,8,1.2.5,0"},
        {"a.tif,8,1/0,0", "invalid exposure time '1/0' in input: a.tif,8,1/0,0"},
        {"a.tif,8,1/2/4,0", "invalid exposure time '1/2/4' in input: a.tif,8,1/2/4,0"},
        {"a.tif,8,1-2,0", "invalid exposure time '1-2' in input: a.tif,8,1-2,0"},
        {"a.tif,8/2,0.5,0", "invalid F-number '8/2' in input: a.tif,8/2,0.5,0"},
        {"a.tif,--8,0.5,0", "invalid F-number '--8' in input: a.tif,--8,0.5,0"},
        {"a.tif,8,0.5,1/3", "invalid exposure bias '1/3' in input: a.tif,8,0.5,1/3"},
        {"a.tif,8,0.5,1e999", "invalid exposure bias '1e999' in input: a.tif,8,0.5,1e999"},
        {"a.tif,8,1,5,0", "more than three numbers in input: a.tif,8,1,5,0"},  // a time written 1,5
        {"a.tif,8,0.25,1,", "more than three numbers in input: a.tif,8,0.25,1,"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"b.tif,4,1,0", c.argument};
        InputTable table;
        std::string message = "(no failure)";
        try {
            parseInputList(arguments, table);
        } catch (const helioscribe::system::CommandLineException& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(table.count("a.tif"), 0u) << c.argument;
    }
}

TEST(InputList, FirstNumbersOfAPathStay) {
    std::vector<std::string> arguments{"a.tif,8,0.5", "b.tif", "a.tif,4,2"};
    InputTable table;
    parseInputList(arguments, table);
    EXPECT_EQ(arguments, (std::vector<std::string>{"a.tif", "b.tif", "a.tif"}));
    EXPECT_EQ(table.at("a.tif").fNumber, 8);
}

TEST(InputList, ExpansionListsEachFileOnceAndStopsAtAnArgumentWithoutMatch) {
    helioscribe::testing::TempFolder folder;
    for (const char* name : {"s1.tif", "s2.tif", "other.jpg"}) folder.write(name, "x");
    const std::string s1 = folder.file("s1.tif"), s2 = folder.file("s2.tif");

    std::vector<std::string> files;
    EXPECT_EQ(expandInputFiles({s1, folder.file("s*.tif"), s1, s2}, files), 0);
    EXPECT_EQ(files, (std::vector<std::string>{s1, s2}));

    files.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(expandInputFiles({s1, folder.file("*.png"), s2}, files), -6);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open input file(s) " + folder.file("*.png") + "\n");
    EXPECT_EQ(files, (std::vector<std::string>{s1}));
}

} // namespace
