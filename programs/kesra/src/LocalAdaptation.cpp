#include "helioscribe/kesra/LocalAdaptation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

namespace helioscribe::kesra {

namespace {

// ln(0.2125 R + 0.7154 G + 0.0721 B + 0.00001), each partial sum rounded to
// float as the map has always been computed.
float logLuminance(const float* pixel, int32_t channels) {
    float sum;
    if (channels == 1) {
        sum = pixel[0];
    } else {
        sum = float(0.2125 * pixel[0]);
        sum = float(sum + 0.7154 * pixel[1]);
        sum = float(sum + 0.0721 * pixel[2]);
    }
    if (!(sum >= 0.0f)) sum = 0.0f;  // a negative or NaN luminance would leave no bin
    if (sum > FLT_MAX) sum = FLT_MAX;
    return float(std::log(double(sum) + 0.00001));
}

// A horizontal run of equal bin in one row; runs of one region share a root.
struct Run {
    int32_t start;
    int32_t end;
    int32_t bin;
    int32_t parent;
};

int32_t findRoot(std::vector<Run>& runs, int32_t i) {
    while (runs[size_t(i)].parent != i) {
        const int32_t grand = runs[size_t(runs[size_t(i)].parent)].parent;
        runs[size_t(i)].parent = grand;
        i = grand;
    }
    return i;
}

} // namespace

std::vector<float> computeLocalAdaptation(const float* pixels, int32_t width, int32_t height, int32_t channels,
                                          int32_t levels) {
    if (channels == 2 || channels < 1 || levels < 1 || width <= 0 || height <= 0) return {};
    const size_t count = size_t(width) * size_t(height);

    std::vector<float> logL, accumulator;
    try {
        logL.resize(count);
        accumulator.assign(count, 0.0f);
    } catch (const std::bad_alloc&) {
        return {};
    }

    float minimum = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i) {
        logL[i] = logLuminance(pixels + i * size_t(channels), channels);
        if (logL[i] < minimum) minimum = logL[i];
    }

    // Regions are the 4-connected components of equal bin: runs along the
    // rows, joined to the runs of the row above that touch them with the
    // same bin. A region's mean is its log sum over its size plus one.
    std::vector<Run> runs;
    std::vector<double> runSums, rootSums;
    std::vector<int64_t> rootCounts;
    for (int32_t level = 0; level < levels; ++level) {
        const double binWidth = levels > 1 ? 0.5 * (level * (1.0 / (levels - 1)) + 1.0) : 0.5;
        const double scale = 1.0 / binWidth;
        runs.clear();
        runSums.clear();
        size_t previousRow = 0;
        for (int32_t y = 0; y < height; ++y) {
            const float* row = logL.data() + size_t(y) * width;
            const size_t rowStart = runs.size();
            for (int32_t x = 0; x < width;) {
                const int32_t bin = int32_t((row[x] - minimum) * scale);
                const int32_t start = x;
                double sum = 0.0;
                do {
                    sum += double(row[x]);
                    ++x;
                } while (x < width && int32_t((row[x] - minimum) * scale) == bin);
                const int32_t index = int32_t(runs.size());
                runs.push_back({start, x, bin, index});
                runSums.push_back(sum);
            }
            // Join with the overlapping runs of the row above.
            size_t above = previousRow;
            for (size_t i = rowStart; i < runs.size(); ++i) {
                while (above < rowStart && runs[above].end <= runs[i].start) ++above;
                for (size_t j = above; j < rowStart && runs[j].start < runs[i].end; ++j) {
                    if (runs[j].bin != runs[i].bin) continue;
                    const int32_t a = findRoot(runs, int32_t(i)), b = findRoot(runs, int32_t(j));
                    if (a != b) runs[size_t(std::max(a, b))].parent = std::min(a, b);
                }
            }
            previousRow = rowStart;
        }
        rootSums.assign(runs.size(), 0.0);
        rootCounts.assign(runs.size(), 0);
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t root = size_t(findRoot(runs, int32_t(i)));
            runs[i].parent = int32_t(root);
            rootSums[root] += runSums[i];
            rootCounts[root] += runs[i].end - runs[i].start;
        }
        size_t y = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].start == 0 && i > 0) ++y;
            const size_t root = size_t(runs[i].parent);
            const float mean = float(rootSums[root] / double(rootCounts[root] + 1));
            float* out = accumulator.data() + y * size_t(width);
            for (int32_t x = runs[i].start; x < runs[i].end; ++x) out[x] += mean;
        }
    }

    const double average = 1.0 / levels;
    for (float& value : accumulator) value = float(std::exp(double(float(value * average))));
    return accumulator;
}

} // namespace helioscribe::kesra
