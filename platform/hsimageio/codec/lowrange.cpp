#include "lowrange.h"

#include "tiff_compression.h"
#include "workers.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace hsimageio::codec {
namespace {

// Pictures of fewer bytes are coded on the calling thread: starting threads
// would cost more than they save (PNG's Deflate sooner than BMP's copies).
constexpr size_t pngShareBytes = 4 << 20, bmpShareBytes = 8 << 20;

void put32be(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void put16le(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32le(std::vector<uint8_t>& out, uint32_t value) {
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

// Checks the picture and returns the bytes of one row.
size_t rowBytes(const IntegerPicture& picture, const char* area, int maxChannels, bool sixteen) {
    const std::string name = area;
    if (picture.width <= 0 || picture.height <= 0 || picture.width > std::numeric_limits<int32_t>::max() ||
        picture.height > std::numeric_limits<int32_t>::max())
        throw CodecError(name + " : bad picture size");
    if (picture.channels < 1 || picture.channels > maxChannels)
        throw CodecError(name + " : can't store " + std::to_string(picture.channels) + " channels");
    if (picture.bits != 8 && !(sixteen && picture.bits == 16))
        throw CodecError(name + " : can't store " + std::to_string(picture.bits) + "-bit samples");
    if (!picture.pixels) throw CodecError(name + " : no pixels");
    return size_t(picture.width) * size_t(picture.channels) * size_t(picture.bits / 8);
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32be(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    put32be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// One run of rows, Sub-filtered and deflated as a piece of a zlib stream
// that other pieces continue: raw Deflate, ended by a sync flush (a byte-
// aligned empty stored block) or, for the last piece, by the final block.
struct PngPiece {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t filteredBytes = 0;
};

void deflatePngRows(PngPiece& piece, const IntegerPicture& picture, size_t bytes, int64_t first, int64_t end) {
    const size_t sampleBytes = size_t(picture.bits / 8);
    const size_t pixelBytes = size_t(picture.channels) * sampleBytes;
    piece.deflated.clear();
    piece.adler = 1;
    piece.filteredBytes = 0;
    // Run-length matches at zlib's fastest level, as the common PNG writers
    // code photographs: their size is that of the default level's, or less,
    // in a tenth of the time.
    DeflateStream stream(piece.deflated, (bytes + 1) * size_t(end - first), 1, true, Z_RLE);
    // Row by row, each deflated while it is in the cache: its filter byte,
    // then big-endian samples less those a pixel before (the Sub filter,
    // which suits photographs).
    std::vector<uint8_t> filtered(bytes + 1);
    for (int64_t y = first; y < end; ++y) {
        const uint8_t* in = picture.pixels + size_t(y) * bytes;
        uint8_t* out = filtered.data() + 1;
        filtered[0] = 1;
        if (sampleBytes == 2) {
            for (size_t i = 0; i < bytes; i += 2) {
                uint16_t value;
                std::memcpy(&value, in + i, 2);
                out[i] = uint8_t(value >> 8);
                out[i + 1] = uint8_t(value);
            }
            for (size_t i = bytes; i-- > pixelBytes;) out[i] = uint8_t(out[i] - out[i - pixelBytes]);
        } else {
            std::memcpy(out, in, std::min(pixelBytes, bytes));
            for (size_t i = pixelBytes; i < bytes; ++i) out[i] = uint8_t(in[i] - in[i - pixelBytes]);
        }
        piece.adler = adler32(piece.adler, filtered.data(), uInt(filtered.size()));
        piece.filteredBytes += filtered.size();
        stream.add(filtered.data(), filtered.size());
    }
    stream.finish(end == picture.height);
}

} // namespace

std::vector<uint8_t> encodePng(const IntegerPicture& picture) {
    const size_t bytes = rowBytes(picture, "png", 4, true);
    // Runs of rows of about half a megabyte each are deflated apart, on the
    // processors, and joined into one zlib stream: the runs' checksums
    // combined, the data of each continuing the one before.
    constexpr size_t pieceTarget = 512 << 10;
    const int64_t rowsPerPiece = int64_t(std::clamp<size_t>(pieceTarget / (bytes + 1), 1, size_t(picture.height)));
    if (bytes + 1 > (size_t(1) << 31)) throw CodecError("png : the rows are too long");
    const int64_t pieces = (picture.height + rowsPerPiece - 1) / rowsPerPiece;
    static const uint8_t colourTypes[] = {0, 4, 2, 6}; // grey, grey + alpha, RGB, RGBA
    std::vector<uint8_t> header;
    put32be(header, uint32_t(picture.width));
    put32be(header, uint32_t(picture.height));
    header.push_back(uint8_t(picture.bits));
    header.push_back(colourTypes[picture.channels - 1]);
    header.push_back(0); // deflate
    header.push_back(0); // adaptive filtering
    header.push_back(0); // not interlaced
    // The file is made in one buffer, room for the worst case reserved (and
    // not touched): an IDAT chunk a piece, the first led by the zlib header,
    // the last ended by the stream's checksum. Pieces are deflated a batch
    // at a time into buffers that the next batch reuses.
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(8 + 25 + 12 + 6 + size_t(pieces) * 12 + (bytes + 1) * size_t(picture.height) * 1001 / 1000 +
                size_t(pieces) * 64);
    pngChunk(out, "IHDR", header.data(), header.size());
    const bool share = bytes * size_t(picture.height) >= pngShareBytes;
    const size_t batch = share ? 2 * (size_t(Workers::helpers()) + 1) : 1;
    std::vector<PngPiece> done(std::min(batch, static_cast<size_t>(pieces)));
    Workers workers;
    uLong adler = 1;
    for (size_t from = 0; from < size_t(pieces); from += batch) {
        const size_t count = std::min(batch, size_t(pieces) - from);
        workers.run(count, [&](size_t k) {
            const int64_t first = int64_t(from + k) * rowsPerPiece;
            deflatePngRows(done[k], picture, bytes, first, std::min(picture.height, first + rowsPerPiece));
        }, share);
        for (size_t k = 0; k < count; ++k) {
            PngPiece& piece = done[k];
            adler = adler32_combine(adler, piece.adler, z_off_t(piece.filteredBytes));
            const bool first = from + k == 0, last = from + k + 1 == size_t(pieces);
            put32be(out, uint32_t(piece.deflated.size() + (first ? 2 : 0) + (last ? 4 : 0)));
            const size_t start = out.size();
            out.insert(out.end(), {'I', 'D', 'A', 'T'});
            if (first) out.insert(out.end(), {0x78, 0x01}); // Deflate, 32 KiB window, fastest level
            out.insert(out.end(), piece.deflated.begin(), piece.deflated.end());
            if (last) put32be(out, uint32_t(adler));
            put32be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
        }
    }
    pngChunk(out, "IEND", nullptr, 0);
    return out;
}

std::vector<uint8_t> encodeBmp(const IntegerPicture& picture) {
    const size_t bytes = rowBytes(picture, "bmp", 4, false);
    if (picture.channels == 2) throw CodecError("bmp : can't store grey with alpha");
    const size_t stored = (bytes + 3) / 4 * 4; // rows padded to 4 bytes
    const bool alpha = picture.channels == 4;
    const uint32_t infoBytes = alpha ? 108 : 40;  // BITMAPV4HEADER for the alpha mask
    const uint32_t paletteBytes = picture.channels == 1 ? 256 * 4 : 0;
    const uint64_t pixelBytes = uint64_t(stored) * uint64_t(picture.height);
    const uint64_t offset = 14 + infoBytes + paletteBytes;
    if (pixelBytes > std::numeric_limits<uint32_t>::max() - offset) throw CodecError("bmp : the picture is too large");
    std::vector<uint8_t> out;
    out.reserve(size_t(offset + pixelBytes));
    out.push_back('B');
    out.push_back('M');
    put32le(out, uint32_t(offset + pixelBytes));
    put32le(out, 0);
    put32le(out, uint32_t(offset));
    put32le(out, infoBytes);
    put32le(out, uint32_t(picture.width));
    put32le(out, uint32_t(picture.height)); // positive: rows from the bottom
    put16le(out, 1);
    put16le(out, uint32_t(picture.channels * 8));
    put32le(out, alpha ? 3 : 0); // BI_BITFIELDS or BI_RGB
    put32le(out, uint32_t(pixelBytes));
    put32le(out, 2835); // 72 dots per inch
    put32le(out, 2835);
    put32le(out, picture.channels == 1 ? 256 : 0);
    put32le(out, 0);
    if (alpha) {
        put32le(out, 0x00ff0000); // red, green, blue and alpha masks
        put32le(out, 0x0000ff00);
        put32le(out, 0x000000ff);
        put32le(out, 0xff000000);
        put32le(out, 0x73524742); // "sRGB"
        out.insert(out.end(), 48, 0); // end points and gamma, unused for sRGB
    }
    for (uint32_t grey = 0; grey < paletteBytes / 4; ++grey) put32le(out, grey * 0x010101u);
    // Rows from the bottom, BGR(A), bands of them on the processors.
    const size_t header = out.size();
    out.resize(size_t(offset + pixelBytes));
    constexpr int64_t bandRows = 64;
    const size_t width = size_t(picture.width);
    Workers workers;
    workers.run(size_t((picture.height + bandRows - 1) / bandRows), [&](size_t band) {
        const int64_t first = int64_t(band) * bandRows, end = std::min(picture.height, first + bandRows);
        for (int64_t y = first; y < end; ++y) {
            const uint8_t* in = picture.pixels + size_t(y) * bytes;
            uint8_t* const row = out.data() + header + size_t(picture.height - 1 - y) * stored;
            uint8_t* to = row;
            if (picture.channels == 1) {
                std::memcpy(to, in, bytes);
            } else if (alpha) {
                for (size_t x = 0; x < width; ++x, in += 4, to += 4) {
                    to[0] = in[2];
                    to[1] = in[1];
                    to[2] = in[0];
                    to[3] = in[3];
                }
            } else {
                for (size_t x = 0; x < width; ++x, in += 3, to += 3) {
                    to[0] = in[2];
                    to[1] = in[1];
                    to[2] = in[0];
                }
            }
            std::memset(row + bytes, 0, stored - bytes);
        }
    }, pixelBytes >= bmpShareBytes);
    return out;
}

} // namespace hsimageio::codec
