#pragma once
// A line-based image file made in memory for the record tests: rows of 8-bit
// RGB pixels whose values the test chooses, served through the same tables
// the image-format plug-in publishes, with every row request logged.

#include "helioscribe/qorvex/ExposureImage.h"
#include "hssdk/ImageDirectory.h"

#include <functional>
#include <vector>

namespace helioscribe::testing {

class RowSource {
public:
    // pixel(x, y, c) gives channel c of pixel (x, y).
    RowSource(int width, int height, std::function<uint8_t(int, int, int)> pixel);

    // A record over this source (format kind 0), exposure 1.
    qorvex::ExposureImage record(const char* name = "memory");

    int width;
    int height;
    std::vector<std::vector<uint8_t>> rows;
    // The rows asked for, in order.
    std::vector<int> requests;
};

} // namespace helioscribe::testing
