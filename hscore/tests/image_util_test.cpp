// The "hssdk::ImageUtil" table through the SDK facade that every other
// deliverable uses: each slot reaches its own operation, refusals answer
// false, and handles, rectangles, curves and progress objects cross as the
// operations expect them.

#include "helioscribe/curve/CurveServices.h"
#include "helioscribe/image/DisplayBufferUtilServices.h"
#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/ImageUtilServices.h"
#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/image/Resample.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/Curve.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageUtil.h"

#include "ops_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

static_assert(sizeof(hssdk::ImageUtilServices) == 15 * sizeof(void*));

struct ImageUtilClient : ::testing::Test {
    void SetUp() override {
        hssdk::imageBufferServices = &imageBufferServices();
        hssdk::imageUtilServices = &imageUtilServices();
        hssdk::displayBufferUtilServices = &displayBufferUtilServices();
        hssdk::curveServices = &helioscribe::curve::curveServices();
        hssdk::discreteCurveServices = &helioscribe::curve::discreteCurveServices();
    }

    static hssdk::ImageBuffer client(int32_t width, int32_t height, uint64_t channels, uint64_t bits) {
        return hssdk::ImageBuffer(width, height, channels, bits, bits == 32 ? 3 : 1, channels >= 3 ? 2 : 1,
                                  "client", nullptr, 0);
    }
    static hssdk::ImageBuffer display(int32_t width, int32_t height) {
        return hssdk::ImageBuffer(displayBufferUtilServices().create(width, height));
    }
    static ImageBuffer& object(const hssdk::ImageBuffer& buffer) {
        return *static_cast<ImageBuffer*>(static_cast<helioscribe::system::CountedRefBlock*>(buffer.handle)->object);
    }
    static hssdk::Curve discreteCurve(std::vector<double> values) {
        return hssdk::Curve(hssdk::discreteCurveServices->createFromValues(values.data(), values.size()));
    }
    static std::vector<double> valuesOf(const hssdk::Curve& curve) {
        const uint64_t n = hssdk::discreteCurveServices->getSize(curve.handle);
        const double* data = hssdk::discreteCurveServices->getData(curve.handle);
        return std::vector<double>(data, data + n);
    }
};

// Region function of the run tests: counts its calls in the context and the
// pixels it saw in its worker's reduction copy.
void countRegion(hssdk::RegionJob* job) {
    auto* record = reinterpret_cast<RegionJob*>(job);
    static_cast<std::atomic<int>*>(record->context)->fetch_add(1);
    *static_cast<int64_t*>(record->reductionData) += int64_t(record->width) * record->height;
}

void sumCopies(RegionReductionSummary* summary) {
    for (uint64_t i = 0; i < summary->count; ++i)
        *static_cast<int64_t*>(summary->result) += *static_cast<const int64_t*>(summary->copies[i]);
}

struct CancelledProgress : hssdk::Progress {
    void begin() override {}
    void end() override {}
    void cancel() override {}
    void setText(const char*) override {}
    const char* getText() override { return ""; }
    float getProgress() override { return 0; }
    void setProgress(float) override {}
    void addProgress(float) override {}
    bool isCancelled() override { return true; }
    bool isCancelable() override { return true; }
};

} // namespace

TEST_F(ImageUtilClient, TableIsRegisteredUnderItsName) {
    EXPECT_EQ(helioscribe::system::NamingService::instance()->lookup("hssdk::ImageUtil"), &imageUtilServices());
}

// Slots 0 to 4: the conversion parameters reach the converters, null
// handles and mismatched buffers are refused without writing anything.
TEST_F(ImageUtilClient, CopyImportScaleAndPhotometricConversion) {
    hssdk::ImageBuffer source = client(6, 4, 1, 8), same = client(6, 4, 1, 8), deep = client(6, 4, 1, 16);
    fill(object(source), [](int x, int y, int) { return 1 + x + 10 * y; });
    const std::vector<float> in = samples(object(source));
    fill(object(same), [](int, int, int) { return 7; });
    const hssdk::ImageUtilServices& table = imageUtilServices();

    EXPECT_EQ(table.copy(source.handle, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(table.copy(nullptr, nullptr, same.handle, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(samples(object(same)), std::vector<float>(24, 7));
    const ImageRect part{2, 1, 4, 3}, at{0, 0, 6, 4};
    ASSERT_TRUE(hssdk::ImageUtil::copy(source, reinterpret_cast<const hssdk::ImageRect*>(&part), same,
                                       reinterpret_cast<const hssdk::ImageRect*>(&at), nullptr, 0, 0));
    const std::vector<float> copied = samples(object(same));
    EXPECT_EQ(copied[0], in[6 + 2]);
    EXPECT_EQ(copied[6 + 1], in[12 + 3]);

    // Exposure and offset reach the float-to-display converter: (0.1 +
    // 0.15) x 2 is half of full scale.
    hssdk::ImageBuffer grey = client(1, 1, 3, 32), screen = display(1, 1);
    setSamples(object(grey), {0.1f, 0.1f, 0.1f});
    ASSERT_TRUE(hssdk::ImageUtil::copy(grey, nullptr, screen, nullptr, nullptr, 1.0f, 0.15f));
    uint8_t bgra[4] = {};
    ASSERT_TRUE(object(screen).read(0, 0, 1, 1, bgra, 0));
    EXPECT_NEAR(bgra[1], 127.5, 1.0);

    // Import from caller memory into a rectangle of the buffer.
    uint16_t pixels[2] = {500, 600};
    const BufferDescriptor descriptor{2, 1, 1, 1, 16, sampleFormatUnsigned, "", rowOrderTopDown, 4, 2, 0};
    const LockedRegion region{pixels, 0, 0, 0, 2, 1, &descriptor};
    const ImageRect target{4, 3, 6, 4};
    EXPECT_EQ(imageUtilServices().importRegion(reinterpret_cast<const hssdk::LockedRegion*>(&region), nullptr,
                                               nullptr, nullptr, 0, 0),
              0);
    ASSERT_TRUE(hssdk::ImageUtil::importRegion(reinterpret_cast<const hssdk::LockedRegion*>(&region), deep,
                                               reinterpret_cast<const hssdk::ImageRect*>(&target), nullptr, 0, 0));
    EXPECT_EQ(samples(object(deep))[22], 500);
    EXPECT_EQ(samples(object(deep))[23], 600);

    // Slot 0 converts a described pair of regions and answers true even
    // where the converter refused.
    uint8_t bytes[2] = {10, 20}, converted[2] = {0, 0};
    const BufferDescriptor byteRows{2, 1, 1, 1, 8, sampleFormatUnsigned, "", rowOrderTopDown, 2, 1, 0};
    const LockedRegion from{bytes, 0, 0, 0, 2, 1, &byteRows}, to{converted, 0, 0, 0, 2, 1, &byteRows},
        narrow{converted, 1, 0, 0, 1, 1, &byteRows};
    PixelConversion conversion{0, 0, nullptr, &from, &to};
    EXPECT_FALSE(hssdk::ImageUtil::convertRegion(nullptr));
    ASSERT_TRUE(hssdk::ImageUtil::convertRegion(reinterpret_cast<const hssdk::PixelConversion*>(&conversion)));
    EXPECT_EQ(converted[1], 20);
    conversion.destination = &narrow;
    EXPECT_TRUE(hssdk::ImageUtil::convertRegion(reinterpret_cast<const hssdk::PixelConversion*>(&conversion)));

    // Scaling needs equal sample layouts; equal rectangles copy; display
    // buffers are scaled by the display buffer copy.
    EXPECT_FALSE(hssdk::ImageUtil::scale(source, nullptr, deep, nullptr));
    hssdk::ImageBuffer again = client(6, 4, 1, 8);
    ASSERT_TRUE(hssdk::ImageUtil::scale(source, nullptr, again, nullptr));
    EXPECT_EQ(samples(object(again)), in);
    hssdk::ImageBuffer big = display(4, 4), small = display(2, 2);
    ASSERT_TRUE(hssdk::displayBufferUtilServices->fill(big.handle, 0x00336699));
    ASSERT_TRUE(hssdk::ImageUtil::scale(big, nullptr, small, nullptr));
    ASSERT_TRUE(object(small).read(1, 1, 1, 1, bgra, 0));
    EXPECT_EQ(bgra[0], 0x33);
    EXPECT_EQ(bgra[2], 0x99);

    // Grey from RGB, and never within one buffer.
    hssdk::ImageBuffer rgb = client(2, 1, 3, 32), luminance = client(2, 1, 1, 32);
    setSamples(object(rgb), {1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(hssdk::ImageUtil::convertPhotometric(rgb, 2, rgb, 1, nullptr));
    ASSERT_TRUE(hssdk::ImageUtil::convertPhotometric(rgb, 2, luminance, 1, nullptr));
    EXPECT_EQ(samples(object(luminance)), (std::vector<float>{0.3f, 0.11f}));
}

// Slots 5 to 7, 13 and 14: the measurements and the two exposure kernels,
// which share one signature and so could trade places unnoticed.
TEST_F(ImageUtilClient, MeasurementAndExposure) {
    hssdk::ImageBuffer image = client(3, 1, 3, 32);
    setSamples(object(image), {1, 1, 1, 0, 0, 0, 8, 8, 8});
    double minimum = 0, maximum = 0;
    hssdk::ImageUtil::getLuminanceRange(image, minimum, maximum);
    EXPECT_NEAR(minimum, 0.99939385, 1e-7);
    EXPECT_NEAR(maximum, 8 * 0.99939385, 1e-6);
    EXPECT_DOUBLE_EQ(hssdk::ImageUtil::getDynamicRange(image), 8.0);
    const float pixels[] = {-1, 0, 2};
    hssdk::ImageUtil::getLuminanceRange(pixels, 0, 3, 1, 1, minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 2);

    const float rgba[] = {0.5f, 1, 2, 0.3f};
    float out[4];
    hssdk::ImageUtil::applyExposure(rgba, 0, out, 0, 1, 1, 4, 1.0f, 0.0f);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 4, 0.3f}));
    hssdk::ImageUtil::applyLuminanceExposure(rgba, 0, out, 0, 1, 1, 4, 1.0f, 0.0f);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 2, 0.3f}));
}

// Slot 8 over the buffers of the handles, with and without a progress
// object, and a reduction per worker.
TEST_F(ImageUtilClient, RegionRuns) {
    hssdk::ImageBuffer image = client(300, 200, 1, 8);
    const int32_t regionSize[2] = {64, 64};
    std::atomic<int> calls{0};
    int64_t pixels = 0;
    const int64_t zero = 0;
    const RegionReduction reduction{&pixels, sizeof(int64_t), &zero, sumCopies};
    const auto* sdkReduction = reinterpret_cast<const hssdk::RegionReduction*>(&reduction);

    ASSERT_TRUE(hssdk::ImageUtil::forEachRegion({image}, countRegion, &calls, nullptr, 0, nullptr, nullptr,
                                                regionSize, sdkReduction));
    EXPECT_EQ(calls.load(), 5 * 4);
    EXPECT_EQ(pixels, 300 * 200);

    // A cancelled run calls nothing and still succeeds.
    CancelledProgress cancelled;
    calls = 0;
    EXPECT_TRUE(hssdk::ImageUtil::forEachRegion({image}, countRegion, &calls, &cancelled, 0, nullptr, nullptr,
                                                regionSize, sdkReduction));
    EXPECT_EQ(calls.load(), 0);

    // A null first buffer runs nothing.
    void* const none[] = {nullptr};
    EXPECT_EQ(imageUtilServices().forEachRegion(1, none, countRegion, &calls, nullptr, nullptr, 0, nullptr, nullptr,
                                                nullptr, sdkReduction),
              0);
}

// Slots 9 and 10: the block the float-to-display converters read, field by
// field in memory order.
TEST_F(ImageUtilClient, DisplayLookupBlock) {
    EXPECT_EQ(hssdk::ImageUtil::createDisplayCurves(1.0), nullptr);
    hssdk::ImageUtil::destroyDisplayCurves(nullptr);

    hssdk::DisplayLookup* lookup = hssdk::ImageUtil::createDisplayCurves(2.2);
    ASSERT_NE(lookup, nullptr);
    const auto* words = reinterpret_cast<const uint64_t*>(lookup);
    EXPECT_EQ(words[0], 16384u);
    EXPECT_EQ(words[1], 16384u);
    EXPECT_EQ(words[2], uint64_t(1) << 25);
    double reserved;
    std::memcpy(&reserved, &words[3], sizeof reserved);
    EXPECT_EQ(reserved, 0.0);
    EXPECT_EQ(words[4], 3u);
    const auto* pointers = reinterpret_cast<const uint8_t* const*>(words);
    EXPECT_EQ(reinterpret_cast<const void*>(words[5]), &pointers[7]);
    EXPECT_EQ(reinterpret_cast<const void*>(words[6]), &pointers[10]);
    const uint8_t* coarse = reinterpret_cast<const uint8_t*>(&pointers[13]);
    const uint8_t* fine = coarse + 16384;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pointers[7 + i], coarse) << i;
        EXPECT_EQ(pointers[10 + i], fine) << i;
    }
    // The coarse table spans the whole display range, the fine table only
    // the darkest 1/2048 of it.
    EXPECT_EQ(coarse[0], 0);
    EXPECT_EQ(coarse[16383], 255);
    EXPECT_EQ(fine[0], 0);
    EXPECT_NEAR(fine[16383], 255 * std::pow(16383.0 / 33554431.0, 1 / 2.2), 1.0);
    EXPECT_NEAR(coarse[8], fine[16383], 1.0);
    hssdk::ImageUtil::destroyDisplayCurves(lookup);
}

// Slots 11 and 12 fill the callers' own discrete curves in place; other
// curve types are left alone.
TEST_F(ImageUtilClient, TransferCurvesFillTheCallersCurves) {
    hssdk::Curve empty = discreteCurve({}), longer = discreteCurve({9, 9, 9, 9, 9});
    const double square[] = {0, 0, 1};
    hssdk::Curve polynomial(helioscribe::curve::polynomialCurveServices().createFromCoefficients(square, 3));
    hssdk::ImageUtil::makeGammaCurves({empty, polynomial, longer}, 2.2, 3);
    const double middle = std::pow(0.5, 1 / 2.2);
    EXPECT_EQ(valuesOf(empty), (std::vector<double>{0, middle, 1}));
    EXPECT_EQ(valuesOf(longer), (std::vector<double>{0, middle, 1, 9, 9}));
    EXPECT_EQ(polynomial.evaluate(0.5), 0.25);

    hssdk::ImageUtil::makeRec709Curves({empty}, 2.0, 3);
    const std::vector<double> rec = valuesOf(empty);
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0], 0.0);
    EXPECT_NEAR(rec[1], 1.099 * std::pow(0.5, 0.45) - 0.099, 1e-15);
    EXPECT_NEAR(rec[2], 1.0, 1e-15);
}
