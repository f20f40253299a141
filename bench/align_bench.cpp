// qorvex's image alignment on a synthetic exposure series with known shifts:
// a scene of smooth shapes and sharp-edged blocks over a radiance range of
// 2^14, photographed with exposure times four times apart (the darkest frame
// just below full well, the brightest mostly clipped), each frame moved by its own
// shift and given a little noise. Prints the time of estimateShifts (best of
// three) and every shift found next to the truth; with a folder, also writes
// the frames as binary PPM files (frame-0.ppm, ...) and truth.txt for the
// OpenCV comparison (align_opencv.sh).
// Usage: align_bench [width height frames [folder]]   (default 4000 3000 6)
//        align_bench --raw width height frame.raw ...  (8-bit RGB rows, the
//        darkest frame first): prints the time and "frame i: x y" per frame
//        (align_samples.py runs it on the sample series).
// Run from build/bench: the plug-ins are loaded from ../out.

#include "../programs/qorvex/tests/RowSource.h"

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/qorvex/ImageAlignment.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace helioscribe;

namespace {

// Scene radiance in [1, 2^14] at any (x, y), scaled to the image size.
double radiance(double x, double y, int width) {
    const double s = 4000.0 / width;
    x *= s;
    y *= s;
    const int bx = int(std::floor(x / 37)), by = int(std::floor(y / 29));
    uint32_t hash = uint32_t(bx) * 73856093u ^ uint32_t(by) * 19349663u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    const double smooth = std::sin(0.0031 * x + 0.4) + std::sin(0.0023 * y + 1.3) + 0.7 * std::sin(0.0017 * (x + y)) +
                          0.5 * std::sin(0.011 * x - 0.007 * y);
    const double stops = 7 + 1.6 * smooth + double(hash % 100) / 40 - 1.25;
    return std::exp2(std::clamp(stops, 0.0, 14.0));
}

// Best of three runs of estimateShifts over the sources; the records of the
// last run stay for their shifts.
double timeAlignment(std::vector<testing::RowSource>& sources, std::vector<qorvex::ExposureImage>& records) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        records.clear();
        for (testing::RowSource& source : sources) records.push_back(source.record());
        const auto start = std::chrono::steady_clock::now();
        qorvex::estimateShifts(records, 0);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int alignRawFrames(int argc, char** argv) {
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    std::vector<testing::RowSource> sources;
    for (int i = 4; i < argc; ++i) {
        std::vector<uint8_t> bytes(size_t(width) * height * 3);
        FILE* file = std::fopen(argv[i], "rb");
        if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fprintf(stderr, "can't read %s\n", argv[i]);
            return 1;
        }
        std::fclose(file);
        sources.emplace_back(width, height, [&bytes, width](int x, int y, int c) {
            return bytes[(size_t(y) * width + x) * 3 + c];
        });
    }
    std::vector<qorvex::ExposureImage> records;
    std::printf("time %.4f\n", timeAlignment(sources, records));
    for (size_t i = 0; i < records.size(); ++i)
        std::printf("frame %zu: %d %d\n", i, records[i].shiftX, records[i].shiftY);
    return 0;
}

int synthetic(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 4000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 6;
    const char* folder = argc > 4 ? argv[4] : nullptr;

    // Shifts against the last frame, up to 20 pixels. Exposures four times
    // apart; the darkest frame just keeps the brightest radiance below full
    // well (a series that covers the scene), so the brightest is mostly clipped.
    std::mt19937 random(2026);
    std::vector<qorvex::Shift> truth(frames);
    for (int i = 0; i + 1 < frames; ++i) truth[i] = {int(random() % 41) - 20, int(random() % 41) - 20};
    std::vector<testing::RowSource> sources;
    for (int i = 0; i < frames; ++i) {
        const double exposure = std::pow(4.0, i) * 0.98 / 16384;
        std::normal_distribution<double> noise(0.0, 0.6);
        std::mt19937 pixelRandom(i);
        // Frame content moved by -shift, so that the shift lays it back.
        const qorvex::Shift moved = truth[i];
        sources.emplace_back(width, height, [&, exposure, moved](int x, int y, int c) {
            const double signal = radiance(x + moved.x, y + moved.y, width) * exposure * (1.0 + 0.08 * (c - 1));
            const double level = 255 * std::pow(std::min(signal, 1.0), 1 / 2.2) + noise(pixelRandom);
            return uint8_t(std::clamp(std::lround(level), 0L, 255L));
        });
    }

    std::vector<qorvex::ExposureImage> records;
    const double best = timeAlignment(sources, records);
    std::printf("qorvex estimateShifts, %d frames of %dx%d: %.3f s\n", frames, width, height, best);
    int exact = 0;
    for (int i = 0; i < frames; ++i) {
        const bool hit = records[i].shiftX == truth[i].x && records[i].shiftY == truth[i].y;
        exact += hit;
        std::printf("  frame %d: found (%d, %d), true (%d, %d)%s\n", i, records[i].shiftX, records[i].shiftY,
                    truth[i].x, truth[i].y, hit ? "" : "  MISSED");
    }
    std::printf("  exact: %d of %d\n", exact, frames);

    if (folder) {
        for (int i = 0; i < frames; ++i) {
            const std::string path = std::string(folder) + "/frame-" + std::to_string(i) + ".ppm";
            FILE* file = std::fopen(path.c_str(), "wb");
            if (!file) {
                std::fprintf(stderr, "can't write %s\n", path.c_str());
                return 1;
            }
            std::fprintf(file, "P6\n%d %d\n255\n", width, height);
            for (const std::vector<uint8_t>& row : sources[i].rows) std::fwrite(row.data(), 1, row.size(), file);
            std::fclose(file);
        }
        FILE* file = std::fopen((std::string(folder) + "/truth.txt").c_str(), "w");
        for (const qorvex::Shift& shift : truth) std::fprintf(file, "%d %d\n", shift.x, shift.y);
        std::fclose(file);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    plugin::Registry registry;
    plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, "../out", nullptr);
    plugin::loadProgramPlugIns("hscore*", "1.0", registry, "../out", nullptr);
    const bool raw = argc > 4 && std::string(argv[1]) == "--raw";
    const int result = raw ? alignRawFrames(argc, argv) : synthetic(argc, argv);
    registry.unloadAll();
    hssdk::bindServices();
    return result;
}
