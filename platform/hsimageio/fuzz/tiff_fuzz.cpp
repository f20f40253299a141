// libFuzzer target of the TIFF reader: parse the header and the directories,
// then decode every row, as the plug-in's read and readLine do.

#include "codec/tiff_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        MemorySource source(data, size);
        TiffReader reader(source);
        // Rows of claimed images far larger than the input say nothing new
        // about the decoder and only cost memory.
        if (reader.rowBytes() > (size_t(1) << 22) || uint64_t(reader.rowBytes()) * reader.height() > (uint64_t(1) << 28))
            return 0;
        std::vector<uint8_t> row(reader.rowBytes());
        for (uint32_t y = 0; y < reader.height(); ++y) reader.readRow(y, row.data());
    } catch (const CodecError&) {
    }
    return 0;
}
