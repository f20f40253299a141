// Single-threaded throughput of the main pixel conversions on a 4096 x 4096
// image, as megapixels per second and as a fraction of memcpy bandwidth
// over the same source and destination bytes, measured in the same run.
// Usage: convert_bench [plain|sse2]   (default: both sets)
#include "helioscribe/image/PixelConverters.h"
#include "helioscribe/system/Memory.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace helioscribe::image;

namespace {

// Measures each converter against a memcpy that moves the same total of bytes. runSet fills the
// source images and picks the converters, run times the copy and then the conversion through
// bestSeconds, and main chooses which sets to go through. All images share this side length, so
// one pixel count serves every rate.
constexpr int32_t side = 4096;
constexpr int repeats = 5;

// Owns its pixels and describes them to the converters through region, with rows packed without
// gaps.
struct Image {
    BufferDescriptor descriptor{};
    LockedRegion region{};
    uint8_t* bytes = nullptr;
    uint64_t size = 0;

    Image(uint64_t channels, uint64_t bits, uint64_t sampleFormat, uint64_t photometric) {
        descriptor.width = side;
        descriptor.height = side;
        descriptor.channels = channels;
        descriptor.bitsPerSample = bits;
        descriptor.sampleFormat = sampleFormat;
        descriptor.photometric = photometric;
        descriptor.name = "";
        descriptor.bytesPerPixel = channels * bytesPerSample(bits);
        descriptor.bytesPerRow = descriptor.bytesPerPixel * side;
        size = descriptor.bytesPerRow * side;
        bytes = static_cast<uint8_t*>(helioscribe::system::alignedAlloc(size, 64));
        region = {bytes, 0, 0, 0, side, side, &descriptor};
    }
    ~Image() { helioscribe::system::alignedFree(bytes); }
    // A copy would free the same bytes twice, and its region would still point at the other
    // object's descriptor.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

template <class F>
double bestSeconds(F&& f) {
    // Starts above any real time, so the first run replaces it. Taking the minimum drops runs
    // slowed by page faults or other work, but f must be repeatable on the same data.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = s < best ? s : best;
    }
    return best;
}

void run(const char* name, PixelConverter converter, Image& source, Image& destination, float exposure,
         const DisplayLookup* lookup) {
    // memcpy moving as many bytes as the conversion reads and writes:
    // (source + destination) / 2 bytes read and as many written.
    const uint64_t copyBytes = (source.size + destination.size) / 2;
    // For 8-bit RGB to float, (3 + 12) / 2 = 7.5 bytes a pixel are copied, 125829120 in all.
    uint8_t* from = static_cast<uint8_t*>(helioscribe::system::alignedAlloc(copyBytes, 64));
    uint8_t* to = static_cast<uint8_t*>(helioscribe::system::alignedAlloc(copyBytes, 64));
    // Touching both blocks first keeps the cost of mapping fresh pages out of the copy's time.
    std::memset(from, 1, copyBytes);
    std::memset(to, 2, copyBytes);
    const double copySeconds = bestSeconds([&] { std::memcpy(to, from, copyBytes); });
    helioscribe::system::alignedFree(from);
    helioscribe::system::alignedFree(to);
    const PixelConversion job{exposure, 0.0f, lookup, &source.region, &destination.region};
    const double seconds = bestSeconds([&] { converter(&job); });
    const double megapixels = double(side) * side / 1e6;
    // A conversion of 40 ms beside a memcpy of 20 ms shows 0.50 and about 419 MP/s.
    std::printf("  %-42s %8.1f MP/s  %5.2f of memcpy (%.1f ms, memcpy %.1f ms)\n", name, megapixels / seconds,
                copySeconds / seconds, seconds * 1e3, copySeconds * 1e3);
}

void runSet(ConverterSet set) {
    std::printf("%s set\n", set == ConverterSet::sse2 ? "SSE2" : "plain");
    // The fixed seed gives both sets the same input, so their lines can be compared.
    std::mt19937 random(7);
    Image rgb8(3, 8, sampleFormatUnsigned, 2), rgbF(3, 32, sampleFormatFloat, 2), display(4, 8, 1, 3);
    Image rgb16(3, 16, sampleFormatUnsigned, 2), rgb8Out(3, 8, sampleFormatUnsigned, 2);
    for (uint64_t i = 0; i < rgb8.size; ++i) rgb8.bytes[i] = uint8_t(random());
    for (uint64_t i = 0; i < rgb16.size; ++i) rgb16.bytes[i] = uint8_t(random());
    float* f = reinterpret_cast<float*>(rgbF.bytes);
    // Floats are drawn as values because random bytes would also form NaNs and infinities.
    std::uniform_real_distribution<float> values(0.0f, 1.2f);
    for (uint64_t i = 0; i < rgbF.size / 4; ++i) f[i] = values(random);
    // The job only points at the curves, so they must live until the last run that uses them.
    DisplayCurveSet* curves = createDisplayCurves(2.2);

    run("8-bit RGB to float RGB", floatFamilyConverter(set, floatFamilyRgb8ToRgbFloat, 20, 30), rgb8, rgbF, 0, nullptr);
    run("float RGB to 8-bit RGB, exposure +0.5", floatFamilyConverter(set, floatFamilyRgbFloatToRgb8, 30, 20), rgbF,
        rgb8Out, 0.5f, nullptr);
    run("float RGB to display BGRA, gamma 2.2 lookup", floatFamilyConverter(set, floatFamilyRgbFloatToDisplay, 30, 22),
        rgbF, display, 0.0f, curves);
    // Same converter as the run before, so the difference between the two lines is the cost of the
    // lookup.
    run("float RGB to display BGRA, no lookup", floatFamilyConverter(set, floatFamilyRgbFloatToDisplay, 30, 22), rgbF,
        display, 0.0f, nullptr);
    run("16-bit RGB to 8-bit RGB (integer)", getPixelConverter(26, 20), rgb16, rgb8Out, 0, nullptr);
    destroyDisplayCurves(curves);
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    std::printf("%d x %d pixels, one thread, best of %d\n", side, side, repeats);
    // Each name skips the other set; any other word, or none, runs both.
    if (which != "sse2") runSet(ConverterSet::plain);
    if (which != "plain") runSet(ConverterSet::sse2);
    return 0;
}
