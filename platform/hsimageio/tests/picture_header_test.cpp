// The headers of the files the Imaging Component decodes, and files that
// claim more than their codings plausibly hold: sizes come from the file's
// own header, and what the file could not hold is refused before any
// picture is made for it.

#include "codec/codec_error.h"
#include "codec/bmp_runs.h"
#include "codec/picture_header.h"
#include "codec/plausible_size.h"
#include "codec/radiance.h"
#include "tests/codec_test_files.h"
#include "tests/hostile_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace hsimageio::codec;

namespace {

// A PNG signature and IHDR chunk (check sum not computed), then `data`
// bytes of IDAT.
std::string pngOf(uint32_t width, uint32_t height, int depth, int colourType, size_t data) {
    auto big = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return "\x89PNG\r\n\x1a\n" + big(13) + "IHDR" + big(width) + big(height) + char(depth) + char(colourType) +
           std::string(3, '\0') + big(0) + big(uint32_t(data)) + "IDAT" + std::string(data, '\0') + big(0);
}

// A BMP file header and an info header of that many bytes with the sides
// and the bits a pixel, then `rows` bytes of stored rows.
std::string bmpOf(uint32_t infoBytes, int32_t width, int32_t height, size_t rows = 0, int bits = 24) {
    auto little = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
        return out;
    };
    std::string info = little(infoBytes, 4);
    info += infoBytes == 12 ? little(uint32_t(width), 2) + little(uint32_t(height), 2) + little(1, 2) + little(bits, 2)
                            : little(uint32_t(width), 4) + little(uint32_t(height), 4) + little(1, 2) + little(bits, 2);
    info.resize(std::max<size_t>(infoBytes, info.size()), '\0');
    return "BM" + little(0, 8) + little(14 + infoBytes, 4) + info + std::string(rows, '\x5a');
}

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

// Sizes come from the file's own header, and a picture that the file's data
// could not describe at the format's best compression is refused.
TEST(PictureHeaders, SizesAndRefusals) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t width, height; // when read
        const char* refusal;   // null: read
    };
    const Case cases[] = {
        // 4:2:0 colour of 1024 x 1024: 16384 + 2 x 4096 blocks need 6144 bytes.
        {"JPEG with enough data", jpegOf(1024, 1024, "\x22\x11\x11", 6144), 1024, 1024, nullptr},
        {"JPEG with too little", jpegOf(1024, 1024, "\x22\x11\x11", 6143), 0, 0,
         "jpeg : the file holds too little data for 1024 x 1024 pixels: scan 0 holds 6143 bytes, too few for "
         "24576 blocks of 8 x 8 at 2 bits a block at least"},
        {"JPEG of height 0 (a later DNL)", jpegOf(8, 0, "\x11", 10), 0, 0, "jpeg : bad picture size 8 x 0"},
        {"JPEG of two components", jpegOf(8, 8, "\x11\x11", 10), 0, 0,
         "jpeg : pictures of 2 components are not read"},
        {"JPEG of sampling 0", jpegOf(8, 8, "\x10", 10), 0, 0, "jpeg : bad sampling factors"},
        {"JPEG without a frame", std::string("\xff\xd8\xff\xda\x00\x02\xff\xd9", 8), 0, 0,
         "jpeg : no frame header before the picture data"},
        {"JPEG with stray bytes before a marker", jpegOf(16, 16, "\x11", 64).insert(2, "xy"), 16, 16, nullptr},
        // 1000 x 1000 RGB, 3 MB: Deflate gives at most 1032 bytes for one.
        {"PNG with enough data", pngOf(1000, 1000, 8, 2, 2900), 1000, 1000, nullptr},
        {"PNG with too little", pngOf(1000, 1000, 8, 2, 2000), 0, 0,
         "png : the file holds too little data for 1000 x 1000 pixels"},
        {"PNG of 2^31 columns", pngOf(0x80000000u, 1, 8, 0, 10), 0, 0, "png : bad picture size 2147483648 x 1"},
        {"PNG of 16-bit palette", pngOf(8, 8, 16, 3, 10), 0, 0, "png : bad bit depth 16 for colour type 3"},
        {"BMP core header", bmpOf(12, 300, 200, 900 * 200), 300, 200, nullptr},
        {"BMP rows from the top", bmpOf(40, 300, -200, 900 * 200), 300, 200, nullptr},
        {"BMP of height -2^31", bmpOf(124, 300, INT32_MIN), 0, 0, "bmp : bad picture size 300 x -2147483648"},
        {"BMP of width 0", bmpOf(40, 0, 5), 0, 0, "bmp : bad picture size 0 x 5"},
        {"BMP of an unknown header", bmpOf(20, 3, 5), 0, 0, "bmp : unknown info header of 20 bytes"},
        // Rows of 3 pixels take 9 bytes and 3 of padding.
        {"BMP without the last row's padding", bmpOf(40, 3, 2, 21), 3, 2, nullptr},
        {"BMP a byte short", bmpOf(40, 3, 2, 20), 0, 0,
         "bmp : the file holds 20 bytes of rows, too few for the 21 of 3 x 2 pixels of 24 bits"},
        // Rows of 33 bits take 5 bytes and 3 of padding.
        {"BMP of 1 bit", bmpOf(40, 33, 2, 13, 1), 33, 2, nullptr},
        {"BMP of 1 bit a byte short", bmpOf(40, 33, 2, 12, 1), 0, 0,
         "bmp : the file holds 12 bytes of rows, too few for the 13 of 33 x 2 pixels of 1 bits"},
        {"BMP of 0 bits", bmpOf(40, 3, 2, 24, 0), 0, 0, "bmp : pixels of 0 bits; a BMP's pixels take 1, 2, 4, 8, 16, 24 or 32"},
        // 2^64 bytes of stored rows, which wrap to 0 in 64 bits.
        {"BMP of 128 bits", bmpOf(40, 1 << 30, 1 << 30, 0, 128), 0, 0,
         "bmp : pixels of 128 bits; a BMP's pixels take 1, 2, 4, 8, 16, 24 or 32"},
        {"BMP core header of 16 bits", bmpOf(12, 3, 2, 24, 16), 0, 0,
         "bmp : pixels of 16 bits; a BMP's pixels take 1, 4, 8 or 24"},
        {"BMP of rows past 64 bits' reach", bmpOf(40, INT32_MAX, INT32_MAX, 0, 32), 0, 0,
         "bmp : the file holds 0 bytes of rows, too few for the 18446744056529682436 of 2147483647 x 2147483647 "
         "pixels of 32 bits"},
        {"BMP of JPEG inside", textOf(hostile::bmpFile(300, 200, 24, 4, 0, {0xff, 0xd8}, 124)), 0, 0,
         "bmp : pictures coded as JPEG (compression 4) are not read"},
        {"BMP of PNG inside", textOf(hostile::bmpFile(300, 200, 24, 5, 0, {0x89, 'P'}, 124)), 0, 0,
         "bmp : pictures coded as PNG (compression 5) are not read"},
        {"OS/2 BMP of 24-bit runs", textOf(hostile::bmpFile(300, 200, 24, 4, 0, {0, 1}, 64)), 0, 0,
         "bmp : pictures coded as RLE24 (compression 4) are not read"},
        {"OS/2 BMP of Huffman 1D", textOf(hostile::bmpFile(300, 200, 1, 3, 2, {0, 1}, 64)), 0, 0,
         "bmp : pictures coded as Huffman 1D (compression 3) are not read"},
        {"BMP of an unknown coding", textOf(hostile::bmpFile(300, 200, 24, 11, 0, {0, 1})), 0, 0,
         "bmp : pictures coded as an unknown coding (compression 11) are not read"},
        {"BMP of 24-bit bit fields", textOf(hostile::bmpFile(3, 2, 24, 3, 0, std::vector<uint8_t>(36, 0))), 0, 0,
         "bmp : bit fields of 24-bit pixels are not read; bit fields take 16 or 32 bits"},
        {"BMP of 16-bit bit fields", textOf(hostile::bmpFile(3, 2, 16, 3, 0, std::vector<uint8_t>(28, 0))), 3, 2,
         nullptr},
        {"BMP core header a row short", bmpOf(12, 300, 200, 900 * 199), 0, 0,
         "bmp : the file holds 179100 bytes of rows, too few for the 180000 of 300 x 200 pixels of 24 bits"},
        // Run-length pictures of RGB from one end-of-bitmap code.
        {"RLE8 BMP of 256 MiB", textOf(hostile::bmpFile(16384, 5461, 8, 1, 256, {0, 1})), 16384, 5461, nullptr},
        {"RLE8 BMP past 256 MiB", textOf(hostile::bmpFile(16384, 5462, 8, 1, 256, {0, 1})), 0, 0,
         "bmp : 16384 x 5462 pixels are 256 MiB of samples, more than 1000 times the file's 1080 bytes: not a "
         "picture the file could plausibly hold"},
        {"RLE4 BMP past 256 MiB", textOf(hostile::bmpFile(16384, 5462, 4, 2, 16, {0, 1})), 0, 0,
         "bmp : 16384 x 5462 pixels are 256 MiB of samples, more than 1000 times the file's 120 bytes: not a "
         "picture the file could plausibly hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        try {
            int64_t width = 0, height = 0;
            if (c.bytes[0] == '\xff') {
                const JpegHeader header = readJpegHeader(data, c.bytes.size());
                width = header.width, height = header.height;
            } else if (c.bytes[0] == 'B') {
                const BmpHeader header = readBmpHeader(data, c.bytes.size());
                width = header.width, height = header.height;
            } else {
                const PngHeader header = readPngHeader(data, c.bytes.size());
                width = header.width, height = header.height;
            }
            EXPECT_EQ(c.refusal, nullptr) << "read";
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        } catch (const CodecError& error) {
            EXPECT_STREQ(error.what(), c.refusal ? c.refusal : "");
        }
    }
}

// Run-length BMPs decode as the Imaging Component paints them: runs and
// indices cut at the row's end, a jump, the rows from the bottom whatever
// the height's sign, indices past the colour table black; pixels no code
// reaches, which the component leaves as its memory was, are black too.
// Data that ends before the end-of-bitmap code, which the component fails
// on, is refused. Rows from the top, a pixel the index of its grey in the

// A picture is implausible only past both figures: more than 256 MiB of
// samples and more than 1000 times its file's bytes.
TEST(PlausibleSize, PicturesPastBothFiguresAreRefused) {
    constexpr int64_t mebibyte = int64_t(1) << 20;
    struct Case {
        int64_t width, height;
        uint64_t bytesPerPixel, fileBytes;
        bool refused;
    };
    const Case cases[] = {
        {mebibyte, 256, 1, 1, false},            // 256 MiB from a byte
        {mebibyte, 257, 1, 269484, true},        // 257 MiB from a byte under a thousandth of it
        {mebibyte, 257, 1, 269485, false},       // from a thousandth of it, rounded up
        {2147483647, 2147483647, 12, 74, true},  // 2^66 bytes
        {2147483647, 2147483647, 12, uint64_t(1) << 62, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " from " +
                     std::to_string(c.fileBytes));
        bool refused = false;
        try {
            requirePlausibleSize("hdr", c.width, c.height, c.bytesPerPixel, c.fileBytes);
        } catch (const CodecError& error) {
            refused = true;
            EXPECT_NE(std::string(error.what()).find("hdr : " + std::to_string(c.width) + " x " +
                                                      std::to_string(c.height) + " pixels are "),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(refused, c.refused);
    }
}

// The Radiance and BMP files of hostile_files.h: each is refused by its
// reader with its text, before a picture is allocated (the header's checks,
// then the walk over the data); the plausible ones read.
TEST(HostileRadianceAndBmp, ImplausibleFilesAreRefusedBeforeTheirPictureAndPlausibleOnesRead) {
    auto read = [](const std::vector<uint8_t>& bytes, const std::string& name) {
        if (name.substr(name.size() - 4) == ".hdr") {
            const radiance::Picture picture = radiance::decode(bytes.data(), bytes.size());
            return picture.header.width * picture.header.height;
        }
        const BmpHeader header = readBmpHeader(bytes.data(), bytes.size());
        if (header.runLength()) {
            const BmpRunRows runs(bytes.data(), bytes.size(), header);
        }
        return header.width * header.height;
    };
    for (const hostile::File& file : hostile::implausibleFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_LT(file.bytes.size(), size_t(1) << 20);
        try {
            read(file.bytes, file.name);
            ADD_FAILURE() << "read";
        } catch (const CodecError& error) {
            EXPECT_NE(std::string(error.what()).find(file.refusal), std::string::npos) << error.what();
        }
    }
    for (const hostile::File& file : hostile::plausibleFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_GE(read(file.bytes, file.name), 20000000);
    }
}

// The JPEG and BMP files of hostile_files.h's unboundedCodingFiles: each is
// refused by its header, or a run-length BMP by the walk over its codes,
// before any picture is made for it.
TEST(HostileCodings, AreRefusedFromTheirHeadersOrTheirCodes) {
    for (const hostile::File& file : hostile::unboundedCodingFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_LT(file.bytes.size(), size_t(1) << 20);
        try {
            if (file.name.substr(file.name.size() - 4) == ".jpg") {
                readJpegHeader(file.bytes.data(), file.bytes.size());
            } else {
                const BmpHeader header = readBmpHeader(file.bytes.data(), file.bytes.size());
                if (header.runLength()) {
                    const BmpRunRows runs(file.bytes.data(), file.bytes.size(), header);
                }
            }
            ADD_FAILURE() << "read";
        } catch (const CodecError& error) {
            EXPECT_NE(std::string(error.what()).find(file.refusal), std::string::npos) << error.what();
        }
    }
}
