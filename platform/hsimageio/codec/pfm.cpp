/*
 * Turns the text at the start of a PFM file into sizes, byte order and a data offset, then holds
 * these to the file's length. The parser moves one cursor through the header, token by token, and
 * throws CodecError at the first fault. The size check runs second, on the parser's result: it
 * divides by the row size, which a parsed header never leaves at zero, and may move the data
 * offset by one byte.
 */
#include "pfm.h"

#include "codec_error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace hsimageio::codec {
namespace {

constexpr int64_t sizeLimit = std::numeric_limits<int32_t>::max();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next blank-delimited token; at is left on the blank that ends it.
std::string token(const char* header, size_t length, size_t& at, const std::string& name) {
    while (at < length && isBlank(header[at])) ++at;
    const size_t start = at;
    while (at < length && !isBlank(header[at])) ++at;
    // A token must be followed by a blank within the bytes given; one that touches their end may
    // be cut off, so it is refused.
    if (at >= length) {
        if (length == pfmHeaderLimit) throw CodecError("the header of '" + name + "' is too long");
        throw CodecError("the header of '" + name + "' is truncated");
    }
    return std::string(header + start, at - start);
}

int64_t sizeToken(const char* header, size_t length, size_t& at, const char* what, const std::string& name) {
    const std::string text = token(header, length, at, name);
    if (!text.empty() && text[0] == '-') throw CodecError(std::string("negative ") + what + " " + text);
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw CodecError(std::string("bad ") + what + " '" + text + "'");
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays far below int64_t's range however many digits
        // follow: 2147483647 passes, 2147483648 throws.
        if (value > sizeLimit) throw CodecError(std::string(what) + " " + text + " is too large");
    }
    if (value == 0) throw CodecError(std::string("zero ") + what);
    return value;
}

} // namespace

PfmHeader parsePfmHeader(const char* header, size_t length, const std::string& name) {
    if (length > pfmHeaderLimit) length = pfmHeaderLimit;
    if (length < 3 || header[0] != 'P' || (header[1] != 'F' && header[1] != 'f') || !isBlank(header[2]))
        throw CodecError("'" + name + "' is not a PFM file");
    PfmHeader result;
    result.channels = header[1] == 'F' ? 3 : 1;
    size_t at = 2;
    result.width = sizeToken(header, length, at, "width", name);
    result.height = sizeToken(header, length, at, "height", name);
    const std::string scaleText = token(header, length, at, name);
    double scale = 0;
    auto [end, error] = std::from_chars(scaleText.data(), scaleText.data() + scaleText.size(), scale);
    // from_chars also reads "inf" and "nan", and stops quietly at trailing characters, so both are
    // ruled out here.
    if (error != std::errc() || end != scaleText.data() + scaleText.size() || !std::isfinite(scale) || scale == 0)
        throw CodecError("bad scale '" + scaleText + "'");
    // Exactly one blank ends the header; token() stopped on it.
    if (at >= length) throw CodecError("the header of '" + name + "' is truncated");
    result.bigEndian = scale > 0;
    result.dataOffset = at + 1;
    result.rowBytes = uint64_t(result.width) * uint64_t(result.channels) * 4;
    result.endsInCrLf = header[at] == '\r' && at + 1 < length && header[at + 1] == '\n';
    return result;
}

void checkPfmSize(PfmHeader& header, uint64_t fileSize, const std::string& name) {
    // The division keeps the product below from wrapping: two sides near 2^31 at 12 bytes a pixel
    // pass 64 bits. Such a header goes on to the row count.
    if (header.endsInCrLf && header.height > 0 && header.rowBytes <= (UINT64_MAX - 512) / uint64_t(header.height)) {
        // Exactly the rows after the LF: it ends the header. Exactly the rows
        // after the CR: it is the first sample byte. Fewer: truncated, below.
        const uint64_t total = header.dataOffset + header.rowBytes * uint64_t(header.height);
        // For "PF\n2 2\n-1.0\r\n" the offset is 12 and the rows take 48 bytes: a file of 61 bytes
        // moves the offset to 13, one of 60 keeps it, one of 62 is refused.
        if (fileSize == total + 1) {
            ++header.dataOffset;
            header.endsInCrLf = false;
        } else if (fileSize > total) {
            throw CodecError("the header of '" + name + "' ends in CR LF, and the file size does not tell "
                             "whether the LF belongs to it");
        }
    }
    // A file that ends before its data counts as zero rows instead of wrapping around.
    const uint64_t available = fileSize > header.dataOffset ? fileSize - header.dataOffset : 0;
    const uint64_t rows = available / header.rowBytes;
    if (rows < uint64_t(header.height))
        throw CodecError("'" + name + "' is truncated: it holds " + std::to_string(rows) + " of " +
                         std::to_string(header.height) + " rows");
}

} // namespace hsimageio::codec
