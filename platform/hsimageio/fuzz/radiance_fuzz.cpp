// Fuzz target for the Radiance reader: the header, then the whole picture
// and its rows as floats, as the plug-in reads a file. Pictures of any
// claimed size are decoded: what the reader may allocate for them is bounded
// by the plausibility of their size against the input's
// (codec/plausible_size.h), and fuzz.sh's allocation limit holds it to that;
// the rows turned into floats are spread over a budget (fuzz/spread_rows.h),
// none of them wider than it.
#include "codec/radiance.h"
#include "fuzz/spread_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        radiance::readHeader(data, size);
        const radiance::Picture picture = radiance::decode(data, size);
        // Turning samples into floats is the same sum for every pixel: a
        // row wider than the budget only costs seconds.
        const uint64_t rowBytes = uint64_t(picture.header.width) * 3 * sizeof(float);
        if (rowBytes > rowBudget) return 0;
        std::vector<float> row(size_t(picture.header.width) * 3);
        spreadRows(picture.header.height, rowBytes, [&](int64_t y) { radiance::toFloats(picture, y, row.data()); });
    } catch (const CodecError&) {
    }
    return 0;
}
