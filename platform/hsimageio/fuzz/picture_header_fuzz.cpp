// libFuzzer target of the JPEG, PNG and BMP header readers, which look at a
// file before the Imaging Component decodes it: each reader takes the
// input as the format reads its files, and a JPEG that ends without its
// end marker is walked to the end of its last scan. A BMP coded in runs, or of 16-bit
// bit fields with alpha, which the plug-in decodes itself, is then decoded
// whatever size it claims: what it may claim is held to the input's size by
// the header's checks, a row costs only a row, and the rows decoded are
// spread over a budget (fuzz/spread_rows.h).

#include "codec/bmp_bit_fields.h"
#include "codec/bmp_runs.h"
#include "codec/codec_error.h"
#include "codec/jpeg_scan_end.h"
#include "codec/picture_header.h"
#include "fuzz/spread_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    for (auto read : {+[](const uint8_t* d, size_t s) {
                          // A file without its end marker is then walked
                          // through its last scan, as the plug-in does.
                          const JpegHeader header = readJpegHeader(d, s);
                          if (!header.endMarker && header.complete) jpegLastScanWhole(d, s);
                      },
                      +[](const uint8_t* d, size_t s) { readPngHeader(d, s); },
                      +[](const uint8_t* d, size_t s) {
                          const BmpHeader header = readBmpHeader(d, s);
                          if (header.alphaBitFields16()) {
                              const BmpBitFieldRows fields(header);
                              std::vector<uint8_t> rgba(size_t(header.width) * 4);
                              spreadRows(header.height, rgba.size(),
                                         [&](int64_t y) { fields.row(d, y, rgba.data()); });
                          }
                          if (!header.runLength()) return;
                          const BmpRunRows runs(d, s, header);
                          std::vector<uint8_t> rgb(size_t(header.width) * 3);
                          spreadRows(header.height, rgb.size(), [&](int64_t y) { runs.row(d, y, rgb.data()); });
                      }}) {
        try {
            read(data, size);
        } catch (const CodecError&) {
        }
    }
    return 0;
}
