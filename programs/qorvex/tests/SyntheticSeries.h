#pragma once
// Exposure series made in memory for the analysis tests: the records of a
// known scene photographed through a known response, held as interleaved
// 8- or 16-bit RGB lines. The series checks the pass rules as the analysis
// steps use them: rows only inside a pass and, per record, in increasing
// order.

#include "helioscribe/qorvex/ExposureSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace helioscribe::qorvex::testing {

struct MemoryRecord {
    std::vector<uint8_t> bytes;  // rows of width pixels of 3 samples
    double exposure[3] = {1.0, 1.0, 1.0};
    Coverage coverage;
};

class MemorySeries : public ExposureSeries {
public:
    MemorySeries(int width, int height, int bits)
        : width_(width), height_(height), layout_(SampleLayout::interleavedRgb(bits)) {}

    // A record whose samples are sample(x, y, c); exposure t in every channel.
    // Outside its coverage (by default everywhere) the aligned record is
    // padding: zeros, as a shifted file leaves them.
    void add(double t, const std::function<uint32_t(int x, int y, int c)>& sample) {
        add(t, sample, {0, 0, width_, height_});
    }
    void add(double t, const std::function<uint32_t(int x, int y, int c)>& sample, Coverage coverage) {
        MemoryRecord& record = records_.emplace_back();
        std::fill(record.exposure, record.exposure + 3, t);
        record.coverage = coverage;
        record.bytes.resize(static_cast<size_t>(width_) * height_ * layout_.pixelSize);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                for (int c = 0; c < 3; ++c) set(record, x, y, c, coverage.contains(x, y) ? sample(x, y, c) : 0);
    }

    size_t size() const override { return records_.size(); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    SampleLayout layout(size_t) const override { return layout_; }
    double* exposure(size_t record) override { return records_[record].exposure; }
    Coverage coverage(size_t record) const override { return records_[record].coverage; }

    void beginShiftedPass() override {
        EXPECT_FALSE(inPass_) << "pass begun twice";
        inPass_ = true;
        lastRow_.assign(records_.size(), -1);
    }
    const uint8_t* readShiftedLine(size_t record, int y) override {
        EXPECT_TRUE(inPass_) << "row read outside a pass";
        EXPECT_GT(y, lastRow_[record]) << "record " << record << " read out of order";
        lastRow_[record] = y;
        return records_[record].bytes.data() + static_cast<size_t>(y) * width_ * layout_.pixelSize;
    }
    void endShiftedPass() override {
        EXPECT_TRUE(inPass_);
        inPass_ = false;
        ++passes;
    }

    // A record's pixels, outside any pass.
    const uint8_t* pixels(size_t record) const { return records_[record].bytes.data(); }

    int passes = 0;

private:
    void set(MemoryRecord& record, int x, int y, int c, uint32_t value) {
        uint8_t* at = record.bytes.data() + (static_cast<size_t>(y) * width_ + x) * layout_.pixelSize + layout_.offsets[c];
        if (layout_.sampleBytes[c] == 1) {
            *at = static_cast<uint8_t>(value);
        } else {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(at, &v, 2);
        }
    }

    int width_, height_;
    SampleLayout layout_;
    std::vector<MemoryRecord> records_;
    std::vector<int> lastRow_;
    bool inPass_ = false;
};

// The camera of the tests: f(x) = 0.2 x + 0.3 x^2 + 0.5 x^3 maps a level in
// [0, 1] to light; f(1) = 1.
inline const std::vector<double> kTrueResponse{0.0, 0.2, 0.3, 0.5};

inline double trueResponse(double x) { return ((0.5 * x + 0.3) * x + 0.2) * x; }

inline double trueLevel(double light) {
    if (light <= 0.0) return 0.0;
    if (light >= 1.0) return 1.0;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (trueResponse(mid) < light ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A scene of radiances from e^-span to 1, scattered so that every level is
// met, with the channels at different brightness.
inline double sceneRadiance(int x, int y, int c, double span = 6.0) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    h ^= h >> 15;
    const double u = (h & 0xFFFFFF) / 16777215.0;
    return std::exp(-span * u) * (1.0 - 0.15 * c);
}

// The scene photographed with the exposures given, in bits per sample. With
// shifts (one (dx, dy) per exposure), each record is aligned onto the scene
// and padded where its shifted frame does not reach.
inline MemorySeries bracket(int width, int height, int bits, const std::vector<double>& exposures, double span = 6.0,
                            const std::vector<std::pair<int, int>>& shifts = {}) {
    MemorySeries series(width, height, bits);
    const double top = bits == 16 ? 65535.0 : 255.0;
    for (size_t j = 0; j < exposures.size(); ++j) {
        const double t = exposures[j];
        const auto [dx, dy] = j < shifts.size() ? shifts[j] : std::pair<int, int>{0, 0};
        series.add(
            t,
            [&](int x, int y, int c) {
                return static_cast<uint32_t>(std::lround(top * trueLevel(sceneRadiance(x, y, c, span) * t)));
            },
            Coverage::shifted(width, height, dx, dy));
    }
    return series;
}

} // namespace helioscribe::qorvex::testing
