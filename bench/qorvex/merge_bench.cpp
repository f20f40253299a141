// Runs the qorvex analysis on one exposure series and writes the merge as a
// PFM file, with the time of each step:
//
//   qorvex_merge_bench OUT.pfm WIDTH HEIGHT BITS [-gr] [-threads:N] FRAME,TIME,DX,DY ...
//
// Each FRAME is raw interleaved RGB samples (8-bit, or 16-bit little-endian),
// the frames ordered from the shortest exposure; (DX, DY) is the frame's
// alignment shift. The steps are those of the program without a given
// response: transfer functions (noise 0.02, saturation 0.85, whole image),
// response recovery up to degree 6 per channel from the frames' exposure
// times, exposure correction, the merge with the "dh1" weighting. With -gr
// the ghost removal runs; -threads:N gives the merge N workers (default 0:
// one per processor).
// Prints "btf S  recover S  merge S  total S" in seconds. Needs hscore.dll
// beside it.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/qorvex/CameraResponse.h"
#include "helioscribe/qorvex/GhostRemoval.h"
#include "helioscribe/qorvex/RadianceMerge.h"
#include "helioscribe/qorvex/TransferFunctions.h"
#include "hssdk/CurveClients.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

using namespace helioscribe::qorvex;

namespace {

// Frames in memory, read as rows of the aligned image.
class MemorySeries : public ExposureSeries {
public:
    struct Frame {
        std::vector<uint8_t> bytes;
        double exposure[3];
        int shiftX, shiftY;
    };

    MemorySeries(int width, int height, int bits)
        : width_(width), height_(height), layout_(SampleLayout::interleavedRgb(bits)),
          line_(width * layout_.pixelSize) {}

    std::vector<Frame> frames;

    size_t size() const override { return frames.size(); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    SampleLayout layout(size_t) const override { return layout_; }
    double* exposure(size_t record) override { return frames[record].exposure; }
    Coverage coverage(size_t record) const override {
        return Coverage::shifted(width_, height_, frames[record].shiftX, frames[record].shiftY);
    }
    void beginShiftedPass() override { lines_.assign(frames.size(), line_); }
    void endShiftedPass() override {}

    const uint8_t* readShiftedLine(size_t record, int y) override {
        const Frame& f = frames[record];
        std::vector<uint8_t>& out = lines_[record];
        const Coverage covered = coverage(record);
        const size_t pixel = layout_.pixelSize;
        if (!covered.hasRow(y) || covered.x0 >= covered.x1) {
            std::fill(out.begin(), out.end(), 0);
            return out.data();
        }
        // Aligned pixel x is the frame's pixel x - shiftX; padding is 0.
        const uint8_t* row = f.bytes.data() + static_cast<size_t>(y - f.shiftY) * width_ * pixel;
        std::fill(out.begin(), out.begin() + covered.x0 * pixel, 0);
        std::memcpy(out.data() + covered.x0 * pixel, row + (covered.x0 - f.shiftX) * pixel,
                    (covered.x1 - covered.x0) * pixel);
        std::fill(out.begin() + covered.x1 * pixel, out.end(), 0);
        return out.data();
    }

private:
    int width_, height_;
    SampleLayout layout_;
    std::vector<uint8_t> line_;
    std::vector<std::vector<uint8_t>> lines_;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int run(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: qorvex_merge_bench OUT.pfm WIDTH HEIGHT BITS [-gr] [-threads:N] FRAME,TIME,DX,DY ...\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), bits = std::atoi(argv[4]);
    int first = 5;
    bool ghosts = false;
    unsigned threads = 0;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "-gr") == 0) {
            ghosts = true;
        } else if (std::strncmp(argv[first], "-threads:", 9) == 0) {
            threads = static_cast<unsigned>(std::atoi(argv[first] + 9));
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[first]);
            return 2;
        }
    }
    MemorySeries series(width, height, bits);
    for (int i = first; i < argc; ++i) {
        char name[1024];
        double time;
        int dx, dy;
        if (std::sscanf(argv[i], "%1023[^,],%lf,%d,%d", name, &time, &dx, &dy) != 4) {
            std::fprintf(stderr, "bad frame argument %s\n", argv[i]);
            return 2;
        }
        MemorySeries::Frame& f = series.frames.emplace_back();
        std::ifstream in(name, std::ios::binary);
        f.bytes.resize(static_cast<size_t>(width) * height * 3 * (bits == 16 ? 2 : 1));
        if (!in.read(reinterpret_cast<char*>(f.bytes.data()), f.bytes.size())) {
            std::fprintf(stderr, "can't read %s\n", name);
            return 2;
        }
        std::fill(f.exposure, f.exposure + 3, time);
        f.shiftX = dx;
        f.shiftY = dy;
    }

    helioscribe::plugin::Registry registry;
    helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);

    const auto start = std::chrono::steady_clock::now();
    PointLists btf[3];
    estimateBTF(series, 0.02, 0.85, 1.0, btf);
    const double btfTime = seconds(start);

    const auto recoverStart = std::chrono::steady_clock::now();
    std::vector<hssdk::PolynomialCurve> curves(3);
    std::vector<double> ratios[3];
    for (int c = 0; c < 3; ++c) {
        for (size_t j = 0; j + 1 < series.size(); ++j)
            ratios[c].push_back(series.exposure(j)[c] / series.exposure(j + 1)[c]);
        recoverCameraCurve(6, btf[c], curves[c], ratios[c]);
    }
    applyExposureRatios(series, ratios);
    const double recoverTime = seconds(recoverStart);
    if (std::getenv("QORVEX_BENCH_CURVES")) {
        for (int c = 0; c < 3; ++c) {
            std::printf("curve %d:", c);
            for (int i = 0; i <= 10; ++i) std::printf(" %.4f", curves[c].evaluate(i / 10.0));
            std::printf("\nratios %d:", c);
            for (double r : ratios[c]) std::printf(" %.4f", r);
            std::printf("\n");
        }
    }

    const auto mergeStart = std::chrono::steady_clock::now();
    std::vector<float> pixels(static_cast<size_t>(width) * height * 3), ghostMap(ghosts ? pixels.size() : 0);
    MergeResult result;
    mergeExposures(result, series, pixels.data(), ghosts, ghostMap.data(), kWeightHat, curves.data(), 0,
                   reduceByResampling, threads);
    const double mergeTime = seconds(mergeStart);

    std::ofstream out(argv[1], std::ios::binary);
    out << "PF\n" << width << " " << height << "\n-1\n";
    for (int y = height; y-- > 0;)
        out.write(reinterpret_cast<const char*>(pixels.data() + static_cast<size_t>(y) * width * 3),
                  static_cast<std::streamsize>(width) * 3 * sizeof(float));
    std::printf("btf %.3f  recover %.3f  merge %.3f  total %.3f  ghosts %llu\n", btfTime, recoverTime, mergeTime,
                seconds(start), static_cast<unsigned long long>(result.ghostCount));
    curves.clear();
    registry.unloadAll();
    hssdk::bindServices();
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
