#include "helioscribe/image/Warping.h"

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/ImageWarpingServices.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/CountedRef.h"
#include "hssdk/ImageWarping.h"
#include "ops_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

int unique(int x, int y, int c) { return x * 16 + y * 3 + c + 1; }

// The samples of pixel (x, y).
std::vector<float> pixel(const std::vector<float>& all, int32_t width, uint64_t channels, int32_t x, int32_t y) {
    auto first = all.begin() + (size_t(y) * width + x) * channels;
    return std::vector<float>(first, first + channels);
}

BufferPtr turned(ImageBuffer& source, double degrees, const char* filter = "lanczos", int32_t overflow = backgroundColor) {
    const bool quarter = int(degrees) % 180 != 0;
    auto out = makeBuffer(quarter ? source.getHeight() : source.getWidth(),
                          quarter ? source.getWidth() : source.getHeight(), source.getChannels(),
                          source.getBitsPerSample());
    EXPECT_TRUE(rotateImage(source, *out, degrees, filter, overflow, 0, 3, nullptr));
    return out;
}

// The warp of a buffer as its definition reads, pixel by pixel: the
// destination pixel mapped through the inverse matrix, taps of positive
// weight on each axis (normalised unless their sum is about 1), rows past
// the edge taking the fill colour whole and samples past it the fill
// value, integer samples truncated.
std::vector<float> warpedByDefinition(const std::vector<float>& source, int32_t width, int32_t height,
                                      uint64_t channels, int32_t outWidth, int32_t outHeight,
                                      const TransformMatrix& matrix, const resample::Filter& filter,
                                      const float* fill, bool integer) {
    const TransformMatrix inverse = invertTransform(matrix);
    const float* m = inverse.m;
    const float support = filter.support();
    const int64_t margin = int64_t(std::ceil(support));
    struct Tap {
        int64_t index;
        float weight;
    };
    const auto taps = [&](float position) {
        std::vector<Tap> list;
        float sum = 0;
        for (int64_t i = int64_t(position - support); i <= int64_t(position + support); ++i)
            if (const float w = filter.weight(position - float(i)); w > 0) {
                list.push_back({i, w});
                sum += w;
            }
        if (sum > 0.000001f && (sum < 0.99999f || double(sum) > 1.000001))
            for (Tap& tap : list) tap.weight /= sum;
        return list;
    };
    std::vector<float> out(size_t(outWidth) * outHeight * channels);
    for (int32_t row = 0; row < outHeight; ++row)
        for (int32_t column = 0; column < outWidth; ++column) {
            const float x = float(column), y = float(outHeight - 1 - row);
            const float g = m[0] * x + m[1] * y + m[4], f = m[2] * x + m[3] * y + m[5];
            const int64_t nx = int64_t(std::round(g)), ny = int64_t(std::round(f));
            float value[4] = {fill[0], fill[1], fill[2], fill[3]};
            if (nx >= -margin && nx < width + margin && ny >= -margin && ny < height + margin) {
                const std::vector<Tap> across = taps(g), down = taps(f);
                std::fill(value, value + 4, 0.0f);
                for (const Tap& v : down) {
                    float rowValue[4] = {fill[0], fill[1], fill[2], fill[3]};
                    if (v.index >= 0 && v.index < height) {
                        std::fill(rowValue, rowValue + 4, 0.0f);
                        for (const Tap& u : across)
                            for (uint64_t k = 0; k < channels; ++k) {
                                const bool in = u.index >= 0 && u.index < width;
                                const size_t at = (size_t(height - 1 - v.index) * width + size_t(u.index)) * channels + k;
                                rowValue[k] += u.weight * (in ? source[at] : fill[k]);
                            }
                    }
                    for (uint64_t k = 0; k < channels; ++k) value[k] += v.weight * rowValue[k];
                }
            }
            for (uint64_t k = 0; k < channels; ++k)
                out[(size_t(row) * outWidth + column) * channels + k] =
                    integer ? std::trunc(std::clamp(value[k], 0.0f, 255.0f)) : value[k];
        }
    return out;
}

} // namespace

// Quarter turns move pixels exactly (the filter is dropped), clockwise as
// displayed; four turns, or two flips, give the input back.
TEST(Warping, QuarterTurnsAndFlipsMovePixelsExactly) {
    for (uint64_t bits : {8, 16, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        auto source = makeBuffer(300, 130, 3, bits);  // more than one tile each way
        fill(*source, [&](int x, int y, int c) { return bits == 32 ? float(unique(x, y, c)) / 7.0f : float(unique(x, y, c) % 250); });
        const std::vector<float> in = samples(*source);

        auto once = turned(*source, 90);
        const std::vector<float> out = samples(*once);
        for (int32_t y : {0, 17, 129})
            for (int32_t x : {0, 150, 299})
                ASSERT_EQ(pixel(out, 130, 3, 129 - y, x), pixel(in, 300, 3, x, y)) << x << "," << y;

        auto twice = turned(*once, 90), thrice = turned(*twice, 90), back = turned(*thrice, 90);
        EXPECT_EQ(samples(*back), in);
        EXPECT_EQ(samples(*turned(*source, 180)), samples(*twice));
        EXPECT_EQ(samples(*turned(*source, 270)), samples(*thrice));
        EXPECT_EQ(samples(*turned(*source, 360)), in);

        auto flipped = makeBuffer(300, 130, 3, bits), restored = makeBuffer(300, 130, 3, bits);
        ASSERT_TRUE(flipHorizontal(*source, *flipped, 2, nullptr));
        EXPECT_EQ(pixel(samples(*flipped), 300, 3, 0, 5), pixel(in, 300, 3, 299, 5));
        ASSERT_TRUE(flipHorizontal(*flipped, *restored, 2, nullptr));
        EXPECT_EQ(samples(*restored), in);
        ASSERT_TRUE(flipVertical(*source, *flipped, 2, nullptr));
        EXPECT_EQ(pixel(samples(*flipped), 300, 3, 7, 0), pixel(in, 300, 3, 7, 129));
        ASSERT_TRUE(flipVertical(*flipped, *restored, 2, nullptr));
        EXPECT_EQ(samples(*restored), in);
    }
}

// Corners a rotation uncovers: the given colour, the colour of the source's
// top-left pixel (alpha from the given colour), or none at all when autocrop
// scales the picture over the whole destination.
TEST(Warping, CornerTreatments) {
    auto source = makeBuffer(64, 48, 4, 8);
    fill(*source, [](int x, int y, int c) { return x == 0 && y == 0 ? 10 * (c + 1) : 200; });
    const uint32_t colour = 0x99887766;  // channel 0 = 0x66 ... channel 3 = 0x99
    auto corner = [&](int32_t overflow) {
        auto out = makeBuffer(64, 48, 4, 8);
        EXPECT_TRUE(rotateImage(*source, *out, 30.0, "bell", overflow, colour, 2, nullptr));
        return pixel(samples(*out), 64, 4, 0, 0);
    };
    EXPECT_EQ(corner(backgroundColor), (std::vector<float>{0x66, 0x77, 0x88, 0x99}));
    EXPECT_EQ(corner(7), (std::vector<float>{0x66, 0x77, 0x88, 0x99}));
    EXPECT_EQ(corner(backgroundFromCorner), (std::vector<float>{10, 20, 30, 0x99}));
    EXPECT_EQ(corner(autocrop), (std::vector<float>{200, 200, 200, 200}));

    // Autocrop of a quarter turn into a destination of the source's shape
    // scales, so the filter stays: the result is no plain pixel move.
    auto grey = makeBuffer(40, 20, 1, 32);
    fill(*grey, [](int x, int, int) { return float(x % 2); });
    auto scaled = makeBuffer(40, 20, 1, 32);
    ASSERT_TRUE(rotateImage(*grey, *scaled, 90.0, "triangle", autocrop, 0, 2, nullptr));
    bool blended = false;
    for (float v : samples(*scaled)) blended |= v > 0.0f && v < 1.0f;
    EXPECT_TRUE(blended);
}

// A filtered warp of images larger than a tile, so that tiles lock only
// part of the source, gives every pixel as the definition does: inside,
// along the edges within the filter's margin and in the fill, for each
// channel count, float and 8-bit samples, a wide and a narrow filter, and
// on long sides, where Lanczos looks its weights up.
TEST(Warping, FilteredPixelsFollowTheDefinitionExactly) {
    const float angle = 0.0872665f, scale = 1.1f;
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const TransformMatrix matrix{{c, s, -s, c, 14.5f, -9.25f}};
    const float colour[4] = {30, 60, 90, 120};
    const auto check = [&](const char* name, uint64_t bits, uint64_t channels, int32_t width, int32_t height,
                           int32_t outWidth, int32_t outHeight) {
        SCOPED_TRACE(std::string(name) + ", " + std::to_string(bits) + " bits, " + std::to_string(channels) +
                     " channels, " + std::to_string(width) + " x " + std::to_string(height));
        auto source = makeBuffer(width, height, channels, bits);
        fill(*source, [](int x, int y, int k) { return (x * 37 + y * 91 + k * 53) % 251; });
        auto out = makeBuffer(outWidth, outHeight, channels, bits);
        const resample::Filter* filter = resample::findFilter(name);
        ASSERT_TRUE(worldTransform2D(*source, *out, matrix, filter, colour, 3, nullptr));
        const std::vector<float> expected = warpedByDefinition(samples(*source), width, height, channels, outWidth,
                                                               outHeight, matrix, *filter, colour, bits == 8);
        const std::vector<float> got = samples(*out);
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && ++differing <= 3)
                ADD_FAILURE() << "sample " << i << ": " << got[i] << " for " << expected[i];
        EXPECT_EQ(differing, 0u);
    };
    for (const char* name : {"lanczos", "triangle"})
        for (uint64_t bits : {32u, 8u})
            for (uint64_t channels = 1; channels <= 4; ++channels) check(name, bits, channels, 300, 200, 340, 240);
    check("lanczos", 32, 3, 1500, 12, 1660, 150);
    check("lanczos", 32, 3, 12, 1500, 150, 1660);
}

// A filtered pixel whose nearest source pixel lies just past the edge, within
// the filter's margin, blends with the fill colour; farther out it is fill.
TEST(Warping, SoftEdgesWithinTheMargin) {
    auto source = makeBuffer(4, 2, 1, 32);
    fill(*source, [](int, int, int) { return 200.0f; });
    auto out = makeBuffer(8, 2, 1, 32);
    const TransformMatrix shift{{1, 0, 0, 1, 2.5f, 0}};
    const float black[4] = {0, 0, 0, 0};
    ASSERT_TRUE(worldTransform2D(*source, *out, shift, resample::findFilter("triangle"), black, 1, nullptr));
    const std::vector<float> row = samples(*out);
    EXPECT_EQ(std::vector<float>(row.begin(), row.begin() + 8), (std::vector<float>{0, 0, 100, 200, 200, 200, 100, 0}));
}

TEST(Warping, SingularMatrixThrowsAndWritesNothing) {
    auto source = makeBuffer(8, 8, 1, 8);
    auto out = makeBuffer(8, 8, 1, 8);
    fill(*out, [](int, int, int) { return 5; });
    try {
        worldTransform2D(*source, *out, TransformMatrix{{0, 0, 0, 0, 1, 1}}, nullptr, nullptr, 2, nullptr);
        FAIL() << "no exception";
    } catch (const ImageResampleException& e) {
        EXPECT_STREQ(e.what(), "inverse matrix : division by zero");
    }
    for (float v : samples(*out)) ASSERT_EQ(v, 5.0f);
}

namespace {

// A buffer over caller memory whose tiles right of x = 128 cannot be locked.
class HalfLockableBuffer : public StandardImageBuffer {
public:
    HalfLockableBuffer(std::vector<uint8_t>& memory, int32_t width, int32_t height)
        : StandardImageBuffer(memory.data(), width, height, 1, 8, 1, 1, "half", rowOrderTopDown, 0, 0) {}
    LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) override {
        return x >= 128 ? nullptr : StandardImageBuffer::lock(x, y, width, height, mode);
    }
};

} // namespace

// A destination tile that cannot be locked is skipped and fails the call;
// the other tiles are done.
TEST(Warping, AFailedTileLockFailsTheCall) {
    auto source = makeBuffer(256, 8, 1, 8);
    fill(*source, [](int, int, int) { return 7; });
    std::vector<uint8_t> memory(256 * 8, 1);
    HalfLockableBuffer out(memory, 256, 8);
    EXPECT_FALSE(flipHorizontal(*source, out, 2, nullptr));
    EXPECT_EQ(memory[0], 7);
    EXPECT_EQ(memory[200], 1);
}

namespace {

struct WarpingClients : ::testing::Test {
    void SetUp() override {
        hssdk::imageBufferServices = &imageBufferServices();
        hssdk::imageWarpingServices = &imageWarpingServices();
    }
    void TearDown() override { setCpuCount(4); }

    static hssdk::ImageBuffer client(int32_t width, int32_t height, uint64_t bits) {
        return hssdk::ImageBuffer(width, height, 1, bits, bits == 32 ? 3 : 1, 1, "client", nullptr, 0);
    }
    static ImageBuffer& object(const hssdk::ImageBuffer& buffer) {
        return *static_cast<ImageBuffer*>(static_cast<helioscribe::system::CountedRefBlock*>(buffer.handle)->object);
    }
};

} // namespace

// The table's entries through the SDK client: checks first, then the
// operation; 1 for success, 0 for every refusal.
TEST_F(WarpingClients, EntriesCheckTheirBuffersAndAnswerTruthValues) {
    hssdk::ImageBuffer source = client(6, 4, 8), same = client(6, 4, 8), small = client(3, 2, 8),
                       wide = client(6, 4, 16), turned = client(4, 6, 8);
    fill(object(source), [](int x, int y, int) { return x + 10 * y; });
    const std::vector<float> in = samples(object(source));

    // Equal sizes copy, whatever the filter name.
    EXPECT_TRUE(hssdk::ImageWarping::resample(source, same, 1.0, "no such filter", nullptr));
    EXPECT_EQ(samples(object(same)), in);
    EXPECT_TRUE(hssdk::ImageWarping::resample(source, small, 1.0, "cubic-bspline", nullptr));
    EXPECT_FALSE(hssdk::ImageWarping::resample(source, small, 1.0, "no such filter", nullptr));
    EXPECT_FALSE(hssdk::ImageWarping::resample(source, wide, 1.0, "bell", nullptr));
    EXPECT_FALSE(hssdk::ImageWarping::resample(source, source, 1.0, "bell", nullptr));

    // Rotation with no filter name samples nearest neighbour; without
    // "cpu.count" it still has a worker.
    setCpuCount(0);
    EXPECT_TRUE(hssdk::ImageWarping::rotate(source, turned, 90.0, nullptr, backgroundColor, 0, nullptr));
    EXPECT_EQ(pixel(samples(object(turned)), 4, 1, 3, 0), pixel(in, 6, 1, 0, 0));
    EXPECT_FALSE(hssdk::ImageWarping::rotate(source, wide, 90.0, nullptr, backgroundColor, 0, nullptr));

    // Only mode 1 flips top-bottom.
    for (int32_t mode : {0, 2, -1, 1}) {
        EXPECT_TRUE(hssdk::ImageWarping::mirror(source, same, mode, nullptr));
        const std::vector<float> out = samples(object(same));
        if (mode == 1)
            EXPECT_EQ(pixel(out, 6, 1, 0, 0), pixel(in, 6, 1, 0, 3));
        else
            EXPECT_EQ(pixel(out, 6, 1, 0, 0), pixel(in, 6, 1, 5, 0)) << "mode " << mode;
    }
    EXPECT_EQ(imageWarpingServices().mirror(nullptr, same.handle, 0, nullptr, nullptr), 0);
}
