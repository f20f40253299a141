// libFuzzer target of the TIFF reader: parse the header and the directories,
// then decode the rows, as the plug-in's read and readLine do. Pictures of
// any claimed size are opened and read: what the reader may allocate for
// them is held to their strips' and tiles' bytes by the reader's checks,
// and fuzz.sh's allocation limit holds it to that; the rows read are spread
// over a budget (fuzz/spread_rows.h).

#include "codec/tiff_reader.h"
#include "fuzz/spread_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        MemorySource source(data, size);
        TiffReader reader(source);
        std::vector<uint8_t> row(reader.rowBytes());
        spreadRows(reader.height(), row.size(), [&](int64_t y) { reader.readRow(uint32_t(y), row.data()); });
    } catch (const CodecError&) {
    }
    return 0;
}
