// Separable resampler and warping: resizes a 12-megapixel float RGB image
// to half and to double size with each of the seven filters (on the calling
// thread, as the resampler always runs), then rotates it by 17 degrees (or
// --angle) into its bounding box ("triangle" filter, or --warp-filter) and
// by 90 degrees, and mirrors it left-right, on --threads workers (default
// 1). Prints the time of each (the best of the given number of rounds).
//
//   wine resample_bench.exe [--size W H] [--rounds N] [--filters a,b,...]
//                           [--threads N] [--no-warps] [--source in.pfm]
//                           [--write-source out.pfm] [--out folder]
//                           [--angle DEGREES] [--warp-filter NAME]
//   wine resample_bench.exe compare a.pfm b.pfm [border]
//
// --write-source saves the generated image and --out every result as PFM
// (<filter>-half.pfm, <filter>-double.pfm, then the warps by their names),
// so that another program's
// results can be compared with "compare", which prints the largest
// relative difference over the pixels at least `border` (default 8) away
// from every edge.

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/Resample.h"
#include "helioscribe/image/Warping.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace helioscribe::image;

namespace {

struct BufferDeleter {
    void operator()(ImageBuffer* buffer) const { destroyImageBuffer(buffer); }
};
using BufferPtr = std::unique_ptr<ImageBuffer, BufferDeleter>;

BufferPtr makeRgbFloat(int32_t width, int32_t height) {
    BufferPtr buffer(allocateImageBuffer(width, height, 3, 32, 3, 2, "bench", nullptr, 0));
    if (!buffer) {
        std::fprintf(stderr, "cannot allocate %dx%d\n", width, height);
        std::exit(1);
    }
    return buffer;
}

// Smooth HDR gradients with fine detail on top, every value well above 0 so
// that no filter's overshoot is clamped.
BufferPtr generate(int32_t width, int32_t height) {
    BufferPtr image = makeRgbFloat(width, height);
    std::vector<float> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float base = 0.5f + 2.0f * (0.5f + 0.5f * std::sin(x * 0.013f) * std::cos(y * 0.011f));
            const float detail = 0.3f * std::sin(x * 0.7f + y * 0.3f);
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = base * (1.0f + 0.25f * c) + detail * detail;
        }
        image->write(0, y, width, 1, row.data(), 0);
    }
    return image;
}

// PFM: "PF", width and height, a negative scale for little-endian floats,
// then the rows bottom to top.
bool writePfm(ImageBuffer& image, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const int32_t width = image.getWidth(), height = image.getHeight();
    std::fprintf(file, "PF\n%d %d\n-1.0\n", width, height);
    std::vector<float> row(size_t(width) * 3);
    bool ok = true;
    for (int32_t y = height - 1; y >= 0 && ok; --y) {
        image.read(0, y, width, 1, row.data(), 0);
        ok = std::fwrite(row.data(), sizeof(float), row.size(), file) == row.size();
    }
    return std::fclose(file) == 0 && ok;
}

BufferPtr readPfm(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    char magic[3] = {};
    int width = 0, height = 0;
    double scale = 0;
    if (std::fscanf(file, "%2s %d %d %lf", magic, &width, &height, &scale) != 4 || std::strcmp(magic, "PF") != 0 ||
        width <= 0 || height <= 0 || scale == 0 || std::fgetc(file) == EOF) {
        std::fprintf(stderr, "%s: not a colour PFM\n", path.c_str());
        std::exit(1);
    }
    BufferPtr image = makeRgbFloat(width, height);
    std::vector<float> row(size_t(width) * 3);
    for (int32_t y = height - 1; y >= 0; --y) {
        if (std::fread(row.data(), sizeof(float), row.size(), file) != row.size()) {
            std::fprintf(stderr, "%s: short file\n", path.c_str());
            std::exit(1);
        }
        if (scale > 0)  // big-endian samples
            for (float& v : row) {
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                bits = (bits >> 24) | ((bits >> 8) & 0xFF00) | ((bits << 8) & 0xFF0000) | (bits << 24);
                std::memcpy(&v, &bits, 4);
            }
        image->write(0, y, width, 1, row.data(), 0);
    }
    std::fclose(file);
    return image;
}

int compare(const std::string& a, const std::string& b, int border) {
    BufferPtr first = readPfm(a), second = readPfm(b);
    const int32_t width = first->getWidth(), height = first->getHeight();
    if (width != second->getWidth() || height != second->getHeight()) {
        std::printf("sizes differ: %dx%d and %dx%d\n", width, height, second->getWidth(), second->getHeight());
        return 1;
    }
    std::vector<float> r1(size_t(width) * 3), r2(size_t(width) * 3);
    double worst = 0;
    for (int32_t y = border; y < height - border; ++y) {
        first->read(0, y, width, 1, r1.data(), 0);
        second->read(0, y, width, 1, r2.data(), 0);
        for (size_t i = size_t(border) * 3; i < size_t(width - border) * 3; ++i) {
            const double d = std::fabs(double(r1[i]) - r2[i]) / std::max({std::fabs(double(r1[i])), std::fabs(double(r2[i])), 1e-6});
            worst = std::max(worst, d);
        }
    }
    std::printf("%.3g\n", worst);
    return 0;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 8);

    int32_t width = 4000, height = 3000;
    int rounds = 2;
    int32_t threads = 1;
    bool warps = true;
    std::string filters = "hermite,triangle,catmull-rom,mitchell,cubic-bspline,bell,lanczos";
    double angle = 17.0;
    std::string source, writeSource, out, warpFilter = "triangle";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-warps") {
            warps = false;
        } else if (arg == "--filters" && i + 1 < argc) {
            filters = argv[++i];
        } else if (arg == "--source" && i + 1 < argc) {
            source = argv[++i];
        } else if (arg == "--write-source" && i + 1 < argc) {
            writeSource = argv[++i];
        } else if (arg == "--angle" && i + 1 < argc) {
            angle = std::atof(argv[++i]);
        } else if (arg == "--warp-filter" && i + 1 < argc) {
            warpFilter = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    BufferPtr image = source.empty() ? generate(width, height) : readPfm(source);
    width = image->getWidth();
    height = image->getHeight();
    if (!writeSource.empty() && !writePfm(*image, writeSource)) {
        std::fprintf(stderr, "cannot write %s\n", writeSource.c_str());
        return 1;
    }
    std::printf("source %dx%d float RGB, best of %d\n", width, height, rounds);
    ImageBufferAllocator allocator;
    for (size_t start = 0; start < filters.size();) {
        size_t end = filters.find(',', start);
        if (end == std::string::npos) end = filters.size();
        const std::string filter = filters.substr(start, end - start);
        start = end + 1;
        struct Target {
            const char* name;
            int32_t width, height;
        } targets[] = {{"half", width / 2, height / 2}, {"double", width * 2, height * 2}};
        for (const Target& target : targets) {
            BufferPtr result = makeRgbFloat(target.width, target.height);
            double best = 1e30;
            for (int round = 0; round < rounds; ++round) {
                auto begin = std::chrono::steady_clock::now();
                resampleImage(*image, nullptr, *result, nullptr, allocator, 1.0, filter.c_str(), nullptr);
                best = std::min(best, seconds(begin));
            }
            std::printf("%-14s %-7s %5dx%-5d %9.1f ms\n", filter.c_str(), target.name, target.width, target.height,
                        best * 1000);
            std::fflush(stdout);
            if (!out.empty() && !writePfm(*result, out + "/" + filter + "-" + target.name + ".pfm")) {
                std::fprintf(stderr, "cannot write results to %s\n", out.c_str());
                return 1;
            }
        }
    }
    if (!warps) return 0;

    // Warps, into the sizes ImageMagick's -rotate gives (the bounding box).
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const int32_t boxWidth = int32_t(std::lround(width * std::cos(radians) + height * std::sin(radians)));
    const int32_t boxHeight = int32_t(std::lround(width * std::sin(radians) + height * std::cos(radians)));
    struct Warp {
        const char* name;
        int32_t width, height;
    } kinds[] = {{"rotate", boxWidth, boxHeight}, {"rotate-90", height, width}, {"flop", width, height}};
    for (const Warp& warp : kinds) {
        BufferPtr result = makeRgbFloat(warp.width, warp.height);
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            auto begin = std::chrono::steady_clock::now();
            const std::string name = warp.name;
            if (name == "flop")
                flipHorizontal(*image, *result, threads, nullptr);
            else
                rotateImage(*image, *result, name == "rotate" ? angle : 90.0,
                            name == "rotate" ? warpFilter.c_str() : "triangle", backgroundColor, 0, threads, nullptr);
            best = std::min(best, seconds(begin));
        }
        // "rotate-17" as before; another filter is named after the angle.
        std::string name = warp.name;
        if (name == "rotate") {
            char text[32];
            std::snprintf(text, sizeof text, "-%g", angle);
            name += text;
            if (warpFilter != "triangle") name += "-" + warpFilter;
        }
        std::printf("%-14s %-7d %5dx%-5d %9.1f ms\n", name.c_str(), threads, warp.width, warp.height, best * 1000);
        std::fflush(stdout);
        if (!out.empty() && !writePfm(*result, out + "/" + name + ".pfm")) {
            std::fprintf(stderr, "cannot write results to %s\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
