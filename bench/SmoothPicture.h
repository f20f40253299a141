#pragma once
// The benchmarks' picture of a photograph: smooth, with some noise, neither
// constant nor random, so that compressing formats work as on a real one.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The picture's rows as 8-bit, 16-bit or float samples (floats scaled to an
// HDR range), one row at a time, in order from the top.
class SmoothRows {
public:
    SmoothRows(int32_t width, int32_t height, size_t channels, int bits)
        : width_(width), height_(height), channels_(channels), bits_(bits), samples_(size_t(width) * channels),
          floats_(bits == 32 ? samples_ : 0), words_(bits == 16 ? samples_ : 0), bytes_(bits == 8 ? samples_ : 0) {}

    size_t samples() const { return samples_; }

    // Row y's samples, valid until the next call.
    const void* row(int32_t y) {
        for (size_t i = 0; i < samples_; ++i) {
            const double value = smoothSample(i, y, width_, height_, channels_, noise_);
            if (bits_ == 32) floats_[i] = float(value * 40.0);
            if (bits_ == 16) words_[i] = uint16_t(std::clamp(value, 0.0, 1.0) * 65535);
            if (bits_ == 8) bytes_[i] = uint8_t(std::clamp(value, 0.0, 1.0) * 255);
        }
        return bits_ == 32 ? static_cast<const void*>(floats_.data())
               : bits_ == 16 ? static_cast<const void*>(words_.data())
                             : static_cast<const void*>(bytes_.data());
    }

private:
    int32_t width_, height_;
    size_t channels_;
    int bits_;
    size_t samples_;
    std::vector<float> floats_;
    std::vector<uint16_t> words_;
    std::vector<uint8_t> bytes_;
    uint32_t noise_ = 12345;
};

} // namespace bench
