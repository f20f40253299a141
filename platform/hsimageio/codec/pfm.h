#pragma once
// The header of a Portable Float Map: "PF" (RGB) or "Pf" (grey), width,
// height and a scale whose sign gives the byte order (negative:
// little-endian), each followed by white space; exactly one blank ends it.
// The parser works on the first bytes of a file, so the PFM format and the
// fuzzing harness share it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hsimageio::codec {

// Longer headers are not PFM headers: three short numbers fit easily.
constexpr size_t pfmHeaderLimit = 256;

struct PfmHeader {
    int channels = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool bigEndian = false;
    uint64_t dataOffset = 0;
    uint64_t rowBytes = 0;
    // The blank that ends the header is a CR followed by a LF: whether the
    // LF belongs to the header only the file size tells.
    bool endsInCrLf = false;
};

// Parses the header from the first min(file size, pfmHeaderLimit) bytes of
// the file named name (for the texts); CodecError says what is wrong.
PfmHeader parsePfmHeader(const char* bytes, size_t length, const std::string& name);
// CodecError unless a file of fileSize bytes holds every row. A header that
// ends in CR LF takes the LF too when the file holds exactly the rows after
// it; when the size fits neither reading it is refused.
void checkPfmSize(PfmHeader& header, uint64_t fileSize, const std::string& name);

} // namespace hsimageio::codec
