#pragma once
// The benchmarks' picture of a photograph: smooth, with some noise, neither
// constant nor random, so that compressing formats work as on a real one.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace bench {

// Sample i of row y of a width x height picture (i counts the row's
// samples, channels interleaved), about 0.1 to 0.9; noise is the noise
// generator's state, advanced once a sample.
inline double smoothSample(size_t i, int32_t y, int32_t width, int32_t height, size_t channels, uint32_t& noise) {
    noise = noise * 1664525u + 1013904223u;
    const double x = double(i / channels) / width, v = double(y) / height;
    return 0.5 + 0.4 * std::sin(7 * x + 3 * v + double(i % channels)) * std::cos(5 * v) +
           0.02 * double(noise >> 24) / 255.0;
}

} // namespace bench
