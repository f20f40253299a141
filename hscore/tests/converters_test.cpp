// Converters reached through the table, as registered for this run (the
// suite runs once with the SSE2 set and once with the plain set).
#include "test_images.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();

// A lookup whose coarse entries are distinguishable from a linear scale.
struct Lookup {
    // The tables live here and lookup is handed the addresses of the two pointer arrays below, so
    // this object must stay in place and outlive every conversion that uses it.
    std::vector<uint8_t> coarse, fine;
    const uint8_t* coarsePointers[3];
    const uint8_t* finePointers[3];
    DisplayLookup lookup{};

    // n is the coarse entry count, f the fine entry count, r the fine resolution. With f at 0 one
    // fine byte is still allocated, so finePointers point at a real byte while lookup itself
    // reports no fine entries.
    Lookup(uint64_t n, uint64_t f, uint64_t r, uint64_t kind = 0) : coarse(n), fine(f ? f : 1) {
        // With 16 entries this climbs from 3 to 108 without wrapping. Entry 8 is 59, where a
        // linear scale would give 128 for the same 0.5, so a converter that skips the table is
        // noticed.
        for (uint64_t i = 0; i < n; ++i) coarse[i] = uint8_t(i * 7 + 3);
        // Fine entries fall from 200, so with 8 of them they cover 193 to 200 and cannot be
        // mistaken for any of 16 coarse bytes.
        for (uint64_t i = 0; i < fine.size(); ++i) fine[i] = uint8_t(200 - i);
        // All three channels share one table, so an expected byte depends on the sample value and
        // not on the channel.
        for (int i = 0; i < 3; ++i) {
            coarsePointers[i] = coarse.data();
            finePointers[i] = fine.data();
        }
        lookup = {n, f, r, kind, 3, coarsePointers, finePointers};
    }
};

} // namespace

TEST(IntegerConverters, DepthAndChannelRules) {
    {   // widen and narrow
        TestImage a(5, 2, 1), b(10, 2, 1), c(5, 2, 1);
        a.set<uint8_t>(0, 0, 0, 200);
        a.set<uint8_t>(1, 0, 0, 255);
        ASSERT_EQ(convert(a, b), 1);
        // Widening multiplies by 257, which repeats the byte in both halves: 200 becomes 0xC8C8,
        // or 51400, and 255 reaches exactly 65535.
        EXPECT_EQ(b.get<uint16_t>(0, 0, 0), 51400);
        EXPECT_EQ(b.get<uint16_t>(1, 0, 0), 65535);
        // 51455 is 0xC8FF, the largest word whose high byte is 200. Dividing by 256 and rounding
        // to nearest would give 201.
        b.set<uint16_t>(0, 0, 0, 51455);
        ASSERT_EQ(convert(b, c), 1);
        EXPECT_EQ(c.get<uint8_t>(0, 0, 0), 200);  // truncated, not rounded
    }
    {   // grey 8 into colour with alpha: alpha added as 0
        TestImage g(5, 1, 1), rgba(21, 1, 1);
        g.set<uint8_t>(0, 0, 0, 77);
        ASSERT_EQ(convert(g, rgba), 1);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgba.get<uint8_t>(0, 0, ch), 77);
        EXPECT_EQ(rgba.get<uint8_t>(0, 0, 3), 0);
    }
    {   // grey alpha 8 into colour 16 with alpha: alpha widened
        TestImage ga(6, 1, 1), rgba(27, 1, 1);
        ga.set<uint8_t>(0, 0, 0, 1);
        ga.set<uint8_t>(0, 0, 1, 200);
        ASSERT_EQ(convert(ga, rgba), 1);
        // Grey 1 widens to 1 x 257 and is repeated in the colour channels, while the second source
        // sample goes to channel 3 as alpha.
        EXPECT_EQ(rgba.get<uint16_t>(0, 0, 0), 257);
        EXPECT_EQ(rgba.get<uint16_t>(0, 0, 3), 51400);
    }
    {   // colour 8 into colour 16 with alpha: 8 bytes per pixel, alpha 0
        TestImage rgb(20, 1, 1), rgba(27, 1, 1);
        for (int ch = 0; ch < 3; ++ch) rgb.set<uint8_t>(0, 0, ch, uint8_t(10 + ch));
        ASSERT_EQ(convert(rgb, rgba), 1);
        EXPECT_EQ(rgba.bytesPerPixel(), 8u);
        EXPECT_EQ(rgba.get<uint16_t>(0, 0, 2), 12 * 257);
        EXPECT_EQ(rgba.get<uint16_t>(0, 0, 3), 0);
    }
    {   // alpha dropped
        // The destination starts as zeros so that a stray write can be seen. The samples are
        // 0x1100, 0x2200, 0x3300 and 0x4400, and an alpha byte written by mistake would leave 0x44
        // right after the three colour bytes.
        TestImage rgba(27, 1, 1), rgb(20, 1, 1, 0, 0);
        for (int ch = 0; ch < 4; ++ch) rgba.set<uint16_t>(0, 0, ch, uint16_t(0x1100 * (ch + 1)));
        ASSERT_EQ(convert(rgba, rgb), 1);
        EXPECT_EQ(rgb.get<uint8_t>(0, 0, 0), 0x11);
        EXPECT_EQ(rgb.get<uint8_t>(0, 0, 2), 0x33);
        EXPECT_EQ(rgb.memory()[3], 0);  // nothing written past the pixel
    }
}

TEST(IntegerConverters, SameCodesCopyRowsAndHonourRowSkips) {
    for (PixelFormatCode code : {5u, 6u, 10u, 11u, 15u, 16u, 20u, 21u, 22u, 26u, 27u, 30u, 31u}) {
        // The destination below always has a skip of 3 while the source has 0 or 5, so each side
        // must advance by its own row step and one block copy of the whole image would not do.
        for (int64_t skip : {0, 5}) {
            TestImage source(code, 3, 4, skip, 0);
            // Each row gets its own range of byte values. The widest pixel here has 16 bytes, so a
            // row runs to 47 and the next starts at 50; the largest value is 150 + 47 = 197, which
            // still fits a byte. A row copied to the wrong place therefore fails the comparison.
            for (int32_t y = 0; y < 4; ++y)
                for (uint64_t i = 0; i < 3 * source.bytesPerPixel(); ++i) source.row(y)[i] = uint8_t(y * 50 + i);
            TestImage destination(code, 3, 4, 3, 0xEE);
            ASSERT_EQ(convert(source, destination), 1) << code;
            for (int32_t y = 0; y < 4; ++y) {
                // Display copies keep rows in memory order too.
                EXPECT_EQ(std::memcmp(source.row(y), destination.row(y), 3 * source.bytesPerPixel()), 0) << code;
                // Only the gaps between rows are checked: the first byte after the third pixel
                // must still hold the 0xEE fill. The last row has no row after it and is left out.
                if (y < 3) {
                    EXPECT_EQ(destination.row(y)[3 * destination.bytesPerPixel()], 0xEE) << "skip bytes kept";
                }
            }
        }
    }
}

TEST(IntegerConverters, EveryIntegerSourceIntoDisplay) {
    // sample is the raw integer put in every channel of the source, and colour is the byte
    // expected in each of the three display colour channels.
    struct Case { PixelFormatCode code; uint32_t sample; uint8_t colour; };
    // Most samples are the maximum of their depth and must reach 255. The 65792 and 16843008 rows
    // pin down truncation: 16777215 / 255 is 65793, so 65792 is one short of display value 1 and
    // gives 0, although its top byte is already 1. For code 4 the sample is multiplied by 4, so 63
    // gives 252, and 64 gives 256, whose low byte is 0.
    const Case cases[] = {
        {1, 1, 255}, {2, 3, 255}, {3, 15, 255}, {4, 63, 252}, {4, 64, 0},  // kept to 8 bits
        {5, 200, 200}, {7, 1023, 255}, {8, 4095, 255}, {8, 0x123, 0x12}, {9, 16383, 255},
        {10, 0xABCD, 0xAB}, {12, 16777215, 255}, {12, 65792, 0}, {13, 4294967295u, 255},
        {13, 16843008, 0}, {18, 3, 255}, {19, 15, 255}, {20, 9, 9}, {23, 1023, 255},
        {24, 4095, 255}, {25, 16383, 255}, {26, 0x8000, 0x80}, {28, 16777215, 255}, {29, 4294967295u, 255},
    };
    for (const Case& c : cases) {
        const Layout l = layoutOf(c.code);
        TestImage source(c.code, 1, 1, 0, 0);
        // The same sample goes into every channel, so this loop cannot tell channel order; the
        // block after it does. Depths between the usual sizes are stored in the next wider word,
        // for example 12 bits in a uint16_t.
        for (uint64_t ch = 0; ch < l.channels; ++ch) {
            if (l.bits <= 8) source.set<uint8_t>(0, 0, int(ch), uint8_t(c.sample));
            else if (l.bits <= 16) source.set<uint16_t>(0, 0, int(ch), uint16_t(c.sample));
            else source.set<uint32_t>(0, 0, int(ch), c.sample);
        }
        TestImage display(22, 1, 1);
        ASSERT_EQ(convert(source, display), 1) << c.code;
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(display.get<uint8_t>(0, 0, ch), c.colour) << c.code;
        EXPECT_EQ(display.get<uint8_t>(0, 0, 3), 0) << c.code;
    }
    {   // blue byte from the blue sample, alpha from the source alpha's high byte
        TestImage rgba(27, 1, 1);
        // Four different high bytes make a swap visible. Display byte 0 must come from the third
        // sample (0x30), byte 2 from the first (0x10) and byte 3 from the fourth (0x44).
        const uint16_t v[4] = {0x1000, 0x2000, 0x3000, 0x4400};
        for (int ch = 0; ch < 4; ++ch) rgba.set<uint16_t>(0, 0, ch, v[ch]);
        TestImage display(22, 1, 1);
        ASSERT_EQ(convert(rgba, display), 1);
        EXPECT_EQ(display.get<uint8_t>(0, 0, 0), 0x30);
        EXPECT_EQ(display.get<uint8_t>(0, 0, 2), 0x10);
        EXPECT_EQ(display.get<uint8_t>(0, 0, 3), 0x44);
    }
}

TEST(Converters, DisplayRowsAreWrittenBottomUp) {
    // One integer source and three float sources, since flipping the rows has to hold for each of
    // these paths into display.
    for (PixelFormatCode code : {5u, 15u, 30u, 31u}) {
        TestImage source(code, 5, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                for (uint64_t ch = 0; ch < layoutOf(code).channels; ++ch) {
                    // Rows carry 1, 11 and 21. The float sources hold the same numbers divided by
                    // 255, so all four formats share one expected byte.
                    if (code == 5) source.set<uint8_t>(x, y, int(ch), uint8_t(10 * y + 1));
                    else source.set<float>(x, y, int(ch), float(10 * y + 1) / 255.0f);
                }
        TestImage display(22, 5, 3, 4);
        ASSERT_EQ(convert(source, display), 1) << code;
        // Source row 0 must land in display row 2, and row 2 in row 0. Reading the last pixel of a
        // display with row skip also shows that the step between rows is right.
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(display.get<uint8_t>(4, 2 - y, 1), 10 * y + 1) << code << " row " << y;
    }
}

TEST(Converters, IntegersRoundTripThroughFloat) {
    TestImage bytes(5, 256, 1), floats(15, 256, 1), back(5, 256, 1);
    for (int32_t v = 0; v < 256; ++v) bytes.set<uint8_t>(v, 0, 0, uint8_t(v));
    ASSERT_EQ(convert(bytes, floats), 1);
    ASSERT_EQ(convert(floats, back), 1);
    for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(back.get<uint8_t>(v, 0, 0), v);
    EXPECT_EQ(floats.get<float>(255, 0, 0), 1.0f);  // 255 x 0x3B808081 is exactly 1

    TestImage words(26, 65536 / 4, 4), wordFloats(30, 65536 / 4, 4), wordsBack(26, 65536 / 4, 4);
    // Each 16-bit value is placed once: v / 3 selects the pixel and v % 3 the channel. The last
    // value, 65535, falls in pixel 21845, which is x 5461 in row 1.
    for (int32_t v = 0; v < 65536; ++v) {
        const int32_t x = (v / 3) % (65536 / 4), y = (v / 3) / (65536 / 4);
        words.set<uint16_t>(x, y, v % 3, uint16_t(v));
    }
    ASSERT_EQ(convert(words, wordFloats), 1);
    ASSERT_EQ(convert(wordFloats, wordsBack), 1);
    // Comparing all the memory also covers the pixels the loop never set. Both images were built
    // with the same arguments, so those must come back as their starting fill.
    EXPECT_EQ(wordsBack.memory(), words.memory());

    TestImage rgba8(21, 256, 1), rgbaF(31, 256, 1), rgba8Back(21, 256, 1);
    // XOR with a constant below 256 only reorders the bytes, so every channel, alpha included,
    // still sees all 256 values, while the four samples of a pixel differ from each other.
    for (int32_t v = 0; v < 256; ++v)
        for (int ch = 0; ch < 4; ++ch) rgba8.set<uint8_t>(v, 0, ch, uint8_t(v ^ (ch * 37)));
    ASSERT_EQ(convert(rgba8, rgbaF), 1);
    ASSERT_EQ(convert(rgbaF, rgba8Back), 1);
    EXPECT_EQ(rgba8Back.memory(), rgba8.memory());
}

TEST(Converters, QuantiseEdgeValues) {
    struct Case { float value; float exposure; float offset; PixelFormatCode to; uint32_t expected; };
    // The rule traced here is (value + offset) x 2^exposure x maximum + 0.5, truncated after
    // clamping. For 0.5 into 8 bits that is 127.5 + 0.5 = 128. Clamping has to come before the
    // cast, because C++ leaves the conversion of NaN, infinity or an out-of-range float to an
    // integer undefined. NaN must end at 0, not at the maximum.
    const Case cases[] = {
        {0.5f, 0, 0, 5, 128},           // 0x3F000000
        {0.5f, 1, 0, 5, 255},
        {-0.1f, 0, 0, 5, 0},
        {0.25f, 0, 0.25f, 5, 128},      // offset before scaling
        {1.0f, 0, 0, 10, 65535},
        {inf, 0, 0, 5, 255},            // 0x7F800000 saturates to the maximum
        {inf, 0, 0, 10, 65535},
        {-inf, 0, 0, 5, 0},             // 0xFF800000
        {qnan, 0, 0, 5, 0},              // 0x7FC00000
        {qnan, 0, 0, 10, 0},
        {3.0e38f, 0, 0, 10, 65535},     // huge
        {-3.0e38f, 0, 0, 10, 0},
        {std::bit_cast<float>(0x00000001u), 0, 0, 5, 0},  // smallest denormal
        {std::bit_cast<float>(0x80000000u), 0, 0, 5, 0},  // -0
        {1.0f, 200.0f, 0, 5, 255},      // 2^200 is +infinity in single precision
    };
    for (const Case& c : cases) {
        TestImage source(15, 1, 1), destination(c.to, 1, 1);
        source.set<float>(0, 0, 0, c.value);
        ASSERT_EQ(convert(source, destination, c.exposure, c.offset), 1);
        const uint32_t got = c.to == 5 ? destination.get<uint8_t>(0, 0, 0) : destination.get<uint16_t>(0, 0, 0);
        EXPECT_EQ(got, c.expected) << c.value << " exposure " << c.exposure << " into code " << c.to;
    }
    {   // alpha ignores exposure and offset, and saturates
        TestImage source(31, 1, 1), destination(27, 1, 1);
        const float rgba[4] = {0.5f, 0.5f, 0.5f, 2.0f};
        for (int ch = 0; ch < 4; ++ch) source.set<float>(0, 0, ch, rgba[ch]);
        // Exposure -1 with offset 0.5 tells the order of the two steps: adding first gives 0.5 and
        // the word 32768, whereas scaling first would give 0.75 and 49151.
        ASSERT_EQ(convert(source, destination, -1.0f, 0.5f), 1);
        EXPECT_EQ(destination.get<uint16_t>(0, 0, 0), 32768);  // (0.5 + 0.5) x 0.5 x 65535 + 0.5
        EXPECT_EQ(destination.get<uint16_t>(0, 0, 3), 65535);
    }
}

TEST(Converters, FloatIntoDisplayWithoutLookup) {
    struct Case { PixelFormatCode from; float value; float alpha; uint8_t colour; uint8_t alphaByte; };
    // Colour and alpha saturate independently, as in the last row, where a NaN colour gives 0
    // beside an infinite alpha that gives 255. For codes 15 and 30 the alpha column is not used
    // and the alpha byte must be 0.
    const Case cases[] = {
        {15, 0.5f, 0, 128, 0}, {16, 0.5f, 0.5f, 128, 128}, {30, 0.5f, 0, 128, 0}, {31, 0.5f, 1.0f, 128, 255},
        {30, inf, 0, 255, 0}, {30, qnan, 0, 0, 0}, {15, inf, 0, 255, 0}, {31, -inf, qnan, 0, 0},
        {31, 3.0e38f, -5.0f, 255, 0}, {16, qnan, inf, 0, 255},
    };
    for (const Case& c : cases) {
        const Layout l = layoutOf(c.from);
        TestImage source(c.from, 1, 1), display(22, 1, 1);
        // The last channel of a two- or four-channel layout is alpha; every other channel takes
        // the colour value.
        for (uint64_t ch = 0; ch < l.channels; ++ch)
            source.set<float>(0, 0, int(ch), ch + 1 == l.channels && (l.channels == 2 || l.channels == 4) ? c.alpha : c.value);
        ASSERT_EQ(convert(source, display), 1);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(display.get<uint8_t>(0, 0, ch), c.colour) << c.from << " " << c.value;
        EXPECT_EQ(display.get<uint8_t>(0, 0, 3), c.alphaByte) << c.from << " " << c.value;
    }
}

TEST(Converters, FloatThroughLookups) {
    const Lookup coarseOnly(16, 0, 0);
    {   // colour: NaN and negatives give entry 0, +infinity the last entry,
        // (0, 1) the coarse tables when there are no fine tables
        const float values[] = {qnan, -0.5f, 0.0f, inf, 1.0f, 0.5f, 0.99f};
        // The index is value x 15 + 0.5, truncated. 0.5 gives 8.0 and entry 8, which is 59; 0.99
        // gives 15.35 and entry 15, which is 108.
        const uint8_t expected[] = {3, 3, 3, 108, 108, uint8_t(3 + 8 * 7), uint8_t(3 + 15 * 7)};
        TestImage source(30, 7, 1), display(22, 7, 1);
        for (int x = 0; x < 7; ++x)
            for (int ch = 0; ch < 3; ++ch) source.set<float>(x, 0, ch, values[x]);
        ASSERT_EQ(convert(source, display, 0, 0, &coarseOnly.lookup), 1);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(display.get<uint8_t>(x, 0, 1), expected[x]) << values[x];
    }
    {   // colour with fine tables: small values come from the fine table
        // Eight fine entries at resolution 1024 cover values up to 7 / 1023. The sample 3 / 1023
        // is inside and picks 200 - 3 = 197, where the coarse table would have given entry 0, a 3.
        // The sample 0.5 lies above the range and uses coarse entry 8.
        const Lookup withFine(16, 8, 1024);
        TestImage source(30, 2, 1), display(22, 2, 1);
        for (int ch = 0; ch < 3; ++ch) {
            source.set<float>(0, 0, ch, 3.0f / 1023.0f);
            source.set<float>(1, 0, ch, 0.5f);
        }
        ASSERT_EQ(convert(source, display, 0, 0, &withFine.lookup), 1);
        EXPECT_EQ(display.get<uint8_t>(0, 0, 0), 197);  // fine entry 3
        EXPECT_EQ(display.get<uint8_t>(1, 0, 0), 3 + 8 * 7);
    }
    {   // grey into display: above the table 255, below 0
        const float values[] = {-2.0f, 0.0f, 0.5f, 1.0f, 1.2f, inf, qnan};
        // Grey differs from colour outside the table: infinity gives 255 here, not the last entry
        // 108, and NaN gives 0, not entry 0. At exactly 1.0 the index is 15, still inside the
        // table, so 108 is read.
        const uint8_t expected[] = {0, 3, 3 + 8 * 7, 108, 255, 255, 0};
        TestImage source(15, 7, 1), display(22, 7, 1);
        for (int x = 0; x < 7; ++x) source.set<float>(x, 0, 0, values[x]);
        ASSERT_EQ(convert(source, display, 0, 0, &coarseOnly.lookup), 1);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(display.get<uint8_t>(x, 0, 0), expected[x]) << values[x];
    }
    {   // float into 8 bits: 0 below index 1, 255 at the last index
        const float values[] = {0.0f, 0.02f, 0.5f, 1.0f, inf, qnan};
        // Both ends bypass the table here. 0.02 x 15 + 0.5 is 0.8, which truncates to index 0 and
        // gives 0 although entry 0 holds 3; 1.0 reaches index 15 and gives 255 although that entry
        // holds 108.
        const uint8_t expected[] = {0, 0, 3 + 8 * 7, 255, 255, 0};
        TestImage source(15, 6, 1), grey(5, 6, 1);
        for (int x = 0; x < 6; ++x) source.set<float>(x, 0, 0, values[x]);
        ASSERT_EQ(convert(source, grey, 0, 0, &coarseOnly.lookup), 1);
        for (int x = 0; x < 6; ++x) EXPECT_EQ(grey.get<uint8_t>(x, 0, 0), expected[x]) << values[x];
    }
    {   // float into 16 bits: the table byte widened
        TestImage source(30, 1, 1), rgb(26, 1, 1);
        for (int ch = 0; ch < 3; ++ch) source.set<float>(0, 0, ch, 0.5f);
        ASSERT_EQ(convert(source, rgb, 0, 0, &coarseOnly.lookup), 1);
        EXPECT_EQ(rgb.get<uint16_t>(0, 0, 0), (3 + 8 * 7) * 257);
    }
}

TEST(Converters, LookupOfAnotherKindIsRefusedUntouched) {
    // The last argument sets kind to 1; the lookups that the other tests pass all have kind 0.
    const Lookup other(16, 0, 0, 1);
    for (PixelFormatCode from : {15u, 16u, 30u, 31u})
        for (PixelFormatCode to : {5u, 6u, 10u, 11u, 20u, 21u, 26u, 27u, 22u}) {
            // Pairs without a registered converter are skipped, so the loops can name more
            // combinations than the table holds.
            if (!getPixelConverter(from, to)) continue;
            TestImage source(from, 6, 2, 0, 0), destination(to, 6, 2);
            // A copy of the whole buffer, row gaps included, since a refused conversion must
            // return 0 without having written a single byte.
            const std::vector<uint8_t> before = destination.memory();
            EXPECT_EQ(convert(source, destination, 0, 0, &other.lookup), 0) << from << " -> " << to;
            EXPECT_EQ(destination.memory(), before);
        }
    // Integer and float-to-float converters ignore the lookup.
    TestImage bytes(20, 2, 2), floats(30, 2, 2), copy(30, 2, 2);
    EXPECT_EQ(convert(bytes, floats, 0, 0, &other.lookup), 1);
    // Exposure 3 and offset 1 would turn a sample s into (s + 1) x 8 if they were applied. Equal
    // memory shows that float to float is a plain copy.
    EXPECT_EQ(convert(floats, copy, 3.0f, 1.0f, &other.lookup), 1);
    EXPECT_EQ(copy.memory(), floats.memory());
}
