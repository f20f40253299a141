/*
 * Checks how a buffer description maps to a pixel format code and which converter the table holds
 * for a pair of source and destination codes. The table is shared by the whole process, so the
 * tests that change it end by putting the earlier entries back. Expected contents are built as
 * sets of code pairs and compared with a scan of the real table. Filling goes in two stages, the
 * load-time converters first and the registered ones on top, and an environment variable decides
 * which set the second stage brings.
 */
#include "test_images.h"

#include "helioscribe/system/Environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

BufferDescriptor describe(uint64_t channels, uint64_t bits, uint64_t sampleFormat, uint64_t photometric = 1) {
    BufferDescriptor d{};
    d.channels = channels;
    d.bitsPerSample = bits;
    d.sampleFormat = sampleFormat;
    d.photometric = photometric;
    return d;
}

// The scan covers every pair of codes below the table size, so unexpected entries show up as well
// as missing ones.
std::set<std::pair<PixelFormatCode, PixelFormatCode>> storedPairs() {
    std::set<std::pair<PixelFormatCode, PixelFormatCode>> pairs;
    for (PixelFormatCode s = 0; s < pixelFormatTableSize; ++s)
        for (PixelFormatCode d = 0; d < pixelFormatTableSize; ++d)
            if (getPixelConverter(s, d)) pairs.insert({s, d});
    return pairs;
}

using Family = std::vector<PixelFormatCode>;
// Within a family the codes differ only in channel count: 5 is one 8-bit channel and 6 is two, 20
// is three and 21 four. Code 22 stands alone, as four channels with photometric 3 give it at 8, 16
// and 32 bits.
const Family grey8{5, 6}, grey16{10, 11}, greyF{15, 16}, rgb8{20, 21}, rgb16{26, 27}, rgbF{30, 31}, display{22};

void addCells(std::set<std::pair<PixelFormatCode, PixelFormatCode>>& into, const Family& from, const Family& to) {
    for (PixelFormatCode s : from)
        for (PixelFormatCode d : to) into.insert({s, d});
}

} // namespace

// One channel at 32 bits shows where the sample format counts: float gives 15, unsigned and signed
// both give 13. Layouts with no code of their own, such as 3 bits or five channels, give 34.
TEST(PixelFormatCode, FollowsTheDescriptionTable) {
    const uint64_t u = sampleFormatUnsigned, s = sampleFormatSigned, f = sampleFormatFloat;
    struct Case { BufferDescriptor d; PixelFormatCode code; };
    const Case cases[] = {
        {describe(1, 1, u), 1},  {describe(1, 2, u), 2},   {describe(1, 4, u), 3},   {describe(1, 6, u), 4},
        {describe(1, 8, u), 5},  {describe(1, 10, u), 7},  {describe(1, 12, u), 8},  {describe(1, 14, u), 9},
        {describe(1, 16, u), 10}, {describe(1, 24, u), 12}, {describe(1, 32, u), 13}, {describe(1, 32, f), 15},
        {describe(1, 32, s), 13}, {describe(1, 3, u), 34},  {describe(1, 64, f), 34},
        {describe(2, 8, u), 6},  {describe(2, 16, u), 11}, {describe(2, 32, u), 14}, {describe(2, 32, f), 16},
        {describe(2, 10, u), 34},
        {describe(3, 2, u), 18}, {describe(3, 4, u), 19},  {describe(3, 8, u), 20},  {describe(3, 10, u), 23},
        {describe(3, 12, u), 24}, {describe(3, 14, u), 25}, {describe(3, 16, u), 26}, {describe(3, 24, u), 28},
        {describe(3, 32, u), 29}, {describe(3, 32, f), 30}, {describe(3, 1, u), 34},  {describe(3, 6, u), 34},
        {describe(4, 8, u), 21}, {describe(4, 16, u), 27}, {describe(4, 32, f), 31},
        {describe(4, 32, u), 34}, // 4-channel 32-bit integers have no code
        {describe(4, 8, u, 3), 22}, {describe(4, 16, u, 3), 22}, {describe(4, 32, f, 3), 22},
        {describe(3, 8, u, 3), 20}, // photometric counts only for four channels
        {describe(1, 16, f), 10}, {describe(4, 16, f), 27}, // 16-bit floats are handled as integers
        {describe(1, 8, f), 5},
        {describe(0, 8, u), 34}, {describe(5, 8, u), 34},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelFormatCode(c.d), c.code)
            << c.d.channels << " channels, " << c.d.bitsPerSample << " bits, format " << c.d.sampleFormat;
}

TEST(PixelConverterTable, SetAndGetGuardTheirCodes) {
    auto marker = [](const PixelConversion*) -> int32_t { return 7; };
    EXPECT_EQ(setPixelConverter(34, 5, marker), nullptr);
    EXPECT_EQ(setPixelConverter(5, 34, marker), nullptr);
    EXPECT_EQ(getPixelConverter(34, 5), nullptr);
    EXPECT_EQ(getPixelConverter(5, 1000), nullptr);

    const PixelConverter original = getPixelConverter(5, 5);
    // Fatal, because the exchange below needs a real converter to put back; setting a cell returns
    // what it held before, and the last call uses that to prove the marker was in place.
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(setPixelConverter(5, 5, marker), original);
    EXPECT_EQ(getPixelConverter(5, 5), PixelConverter(marker));
    EXPECT_EQ(setPixelConverter(5, 5, original), PixelConverter(marker));

    // Codes 0, 17, 32 and 33 have cells but never a converter.
    for (PixelFormatCode unused : {0u, 17u, 32u, 33u})
        for (PixelFormatCode other = 0; other < pixelFormatTableSize; ++other) {
            EXPECT_EQ(getPixelConverter(unused, other), nullptr);
            EXPECT_EQ(getPixelConverter(other, unused), nullptr);
        }
}

TEST(PixelConverterTable, DispatchRefusesWithoutWriting) {
    struct Case { PixelFormatCode from, to; int32_t w1, h1, w2, h2; };
    const Case cases[] = {
        {5, 5, 100, 10, 100, 11},  // heights differ
        {30, 22, 8, 4, 7, 4},      // widths differ
        {20, 5, 4, 4, 4, 4},       // colour never converts to grey
        {12, 12, 4, 4, 4, 4},      // no same-code copy for 24-bit grey
        {14, 22, 4, 4, 4, 4},      // code 14 converts to nothing
        {34, 5, 4, 4, 4, 4},       // unsupported layout
        {30, 5, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        TestImage source(c.from, c.w1, c.h1, 0, 0x11);
        TestImage destination(c.to, c.w2, c.h2, 0, 0xCD);
        // A result of 0 is not enough: the destination bytes are compared with this copy, so a
        // conversion that starts and then gives up would be caught.
        const std::vector<uint8_t> before = destination.memory();
        EXPECT_EQ(convert(source, destination), 0) << c.from << " -> " << c.to;
        EXPECT_EQ(destination.memory(), before) << c.from << " -> " << c.to;
    }
}

TEST(PixelConverterTable, CoverageMatchesTheMatrix) {
    // Load-time entries: copies and the integer conversions.
    std::set<std::pair<PixelFormatCode, PixelFormatCode>> loadTime;
    // Seven families copied within themselves give 6 * 4 + 1 = 25 pairs, and the eight conversions
    // below add 4 each, 57 in all. A set drops duplicates, so the count also proves that no two
    // calls overlap.
    for (const Family* f : {&grey8, &grey16, &greyF, &rgb8, &rgb16, &rgbF, &display}) addCells(loadTime, *f, *f);
    addCells(loadTime, grey8, grey16);
    addCells(loadTime, grey16, grey8);
    addCells(loadTime, grey8, rgb8);
    addCells(loadTime, grey8, rgb16);
    addCells(loadTime, grey16, rgb8);
    addCells(loadTime, grey16, rgb16);
    addCells(loadTime, rgb8, rgb16);
    addCells(loadTime, rgb16, rgb8);
    ASSERT_EQ(loadTime.size(), 57u);

    std::set<std::pair<PixelFormatCode, PixelFormatCode>> registered = loadTime;
    addCells(registered, grey8, greyF);
    addCells(registered, grey16, greyF);
    addCells(registered, greyF, grey8);
    addCells(registered, greyF, grey16);
    addCells(registered, rgb8, rgbF);
    addCells(registered, rgb16, rgbF);
    addCells(registered, rgbF, rgb8);
    addCells(registered, rgbF, rgb16);
    for (const Family* f : {&grey8, &grey16, &greyF, &rgb8, &rgb16, &rgbF}) addCells(registered, *f, display);
    addCells(registered, {1, 2, 3, 4, 7, 8, 9, 12, 13, 18, 19, 23, 24, 25, 28, 29}, display);
    // 57 load-time pairs, 8 * 4 = 32 to and from the float families, 6 * 2 = 12 into code 22 and
    // 16 single codes make 117.
    ASSERT_EQ(registered.size(), 117u);

    // If converters were registered earlier in the run, the first comparison holds only when
    // storeLoadTimeConverters also empties the cells outside its own set.
    storeLoadTimeConverters();
    EXPECT_EQ(storedPairs(), loadTime);
    registerPixelConverters();
    EXPECT_EQ(storedPairs(), registered);
    restoreRegisteredConverters();
    EXPECT_EQ(storedPairs(), registered);
}

TEST(PixelConverterTable, RegistrationChoosesTheSetByTheVariable) {
    struct Case { const char* setting; ConverterSet expected; };
    const Case cases[] = {
        {"helio.sse2.support=", ConverterSet::plain},  // absent
        {"helio.sse2.support=0", ConverterSet::plain},
        {"helio.sse2.support=yes", ConverterSet::plain},
        {"helio.sse2.support=1", ConverterSet::sse2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(helioscribe::system::putEnvironment(c.setting), 0);
        // Back to the load-time state in each round, so that a match below comes from this
        // registration and not from the one before.
        storeLoadTimeConverters();
        registerPixelConverters();
        int matching = 0, entries = 0;
        for (uint32_t f = 0; f < floatFamilyCount; ++f)
            for (PixelFormatCode s = 0; s < pixelFormatTableSize; ++s)
                for (PixelFormatCode d = 0; d < pixelFormatTableSize; ++d) {
                    const PixelConverter expected = floatFamilyConverter(c.expected, FloatFamily(f), s, d);
                    if (!expected) continue;
                    ++entries;
                    matching += getPixelConverter(s, d) == expected;
                }
        // Both counts are needed: 36 matches alone would pass even if further entries existed that
        // the table did not hold.
        EXPECT_EQ(entries, 36) << c.setting;
        EXPECT_EQ(matching, 36) << c.setting;
    }
    // The last round leaves the SSE2 set in the table, whatever this run started with.
    restoreRegisteredConverters();
}

TEST(PixelConverterTable, ThisRunHasTheSetItsEnvironmentChose) {
    const ConverterSet set = runStartedWithSse2() ? ConverterSet::sse2 : ConverterSet::plain;
    EXPECT_EQ(getPixelConverter(30, 22), floatFamilyConverter(set, floatFamilyRgbFloatToDisplay, 30, 22));
    EXPECT_EQ(getPixelConverter(20, 30), floatFamilyConverter(set, floatFamilyRgb8ToRgbFloat, 20, 30));
    std::printf("converter set of this run: %s\n", runStartedWithSse2() ? "SSE2" : "plain");
}
