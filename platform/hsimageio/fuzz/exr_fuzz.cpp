// Fuzz target for the OpenEXR reader: OpenEXR's core library reading the
// header and checking every chunk, then decoding bands of chunks as the
// plug-in does: the first band (as the file's check does), then bands
// spread over a budget (fuzz/spread_rows.h), each into the same rows. A
// header may claim far more than other codings' ratios allow (DWA codes a
// picture of one colour at over 10000:1), so a band of chunks wider than
// the budget is left at the checks: decoding it is the same sum for every
// pixel and only costs seconds.
#include "codec/exr.h"
#include "fuzz/spread_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        exr::Reader reader(exr::readMemory(data, size), size);
        const exr::Picture& header = reader.header();
        const size_t stride = size_t(header.width) * size_t(header.channels);
        const int64_t step = std::min(reader.chunkRows(), header.height);
        const uint64_t bandBytes = uint64_t(stride) * sizeof(float) * uint64_t(step);
        if (bandBytes > rowBudget * 2) return 0;
        std::vector<float> band(stride * size_t(step));
        auto decode = [&](int64_t first) {
            reader.decodeRows(first, std::min(step, header.height - first), band.data(), stride);
        };
        decode(0);
        const int64_t bands = (header.height + step - 1) / step;
        spreadRows(bands, bandBytes, [&](int64_t b) { decode(b * step); });
    } catch (const CodecError&) {
    }
    return 0;
}
