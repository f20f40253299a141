// The SSE2 set must give the same bytes as the plain set for every input.
#include "test_images.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

struct CurvesDeleter {
    void operator()(DisplayCurveSet* c) const { destroyDisplayCurves(c); }
};

// Samples that stress rounding and saturation: every kind of special bit
// pattern, values next to rounding boundaries, and tiny values that reach
// the fine tables.
float interestingFloat(std::mt19937& random) {
    static const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(),          // 0x7FC00000
        std::bit_cast<float>(0xFFC00001u),               // negative NaN
        std::numeric_limits<float>::infinity(),           // 0x7F800000
        -std::numeric_limits<float>::infinity(),          // 0xFF800000
        0.0f, -0.0f, 1.0f, 0.5f, -0.5f,
        std::bit_cast<float>(0x00000001u),               // smallest denormal
        std::bit_cast<float>(0x807FFFFFu),               // negative denormal
        3.4028235e38f, -3.4028235e38f, 2147483648.0f, 1.0e10f,
        0.49999997f, 0.99999994f, 1.00000012f,
        16383.0f / 33554432.0f, 16384.0f / 33554432.0f,  // edges of the fine range
        // Times 255, and times 61 (the last coarse entry of the small lookup
        // below), these give the float just under one half, whose single
        // precision sum with 0.5 rounds up to 1.
        std::bit_cast<float>(0x3B008080u), std::bit_cast<float>(0x3C064B8Au),
    };
    switch (random() % 7) {
    case 0: return specials[random() % std::size(specials)];
    case 1: return std::bit_cast<float>(uint32_t(random()));
    case 2: return (float(random() % 256) + 0.5f) / 255.0f;
    case 6: {
        // Halfway between two coarse entries of the display curves, or one step below.
        const float half = (float(random() % 16384) + 0.5f) / 16383.0f;
        return random() % 2 ? half : std::nextafter(half, 0.0f);
    }
    case 3: return std::uniform_real_distribution<float>(0.0f, 0.002f)(random);
    default: return std::uniform_real_distribution<float>(-0.3f, 1.4f)(random);
    }
}

void fillRandom(TestImage& image, PixelFormatCode code, std::mt19937& random) {
    const Layout l = layoutOf(code);
    const LockedRegion& r = image.region();
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            for (uint64_t ch = 0; ch < l.channels; ++ch) {
                if (l.sampleFormat == sampleFormatFloat) image.set<float>(x, y, int(ch), interestingFloat(random));
                else if (l.bits == 8) image.set<uint8_t>(x, y, int(ch), uint8_t(random()));
                else image.set<uint16_t>(x, y, int(ch), uint16_t(random()));
            }
}

// Hand-made lookup tables: coarse entries that climb, fine entries that
// fall, so a wrong table or index shows in the bytes.
struct TestTables {
    explicit TestTables(size_t coarseSize) : coarse(coarseSize), fine(40) {
        for (size_t i = 0; i < coarse.size(); ++i) coarse[i] = uint8_t(i * 4 + 1);
        for (size_t i = 0; i < fine.size(); ++i) fine[i] = uint8_t(250 - i);
    }
    DisplayLookup lookup(uint64_t coarseSize, uint64_t fineCount, uint64_t fineResolution) {
        return DisplayLookup{coarseSize, fineCount, fineResolution, 0, 3, coarsePointers, finePointers};
    }
    std::vector<uint8_t> coarse, fine;
    const uint8_t* coarsePointers[3] = {coarse.data(), coarse.data() + 1, coarse.data() + 2};
    const uint8_t* finePointers[3] = {fine.data(), fine.data() + 1, fine.data()};
};

} // namespace

TEST(ConverterSets, Sse2MatchesPlainOnRandomInputs) {
    std::mt19937 random(20240611);
    const std::unique_ptr<DisplayCurveSet, CurvesDeleter> gamma(createDisplayCurves(2.2));
    ASSERT_NE(gamma, nullptr);

    // A small lookup with wide fine tables, so both table ranges are hit often.
    TestTables tables(64);
    const DisplayLookup small = tables.lookup(62, 38, 100);
    // Without fine tables, and with a fine range reaching past 1.
    const DisplayLookup coarseOnly = tables.lookup(62, 0, 100);
    const DisplayLookup wideFine = tables.lookup(62, 38, 20);

    // Coarse tables at and past the largest size whose indices fit 16 bits.
    std::vector<uint8_t> large(40000);
    for (uint8_t& v : large) v = uint8_t(random());
    const uint8_t* largePointers[3] = {large.data(), large.data() + 1, large.data() + 2};
    const DisplayLookup sixteenBitIndices{32768, 38, 100000, 0, 3, largePointers, tables.finePointers};
    const DisplayLookup wideIndices{39998, 0, 100, 0, 3, largePointers, tables.finePointers};

    const DisplayLookup* lookups[] = {nullptr,     gamma.get(),        &small,      &coarseOnly,
                                      &wideFine,   &sixteenBitIndices, &wideIndices};
    const float exposures[] = {0.0f, 1.5f, -2.25f};
    const float offsets[] = {0.0f, 0.125f};
    const int32_t widths[] = {1, 3, 4, 5, 8, 13, 37};

    int compared = 0;
    for (uint32_t f = 0; f < floatFamilyCount; ++f)
        for (PixelFormatCode s = 0; s < pixelFormatTableSize; ++s)
            for (PixelFormatCode d = 0; d < pixelFormatTableSize; ++d) {
                const PixelConverter plain = floatFamilyConverter(ConverterSet::plain, FloatFamily(f), s, d);
                const PixelConverter sse2 = floatFamilyConverter(ConverterSet::sse2, FloatFamily(f), s, d);
                if (!plain) continue;
                ASSERT_NE(sse2, nullptr);
                ASSERT_NE(sse2, plain);
                ++compared;
                for (int32_t w : widths)
                    for (const DisplayLookup* lookup : lookups)
                        for (float exposure : exposures)
                            for (float offset : offsets) {
                                TestImage source(s, w, 3, w % 2 ? 8 : 0);
                                fillRandom(source, s, random);
                                TestImage a(d, w, 3, w % 3 ? 4 : 0), b(d, w, 3, w % 3 ? 4 : 0);
                                const int32_t ra = convertWith(plain, source, a, exposure, offset, lookup);
                                const int32_t rb = convertWith(sse2, source, b, exposure, offset, lookup);
                                ASSERT_EQ(ra, rb) << s << " -> " << d;
                                ASSERT_EQ(a.memory(), b.memory())
                                    << s << " -> " << d << " width " << w << " exposure " << exposure << " offset "
                                    << offset << (lookup ? " with lookup" : "");
                            }
            }
    EXPECT_EQ(compared, 36);
}

// Samples that the vector body must not take through the coarse table or
// round in single precision alone: the top of the fine range and its
// neighbours, and scaled values just under one half, each placed in turn at
// every position of a group of otherwise bright samples.
TEST(ConverterSets, Sse2MatchesPlainAtFineAndRoundingEdgesAmongBrightSamples) {
    const std::unique_ptr<DisplayCurveSet, CurvesDeleter> gamma(createDisplayCurves(2.2));
    ASSERT_NE(gamma, nullptr);
    TestTables tables(32770);
    const DisplayLookup small = tables.lookup(62, 38, 100);
    const DisplayLookup coarseOnly = tables.lookup(62, 0, 100);
    const DisplayLookup large = tables.lookup(32768, 38, 100000);

    for (const DisplayLookup* lookup :
         {static_cast<const DisplayLookup*>(gamma.get()), &small, &coarseOnly, &large}) {
        const float limit =
            lookup->fineCount ? float(lookup->fineCount - 1) / (float(lookup->fineResolution) - 1.0f) : 0.0f;
        const float half = 0.5f / float(lookup->coarseSize - 1);
        const float edges[] = {limit, std::nextafter(limit, 1.0f), std::nextafter(limit, 0.0f),
                               std::nextafter(half, 0.0f), half};
        for (PixelFormatCode s : {pixelFormatRgbFloat, pixelFormatRgbaFloat}) {
            const PixelConverter plain = floatFamilyConverter(ConverterSet::plain, floatFamilyRgbFloatToDisplay, s,
                                                              pixelFormatDisplay);
            const PixelConverter sse2 = floatFamilyConverter(ConverterSet::sse2, floatFamilyRgbFloatToDisplay, s,
                                                             pixelFormatDisplay);
            ASSERT_NE(plain, nullptr);
            ASSERT_NE(sse2, nullptr);
            // Exposure 1 with halved samples reaches the same scaled values
            // through the general scaling.
            for (float exposure : {0.0f, 1.0f})
                for (float edge : edges)
                    for (int position = 0; position < 12; ++position) {
                        const float divisor = std::exp2(exposure);
                        TestImage source(s, 12, 1, 0);
                        const int channels = s == pixelFormatRgbFloat ? 3 : 4;
                        for (int32_t x = 0; x < 12; ++x)
                            for (int ch = 0; ch < channels; ++ch) source.set<float>(x, 0, ch, 0.8f / divisor);
                        source.set<float>(4 + position / 3, 0, position % 3, edge / divisor);
                        TestImage a(pixelFormatDisplay, 12, 1, 0), b(pixelFormatDisplay, 12, 1, 0);
                        ASSERT_EQ(convertWith(plain, source, a, exposure, 0.0f, lookup), 1);
                        ASSERT_EQ(convertWith(sse2, source, b, exposure, 0.0f, lookup), 1);
                        ASSERT_EQ(a.memory(), b.memory()) << "coarse size " << lookup->coarseSize << " edge " << edge
                                                          << " position " << position << " exposure " << exposure;
                    }
        }
    }
}
