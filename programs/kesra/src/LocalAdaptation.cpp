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

struct Region {
    int32_t number;
    double mean;
};

struct Point {
    int32_t x;
    int32_t y;
};

} // namespace

std::vector<float> computeLocalAdaptation(const float* pixels, int32_t width, int32_t height, int32_t channels,
                                          int32_t levels) {
    if (channels == 2 || channels < 1 || levels < 1 || width <= 0 || height <= 0) return {};
    const size_t count = size_t(width) * size_t(height);

    std::vector<float> logL, accumulator;
    std::vector<int32_t> labels, bins;
    try {
        logL.resize(count);
        accumulator.assign(count, 0.0f);
        labels.resize(count);
        bins.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }

    float minimum = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i) {
        logL[i] = logLuminance(pixels + i * size_t(channels), channels);
        if (logL[i] < minimum) minimum = logL[i];
    }

    std::vector<Region> regions;
    std::vector<Point> queue;
    for (int32_t level = 0; level < levels; ++level) {
        std::fill(labels.begin(), labels.end(), 0);
        const double binWidth = levels > 1 ? 0.5 * (level * (1.0 / (levels - 1)) + 1.0) : 0.5;
        const double scale = 1.0 / binWidth;
        for (size_t i = 0; i < count; ++i) bins[i] = int32_t((logL[i] - minimum) * scale);

        regions.clear();
        regions.push_back({0, 0.0});
        int32_t next = 1;
        for (int32_t y0 = 0; y0 < height; ++y0) {
            for (int32_t x0 = 0; x0 < width; ++x0) {
                if (labels[size_t(y0) * width + x0] != 0) continue;
                const int32_t v = bins[size_t(y0) * width + x0];
                const int32_t n = next;
                double sum = 0.0;
                int64_t members = 0;
                auto open = [&](int32_t x, int32_t y) {
                    const size_t i = size_t(y) * width + x;
                    return labels[i] == 0 && bins[i] == v;
                };
                // Labels one pixel of a run and queues the open pixels above and
                // below it that start a run there: the walk from that start
                // reaches the rest of the run.
                bool aboveOpen = false, belowOpen = false;
                auto take = [&](int32_t x, int32_t y) {
                    const size_t i = size_t(y) * width + x;
                    labels[i] = n;
                    ++members;
                    sum += double(logL[i]);
                    const bool above = y > 0 && open(x, y - 1);
                    if (above && !aboveOpen) queue.push_back({x, y - 1});
                    aboveOpen = above;
                    const bool below = y + 1 < height && open(x, y + 1);
                    if (below && !belowOpen) queue.push_back({x, y + 1});
                    belowOpen = below;
                };
                queue.clear();
                queue.push_back({x0, y0});
                for (size_t head = 0; head < queue.size(); ++head) {
                    const Point p = queue[head];
                    aboveOpen = belowOpen = false;
                    if (open(p.x, p.y)) {
                        for (int32_t x = p.x;; --x) {
                            take(x, p.y);
                            if (x - 1 < 0 || !open(x - 1, p.y)) break;
                        }
                    }
                    aboveOpen = belowOpen = false;
                    if (p.x + 1 < width && open(p.x + 1, p.y)) {
                        for (int32_t x = p.x + 1;; ++x) {
                            take(x, p.y);
                            if (x + 1 >= width || !open(x + 1, p.y)) break;
                        }
                    }
                }
                regions.push_back({n, sum / double(members + 1)});
                ++next;
            }
        }
        for (size_t i = 0; i < count; ++i) accumulator[i] += float(regions[size_t(labels[i])].mean);
    }

    const double average = 1.0 / levels;
    for (float& value : accumulator) value = float(std::exp(double(float(value * average))));
    return accumulator;
}

} // namespace helioscribe::kesra
