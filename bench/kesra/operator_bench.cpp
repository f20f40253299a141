// kesra's operators on one radiance map as the program runs them: the
// global operator (largest sample, statistics, scene key, operator) and
// local adaptation (the same with the 30-level adaptation map, labelled on
// every core), best of three runs each, in milliseconds, with their ratio;
// then the map alone on 1, 2, 4 and 8 threads.
//
//   kesra_operator_bench.exe radiance.pfm

#include "helioscribe/kesra/LocalAdaptation.h"
#include "helioscribe/kesra/Photoreceptor.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace helioscribe::kesra;

namespace {

// An RGB PFM ("PF") of either byte order; rows as stored.
bool readPfm(const char* path, std::vector<float>& pixels, int& width, int& height) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char kind[3] = {};
    double scale = 0;
    const bool ok = std::fscanf(file, "%2s %d %d %lf", kind, &width, &height, &scale) == 4 &&
                    std::strcmp(kind, "PF") == 0 && width > 0 && height > 0 && std::fgetc(file) != EOF;
    if (ok) {
        pixels.resize(size_t(width) * height * 3);
        if (std::fread(pixels.data(), 4, pixels.size(), file) != pixels.size()) pixels.clear();
        if (scale > 0)
            for (float& v : pixels) std::reverse(reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 4);
    }
    std::fclose(file);
    return ok && !pixels.empty();
}

double now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

template <typename Run>
double bestOfThree(const std::vector<float>& source, Run run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        std::vector<float> pixels = source;
        const double start = now();
        run(pixels);
        best = std::min(best, now() - start);
    }
    return best * 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<float> source;
    int width = 0, height = 0;
    if (argc < 2) {
        std::fprintf(stderr, "usage: kesra_operator_bench radiance.pfm (an RGB PFM)\n");
        return 1;
    }
    if (!readPfm(argv[1], source, width, height)) {
        std::fprintf(stderr, "can't read %s as an RGB PFM\n", argv[1]);
        return 1;
    }
    const double f = -1.8, m = 0.0, a = 0.7, c = 1.0 - 0.503;
    const double global = bestOfThree(source, [&](std::vector<float>& pixels) {
        const double maximum = getMaximumSample(pixels.data(), width, height, 3);
        LuminanceStatistics s = computeLuminanceStatistics(pixels.data(), width, height, 3, maximum);
        const double key = adoptSceneKey(maximum, s);
        photoreceptorGlobal(pixels.data(), pixels.data(), width, height, 3, key, f, m, a, c, s);
    });
    const double local = bestOfThree(source, [&](std::vector<float>& pixels) {
        const double maximum = getMaximumSample(pixels.data(), width, height, 3);
        LuminanceStatistics s = computeLuminanceStatistics(pixels.data(), width, height, 3, maximum);
        const double key = adoptSceneKey(maximum, s);
        const AdaptationMap map = computeLocalAdaptation(pixels.data(), width, height, 3, 30);
        photoreceptorLocal(pixels.data(), pixels.data(), width, height, 3, key, f, m, a, c, s, map.data());
    });
    std::vector<float> pixels = source;
    double maximum = 0;
    LuminanceStatistics s{};
    AdaptationMap map;
    const double largest = bestOfThree(source, [&](std::vector<float>&) {
        maximum = getMaximumSample(pixels.data(), width, height, 3);
    });
    const double statistics = bestOfThree(source, [&](std::vector<float>&) {
        s = computeLuminanceStatistics(pixels.data(), width, height, 3, maximum);
    });
    const double mapping = bestOfThree(source, [&](std::vector<float>& copy) {
        photoreceptorGlobal(pixels.data(), copy.data(), width, height, 3, maximum, f, m, a, c, s);
    });
    const double adaptation = bestOfThree(source, [&](std::vector<float>&) {
        map = computeLocalAdaptation(pixels.data(), width, height, 3, 30);
    });
    const double localMapping = bestOfThree(source, [&](std::vector<float>& copy) {
        photoreceptorLocal(pixels.data(), copy.data(), width, height, 3, maximum, f, m, a, c, s, map.data());
    });
    std::printf("image            %d x %d (%.1f megapixels)\n", width, height, width * double(height) / 1e6);
    std::printf("steps            largest sample %.1f ms, statistics %.1f ms, global operator %.1f ms, "
                "adaptation map %.1f ms, local operator %.1f ms\n",
                largest, statistics, mapping, adaptation, localMapping);
    std::printf("kesra global     %9.1f ms\n", global);
    std::printf("kesra local      %9.1f ms  (%.2f x global, goal 2 or less)\n", local, local / global);
    for (const int32_t threads : {1, 2, 4, 8}) {
        const double ms = bestOfThree(source, [&](std::vector<float>&) {
            map = computeLocalAdaptation(pixels.data(), width, height, 3, 30, threads);
        });
        std::printf("adaptation map, %d thread%s %9.1f ms\n", threads, threads == 1 ? " " : "s", ms);
    }
    return 0;
}
