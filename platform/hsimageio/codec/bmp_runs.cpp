/*
 * Decodes run-length BMP data with one routine used twice. The constructor reads the colour table
 * and walks the codes without painting, noting where each row's codes begin; row looks up its
 * entry and runs just those codes again, this time into the caller's buffer. Because the notes are
 * offsets into the file, row must be given the same bytes as the constructor.
 */
#include "codec/bmp_runs.h"

#include "codec/codec_error.h"
#include "codec/plausible_size.h"

#include <algorithm>
#include <cstring>

namespace hsimageio::codec {
namespace {

CodecError cutShort() { return CodecError("bmp : the run-length data ends before its end-of-bitmap code"); }

} // namespace

BmpRunRows::BmpRunRows(const uint8_t* data, size_t size, const BmpHeader& header)
    : size_(size), width_(header.width), height_(header.height), fourBits_(header.compression == 2) {
    if (!header.runLength()) throw CodecError("bmp : the picture is not coded in runs");
    // As many colours as the header states, or as the bit count can index.
    const size_t colours = header.paletteCount != 0 ? std::min<uint32_t>(header.paletteCount, 256)
                           : header.bitCount >= 1 && header.bitCount <= 8 ? size_t(1) << header.bitCount
                                                                           : 0;
    const size_t entry = size_t(header.paletteEntryBytes);
    // The offset is tested first, as the subtraction would wrap if it lay past the end; dividing
    // by the entry size avoids a product that could overflow.
    if (header.paletteOffset > size || (size - header.paletteOffset) / entry < colours)
        throw CodecError("bmp : the colour table is cut short");
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t* bgr = data + header.paletteOffset + i * entry;
        colours_[i][0] = bgr[2];
        colours_[i][1] = bgr[1];
        colours_[i][2] = bgr[0];
    }
    const size_t begin = std::min<size_t>(header.dataOffset, size);
    size_t at = begin;
    int64_t row = 0, x = 0;
    while (row < height_) {
        // The row number grows by at least 1 each time round, so starts_ comes out sorted, as the
        // search in row needs. A jump keeps its column: from row 4, column 10, a move of 5 right
        // and 3 up starts row 7 at column 15, and rows 5 and 6 get no entry.
        starts_.push_back({row, at, x});
        int64_t up = 0;
        const Leave leave = runRow(data, at, x, up, nullptr);
        if (leave == Leave::picture) break;
        if (leave == Leave::line) {
            ++row;
            x = 0;
        } else {
            row += up;
        }
    }
    // Only the codes give pixels: bytes before them (past the colour
    // table) and after their end, padding or anything else, give none.
    requirePlausibleSize("bmp", width_, height_, 3, size_, at - begin);
}

// With a null rgb nothing is painted, but at and x move exactly as they do when painting, so both
// passes agree on where a row ends.
BmpRunRows::Leave BmpRunRows::runRow(const uint8_t* data, size_t& at, int64_t& x, int64_t& rowsUp,
                                     uint8_t* rgb) const {
    // Pixels past the row's end are dropped.
    auto paint = [&](int64_t column, uint8_t index) {
        if (column < width_) std::memcpy(rgb + column * 3, colours_[index], 3);
    };
    for (;;) {
        if (size_ - at < 2) throw cutShort();
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count != 0) {
            if (rgb) {
                const int64_t end = std::min<int64_t>(x + count, width_);
                if (fourBits_) {
                    // The high half comes first: a count of 5 with the byte 0x3A paints 3, 10, 3,
                    // 10, 3.
                    for (int64_t column = x; column < end; ++column)
                        paint(column, (column - x) & 1 ? value & 15 : value >> 4);
                } else {
                    for (int64_t column = x; column < end; ++column) paint(column, value);
                }
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0: return Leave::line;
        case 1: return Leave::picture;
        case 2:
            if (size_ - at < 2) throw cutShort();
            x += data[at];
            rowsUp = data[at + 1];
            at += 2;
            // A move of 0 rows up only shifts the column, so the codes that follow still belong to
            // this row.
            if (rowsUp != 0) return Leave::jump;
            break;
        default: {
            // Indices as they are, in bytes padded to an even count.
            const size_t bytes = fourBits_ ? (size_t(value) + 1) / 2 : value;
            // Five 4-bit indices take 3 bytes and are padded to 4; the padding must be skipped
            // too, or the next pair would be read one byte off.
            const size_t padded = (bytes + 1) & ~size_t(1);
            if (size_ - at < padded) throw cutShort();
            if (rgb) {
                const uint8_t* indices = data + at;
                for (int i = 0; i < value; ++i)
                    paint(x + i, fourBits_ ? (i & 1 ? indices[i / 2] & 15 : indices[i / 2] >> 4) : indices[i]);
            }
            x += value;
            at += padded;
            break;
        }
        }
    }
}

void BmpRunRows::row(const uint8_t* data, int64_t row, uint8_t* rgb) const {
    std::memset(rgb, 0, size_t(width_) * 3);
    const int64_t stored = height_ - 1 - row;
    const auto start = std::lower_bound(starts_.begin(), starts_.end(), stored,
                                        [](const RowStart& start, int64_t row) { return start.row < row; });
    // A row that a jump passed over, or that lies above the picture's end code, has no entry and
    // stays black from the memset.
    if (start == starts_.end() || start->row != stored) return;
    size_t at = start->offset;
    int64_t x = start->column, up = 0;
    runRow(data, at, x, up, rgb);
}

} // namespace hsimageio::codec
