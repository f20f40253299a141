// BMP codings decoded here rather than by the Imaging Component: run-length
// rows as the component paints them, 16-bit bit fields with alpha as RGBA.

#include "codec/bmp_bit_fields.h"
#include "codec/codec_error.h"
#include "codec/bmp_runs.h"
#include "codec/picture_header.h"
#include "tests/hostile_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hsimageio::codec;

// Run-length BMPs decode as the Imaging Component paints them: runs and
// indices cut at the row's end, a jump, the rows from the bottom whatever
// the height's sign, indices past the colour table black; pixels no code
// reaches, which the component leaves as its memory was, are black too.
// Data that ends before the end-of-bitmap code, which the component fails
// on, is refused. Rows from the top, a pixel the index of its grey in the
// colour table (hostile::bmpFile's greys), '.' for black.
TEST(BmpRuns, RowsComeAsTheImagingComponentPaintsThem) {
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint8_t> data;
        std::vector<std::string> rows; // from the top
        const char* refusal;           // null: read
        uint32_t colours = 16;
    };
    const Case cases[] = {
        {"runs and ends of rows", 4, 2, 8, 1, {2, 1, 0, 0, 4, 2, 0, 1}, {"2222", "11.."}, nullptr},
        {"a run past the row's end", 4, 2, 8, 1, {6, 1, 0, 0, 1, 2, 0, 1}, {"2...", "1111"}, nullptr},
        {"a run after a full row", 4, 2, 8, 1, {4, 1, 2, 2, 0, 1}, {"....", "1111"}, nullptr},
        {"indices past the row's end", 4, 2, 8, 1, {0, 6, 1, 2, 3, 1, 2, 3, 0, 1}, {"....", "1231"}, nullptr},
        {"an odd count of indices, padded", 4, 1, 8, 1, {0, 3, 1, 2, 3, 0, 1, 1, 0, 1}, {"1231"}, nullptr},
        {"a jump up", 4, 3, 8, 1, {1, 3, 0, 2, 1, 1, 1, 2, 0, 1}, {"....", "..2.", "3..."}, nullptr},
        {"a jump along the row", 6, 1, 8, 1, {1, 1, 0, 2, 2, 0, 1, 3, 0, 1}, {"1..3.."}, nullptr},
        {"codes past the top row", 4, 2, 8, 1, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 1}, {"2...", "1..."}, nullptr},
        {"a jump past the top", 4, 2, 8, 1, {1, 1, 0, 2, 0, 5, 1, 2}, {"....", "1..."}, nullptr},
        {"rows from the bottom under a negative height", 4, -2, 8, 1, {2, 1, 0, 0, 1, 2, 0, 1}, {"2...", "11.."},
         nullptr},
        {"indices past the colour table", 4, 1, 8, 1, {2, 3, 2, 4, 0, 1}, {"33.."}, nullptr, 4},
        {"RLE8 of a 4-bit colour table", 4, 1, 4, 1, {2, 15, 0, 1}, {"ff.."}, nullptr},
        {"RLE4", 5, 2, 4, 2, {5, 0x12, 0, 0, 0, 5, 0x12, 0x31, 0x20, 0, 0, 1}, {"12312", "12121"}, nullptr},
        {"RLE4 of an odd count of indices", 5, 1, 4, 2, {0, 3, 0x12, 0x30, 2, 0x33, 0, 1}, {"12333"}, nullptr},
        {"no end-of-bitmap code", 4, 2, 8, 1, {2, 1}, {}, "bmp : the run-length data ends before its end-of-bitmap code"},
        {"indices cut short", 4, 2, 8, 1, {0, 4, 1, 2}, {}, "bmp : the run-length data ends before its end-of-bitmap code"},
        {"a jump cut short", 4, 2, 8, 1, {0, 2, 1}, {}, "bmp : the run-length data ends before its end-of-bitmap code"},
        {"the colour table cut short", 4, 2, 8, 1, {0, 1}, {}, "bmp : the colour table is cut short", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = hostile::bmpFile(c.width, c.height, c.bits, c.compression, c.colours, c.data);
        try {
            const BmpHeader header = readBmpHeader(file.data(), file.size());
            const BmpRunRows runs(file.data(), file.size(), header);
            std::vector<std::string> rows;
            std::vector<uint8_t> rgb(size_t(header.width) * 3);
            for (int64_t y = 0; y < header.height; ++y) {
                runs.row(file.data(), y, rgb.data());
                std::string row;
                for (size_t x = 0; x < size_t(header.width); ++x) {
                    const uint8_t* p = rgb.data() + x * 3;
                    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << x << " of row " << y << " is not grey";
                    row += p[0] == 0 ? '.' : "0123456789abcdef"[p[0] * (c.colours - 1) / 255];
                }
                rows.push_back(row);
            }
            EXPECT_EQ(c.refusal, nullptr) << "read";
            EXPECT_EQ(rows, c.rows);
        } catch (const CodecError& error) {
            EXPECT_STREQ(error.what(), c.refusal ? c.refusal : "");
        }
    }
}

namespace {

// A BMP of 16-bit pixels in bit fields: the masks (red, green, blue, alpha)
// in its info header of infoBytes (56 and more), or after a header of 40;
// the pixels row by row as stored (from the bottom under a positive
// height), each row padded to 4 bytes.
std::vector<uint8_t> bitFieldsBmp(int32_t width, int32_t height, uint32_t infoBytes, uint32_t compression,
                                  const std::vector<uint32_t>& masks, const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> data;
    auto put = [&data](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(uint8_t(value >> (8 * i)));
    };
    if (infoBytes == 40)
        for (uint32_t mask : masks) put(mask, 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        put(pixels[i], 2);
        if ((i + 1) % size_t(width) == 0 && width % 2) put(0, 2);
    }
    std::vector<uint8_t> file = hostile::bmpFile(width, height, 16, compression, 0, data, infoBytes);
    if (infoBytes == 40) {
        file[10] += uint8_t(masks.size() * 4); // the pixels after the masks
    } else {
        for (size_t i = 0; i < masks.size(); ++i)
            for (int b = 0; b < 4; ++b) file[54 + 4 * i + size_t(b)] = uint8_t(masks[i] >> (8 * b));
    }
    return file;
}

} // namespace

// 16-bit bit fields with alpha (ImageMagick's ARGB1555 and ARGB4444, under
// compression 3 in the headers of 56 bytes and more, or compression 6)
// decode here into RGBA, every field widened by repeating its bits; other
// bit fields, and an alpha mask a 16-bit pixel lacks, are the Imaging
// Component's. Rows from the top.
TEST(BmpBitFields, SixteenBitPixelsWithAlphaComeAsRgba) {
    const std::vector<uint32_t> argb1555 = {0x7c00, 0x03e0, 0x001f, 0x8000};
    const std::vector<uint32_t> argb4444 = {0x0f00, 0x00f0, 0x000f, 0xf000};
    using Rgba = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<Rgba> rows; // from the top; none: the component's
    };
    const Case cases[] = {
        {"ARGB1555 from the bottom", bitFieldsBmp(2, 2, 124, 3, argb1555, {0xffff, 0x7c00, 0x83e0, 0x8010}),
         {{0, 255, 0, 255, 0, 0, 132, 255}, {255, 255, 255, 255, 255, 0, 0, 0}}},
        {"ARGB4444 from the top", bitFieldsBmp(3, -1, 108, 3, argb4444, {0xf8a1, 0x7000, 0x0fff}),
         {{136, 170, 17, 255, 0, 0, 0, 119, 255, 255, 255, 0}}},
        {"compression 6, the masks after the header", bitFieldsBmp(1, 1, 40, 6, argb1555, {0x801f}),
         {{0, 0, 255, 255}}},
        {"compression 3, no alpha after the header", bitFieldsBmp(1, 1, 40, 3, argb1555, {0x801f}), {}},
        {"an alpha mask past 16 bits", bitFieldsBmp(1, 1, 124, 3, {0x7c00, 0x03e0, 0x001f, 0xff000000}, {0x801f}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpHeader header = readBmpHeader(c.file.data(), c.file.size());
        ASSERT_EQ(header.alphaBitFields16(), !c.rows.empty());
        if (c.rows.empty()) continue;
        const BmpBitFieldRows fields(header);
        std::vector<Rgba> rows;
        for (int64_t y = 0; y < header.height; ++y) {
            rows.emplace_back(size_t(header.width) * 4);
            fields.row(c.file.data(), y, rows.back().data());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// A Huffman-coded JPEG scan is held to the blocks it codes, at the fewest
// bits a block its kind can take: 2 for a sequential scan (a DC code and an
// end-of-block code), 1 for a progressive scan of DC coefficients, and 15
// for 32767 blocks for one of AC coefficients (an end-of-band run of them
// at most, its code and 14 bits of its length).
// Only the scans' entropy-coded bytes count, restart markers and stuffed
// bytes among them, and every component must be coded. Each refusal here
