#pragma once
// BMP pictures coded in runs (compression 1, RLE8: 8-bit indices;
// compression 2, RLE4: 4-bit ones), decoded row by row into 8-bit RGB
// through the file's colour table. Plain C++, so the fuzz target runs the
// same code.
//
// The coded data runs from the bottom row up, in pairs of bytes: a count and
// an index (RLE4: two indices, taken in turn), or 0 and an escape: 0 ends
// the row, 1 the picture, 2 moves right and up by the next two bytes, 3 to
// 255 give that many indices as they are (padded to an even count of bytes).
// As the Imaging Component decodes them: a run or a row of indices that
// passes the row's end is cut there; the picture ends at its end code or
// when the codes leave its top row, and data that ends before either is a
// broken file; indices past the colour table are black. Pixels no code
// reaches, which the Imaging Component leaves as its memory happened to be,
// are black. The rows are stored from the bottom whatever the height's sign.
//
// The whole data is walked first, so that a broken file is refused before
// any row exists; only where each row's codes begin is
// kept, for the rows that have any (a few bytes of the file for each), so a
// row costs its own codes and no picture is held beside the caller's: a
// tiny file can claim a picture of any size, and what it may claim is held
// to codec/plausible_size.h, by readBmpHeader against the whole file and by
// the walk against the bytes of the codes, from where the header says they
// begin to where they end (bytes before or after them give no pixel).

#include "codec/picture_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hsimageio::codec {

// Where the rows of one file's data are: the file's bytes stay the
// caller's, who gives them again for each row.
class BmpRunRows {
public:
    // Walks the data of the whole file (data, size), whose header is given,
    // of compression 1 or 2. Throws CodecError "bmp : ..." at a fault.
    BmpRunRows(const uint8_t* data, size_t size, const BmpHeader& header);

    // Row `row` from the top, width x 3 bytes of R, G, B, from the same
    // bytes the rows were found in.
    void row(const uint8_t* data, int64_t row, uint8_t* rgb) const;

private:
    // Where the codes of a stored row (0 the bottom one) begin: at offset
    // of the file, the first of them at column.
    struct RowStart {
        int64_t row;
        size_t offset;
        int64_t column;
    };
    // How a stretch of codes within one row ended.
    enum class Leave { line, jump, picture };

    // Runs the codes of one row from `at`, the first at column x, until
    // they leave it, painting the pixels into rgb when it is given; `at`
    // and x move on, rowsUp is how many rows a jump moves up.
    Leave runRow(const uint8_t* data, size_t& at, int64_t& x, int64_t& rowsUp, uint8_t* rgb) const;

    size_t size_;
    int64_t width_;
    int64_t height_;
    bool fourBits_;
    uint8_t colours_[256][3] = {};
    std::vector<RowStart> starts_; // by row, rising
};

} // namespace hsimageio::codec
