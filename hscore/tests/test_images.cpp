/*
 * Builds in-memory images in a given pixel format and runs conversions between them for tests. A
 * TestImage fills its descriptor from layoutOf and points its region at its own buffer;
 * convertWith and convert wrap two such images in a PixelConversion, one for a converter handed
 * in, the other for convertPixels. The converters are registered before the first test, in a state
 * that depends on a command line switch.
 */
#include "test_images.h"

#include "helioscribe/system/Environment.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace helioscribe::image::test {

Layout layoutOf(PixelFormatCode code) {
    const uint64_t u = sampleFormatUnsigned, f = sampleFormatFloat;
    switch (code) {
    case 1: return {1, 1, u, 0};
    case 2: return {1, 2, u, 0};
    case 3: return {1, 4, u, 0};
    case 4: return {1, 6, u, 0};
    case 5: return {1, 8, u, 0};
    case 6: return {2, 8, u, 0};
    case 7: return {1, 10, u, 0};
    case 8: return {1, 12, u, 0};
    case 9: return {1, 14, u, 0};
    case 10: return {1, 16, u, 0};
    case 11: return {2, 16, u, 0};
    case 12: return {1, 24, u, 0};
    case 13: return {1, 32, u, 0};
    case 14: return {2, 32, u, 0};
    case 15: return {1, 32, f, 0};
    case 16: return {2, 32, f, 0};
    case 18: return {3, 2, u, 0};
    case 19: return {3, 4, u, 0};
    case 20: return {3, 8, u, 0};
    case 21: return {4, 8, u, 0};
    case 22: return {4, 8, u, photometricDisplay};
    case 23: return {3, 10, u, 0};
    case 24: return {3, 12, u, 0};
    case 25: return {3, 14, u, 0};
    case 26: return {3, 16, u, 0};
    case 27: return {4, 16, u, 0};
    case 28: return {3, 24, u, 0};
    case 29: return {3, 32, u, 0};
    case 30: return {3, 32, f, 0};
    case 31: return {4, 32, f, 0};
    // Reached by codes without a case, such as 17: five channels, a layout that no case above
    // returns.
    default: return {5, 8, u, 0};
    }
}

TestImage::TestImage(PixelFormatCode code, int32_t width, int32_t height, int64_t rowSkip, uint8_t fill) {
    const Layout l = layoutOf(code);
    descriptor.width = width;
    descriptor.height = height;
    descriptor.photometric = l.photometric;
    descriptor.channels = l.channels;
    descriptor.bitsPerSample = l.bits;
    descriptor.sampleFormat = l.sampleFormat;
    descriptor.name = "";
    descriptor.flag = code == pixelFormatDisplay ? rowOrderBottomUp : rowOrderTopDown;
    descriptor.bytesPerPixel = l.channels * bytesPerSample(l.bits);
    descriptor.rowPadding = 0;
    descriptor.bytesPerRow = descriptor.bytesPerPixel * uint64_t(width);
    regionRecord.rowSkip = rowSkip;
    regionRecord.width = width;
    regionRecord.height = height;
    // The region points into this same object, at its descriptor and its buffer, so a
    // member-by-member copy would still refer to the original.
    regionRecord.descriptor = &descriptor;
    // The extra byte keeps the vector non-empty even at zero height. The data pointer is taken
    // only afterwards, because assign may move the buffer.
    bytes.assign(size_t(rowStride() * height) + 1, fill);
    regionRecord.data = bytes.data();
}

int32_t convertWith(PixelConverter converter, const TestImage& source, TestImage& destination, float exposure,
                    float offset, const DisplayLookup* lookup) {
    // The conversion holds pointers to the two regions, so both images must live until the call
    // returns.
    const PixelConversion c{exposure, offset, lookup, &source.region(), &destination.region()};
    return converter(&c);
}

int32_t convert(const TestImage& source, TestImage& destination, float exposure, float offset,
                const DisplayLookup* lookup) {
    const PixelConversion c{exposure, offset, lookup, &source.region(), &destination.region()};
    return convertPixels(c);
}

namespace {
// "--sse2-converters" on the command line stands for a process that
// inherited "helio.sse2.support=1"; without it the variable is absent.
const bool startedWithSse2 = std::string(GetCommandLineA()).find("--sse2-converters") != std::string::npos;

// What the core plug-in's initialisation does once per process.
class RegisteredConverters : public ::testing::Environment {
public:
    void SetUp() override { restoreRegisteredConverters(); }
};
// Runs during static initialisation, so the framework knows the environment before the tests
// start. GoogleTest then owns the object and deletes it.
const auto* registered = ::testing::AddGlobalTestEnvironment(new RegisteredConverters);
} // namespace

bool runStartedWithSse2() { return startedWithSse2; }

void restoreRegisteredConverters() {
    // The variable is set first, so that both calls below run with the value the process is meant
    // to have started with.
    system::putEnvironment(startedWithSse2 ? "helio.sse2.support=1" : "helio.sse2.support=");
    storeLoadTimeConverters();
    registerPixelConverters();
}

} // namespace helioscribe::image::test
