// The PNG writer on its own: pieces deflated apart join into one zlib
// stream of the picture, which comes out about as small as libpng's
// defaults make it.

#include "codec/codec_error.h"
#include "codec/lowrange.h"
#include "tests/codec_test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace hsimageio::codec;

namespace {

// The filtered rows of a PNG file, inflated from its IDAT chunks; every
// chunk's CRC checked, the file ended by IEND.
std::vector<uint8_t> pngFilteredRows(const std::vector<uint8_t>& file, size_t expected) {
    std::vector<uint8_t> idat;
    size_t at = 8;
    bool ended = false;
    while (at + 12 <= file.size()) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 12 + length > file.size()) break;
        const uint8_t* type = file.data() + at + 4;
        const uint32_t stored = uint32_t(type[4 + length]) << 24 | uint32_t(type[5 + length]) << 16 |
                                uint32_t(type[6 + length]) << 8 | type[7 + length];
        EXPECT_EQ(stored, uint32_t(crc32(0, type, uInt(4 + length))));
        if (std::memcmp(type, "IDAT", 4) == 0) idat.insert(idat.end(), type + 4, type + 4 + length);
        ended = std::memcmp(type, "IEND", 4) == 0;
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, file.size());
    std::vector<uint8_t> filtered(expected + 1);
    uLongf size = uLongf(filtered.size());
    EXPECT_EQ(uncompress(filtered.data(), &size, idat.data(), uLong(idat.size())), Z_OK);
    EXPECT_EQ(size_t(size), expected);
    filtered.resize(expected);
    return filtered;
}

// Undoes each row's filter (any of the five) in place.
void unfilterPng(std::vector<uint8_t>& filtered, size_t rowBytes, size_t pixelBytes) {
    const size_t stride = rowBytes + 1;
    for (size_t y = 0; y * stride < filtered.size(); ++y) {
        uint8_t* row = filtered.data() + y * stride + 1;
        const uint8_t* up = y ? row - stride : nullptr;
        const int type = row[-1];
        ASSERT_LE(type, 4) << "row " << y;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0, b = up ? up[i] : 0,
                      c = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            row[i] = uint8_t(row[i] + predicted[type]);
        }
    }
}

// Rows of smooth synthetic pictures: a gradient (red across, green down)
// with a sawtooth in blue, or a pattern repeated every 8 x 12 pixels.
std::vector<uint8_t> syntheticRows(uint32_t width, uint32_t height, unsigned bytes, bool tiles) {
    std::vector<uint8_t> out;
    const uint32_t top = bytes == 1 ? 255 : 65535;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t values[3] = {x * top / (width - 1), y * top / (height - 1), (x % 256) * (top / 255)};
            if (tiles) values[0] = values[1] = values[2] = ((x % 8) * 3 + (y % 12) * 5) % 7 * (top / 7);
            for (uint32_t value : values) {
                if (bytes == 1) out.push_back(uint8_t(value));
                else out.insert(out.end(), {uint8_t(value), uint8_t(value >> 8)});
            }
        }
    return out;
}

} // namespace

// Large pictures are deflated in pieces on threads and joined into one
// zlib stream: zlib must inflate it whole, its checksum right, every chunk's
// CRC right, and the rows must come back as they went in, whatever filter
// each row took. A band's first row is filtered against the last row of the
// band before: with a piece a band every piece starts a band, and every
// other split must make the same file.
TEST(PngCodec, PiecesDeflatedApartJoinIntoOneStreamOfThePicture) {
    struct Case {
        int64_t width, height;
        int channels, bits;
        int kind; // 0 ramps with noise, 1 gradient, 2 pattern
    };
    const Case cases[] = {{5, 3, 1, 8, 0},        {2000, 700, 3, 8, 0}, {1500, 1100, 4, 16, 0}, {3, 9000, 2, 16, 0},
                          {1200, 1900, 3, 16, 1}, {1000, 900, 3, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.channels) +
                     " x " + std::to_string(c.bits) + ", kind " + std::to_string(c.kind));
        const size_t rowBytes = size_t(c.width) * size_t(c.channels) * size_t(c.bits / 8);
        const std::vector<uint8_t> source =
            c.kind ? syntheticRows(uint32_t(c.width), uint32_t(c.height), unsigned(c.bits / 8), c.kind == 2)
                   : pattern(uint32_t(c.width), uint32_t(c.height), unsigned(c.channels), unsigned(c.bits / 8), false);
        const IntegerPicture picture{c.width, c.height, c.channels, c.bits, source.data()};
        const std::vector<uint8_t> file = encodePng(picture, 1);
        ASSERT_GT(file.size(), 8u);
        // The splits of one and eight processors (two pieces each) and an odd one.
        for (size_t split : {size_t(2), size_t(7), size_t(16)})
            EXPECT_TRUE(encodePng(picture, split) == file) << split << " pieces a band make another file";
        std::vector<uint8_t> filtered = pngFilteredRows(file, (rowBytes + 1) * size_t(c.height));
        ASSERT_EQ(filtered.size(), (rowBytes + 1) * size_t(c.height));
        unfilterPng(filtered, rowBytes, size_t(c.channels) * size_t(c.bits / 8));
        for (int64_t y = 0; y < c.height; ++y) {
            const uint8_t* row = filtered.data() + size_t(y) * (rowBytes + 1) + 1;
            for (size_t i = 0; i < rowBytes; i += c.bits / 8) {
                const uint8_t* in = source.data() + size_t(y) * rowBytes + i;
                const uint32_t expected = c.bits == 8 ? in[0] : uint32_t(in[0]) | uint32_t(in[1]) << 8;
                const uint32_t got = c.bits == 8 ? row[i] : uint32_t(row[i]) << 8 | row[i + 1];
                ASSERT_EQ(got, expected) << "row " << y << ", byte " << i;
            }
        }
    }
}

// Every picture is about as small as libpng's default writing makes it
// (each row's filter chosen by the least signed sum, zlib's default level
// over one stream): photographs, where runs alone suit the filtered rows,
// and smooth synthetic pictures and patterns, where zlib's search finds
// repeats further back.
TEST(PngCodec, PicturesComeOutAsSmallAsLibpngsDefaultsMakeThem) {
    struct Case {
        const char* name;
        uint32_t width, height;
        unsigned bytes;
        int kind; // 0 ramps with noise, 1 gradient with a sawtooth, 2 pattern
    };
    const Case cases[] = {{"ramps with noise, 8-bit", 900, 700, 1, 0}, {"gradient, 8-bit", 900, 700, 1, 1},
                          {"gradient, 16-bit", 900, 700, 2, 1},        {"pattern, 8-bit", 900, 700, 1, 2},
                          {"ramps with noise, 16-bit", 900, 700, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> source = c.kind ? syntheticRows(c.width, c.height, c.bytes, c.kind == 2)
                                                   : pattern(c.width, c.height, 3, c.bytes, false);
        const size_t rowBytes = size_t(c.width) * 3 * c.bytes, pixelBytes = 3 * c.bytes;
        // The reference: libpng's choice of each row's filter, one stream.
        std::vector<uint8_t> big(source.size());
        for (size_t i = 0; i < source.size(); i += c.bytes)
            for (unsigned k = 0; k < c.bytes; ++k) big[i + k] = source[i + c.bytes - 1 - k];
        std::vector<uint8_t> filtered;
        for (uint32_t y = 0; y < c.height; ++y) {
            const uint8_t* row = big.data() + size_t(y) * rowBytes;
            std::vector<uint8_t> best;
            uint64_t bestSum = ~uint64_t(0);
            for (int type = 0; type < 5; ++type) {
                std::vector<uint8_t> out = {uint8_t(type)};
                uint64_t sum = 0;
                for (size_t i = 0; i < rowBytes; ++i) {
                    const int a = i >= pixelBytes ? row[i - pixelBytes] : 0, b = y ? row[i - rowBytes] : 0,
                              cc = y && i >= pixelBytes ? row[i - rowBytes - pixelBytes] : 0;
                    const int pa = std::abs(b - cc), pb = std::abs(a - cc), pc = std::abs(a + b - 2 * cc);
                    const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : cc};
                    out.push_back(uint8_t(row[i] - predicted[type]));
                    sum += unsigned(std::abs(int(int8_t(out.back()))));
                }
                if (sum < bestSum) {
                    bestSum = sum;
                    best = std::move(out);
                }
            }
            filtered.insert(filtered.end(), best.begin(), best.end());
        }
        uLongf referenceSize = compressBound(uLong(filtered.size()));
        std::vector<uint8_t> reference(referenceSize);
        ASSERT_EQ(compress2(reference.data(), &referenceSize, filtered.data(), uLong(filtered.size()), 6), Z_OK);
        const std::vector<uint8_t> file =
            encodePng({int64_t(c.width), int64_t(c.height), 3, int(c.bytes * 8), source.data()});
        EXPECT_LE(double(file.size()), 1.05 * double(referenceSize + 57)) << "libpng's filters at zlib's default level: "
                                                                         << referenceSize;
    }
}
