#pragma once
// Whether a Huffman-coded JPEG file that ends without its end-of-image
// marker holds the whole of its last scan: some writers and interrupted
// copies leave the marker out, and such a file decodes whole, while a file
// cut inside its scan data lacks blocks. The last scan's entropy-coded data
// is decoded for its codes alone (no coefficient is kept but whether it is
// zero): every block it codes must be found before the data ends. A
// progressive scan that refines AC coefficients takes a bit for each one
// that earlier scans made nonzero, so the earlier AC scans of its component
// are walked first. Restart intervals are followed as they are defined.
// Plain C++, without system calls.

#include <cstddef>
#include <cstdint>

namespace hsimageio::codec {

// True when the file's last scan decodes whole within the file. The file
// must have passed readJpegHeader (picture_header.h); frames of other
// codings than Huffman's and files whose last scan is followed by a segment
// are not whole for this walk.
bool jpegLastScanWhole(const uint8_t* data, size_t size);

} // namespace hsimageio::codec
