/*
 * Checks the resampler from the inside out: first the filter kernels, then the per-output weight
 * lists built from them, then whole images resized with both. The image tests compare results with
 * sums worked out by hand, with properties that must hold for every filter, or with a direct
 * double-precision sum over the same weight lists. Lists come from computeContributions, which
 * takes a filter found by name, and resampleImage takes that name itself and throws when it has to
 * refuse. An error in a kernel can therefore show up in all three layers, and the earliest failing
 * test is the best place to start.
 */
#include "helioscribe/image/Resample.h"

#include "helioscribe/system/Memory.h"
#include "ops_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <memory>
#include <string>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;
using resample::findFilter;

namespace {

// The order matters: the support test pairs these names by index with its own array of supports.
const char* const filterNames[] = {"hermite", "triangle", "catmull-rom", "mitchell", "cubic-bspline", "bell",
                                   "lanczos"};

// Lets a unique_ptr release a computed set of lists with alignedFree, which has to be given the
// pointer to the first list. A null pointer is never passed to the deleter, so an empty
// Contributions can stand for an axis without weights.
struct ContributionsDeleter {
    void operator()(ContributionList* lists) const { helioscribe::system::alignedFree(lists); }
};
using Contributions = std::unique_ptr<ContributionList, ContributionsDeleter>;

} // namespace

TEST(ResampleFilters, WeightsAtTheirNamedPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The points are those where a kernel's value is known in closed form: its centre, its knots
    // and its ends. For "bell" at 0.5 that is 0.75 - 0.25 = 0.5; for "mitchell" it is 8/9 at 0 and
    // 1/18 at 1. The NaN row requires weight 0, so that a bad distance does not spread into the
    // sums.
    struct Case {
        const char* filter;
        float x;
        float weight;
        float tolerance;  // 0: exact
    } cases[] = {
        {"hermite", 0.0f, 1.0f, 0},          {"hermite", 0.5f, 0.5f, 0},        {"hermite", -1.0f, 0.0f, 0},
        {"hermite", nan, 0.0f, 0},           {"triangle", 0.0f, 1.0f, 0},       {"triangle", -1.0f, 0.0f, 0},
        {"triangle", 1.0f, 0.0f, 0},         {"triangle", -0.25f, 0.75f, 0},    {"catmull-rom", 0.0f, 1.0f, 0},
        {"catmull-rom", 1.0f, 0.0f, 0},      {"catmull-rom", 2.0f, 0.0f, 0},    {"catmull-rom", -1.5f, -0.0625f, 0},
        {"mitchell", 0.0f, 0.8888889f, 0},   {"mitchell", 1.0f, 0.0555556f, 1e-6f},
        {"mitchell", -1.0f, 0.0555556f, 1e-6f}, {"mitchell", 2.0f, 0.0f, 0},    {"mitchell", -2.5f, 0.0f, 0},
        {"cubic-bspline", 0.0f, 0.6666667f, 0}, {"cubic-bspline", 1.0f, 0.16666667f, 0},
        {"cubic-bspline", -2.0f, 0.0f, 0},   {"bell", 0.0f, 0.75f, 0},          {"bell", 0.5f, 0.5f, 0},
        {"bell", -1.5f, 0.0f, 0},            {"lanczos", 0.0f, 1.0f, 0},        {"lanczos", 3.0f, 0.0f, 0},
        {"lanczos", -3.0f, 0.0f, 1e-6f},     {"lanczos", 1.0f, 0.0f, 1e-6f},    {"lanczos", 0.5f, 0.6079271f, 1e-6f},
        {"lanczos", -3.5f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const resample::Filter* filter = findFilter(c.filter);
        ASSERT_NE(filter, nullptr) << c.filter;
        const float w = filter->weight(c.x);
        // Tolerance 0 selects EXPECT_FLOAT_EQ, which accepts up to 4 units in the last place. The
        // rows with 1e-6 need an absolute bound, because a relative one is useless where a
        // computed sine only comes close to zero.
        if (c.tolerance == 0)
            EXPECT_FLOAT_EQ(w, c.weight) << c.filter << " at " << c.x;
        else
            EXPECT_NEAR(w, c.weight, c.tolerance) << c.filter << " at " << c.x;
    }
}

// Lanczos is sinc(x) sinc(x / 3) with sinc(t) = sin(pi t) / (pi t), the
// sine taken in double precision of the single-precision angle: its own
// sine must give the C runtime's value, rounded to single precision, over
// the whole support, every quadrant of both sines included.
TEST(ResampleFilters, LanczosMatchesTheRuntimeSine) {
    const resample::Filter* lanczos = findFilter("lanczos");
    // The rounding steps are part of the expected value: the angle is a float, the sine is taken
    // in double and rounded to float, and the division is done in float. Computing it all in
    // double would differ in the last bit at some points.
    const auto sinc = [](float t) {
        const float angle = 3.1415927f * t;
        return float(std::sin(double(angle))) / angle;
    };
    int differing = 0;
    for (int i = -31999; i <= 31999; ++i) {
        // The small offset keeps x away from 0, where sinc would divide 0 by 0: i = 0 gives 1e-5.
        // The ends lie near -2.9999 and 2.9999, just inside the support of 3.
        const float x = float(i) * (3.0f / 32000.0f) + 1.0e-5f;
        const float expected = sinc(x) * sinc(x * 0.33333334f);
        // Every mismatch is counted, but only the first five are reported, so a broken sine does
        // not flood the log with up to 63999 messages.
        if (lanczos->weight(x) != expected && ++differing <= 5)
            ADD_FAILURE() << "at " << x << ": " << lanczos->weight(x) << " for " << expected;
    }
    EXPECT_EQ(differing, 0);
}

// The Lanczos weights worked out several at a time are the filter's own, bit
// for bit: every quadrant of both sines over the whole support and past it,
// the exact zero and the ends, in every lane and in a short tail.
TEST(ResampleFilters, LanczosWeightsTogetherEqualOneAtATime) {
    const resample::Filter* lanczos = findFilter("lanczos");
    std::vector<float> distances;
    // Runs from -3.5 to 3.5, half a sample past the support on both sides, with an offset so that
    // the exact zero is left to the list below.
    for (int i = -40000; i <= 40000; ++i) distances.push_back(float(i) * (3.5f / 40000.0f) + 0.3e-5f);
    // Adds both zeros, the support's ends with the neighbouring floats on either side,
    // whole-numbered distances, values too small for a normal float such as 1e-40, and distances
    // far outside.
    for (float x : {0.0f, -0.0f, 3.0f, -3.0f, 2.9999998f, -2.9999998f, 3.0000002f, -3.0000002f, 1.0f, -1.0f, 2.0f,
                    1.5f, -0.5f, 1e-40f, -1e-40f, 1e-30f, 1000.0f, -1e30f})
        distances.push_back(x);
    // Each count takes that many distances from the end of the list. Dropping one moves every
    // distance to the neighbouring lane, and a count of 3 leaves a short run made of 1e-30, 1000
    // and -1e30.
    for (size_t count : {distances.size(), distances.size() - 1, size_t(3)}) {
        // No Lanczos weight is as low as -7, so an entry that was never written is counted as a
        // mismatch.
        std::vector<float> weights(count, -7.0f);
        resample::lanczosWeights(distances.data() + distances.size() - count, weights.data(), count);
        int differing = 0;
        for (size_t i = 0; i < count; ++i) {
            const float x = distances[distances.size() - count + i], expected = lanczos->weight(x);
            // Comparing the bytes also tells 0.0 from -0.0, which == would treat as equal.
            if (std::memcmp(&weights[i], &expected, sizeof(float)) != 0 && ++differing <= 5)
                ADD_FAILURE() << "at " << x << ": " << weights[i] << " for " << expected;
        }
        EXPECT_EQ(differing, 0) << count << " weights";
    }
}

// Every kernel is symmetric and zero at and beyond its support.
TEST(ResampleFilters, SymmetricAndZeroBeyondTheSupport) {
    // One support for each entry of filterNames, in the same order.
    const float supports[] = {1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 1.5f, 3.0f};
    for (int i = 0; i < 7; ++i) {
        const resample::Filter* filter = findFilter(filterNames[i]);
        EXPECT_EQ(filter->support(), supports[i]) << filterNames[i];
        // Steps of 0.125 are exact in binary, so x meets knots such as 1.0 and 1.5 exactly instead
        // of passing close by them.
        for (float x = 0.0f; x < 4.0f; x += 0.125f)
            EXPECT_NEAR(filter->weight(x), filter->weight(-x), 1e-6f) << filterNames[i] << " at " << x;
        for (float x : {supports[i], supports[i] + 0.5f, 100.0f})
            EXPECT_NEAR(filter->weight(x), 0.0f, 1e-6f) << filterNames[i] << " at " << x;
    }
}

TEST(ResampleFilters, LookupByExactName) {
    for (const char* name : filterNames) {
        EXPECT_NE(findFilter(name), nullptr) << name;
        // The copied string has another address, so the lookup must compare characters and not
        // pointers, and it must return the same filter object each time.
        EXPECT_EQ(findFilter(name), findFilter(std::string(name).c_str()));
    }
    EXPECT_NE(findFilter("hermite"), findFilter("triangle"));
    // Case and surrounding spaces count, and an unknown name gives null instead of a default
    // filter.
    for (const char* name : {"Lanczos", " lanczos", "lanczos ", "", "nearest"})
        EXPECT_EQ(findFilter(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(findFilter(nullptr), nullptr);
}

TEST(Contributions, ShrinkingWidensTheKernelAndNormalises) {
    // 4 samples to 2 with "triangle": width 2; output 0 (centre 1.0) takes
    // samples 0, 1 and 2 with raw weights 0.75, 0.75, 0.25.
    Contributions shrink(computeContributions(4, 2, *findFilter("triangle"), 1.0));
    ASSERT_TRUE(shrink);
    // Output 0 has its centre at 1.0 and the samples have theirs at 0.5, 1.5, 2.5 and 3.5. The
    // distances 0.5, 0.5 and 1.5 are halved for the shrink to 0.25, 0.25 and 0.75, which gives the
    // raw weights; their sum of 1.75 turns them into 3/7, 3/7 and 1/7. Sample 3 is 2.5 away,
    // beyond the width of 2.
    const ContributionList& first = shrink.get()[0];
    ASSERT_EQ(first.count, 3);
    const float expected[] = {3.0f / 7, 3.0f / 7, 1.0f / 7};
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(first.entries[e].index, e);
        EXPECT_NEAR(first.entries[e].weight, expected[e], 1e-6f);
    }

    // One sample to three: every output takes the one sample at weight 1.
    Contributions grow(computeContributions(1, 3, *findFilter("triangle"), 1.0));
    // Outputs 0 and 2 lie a third of a sample from the only centre, with a raw weight of about
    // 2/3. Dividing by the sum, which is that same weight, gives exactly 1.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(grow.get()[i].count, 1);
        EXPECT_EQ(grow.get()[i].entries[0].weight, 1.0f);
    }

    // A narrow kernel (blur 0.3) still reaches 0.51 samples: at most two
    // entries per output, every list non-empty and normalised.
    Contributions narrow(computeContributions(10, 25, *findFilter("hermite"), 0.3));
    // Output 2 shows why the minimum reach is needed: its centre is 2.5 * 0.4 = 1.0, half a sample
    // from both 0.5 and 1.5. A reach of 0.3 would find neither and leave the list empty, with
    // nothing to normalise.
    for (int i = 0; i < 25; ++i) {
        const ContributionList& list = narrow.get()[i];
        ASSERT_GE(list.count, 1);
        ASSERT_LE(list.count, 2);
        float total = 0;
        for (int e = 0; e < list.count; ++e) total += list.entries[e].weight;
        EXPECT_NEAR(total, 1.0f, 1e-5f);
    }
}

// Filters that interpolate pass every sample through at its own position.
TEST(Contributions, InterpolatingFiltersKeepSamplesAtEqualSize) {
    // At equal size the distances are whole numbers, so these kernels give 1 at 0 and 0 elsewhere.
    // "mitchell", "cubic-bspline" and "bell" are left out because their centre weights are 8/9,
    // 2/3 and 0.75, so they mix in neighbouring samples.
    for (const char* name : {"hermite", "triangle", "catmull-rom", "lanczos"}) {
        Contributions same(computeContributions(9, 9, *findFilter(name), 1.0));
        for (int i = 0; i < 9; ++i) {
            const ContributionList& list = same.get()[i];
            for (int e = 0; e < list.count; ++e)
                EXPECT_NEAR(list.entries[e].weight, list.entries[e].index == i ? 1.0f : 0.0f, 1e-6f)
                    << name << " output " << i;
        }
    }
}

namespace {

// Makes the request for the intermediate image fail, which leads resampleImage to its "no work
// image" refusal.
class FailingAllocator : public ImageBufferAllocator {
public:
    ImageBuffer* create(int32_t, int32_t, uint64_t, uint64_t) override { return nullptr; }
};

// Sums the steps it is given, so a complete run should end at 1. The cancelled flag is set by the
// test before the run starts.
class CountingProgress : public ImageProgress {
public:
    float getProgress() override { return total; }
    void setProgress(float fraction) override { total = fraction; }
    void addProgress(float step) override { total += step; }
    bool isCancelled() override { return cancelled; }
    float total = 0;
    bool cancelled = false;
};

// Turns a refusal into its text so that the cases can sit in a table. An empty result means the
// call was accepted; an exception of another type is not caught and fails the test.
std::string resampleError(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                          const ImageRect* destinationRect, ImageAllocator& allocator, const char* filter) {
    try {
        resampleImage(source, sourceRect, destination, destinationRect, allocator, 1.0, filter, nullptr);
    } catch (const ImageResampleException& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(Resampler, ExactSumsAlongBothAxes) {
    ImageBufferAllocator allocator;
    auto row = makeBuffer(4, 1, 1, 32);
    auto column = makeBuffer(1, 4, 1, 32);
    // Multiples of 7 cancel the weights' divisor, so the expected results are whole numbers. The
    // row is resized across only and the column down only, so an error points to one of the two
    // axes.
    setSamples(*row, {7, 14, 21, 28});
    setSamples(*column, {7, 14, 21, 28});
    auto halfRow = makeBuffer(2, 1, 1, 32);
    auto halfColumn = makeBuffer(1, 2, 1, 32);
    resampleImage(*row, nullptr, *halfRow, nullptr, allocator, 1.0, "triangle", nullptr);
    resampleImage(*column, nullptr, *halfColumn, nullptr, allocator, 1.0, "triangle", nullptr);
    for (auto* half : {halfRow.get(), halfColumn.get()}) {
        std::vector<float> v = samples(*half);
        EXPECT_NEAR(v[0], 12.0f, 1e-5f);  // (3 x 7 + 3 x 14 + 21) / 7
        EXPECT_NEAR(v[1], 23.0f, 1e-5f);  // (14 + 3 x 21 + 3 x 28) / 7
    }

    // One pixel to 3 x 3 keeps its value everywhere.
    auto one = makeBuffer(1, 1, 3, 8);
    // Includes 255, the largest 8-bit value, which would show weights adding up to slightly more
    // than 1 without a proper clamp.
    setSamples(*one, {10, 200, 255});
    auto nine = makeBuffer(3, 3, 3, 8);
    resampleImage(*one, nullptr, *nine, nullptr, allocator, 1.0, "triangle", nullptr);
    std::vector<float> v = samples(*nine);
    for (size_t i = 0; i < v.size(); i += 3) EXPECT_EQ(std::vector<float>(v.begin() + i, v.begin() + i + 3),
                                                      (std::vector<float>{10, 200, 255}));
}

TEST(Resampler, RefusalsThrowTheirTextsAndWriteNothing) {
    ImageBufferAllocator allocator;
    FailingAllocator failing;
    auto source = makeBuffer(8, 8, 3, 16);
    auto destination = makeBuffer(4, 4, 3, 16);
    auto grey = makeBuffer(4, 4, 1, 16);
    fill(*destination, [](int, int, int) { return 77; });
    const ImageRect zero{0, 0, 0, 0}, outside{10, 10, 20, 20}, inverted{4, 4, 2, 2};
    struct Case {
        // Each case changes one thing about an otherwise valid call, except "unknown filter before
        // rects": it has two faults and fixes the order of the checks, the filter name first and
        // the rectangles after it. The texts are compared character for character, so rewording a
        // message in the resampler breaks this table.
        const char* name;
        ImageBuffer* destination;
        const ImageRect* sourceRect;
        const ImageRect* destinationRect;
        ImageAllocator* allocator;
        const char* filter;
        const char* text;
    } cases[] = {
        {"zero source rect", destination.get(), &zero, nullptr, &allocator, "bell", "invalid parameter exception"},
        {"zero destination rect", destination.get(), nullptr, &zero, &allocator, "bell", "invalid parameter exception"},
        {"rect outside", destination.get(), &outside, nullptr, &allocator, "bell", "invalid parameter exception"},
        {"inverted rect", destination.get(), &inverted, nullptr, &allocator, "bell", "invalid parameter exception"},
        {"channel counts", grey.get(), nullptr, nullptr, &allocator, "bell", "invalid parameter exception"},
        {"unknown filter", destination.get(), nullptr, nullptr, &allocator, "Bell", "unknown resample filter"},
        {"unknown filter before rects", destination.get(), &zero, nullptr, &allocator, "box", "unknown resample filter"},
        {"null filter", destination.get(), nullptr, nullptr, &allocator, nullptr, "unknown resample filter"},
        {"no work image", destination.get(), nullptr, nullptr, &failing, "bell", "not enoug memory toallocate work image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resampleError(*source, c.sourceRect, *c.destination, c.destinationRect, *c.allocator, c.filter),
                  c.text)
            << c.name;
    }
    // A kernel no image can hold (NaN or absurd blur) is refused, not sized.
    for (double blur : {std::numeric_limits<double>::quiet_NaN(), 1e30}) {
        try {
            resampleImage(*source, nullptr, *destination, nullptr, allocator, blur, "bell", nullptr);
            // Reached only if the call returns normally, which would mean that the kernel size was
            // accepted.
            ADD_FAILURE() << "blur " << blur << " accepted";
        } catch (const ImageResampleException& e) {
            EXPECT_STREQ(e.what(), "not enoug memory toallocate weights");
        }
    }
    // One check for every refusal above that used this destination: the 77s must have survived all
    // of them.
    for (float value : samples(*destination)) ASSERT_EQ(value, 77.0f);
}

// Over every sample format, filter and scale: a constant image stays
// constant, and a resize to the same size gives the input back.
TEST(Resampler, InvariantsOverFormatsFiltersAndFactors) {
    ImageBufferAllocator allocator;
    const double factors[] = {0.37, 0.5, 1.0, 1.6, 2.0};
    for (uint64_t bits : {8, 16, 32}) {
        // One value per format, inside its range and away from the ends, so that clamping cannot
        // hide weights whose sum is not 1.
        const float value = bits == 8 ? 200.0f : bits == 16 ? 51234.0f : 3.75f;
        auto constant = makeBuffer(23, 17, 3, bits);
        fill(*constant, [&](int, int, int) { return value; });
        auto varied = makeBuffer(23, 17, 2, bits);
        fill(*varied, [&](int x, int y, int c) { return std::fmod(x * 13.0f + y * 7.0f + c, bits == 32 ? 5.5f : 250.0f); });
        for (const char* name : filterNames) {
            for (double factor : factors) {
                SCOPED_TRACE(std::string(name) + " x" + std::to_string(factor) + " " + std::to_string(bits) + " bits");
                // Sizes are cut to whole pixels, so 0.37 makes 8 x 6 out of 23 x 17 and the real
                // ratio differs slightly between the axes. The lower bound of 1 keeps a smaller
                // factor from asking for an empty image.
                const int32_t w = std::max(1, int32_t(23 * factor)), h = std::max(1, int32_t(17 * factor));
                auto out = makeBuffer(w, h, 3, bits);
                resampleImage(*constant, nullptr, *out, nullptr, allocator, 1.0, name, nullptr);
                for (float v : samples(*out)) {
                    // Normalised weights add up to 1 only within float precision. Rounding to
                    // integers removes that error, so the integer formats must match exactly,
                    // while float samples get a relative tolerance.
                    if (bits == 32)
                        ASSERT_NEAR(v, value, value * 1e-5f);
                    else
                        ASSERT_EQ(v, value);
                }
            }
            // This has to hold for "mitchell" and "bell" too, whose kernels would blur even at
            // equal size. An axis whose length does not change must therefore bypass the filter.
            auto same = makeBuffer(23, 17, 2, bits);
            resampleImage(*varied, nullptr, *same, nullptr, allocator, 1.0, name, nullptr);
            EXPECT_EQ(samples(*same), samples(*varied)) << name;
        }
    }
}

// Overshooting filters: integer output is clamped to the sample range,
// float output to zero from below only.
TEST(Resampler, ClampsOvershootToTheSampleRange) {
    ImageBufferAllocator allocator;
    for (uint64_t bits : {8, 32}) {
        const float high = bits == 8 ? 255.0f : 1.0f;
        auto step = makeBuffer(8, 8, 1, bits);
        // A hard edge between columns 3 and 4. The negative lobes of "lanczos" push sums below 0
        // on its dark side and above the high value on its bright side.
        fill(*step, [&](int x, int, int) { return x < 4 ? 0.0f : high; });
        auto out = makeBuffer(29, 29, 1, bits);
        resampleImage(*step, nullptr, *out, nullptr, allocator, 1.0, "lanczos", nullptr);
        std::vector<float> v = samples(*out);
        EXPECT_EQ(*std::min_element(v.begin(), v.end()), 0.0f);
        if (bits == 8)
            EXPECT_EQ(*std::max_element(v.begin(), v.end()), 255.0f);
        else
            EXPECT_GT(*std::max_element(v.begin(), v.end()), 1.0f);
    }
}

// A buffer whose row-order flag is false stores the picture bottom-up: the
// rectangle lands in buffer rows height - y0 - dh to height - y0 - 1, its
// top row in the last of them.
TEST(Resampler, BottomUpBuffersKeepThePictureUpright) {
    ImageBufferAllocator allocator;
    auto source = makeBuffer(4, 4, 4, 8);
    fill(*source, [](int x, int y, int c) { return 10 * y + x + c; });
    BufferPtr display(allocateImageBuffer(4, 6, 4, 8, 1, 3, "display", nullptr, 0));
    ASSERT_NE(display, nullptr);
    // The rest of the test depends on this buffer storing its rows bottom-up, so a flag of another
    // value ends the test here.
    ASSERT_EQ(display->getFlag(), 0);
    fill(*display, [](int, int, int) { return 255; });
    // Four picture rows starting at row 1 of a 6-row image: they belong in buffer rows 6 - 1 - 4 =
    // 1 to 6 - 1 - 1 = 4.
    const ImageRect rect{0, 1, 4, 5};
    for (const char* filter : {"triangle", "lanczos"}) {
        resampleImage(*source, nullptr, *display, &rect, allocator, 1.0, filter, nullptr);
        std::vector<float> in = samples(*source), out = samples(*display);
        // Source row 0 is expected in buffer row 4 and source row 3 in buffer row 1. The size does
        // not change, so both filters must give the samples back exactly; 16 is four pixels of
        // four channels.
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 16; ++i) EXPECT_EQ(out[(4 - y) * 16 + i], in[y * 16 + i]) << filter << " row " << y;
        // Buffer rows 0 and 5 lie outside the rectangle and must keep their 255; source values
        // reach no higher than 36.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i], 255.0f);
            EXPECT_EQ(out[5 * 16 + i], 255.0f);
        }
    }
}

// Workers share out rows and column strips, and rows that no output row
// weighs are skipped (a narrow kernel on a strong shrink): the result is the
// one thread's, bit for bit, and both are the direct double sum over the two
// axes' contributions.
TEST(Resampler, WorkersAndSkippedRowsGiveTheDirectSums) {
    ImageBufferAllocator allocator;
    const struct {
        int32_t sw, sh, dw, dh;
        uint64_t channels, bits;
        const char* filter;
        double blur;
        bool bottomUp;  // into a display buffer, whose rows are stored bottom-up
    } cases[] = {
        {301, 203, 41, 29, 3, 32, "triangle", 0.3, false},  // a preview's shrink: most source rows skipped
        {97, 130, 40, 130, 4, 8, "lanczos", 1.0, false},    // rows only
        {50, 61, 50, 17, 1, 16, "mitchell", 1.0, false},    // columns only
        {23, 19, 70, 51, 2, 32, "catmull-rom", 1.0, false}, // enlarged
        {64, 300, 37, 11, 3, 16, "hermite", 0.3, false},
        {203, 157, 30, 19, 4, 8, "triangle", 0.3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + " x " + std::to_string(c.sh) + " to " + std::to_string(c.dw) + " x " +
                     std::to_string(c.dh) + ", " + std::to_string(c.bits) + " bits, " + c.filter);
        // The largest sample value for the integer formats and a freely chosen peak for float.
        const float top = c.bits == 8 ? 255.0f : c.bits == 16 ? 65535.0f : 4.0f;
        auto source = makeBuffer(c.sw, c.sh, c.channels, c.bits);
        fill(*source, [&](int x, int y, int k) {
            // The remainder runs from 0 to 96, so dividing by 96 spreads the samples over the
            // whole range from 0 to top, both ends included.
            const float v = std::fmod(x * 37.0f + y * 101.0f + k * 13.0f, 97.0f) / 96.0f * top;
            return c.bits == 32 ? v : std::round(v);
        });
        // Gives every run a fresh buffer, so no result can be left over from an earlier one. The
        // display form is fixed at four channels of 8 bits, so a bottomUp case must list the same
        // numbers.
        const auto destination = [&] {
            return c.bottomUp ? BufferPtr(allocateImageBuffer(c.dw, c.dh, 4, 8, 1, 3, "display", nullptr, 0))
                              : makeBuffer(c.dw, c.dh, c.channels, c.bits);
        };
        auto one = destination();
        ASSERT_EQ(one->getFlag(), c.bottomUp ? 0 : 1);
        // The last argument is the number of workers. This single-worker result is the reference
        // for the other runs and is itself checked against the direct sums further down.
        resampleImage(*source, nullptr, *one, nullptr, allocator, c.blur, c.filter, nullptr, 1);
        const std::vector<float> expected = samples(*one);
        for (int32_t workers : {2, 3, 8}) {
            auto many = destination();
            resampleImage(*source, nullptr, *many, nullptr, allocator, c.blur, c.filter, nullptr, workers);
            // Exact equality, floats included: how the work is divided must not change the order
            // in which a sample's products are added.
            ASSERT_EQ(samples(*many), expected) << workers << " workers";
        }

        const resample::Filter& filter = *findFilter(c.filter);
        // An axis that keeps its length gets no lists, since the resampler does not filter it; the
        // lambda below reads the null as a single weight of 1.
        Contributions across(c.sw != c.dw ? computeContributions(c.sw, c.dw, filter, c.blur) : nullptr);
        Contributions down(c.sh != c.dh ? computeContributions(c.sh, c.dh, filter, c.blur) : nullptr);
        // The weights of one axis as (index, weight) pairs; the identity
        // when the length stays.
        const auto weights = [](const Contributions& lists, int32_t i) {
            std::vector<std::pair<int64_t, double>> out;
            if (!lists) return std::vector<std::pair<int64_t, double>>{{i, 1.0}};
            const ContributionList& list = lists.get()[i];
            for (int64_t e = 0; e < list.count; ++e) out.emplace_back(list.entries[e].index, list.entries[e].weight);
            return out;
        };
        const std::vector<float> in = samples(*source);
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x)
                for (uint64_t k = 0; k < c.channels; ++k) {
                    double sum = 0;
                    // Weighs every contributing source sample in one step instead of one axis
                    // after the other, so an error in the work image or in skipping rows cannot
                    // appear on both sides of the comparison.
                    for (const auto& [row, wy] : weights(down, y))
                        for (const auto& [column, wx] : weights(across, x))
                            sum += wy * wx * in[(size_t(row) * c.sw + size_t(column)) * c.channels + k];
                    // Repeats the resampler's limits: float results are cut at 0 only, integer
                    // results at both ends of the range.
                    sum = c.bits == 32 ? std::max(sum, 0.0) : std::clamp(sum, 0.0, double(top));
                    // A bottom-up buffer holds picture row 0 last: with 19 rows, y = 0 is read
                    // from stored row 18.
                    const size_t stored = size_t(c.bottomUp ? c.dh - 1 - y : y);
                    const float got = expected[(stored * c.dw + x) * c.channels + k];
                    // An integer result may be off by half a step through rounding, plus a share
                    // of the range for float arithmetic: 0.50255 for 8 bits and 1.15535 for 16.
                    // Float samples are not rounded to steps and get 1e-4 * 4 = 0.0004.
                    ASSERT_NEAR(got, sum, c.bits == 32 ? 1e-4 * top : 0.5 + 1e-5 * top) << x << ", " << y << ", " << k;
                }
    }
}

TEST(Resampler, ProgressAddsUpAndCancellationStopsBeforeWriting) {
    ImageBufferAllocator allocator;
    auto source = makeBuffer(40, 30, 1, 32);
    // Shrinks across and enlarges down, so both axes are filtered and their steps together must
    // add up to 1.
    auto destination = makeBuffer(17, 61, 1, 32);
    CountingProgress progress;
    resampleImage(*source, nullptr, *destination, nullptr, allocator, 1.0, "mitchell", &progress);
    EXPECT_NEAR(progress.total, 1.0f, 1e-4f);

    fill(*destination, [](int, int, int) { return 9; });
    CountingProgress cancelled;
    cancelled.cancelled = true;
    // Cancelling is not an error: the call returns without throwing, leaves the 9s in place and
    // reports no progress. The caller has to look at its own flag to learn that nothing was
    // written.
    resampleImage(*source, nullptr, *destination, nullptr, allocator, 1.0, "mitchell", &cancelled);
    for (float v : samples(*destination)) ASSERT_EQ(v, 9.0f);
    EXPECT_EQ(cancelled.total, 0.0f);
}
