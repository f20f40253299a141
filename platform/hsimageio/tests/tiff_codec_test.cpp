// The TIFF codec on its own, in memory: what the writer writes the reader
// reads back in every layout, the compressions hold across their limits,
// half floats convert at their edges, EXIF and GPS directories keep their
// field types, and hostile files fail with a clear text. Files other
// programs write and read are checked on the Linux side
// (native/cross_checks.sh).

#include "codec/codec_error.h"
#include "codec/ifd.h"
#include "codec/tiff_compression.h"
#include "codec/tiff_pixels.h"
#include "codec/tiff_reader.h"
#include "codec/tiff_writer.h"
#include "tests/codec_test_files.h"
#include "tests/hostile_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace hsimageio::codec;

namespace {

// Builds the directory that writeImage turns into write options, and that some tests pass to
// handMade instead. It names neither strips nor tiles, so the writer uses its default strip height
// unless the caller adds 278 or the pair 322 and 323. It also leaves out 277 (samples per pixel),
// which a file made by hand with several channels has to add itself.
FieldList imageFields(uint32_t width, uint32_t height, unsigned channels, unsigned bits, unsigned format,
                      unsigned compression, unsigned predictor) {
    FieldList fields;
    putField(fields, Field::integers(256, typeShort, {width}));
    putField(fields, Field::integers(257, typeShort, {height}));
    // Bits and sample format carry one value per channel, so three 16-bit channels give {16, 16,
    // 16}. The layout test later counts the values in the published directory against the
    // channels.
    putField(fields, Field::integers(258, typeShort, std::vector<int64_t>(channels, bits)));
    putField(fields, Field::integers(339, typeShort, std::vector<int64_t>(channels, format)));
    // Three or more channels are declared RGB (2), so a fourth is an extra sample with no 338 to
    // describe it. One or two channels are declared grey with black as zero (1).
    putField(fields, Field::integers(262, typeShort, {channels >= 3 ? 2 : 1}));
    putField(fields, Field::integers(259, typeShort, {compression}));
    putField(fields, Field::integers(317, typeShort, {predictor}));
    putField(fields, Field::ascii(305, "codec test"));
    return fields;
}

// Writes a whole picture into memory and returns the file's bytes. The rows go in from the top,
// one after another, because the writer refuses any other order, and finish has to come before the
// sink's bytes are taken. The length of a row comes from the options and not from the vector, so
// `rows` must hold at least height times that many bytes.
std::vector<uint8_t> writeImage(const FieldList& fields, const std::vector<uint8_t>& rows, ByteOrder order,
                                const FieldList* exif = nullptr, const FieldList* gps = nullptr) {
    // Size, layout and compression are all read out of the fields here, and fields the writer
    // cannot store end in a CodecError before the sink or the writer exists.
    const TiffWriteOptions options = writeOptionsFor(fields, order);
    MemorySink sink;
    TiffWriter writer(sink, options, fields, exif, gps);
    // This is the length of a row as the caller holds it, which can differ from the stored one:
    // half and 24-bit floats are handed over as 32-bit floats and narrowed by the writer.
    const size_t rowBytes = inputRowBytes(options);
    for (uint32_t y = 0; y < options.height; ++y) writer.writeRow(y, rows.data() + rowBytes * y);
    writer.finish();
    return sink.bytes;
}

// Opens a file in memory and reads its rows from the top into one block sized by the reader, not
// by the test. A CodecError from opening or from reading a row passes through to the caller, which
// the table of hostile files relies on.
std::vector<uint8_t> readImage(const std::vector<uint8_t>& file) {
    MemorySource source(file.data(), file.size());
    TiffReader reader(source);
    std::vector<uint8_t> rows(reader.rowBytes() * reader.height());
    for (uint32_t y = 0; y < reader.height(); ++y) reader.readRow(y, rows.data() + reader.rowBytes() * y);
    return rows;
}

// Copies the bytes instead of casting the pointer, which keeps clear of alignment and aliasing
// rules. A remainder of one to three bytes is dropped by the division, so callers compare the
// sizes of the results first.
std::vector<float> floatsOf(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// A file made by hand: a header, data bytes at offset 8, then the directory.
std::vector<uint8_t> handMade(FieldList fields, const std::vector<uint8_t>& data, ByteOrder order = ByteOrder::little) {
    // The header starts as eight zero bytes and is filled in two steps: byte order mark and magic
    // number 42 now, the directory's offset once the data's length is known. As the data follow
    // directly, a layout can name offset 8 for its first strip.
    std::vector<uint8_t> file(8, 0);
    file[0] = file[1] = order == ByteOrder::big ? 'M' : 'I';
    putU16(file.data() + 2, 42, order);
    file.insert(file.end(), data.begin(), data.end());
    // TIFF wants a directory to begin at an even offset, so odd data get a byte of padding. Eight
    // bytes of data put the directory at 16, a position the hostile cases write to directly.
    if (file.size() & 1) file.push_back(0);
    // The directory is encoded for the place where it will be appended, since values too long for
    // an entry are found by offsets from the start of the file. Nothing may be added to the file
    // between this line and the insertion below.
    const std::vector<uint8_t> ifd = encodeIfd(fields, order, file.size(), 0);
    // The offset is stored before the directory is appended, while the file's size is still the
    // directory's start.
    putU32(file.data() + 4, uint32_t(file.size()), order);
    file.insert(file.end(), ifd.begin(), ifd.end());
    return file;
}

// A valid 4 x 2 8-bit grey image, one strip at offset 8.
FieldList greyLayout() {
    // The smallest set of fields the reader accepts, and the base the other tests spoil or extend
    // one tag at a time. 4 x 2 pixels of one byte give the 8 bytes named in 279. Samples per pixel
    // and rows per strip are left to TIFF's defaults, one sample and a single strip, so a case
    // that changes the size or the depth usually has to change 279 too.
    FieldList fields;
    putField(fields, Field::integers(256, typeShort, {4}));
    putField(fields, Field::integers(257, typeShort, {2}));
    putField(fields, Field::integers(258, typeShort, {8}));
    putField(fields, Field::integers(259, typeShort, {1}));
    putField(fields, Field::integers(262, typeShort, {1}));
    putField(fields, Field::integers(273, typeLong, {8}));
    putField(fields, Field::integers(279, typeLong, {8}));
    return fields;
}

} // namespace

// Each case writes one picture, opens the file to check the published directory, then reads it
// again through readImage. How closely the samples must agree depends on the storage: SGI Log
// within a tolerance, half and 24-bit floats exactly after their own rounding, the rest byte for
// byte.
TEST(TiffCodec, WhatTheWriterWritesTheReaderReadsInEveryLayout) {
    struct Case {
        unsigned channels, bits, format, compression, predictor;
        const char* layout;  // "" strips of a default height, "rN" N rows per strip, "tN" N x N tiles
        ByteOrder order;
    };
    const ByteOrder le = ByteOrder::little, be = ByteOrder::big;
    const Case cases[] = {
        {1, 8, 1, 1, 1, "", le},        {3, 8, 1, 5, 2, "r4", be},     {4, 8, 1, 8, 2, "t16", le},
        {2, 8, 1, 32773, 1, "r1", be},  {3, 16, 1, 1, 1, "t16", be},  {1, 16, 1, 5, 2, "r7", le},
        {4, 16, 1, 32946, 2, "", be},   {3, 16, 2, 32773, 1, "t32", le}, {3, 32, 3, 1, 1, "r3", be},
        {1, 32, 3, 5, 3, "t16", le},    {4, 32, 3, 8, 3, "r5", be},   {3, 16, 3, 5, 3, "r2", le},
        {2, 16, 3, 8, 1, "t16", be},    {3, 32, 3, 34676, 1, "r3", le}, {1, 32, 3, 34676, 1, "t16", be},
        {3, 24, 3, 8, 3, "r5", be},     {4, 24, 3, 5, 3, "", le},     {1, 24, 3, 1, 1, "t16", be},
        {3, 24, 3, 32773, 1, "r3", le}, {3, 16, 1, 1, 1, "r5", le},   {4, 32, 3, 1, 1, "r4", le},
        {2, 8, 1, 1, 1, "r6", be},
    };
    // Both sides are primes, so no tile size and no strip height above one row divides them. With
    // "r4" the 23 rows make five full strips and one of 3 rows; with "t16" the picture takes 3 x 2
    // tiles, covering 48 x 32 pixels, whose right and bottom parts lie outside it.
    const uint32_t width = 37, height = 23;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + " bits, format " +
                     std::to_string(c.format) + ", compression " + std::to_string(c.compression) + ", layout '" +
                     c.layout + (c.order == be ? "', big-endian" : "', little-endian"));
        const bool floats = c.format == 3;
        const std::vector<uint8_t> source = pattern(width, height, c.channels, c.bits / 8, floats);
        FieldList fields = imageFields(width, height, c.channels, c.bits, c.format, c.compression, c.predictor);
        // The letter is skipped before the number is read, so "r4" gives 4 and "t16" gives 16. The
        // test on the first character keeps the pointer from stepping past the terminator when a
        // layout has no letter.
        const int size = std::atoi(c.layout + (*c.layout ? 1 : 0));
        if (c.layout[0] == 'r') putField(fields, Field::integers(278, typeShort, {size}));
        if (c.layout[0] == 't') {
            putField(fields, Field::integers(322, typeShort, {size}));
            putField(fields, Field::integers(323, typeShort, {size}));
        }
        const std::vector<uint8_t> file = writeImage(fields, source, c.order);

        MemorySource from(file.data(), file.size());
        TiffReader reader(from);
        ASSERT_EQ(reader.width(), width);
        ASSERT_EQ(reader.height(), height);
        // The directory the reader publishes describes the picture and not the file: descriptive
        // fields such as 305 come through, while the strip offsets in 273 are held back, as they
        // would be wrong for any copy written from these fields.
        const FieldList& image = reader.imageFields();
        ASSERT_NE(findField(image, 258), nullptr);
        EXPECT_EQ(findField(image, 258)->count(), c.channels);
        EXPECT_EQ(findField(image, 339)->count(), c.channels);
        EXPECT_EQ(findField(image, 305)->texts, std::vector<std::string>{"codec test"});
        EXPECT_EQ(findField(image, 273), nullptr) << "the data's layout is not published";
        const std::vector<uint8_t> back = readImage(file);
        if (c.compression == 34676) {
            // LogL and LogLuv: within their precision, relative to the pixel.
            EXPECT_EQ(findField(image, 262)->integer(0), c.channels == 1 ? 32844 : 32845);
            // The photometric value checked above is one of the Log kinds, although imageFields
            // asked for 1 or 2, so this compression decides the field itself.
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            for (size_t p = 0; p < in.size(); p += c.channels) {
                // The tolerance follows the brightest sample of the pixel, because LogLuv stores a
                // pixel's luminance and colour and not its channels. In a pixel of 1.0, 0.5 and
                // 0.01 every sample may be off by 0.02, which is more than the whole of the
                // darkest one.
                const float scale = *std::max_element(in.begin() + p, in.begin() + p + c.channels);
                for (unsigned k = 0; k < c.channels; ++k)
                    ASSERT_NEAR(out[p + k], in[p + k], 0.02f * scale) << "sample " << p + k;
            }
        } else if (floats && c.bits == 16) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            // The source is rounded to a half and back before the comparison, so the test can ask
            // for equality: the file may lose what a half cannot hold and nothing more.
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], halfToFloat(floatToHalf(in[i]))) << i;
        } else if (floats && c.bits == 24) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            // The same rule for 24-bit floats: the expected value has gone through the 24-bit form
            // once, and the file must add no further loss.
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], float24ToFloat(floatToFloat24(in[i]))) << i;
        } else {
            // Integers and 32-bit floats must match byte for byte, for big-endian files too, so
            // the reader hands samples back in the byte order they had in memory and not in the
            // file's.
            EXPECT_EQ(back, source);
        }
    }
}

// Pictures of many megabytes: coded strips and tiles go to threads in
// batches, while plain strips go out several to a write; every strip must
// land where its offset says, in order.
TEST(TiffCodec, LargePicturesComeBackWhateverTheBatchesAndWritesTheirStripsWentIn) {
    struct Case {
        uint32_t width, height;
        unsigned channels, bits, format, compression, predictor;
        const char* layout;
    };
    // The sizes are picked for their remainders. 700 x 3 x 16 bits in strips of 7 rows is 29400
    // bytes a strip, and 1100 rows leave a last strip of one row. 999 bytes times 3 rows is an odd
    // 2997. 500 x 300 in tiles of 64 takes 8 x 5 tiles, covering 512 x 320.
    const Case cases[] = {
        {1000, 1500, 3, 16, 1, 32773, 1, "r2"},  // PackBits in two batches, on threads
        {600, 700, 3, 16, 1, 32946, 2, "r2"},    // Deflate on threads
        {700, 1100, 3, 16, 1, 1, 1, "r7"},       // plain strips, several a write, a short last one
        {999, 3001, 1, 8, 1, 1, 1, "r3"},        // plain strips of an odd length: padded
        {500, 300, 3, 32, 3, 32946, 3, "t64"},   // rows of tiles, the last ones partly outside
        {400, 300, 3, 32, 3, 34676, 1, "r5"},    // LogLuv
        {900, 800, 3, 16, 3, 1, 1, "r9"},        // halves: converted on the threads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.channels) +
                     ", " + std::to_string(c.bits) + " bits, compression " + std::to_string(c.compression) + " '" +
                     c.layout + "'");
        const bool floats = c.format == 3;
        // Floats are made with four bytes a sample even for the case stored as halves, since the
        // writer takes 32-bit floats and narrows them itself.
        const std::vector<uint8_t> source = pattern(c.width, c.height, c.channels, floats ? 4 : c.bits / 8, floats);
        FieldList fields = imageFields(c.width, c.height, c.channels, c.bits, c.format, c.compression, c.predictor);
        const int size = std::atoi(c.layout + (*c.layout ? 1 : 0));
        if (c.layout[0] == 'r') putField(fields, Field::integers(278, typeShort, {size}));
        if (c.layout[0] == 't') {
            putField(fields, Field::integers(322, typeShort, {size}));
            putField(fields, Field::integers(323, typeShort, {size}));
        }
        const std::vector<uint8_t> file = writeImage(fields, source, ByteOrder::little);
        const std::vector<uint8_t> back = readImage(file);
        ASSERT_EQ(back.size(), source.size());
        if (c.compression == 34676) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            // Here the tolerance is relative to the sample itself, not to the pixel's brightest as
            // in the layout test. It shrinks with the sample, and a sample of 0 would have to come
            // back as exactly 0.
            for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 0.03f * std::fabs(in[i])) << i;
        } else if (floats && c.bits == 16) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], halfToFloat(floatToHalf(in[i]))) << i;
        } else {
            // Comparing inside ASSERT_TRUE keeps a mismatch from printing two vectors of several
            // megabytes, which ASSERT_EQ would attempt.
            ASSERT_TRUE(back == source);
        }
    }
}

// A photograph's rows after the predictor: a smooth picture with a little
// noise leaves a few byte values in 8-bit rows, and floats leave byte planes
// from smooth exponents to noisy mantissas. Deflate of such strips comes
// back as it went in, in either byte order, and smaller than zlib's
// defaults make it (which leave files some percent larger than libtiff's).
TEST(TiffCodec, DeflateOfPredictedPhotographsComesBackSmallerThanZlibDefaults) {
    struct Case {
        unsigned bits, format;
        ByteOrder order;
        double most;  // of zlib's defaults' size; 0: not compared
    };
    // 16-bit integers: noise in every low byte, coded with runs alone.
    const Case cases[] = {{8, 1, ByteOrder::little, 0.97},
                          {32, 3, ByteOrder::little, 0.97},
                          {32, 3, ByteOrder::big, 0.97},
                          {16, 3, ByteOrder::big, 0},
                          {16, 1, ByteOrder::big, 1.0},
                          {16, 1, ByteOrder::little, 1.0}};
    // 150 rows in strips of 64 make strips of 64, 64 and 22 rows, so a short last strip is part of
    // the size comparison.
    const uint32_t width = 1224, height = 150, strip = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, format " + std::to_string(c.format) +
                     (c.order == ByteOrder::big ? ", big-endian" : ", little-endian"));
        const bool floats = c.format == 3;
        const unsigned inBytes = floats ? 4 : c.bits / 8;
        std::vector<uint8_t> rows(size_t(width) * height * 3 * inBytes);
        // The noise comes from a fixed seed through a generator that wraps at 32 bits, so every
        // run compresses the same picture and the size limits below do not wander.
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < width * 3; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const double x = double(i / 3) / width, v = double(y) / height;
                // The waves stay within 0.1 to 0.9 and the noise adds at most 0.02, so the scaled
                // integers below cannot overflow: 0.92 x 255 is about 234 and 0.92 x 65535 about
                // 60292. The noise spans some 5 levels in 8 bits but about 1300 in 16 bits, which
                // fills the low byte. The term i % 3 shifts the wave from channel to channel.
                const double value = 0.5 + 0.4 * std::sin(7 * x + 3 * v + i % 3) * std::cos(5 * v) +
                                     0.02 * double(noise >> 24) / 255.0;
                uint8_t* at = rows.data() + (size_t(y) * width * 3 + i) * inBytes;
                if (floats) {
                    // Scaling by 40 spreads the floats over about 4 to 37, so they cross several
                    // powers of two and the exponent bytes vary smoothly instead of staying
                    // constant.
                    const float f = float(value * 40);
                    std::memcpy(at, &f, 4);
                } else if (c.bits == 8) {
                    *at = uint8_t(value * 255);
                } else {
                    const uint16_t w = uint16_t(value * 65535);
                    std::memcpy(at, &w, 2);
                }
            }
        // Predictor 3 is the floating-point one, which splits samples into byte planes, and 2
        // takes horizontal differences of integers. The reference further down has to apply the
        // matching function, or the two sizes would not describe the same data.
        FieldList fields = imageFields(width, height, 3, c.bits, c.format, 32946, floats ? 3 : 2);
        putField(fields, Field::integers(278, typeShort, {strip}));
        const std::vector<uint8_t> file = writeImage(fields, rows, c.order);
        const std::vector<uint8_t> back = readImage(file);
        if (floats && c.bits == 16) {
            const std::vector<float> in = floatsOf(rows), out = floatsOf(back);
            ASSERT_EQ(out.size(), in.size());
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], halfToFloat(floatToHalf(in[i]))) << i;
        } else {
            ASSERT_TRUE(back == rows);
        }
        // The half floats stop here: the reference below predicts the rows as 4-byte samples,
        // while that file stores 2-byte ones, so their sizes could not be compared.
        if (c.most == 0) continue;
        // The same strips predicted and deflated with zlib's defaults.
        const size_t rowBytes = size_t(width) * 3 * inBytes;
        size_t plain = 0;
        // The reference is cut at the same strip borders as the file and every strip is compressed
        // by itself, so neither side gains from a longer history. The last round takes rows 128 to
        // 149, cut short by the minimum.
        for (uint32_t y0 = 0; y0 < height; y0 += strip) {
            std::vector<uint8_t> predicted(rows.begin() + ptrdiff_t(y0 * rowBytes),
                                           rows.begin() + ptrdiff_t(std::min(height, y0 + strip) * rowBytes));
            // Prediction starts anew on every row, so it is applied row by row and no difference
            // reaches back into the row above.
            for (size_t at = 0; at < predicted.size(); at += rowBytes)
                if (floats) applyFloatingPoint(predicted.data() + at, width, 3, 4);
                else applyHorizontal(predicted.data() + at, width, 3, inBytes);
            plain += deflateEncode(predicted.data(), predicted.size()).size();
        }
        // The file's size includes its header and directory while the reference counts compressed
        // strips alone, so the bound is slightly stricter than the factor says. With a factor of
        // 0.97 and a reference of 100000 bytes the whole file may take 97000.
        EXPECT_LE(double(file.size()), c.most * double(plain)) << file.size() << " bytes, zlib's defaults " << plain;
    }
}

// The trial that picks runs alone for a strip: noise in every other byte
// codes no larger so; a pattern that repeats further back than one byte
// needs zlib's search.
TEST(TiffCodec, RunsAloneAreChosenForNoiseAndNotForRepeats) {
    std::vector<uint8_t> noise(4 * 7344), repeats(4 * 7344);
    uint32_t seed = 99;
    // Odd positions get a full random byte and even ones 0 or 0xff, the shape of 16-bit
    // differences close to zero: a high byte that holds little more than the sign beside a noisy
    // low byte.
    for (size_t i = 0; i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = i % 2 ? uint8_t(seed >> 24) : uint8_t((seed >> 31) ? 0xff : 0);
    }
    // The first 97 bytes of the noise repeated over and over. Neighbouring bytes are no more alike
    // than before, so runs gain nothing here, while a search that looks 97 bytes back finds nearly
    // everything.
    for (size_t i = 0; i < repeats.size(); ++i) repeats[i] = noise[i % 97];
    EXPECT_TRUE(runsAsSmall(noise.data(), noise.size()));
    EXPECT_FALSE(runsAsSmall(repeats.data(), repeats.size()));
}

// The strips are laid out by hand because the writer puts them in order. One reader then serves
// all three passes over the rows, so whatever it keeps from an earlier read must not leak into a
// row that lies elsewhere in the file.
TEST(TiffCodec, PlainStripsReadRightWhereverTheyLieAndInAnyRowOrder) {
    // Float RGB rows of 3.6 KB, 180 of them: more than the reader takes from
    // the file at once. Strips in the file's order, reversed, or apart with
    // bytes between them; rows read down, then up, then every 7th.
    struct Case {
        const char* name;
        uint32_t rowsPerStrip;
        bool reversed;
        uint32_t gap;  // bytes after each strip
    } cases[] = {
        {"one row a strip, in order", 1, false, 0},
        {"7 rows a strip, reversed", 7, true, 0},
        {"7 rows a strip, apart", 7, false, 100},
        {"50 rows a strip, reversed and apart", 50, true, 3},
        {"one strip", 180, false, 0},
    };
    const uint32_t width = 300, height = 180;
    const size_t rowBytes = width * 3 * 4;
    const std::vector<uint8_t> rows = pattern(width, height, 3, 4, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The division rounds up. 180 rows at 7 a strip give 26 strips, the last with 5 rows; at
        // 50 a strip they give 4, the last with 30.
        const uint32_t strips = (height + c.rowsPerStrip - 1) / c.rowsPerStrip;
        std::vector<uint8_t> data;
        std::vector<int64_t> offsets(strips), counts(strips);
        for (uint32_t n = 0; n < strips; ++n) {
            // `n` counts places in the file and `strip` places in the picture. Offsets and counts
            // are stored under the picture's index, so the tables stay in picture order even when
            // the data run backwards: of 26 reversed strips, strip 25 comes first, at offset 8.
            const uint32_t strip = c.reversed ? strips - 1 - n : n;
            const uint32_t first = strip * c.rowsPerStrip, count = std::min(c.rowsPerStrip, height - first);
            offsets[strip] = int64_t(8 + data.size());
            counts[strip] = int64_t(count * rowBytes);
            data.insert(data.end(), rows.begin() + first * rowBytes, rows.begin() + (first + count) * rowBytes);
            // The filler belongs to no strip and the counts leave it out. A read that takes the
            // strips as adjacent would bring these bytes into a row and fail the comparison.
            data.insert(data.end(), c.gap, uint8_t(0xEE));
        }
        FieldList fields = imageFields(width, height, 3, 32, 3, 1, 1);
        // imageFields does not set the samples per pixel, and without this field TIFF's default of
        // 1 would contradict the three values in 258.
        putField(fields, Field::integers(277, typeShort, {3}));
        putField(fields, Field::integers(278, typeLong, {c.rowsPerStrip}));
        putField(fields, Field::integers(273, typeLong, offsets));
        putField(fields, Field::integers(279, typeLong, counts));
        const std::vector<uint8_t> file = handMade(fields, data);
        MemorySource source(file.data(), file.size());
        TiffReader reader(source);
        ASSERT_EQ(reader.rowBytes(), rowBytes);
        std::vector<uint32_t> order;
        for (uint32_t y = 0; y < height; ++y) order.push_back(y);
        // The unsigned counter is tested before it is lowered, so the loop runs from 179 down to 0
        // and ends without using a wrapped value. Row 179 is thereby asked for twice in
        // succession, and the pass by sevens begins with row 0 again.
        for (uint32_t y = height; y-- > 0;) order.push_back(y);
        for (uint32_t y = 0; y < height; y += 7) order.push_back(y);
        std::vector<uint8_t> row(rowBytes);
        for (const uint32_t y : order) {
            reader.readRow(y, row.data());
            ASSERT_EQ(0, std::memcmp(row.data(), rows.data() + y * rowBytes, rowBytes)) << "row " << y;
        }
    }
}

TEST(TiffCodec, CompressionsHoldAcrossTheirLimits) {
    // Incompressible data fills the LZW table many times over (code width
    // changes and clears); long runs make codes that refer to themselves.
    std::vector<uint8_t> noise(200000), runs(200000);
    // The first vector takes the generator's high byte as noise; the second holds 200 runs of 1000
    // equal bytes, cycling through the values 0, 1 and 2.
    uint32_t state = 7;
    for (size_t i = 0; i < noise.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise[i] = uint8_t(state >> 24);
        runs[i] = uint8_t((i / 1000) % 3);
    }
    for (const std::vector<uint8_t>* data : {&noise, &runs}) {
        EXPECT_EQ(lzwDecode(lzwEncode(data->data(), data->size()).data(), lzwEncode(data->data(), data->size()).size(),
                            data->size()),
                  *data);
        // Only the encoder is given the 1000; the decoder gets the coded bytes and the expected
        // length, so the stream has to be readable without knowing how the encoder divided its
        // input.
        const std::vector<uint8_t> packed = packBitsEncode(data->data(), data->size(), 1000);
        EXPECT_EQ(packBitsDecode(packed.data(), packed.size(), data->size()), *data);
        const std::vector<uint8_t> deflated = deflateEncode(data->data(), data->size());
        EXPECT_EQ(deflateDecode(deflated.data(), deflated.size(), data->size()), *data);
    }
    // A twentieth of 200000 is 10000 bytes. PackBits covers at most 128 equal bytes with 2, so a
    // run of 1000 takes 8 pairs and the 200 runs about 3200 bytes, well within the limit.
    EXPECT_LT(lzwEncode(runs.data(), runs.size()).size(), runs.size() / 20);
    EXPECT_LT(packBitsEncode(runs.data(), runs.size(), 1000).size(), runs.size() / 20);

    // SGI Log rows: runs up to their longest (129) and literal stretches.
    std::vector<uint32_t> values(3 * 300);
    // The first 400 values are equal and the rest differ from one another, as multiplying by an
    // odd number modulo 2^32 gives no value twice. In rows of 300 that makes one row of runs
    // alone, one that changes from a run to literals after 100 values, and one without runs of
    // whole values.
    for (size_t i = 0; i < values.size(); ++i) values[i] = i < 400 ? 0x12345678u : uint32_t(i * 2654435761u);
    const std::vector<uint8_t> coded = sgiLogEncode(values.data(), 3, 300, 4);
    EXPECT_EQ(sgiLogDecode(coded.data(), coded.size(), 3, 300, 4), values);

    // Short or broken data fails instead of inventing samples.
    const std::vector<uint8_t> lzw = lzwEncode(noise.data(), 1000);
    // The decoders are told how many samples to expect, and that is how a shortened stream is
    // noticed: half the codes cannot give 1000 bytes. The two lines below do the same with bytes
    // that are no Deflate stream and with a Log stream cut by 5 bytes.
    EXPECT_THROW(lzwDecode(lzw.data(), lzw.size() / 2, 1000), CodecError);
    EXPECT_THROW(deflateDecode(noise.data(), 100, 1000), CodecError);
    EXPECT_THROW(sgiLogDecode(coded.data(), coded.size() - 5, 3, 300, 4), CodecError);
}

TEST(TiffCodec, HalfFloatsConvertAtTheirEdges) {
    struct Case {
        float value;
        uint16_t half;
        bool exact;  // the half is the value itself
    };
    // A half has 10 stored mantissa bits and its denormals are steps of 2^-24, about 5.96e-8.
    // 65520 lies midway between 65504 and 65536, the next step, and the tie goes to the even
    // pattern, which is infinity's 0x7c00.
    const Case cases[] = {
        {0.0f, 0x0000, true},           {-0.0f, 0x8000, true},         {1.0f, 0x3c00, true},
        {-2.0f, 0xc000, true},          {65504.0f, 0x7bff, true},      // largest half
        {65520.0f, 0x7c00, false},      // rounds past it: infinity
        {5.9604645e-8f, 0x0001, true},  // smallest denormal
        {2.9802322e-8f, 0x0000, false}, // half of it: ties to even, 0
        {8.940697e-8f, 0x0002, false},  // 1.5 denormals: ties to even, 2
        {6.1035156e-5f, 0x0400, true},  // smallest normal
        {INFINITY, 0x7c00, true},       {-INFINITY, 0xfc00, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
        // Rounded cases are checked in one direction only, because the half no longer holds the
        // value: 65520 would come back as infinity.
        if (c.exact) {
            EXPECT_EQ(halfToFloat(c.half), c.value) << c.half;
            // The sign is compared separately because -0.0 equals 0.0, so the equality above would
            // miss a lost sign.
            EXPECT_EQ(std::signbit(halfToFloat(c.half)), std::signbit(c.value)) << c.half;
        }
    }
    // Every half survives the way back and forth, NaNs staying NaN.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // All 65536 patterns are tried. A 32-bit float holds every half exactly, so the way back
        // must give the same bits; of a NaN only its being one is checked, not its payload.
        const float value = halfToFloat(uint16_t(h));
        if (std::isnan(value))
            ASSERT_TRUE(std::isnan(halfToFloat(floatToHalf(value)))) << h;
        else
            ASSERT_EQ(floatToHalf(value), h) << h;
    }
}

TEST(TiffCodec, Float24ConvertsAtItsEdges) {
    struct Case {
        float value;
        uint32_t stored;
        bool exact;  // the stored number is the value itself
    };
    // The patterns show one sign bit, 7 exponent bits with a bias of 63 and 16 mantissa bits. 1.0
    // is 0x3f0000, 1.5 sets the top mantissa bit for 0x3f8000, and -2.0 is the sign plus exponent
    // 64, 0xc00000. Exponent 127 is kept for infinity and NaN, so the largest number lies just
    // below 2^64.
    const Case cases[] = {
        {0.0f, 0x000000, true},             {-0.0f, 0x800000, true},          {1.0f, 0x3f0000, true},
        {-2.0f, 0xc00000, true},            {1.5f, 0x3f8000, true},
        {std::ldexp(2.0f - std::ldexp(1.0f, -16), 63), 0x7effff, true},  // largest
        {std::ldexp(1.0f, 64), 0x7f0000, false},     // rounds past it: infinity
        {std::ldexp(1.0f, -78), 0x000001, true},     // smallest denormal
        {std::ldexp(1.0f, -79), 0x000000, false},    // half of it: ties to even, 0
        {std::ldexp(1.5f, -78), 0x000002, false},    // 1.5 denormals: ties to even, 2
        {std::ldexp(1.0f, -62), 0x010000, true},     // smallest normal
        {1.0f + std::ldexp(1.0f, -17), 0x3f0000, false},  // half a step above 1: ties to even
        {INFINITY, 0x7f0000, true},         {-INFINITY, 0xff0000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatToFloat24(c.value), c.stored) << c.value;
        if (c.exact) {
            EXPECT_EQ(float24ToFloat(c.stored), c.value) << c.stored;
            EXPECT_EQ(std::signbit(float24ToFloat(c.stored)), std::signbit(c.value)) << c.stored;
        }
    }
    EXPECT_TRUE(std::isnan(float24ToFloat(floatToFloat24(NAN))));
    // Every 24-bit float survives the way back and forth, NaNs staying NaN.
    for (uint32_t v = 0; v < 0x1000000; ++v) {
        // This runs through all 16777216 patterns. The assertions leave the test at the first
        // mismatch, so a broken conversion reports one value and not millions.
        const float value = float24ToFloat(v);
        if (std::isnan(value))
            ASSERT_TRUE(std::isnan(float24ToFloat(floatToFloat24(value)))) << v;
        else
            ASSERT_EQ(floatToFloat24(value), v) << v;
    }
}

// --- Directories --------------------------------------------------------------------

TEST(TiffCodec, ExifAndGpsDirectoriesKeepTheirFieldTypesInBothByteOrders) {
    FieldList exif, gps;
    Field exposure;  // RATIONAL 1/250
    exposure.tag = 33434;
    exposure.type = typeRational;
    // Field values are held as little-endian bytes whatever the file's order: numerator 1, then
    // denominator 250. The same lists are therefore written and compared for both byte orders
    // below.
    exposure.values = {1, 0, 0, 0, 250, 0, 0, 0};
    putField(exif, exposure);
    // The bias starts as a copy of the exposure, so tag, type and values all have to be replaced.
    // Its numerator of four 0xff bytes is -1 in two's complement.
    Field bias = exposure;  // SRATIONAL -1/3
    bias.tag = 37380;
    bias.type = typeSRational;
    bias.values = {0xff, 0xff, 0xff, 0xff, 3, 0, 0, 0};
    putField(exif, bias);
    putField(exif, Field::integers(34855, typeShort, {400}));              // ISO
    putField(exif, Field::integers(37121, typeUndefined, {1, 2, 3, 0}));  // ComponentsConfiguration
    putField(exif, Field::ascii(36867, "2026:12:12 10:00:00"));
    putField(exif, Field::integers(tagInteroperabilityIfd, typeLong, {12345}));
    putField(gps, Field::integers(0, typeByte, {2, 3, 0, 0}));
    putField(gps, Field::ascii(1, "N"));
    Field latitude;
    latitude.tag = 2;
    latitude.type = typeRational;
    // Three rationals in a row, numerator before denominator: 48/1 degrees, 8/1 minutes and
    // 3050/100, that is 30.5, seconds. Each number is split into four bytes, lowest first, as in
    // the fields above.
    for (uint32_t v : {48u, 1u, 8u, 1u, 3050u, 100u})
        for (int b = 0; b < 4; ++b) latitude.values.push_back(uint8_t(v >> (8 * b)));
    putField(gps, latitude);

    const std::vector<uint8_t> rows = pattern(5, 3, 3, 1, false);
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
        SCOPED_TRACE(order == ByteOrder::big ? "big-endian" : "little-endian");
        const std::vector<uint8_t> file = writeImage(imageFields(5, 3, 3, 8, 1, 5, 2), rows, order, &exif, &gps);
        // The walker alone, as a JPEG reader uses it on an APP1 block.
        MemorySource source(file.data(), file.size());
        TiffStructure structure(source);
        const Metadata metadata = readMetadata(structure);
        ASSERT_TRUE(metadata.hasExif);
        ASSERT_TRUE(metadata.hasGps);
        FieldList expected = exif;
        removeField(expected, tagInteroperabilityIfd);  // its offsets would point nowhere
        // The sizes are asserted before the loop because it indexes both lists by position. That
        // also requires the same order on both sides, although the tags were put in unsorted.
        ASSERT_EQ(metadata.exif.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(metadata.exif[i].tag, expected[i].tag);
            EXPECT_EQ(metadata.exif[i].type, expected[i].type);
            EXPECT_EQ(metadata.exif[i].values, expected[i].values) << expected[i].tag;
            EXPECT_EQ(metadata.exif[i].texts, expected[i].texts) << expected[i].tag;
        }
        // Reading the value as a number shows that the type's sign is respected; taken as
        // unsigned, the numerator would be 4294967295 and the result far from -1/3.
        EXPECT_DOUBLE_EQ(findField(metadata.exif, 37380)->real(0), -1.0 / 3.0);
        ASSERT_EQ(metadata.gps.size(), gps.size());
        for (size_t i = 0; i < gps.size(); ++i) {
            EXPECT_EQ(metadata.gps[i].type, gps[i].type);
            EXPECT_EQ(metadata.gps[i].values, gps[i].values);
            EXPECT_EQ(metadata.gps[i].texts, gps[i].texts);
        }
        EXPECT_EQ(findField(metadata.image, tagExifIfd), nullptr) << "pointers are not published";
        EXPECT_EQ(readImage(file), rows);
    }
}

// CMYK (separated, ink set 1) reads as RGB of its inks without a profile,
// r = (1 - c)(1 - k) and so on to the nearest level, its extra samples
// after, premultiplied when its alpha is associated; the published
// directory says RGB and drops what described the inks.
TEST(TiffCodec, CmykReadsAsRgbOfItsInks) {
    struct Case {
        const char* name;
        unsigned bits;
        std::vector<int64_t> extraSamples; // 338
        std::vector<uint16_t> inks;        // pixel after pixel
        std::vector<uint16_t> rgb;
    };
    // Third pixel of the first case: red is 127 x 191 / 255 = 95.1, so 95; green 191 x 191 / 255
    // gives 143 and blue 223 x 191 / 255 gives 167. With associated alpha the inks are already
    // scaled by it: ink 64 under alpha 128 is half coverage, leaving half of 128, so 64. Alpha 0
    // gives all zeros, with no division by it.
    const Case cases[] = {
        {"8 bits", 8, {}, {0, 0, 0, 0, /**/ 255, 0, 0, 0, /**/ 128, 64, 32, 64, /**/ 0, 0, 0, 255},
         {255, 255, 255, /**/ 0, 255, 255, /**/ 95, 143, 167, /**/ 0, 0, 0}},
        {"16 bits, alpha", 16, {2}, {65535, 0, 0, 0, 1234, /**/ 32768, 0, 0, 32768, 65535},
         {0, 65535, 65535, 1234, /**/ 16383, 32767, 32767, 65535}},
        {"8 bits, associated alpha", 8, {1},
         {64, 0, 0, 0, 128, /**/ 10, 20, 30, 40, 0, /**/ 255, 255, 255, 255, 255, /**/ 0, 0, 0, 0, 255},
         {64, 128, 128, 128, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 255, /**/ 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four inks plus the extra samples make up a stored pixel. Reading turns the inks into
        // three colours and keeps the extras, which is why the checks at the end expect one sample
        // fewer.
        const unsigned samples = 4 + unsigned(c.extraSamples.size()), bytes = c.bits / 8;
        const uint32_t pixels = uint32_t(c.inks.size() / samples);
        std::vector<uint8_t> data(c.inks.size() * bytes);
        for (size_t i = 0; i < c.inks.size(); ++i)
            bytes == 1 ? void(data[i] = uint8_t(c.inks[i])) : putU16(data.data() + 2 * i, c.inks[i], ByteOrder::little);
        // Starting from the grey layout, every field that depends on the pixel's shape is
        // replaced: size, bits, photometric 5, samples and the strip's byte count. The offset of 8
        // stays true, because the data still follow the header.
        FieldList fields = greyLayout();
        putField(fields, Field::integers(256, typeShort, {pixels}));
        putField(fields, Field::integers(257, typeShort, {1}));
        putField(fields, Field::integers(258, typeShort, std::vector<int64_t>(samples, c.bits)));
        putField(fields, Field::integers(262, typeShort, {5}));
        putField(fields, Field::integers(277, typeShort, {samples}));
        putField(fields, Field::integers(279, typeLong, {int64_t(data.size())}));
        putField(fields, Field::integers(332, typeShort, {1}));
        if (!c.extraSamples.empty()) putField(fields, Field::integers(338, typeShort, c.extraSamples));
        const std::vector<uint8_t> file = handMade(fields, data);
        std::vector<uint8_t> expected(c.rgb.size() * bytes);
        for (size_t i = 0; i < c.rgb.size(); ++i)
            bytes == 1 ? void(expected[i] = uint8_t(c.rgb[i])) : putU16(expected.data() + 2 * i, c.rgb[i], ByteOrder::little);
        EXPECT_EQ(readImage(file), expected);
        MemorySource source(file.data(), file.size());
        const TiffReader reader(source);
        EXPECT_EQ(reader.channels(), samples - 1);
        EXPECT_EQ(findField(reader.imageFields(), 262)->integer(0), 2);
        EXPECT_EQ(findField(reader.imageFields(), 277)->integer(0), samples - 1);
        EXPECT_EQ(findField(reader.imageFields(), 258)->count(), samples - 1);
        EXPECT_EQ(findField(reader.imageFields(), 332), nullptr);
    }
}

// --- Hostile and unsupported files --------------------------------------------------

TEST(TiffCodec, HostileFilesFailWithAClearTextBeforeAnythingIsAllocatedForThem) {
    const std::vector<uint8_t> grey(8, 0x40);
    // Both helpers take the list by value and return the changed copy, so the cases can nest them
    // and greyLayout or `cmyk` stays unspoiled for the next case.
    auto with = [](FieldList fields, Field field) {
        putField(fields, field);
        return fields;
    };
    auto without = [](FieldList fields, uint16_t tag) {
        removeField(fields, tag);
        return fields;
    };
    // Exactly eight bytes are copied by count, since the literals contain zero bytes at which a
    // string constructor would stop. An argument must therefore hold at least eight bytes.
    auto header = [](const char* bytes) { return std::vector<uint8_t>(bytes, bytes + 8); };
    // The last four bytes are the directory's offset in little-endian order, 0x00010000, so 65536
    // in a file of 8 bytes.
    std::vector<uint8_t> offsetPastEnd = header("II*\0\0\0\x01\0");
    std::vector<uint8_t> countPastEnd = handMade(greyLayout(), grey);
    // A directory opens with its 16-bit entry count, and an entry takes 12 bytes, so 900 entries
    // would need 10800 bytes where the file has room for a handful.
    putU16(countPastEnd.data() + 16, 900, ByteOrder::little);  // entry count of the directory at 16
    std::vector<uint8_t> valuesPastEnd = handMade(with(greyLayout(), Field::ascii(305, "a long software text")), grey);
    // Counted back from the end of the file: 24 bytes taken for the text's block, 4 for the next
    // directory's offset and 12 for the last entry, then 8 forward to that entry's value offset.
    // Tag 305 is last because it is the highest in the directory. A text of another length, or a
    // field with a higher tag, would move the spot and spoil something else.
    putU32(valuesPastEnd.data() + valuesPastEnd.size() - 12 * 1 - 4 - 24 + 8, 0x7fffffff, ByteOrder::little);
    FieldList cmyk = greyLayout();
    for (const Field& field : {Field::integers(256, typeShort, {2}), Field::integers(257, typeShort, {1}),
                               Field::integers(258, typeShort, {8, 8, 8, 8}), Field::integers(262, typeShort, {5}),
                               Field::integers(277, typeShort, {4})})
        putField(cmyk, field);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* expected;
    };
    // Each case aims to break one rule while the rest of the file stays acceptable, so that the
    // check under test is the one that speaks. The expected text is a part of the message, not the
    // whole of it.
    const Case cases[] = {
        {"empty", {}, "not a TIFF file"},
        {"no byte order mark", header("XX*\0\x08\0\0\0"), "not a TIFF file: no byte order mark"},
        {"wrong magic", header("II\x2b\x01\x08\0\0\0"), "wrong magic number"},
        {"BigTIFF", header("II+\0\x08\0\0\0"), "BigTIFF files are not supported"},
        {"directory past the end", offsetPastEnd, "image directory lies outside the file"},
        {"directory over the header", header("II*\0\x02\0\0\0"), "overlaps the header"},
        {"entry count past the end", countPastEnd, "image directory lies outside the file"},
        {"values past the end", valuesPastEnd, "the value block of tag 305 lies outside the file"},
        {"no width", handMade(without(greyLayout(), 256), grey), "no image width (tag 256)"},
        {"zero height", handMade(with(greyLayout(), Field::integers(257, typeShort, {0})), grey), "the image is empty"},
        {"strip past the end", handMade(with(greyLayout(), Field::integers(273, typeLong, {4000})), grey),
         "strip 0 lies outside the file"},
        {"strip count past the end", handMade(with(greyLayout(), Field::integers(279, typeLong, {0xfffffff0})), grey),
         "strip 0 lies outside the file"},
        {"short uncompressed strip", handMade(with(greyLayout(), Field::integers(279, typeLong, {5})), grey),
         "strip 0 holds 5 bytes, too few for its 8"},
        // 400 MB from 8 bytes of Deflate: refused before any of it is decoded.
        {"tiny strip for a large image",
         handMade([&] {
             // 20000 x 20000 pixels of one byte are the 400000000 in the message. Deflate yields
             // at most about 1032 bytes for one, so 8 bytes could give little more than 8000.
             FieldList f = with(greyLayout(), Field::integers(256, typeLong, {20000}));
             putField(f, Field::integers(257, typeLong, {20000}));
             putField(f, Field::integers(259, typeShort, {8}));
             return f;
         }(), grey),
         "strip 0 holds 8 bytes, too few for its 400000000"},
        {"too few strips", handMade(with(greyLayout(), Field::integers(278, typeShort, {1})), grey),
         "the file has offsets for 1 of its 2 strips"},
        {"no strips", handMade(without(greyLayout(), 273), grey), "the file has offsets for 0 of its 1 strips"},
        // 2^29 x 2^29 tiles in 64 planes: 2^64, a count that wraps to 0.
        {"wrapping tile count",
         handMade([&] {
             // With tiles of one pixel there are 2^58 tiles in a plane, the 288230376151711744 of
             // the message. Times 64 planes that is 2^64, so a check on the wrapped product would
             // see no tiles at all and find the tables sufficient.
             FieldList f = with(greyLayout(), Field::integers(256, typeLong, {1 << 29}));
             putField(f, Field::integers(257, typeLong, {1 << 29}));
             putField(f, Field::integers(277, typeShort, {64}));
             putField(f, Field::integers(284, typeShort, {2}));
             putField(f, Field::integers(322, typeLong, {1}));
             putField(f, Field::integers(323, typeLong, {1}));
             return f;
         }(), grey),
         "the file has offsets for 0 of its 288230376151711744 x 64 tiles"},
        {"huge strip", handMade(with(with(greyLayout(), Field::integers(256, typeLong, {0x7fffffff})),
                                     Field::integers(257, typeLong, {0x7fffffff})), grey),
         "is too large"},
        // 64 float samples a pixel: the strip's byte count would pass 2^64.
        {"wrapping strip size",
         handMade([&] {
             // About 2^62 pixels times 64 samples of 4 bytes is near 2^70, so the size has to be
             // checked before it is multiplied out in 64 bits.
             FieldList f = with(greyLayout(), Field::integers(256, typeLong, {0x7fffffff}));
             putField(f, Field::integers(257, typeLong, {0x7fffffff}));
             putField(f, Field::integers(277, typeShort, {64}));
             putField(f, Field::integers(258, typeShort, {32}));
             putField(f, Field::integers(339, typeShort, {3}));
             return f;
         }(), grey),
         "is too large"},
        {"broken LZW", handMade(with(greyLayout(), Field::integers(259, typeShort, {5})), grey), "strip 0: LZW"},
        {"broken Deflate", handMade(with(greyLayout(), Field::integers(259, typeShort, {8})), grey),
         "strip 0: Deflate data"},
        {"JPEG", handMade(with(greyLayout(), Field::integers(259, typeShort, {7})), grey),
         "JPEG-compressed TIFF files are not supported"},
        {"YCbCr", handMade(with(greyLayout(), Field::integers(262, typeShort, {6})), grey),
         "photometric interpretation 6 (YCbCr) is not supported"},
        {"CIELab", handMade(with(greyLayout(), Field::integers(262, typeShort, {8})), grey),
         "photometric interpretation 8 (CIELab) is not supported"},
        // 2 x 1 pixels of four inks in the 8 bytes of the grey picture.
        {"separated, ink set 2", handMade(with(cmyk, Field::integers(332, typeShort, {2})), grey),
         "separated pictures of ink set 2 are not read; only CMYK (ink set 1)"},
        {"separated, 6 inks", handMade(with(cmyk, Field::integers(334, typeShort, {6})), grey),
         "separated pictures of 6 inks are not read; only CMYK's 4"},
        {"CMYK of three samples", handMade(with(cmyk, Field::integers(277, typeShort, {3})), grey),
         "too few samples per pixel for CMYK"},
        {"CMYK of floats",
         handMade(with(with(cmyk, Field::integers(258, typeShort, {32, 32, 32, 32})), Field::integers(339, typeShort, {3, 3, 3, 3})), grey),
         "CMYK of 32-bit floats is not read; only of 8 or 16-bit integers"},
        {"CMYK of 4 bits", handMade(with(cmyk, Field::integers(258, typeShort, {4, 4, 4, 4})), grey),
         "CMYK of 4-bit samples of format 1 is not read"},
        {"palette without colour map", handMade(with(greyLayout(), Field::integers(262, typeShort, {3})), grey),
         "the colour map does not fit"},
        {"LogLuv without SGI Log", handMade(with(greyLayout(), Field::integers(262, typeShort, {32845})), grey),
         "need SGI Log compression"},
        {"32-bit integers", handMade(with(greyLayout(), Field::integers(258, typeShort, {32})), grey),
         "32-bit integer samples are not supported"},
        {"RGB of one sample", handMade(with(greyLayout(), Field::integers(262, typeShort, {2})), grey),
         "too few samples per pixel"},
        {"1000 channels", handMade(with(greyLayout(), Field::integers(277, typeShort, {1000})), grey),
         "1000 samples per pixel are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Reading all rows, and not just opening, is what lets one loop serve both kinds of
            // case: bad directories and strips whose data fail to decode.
            readImage(c.file);
            // This records the failure without leaving the test, so the remaining cases still run.
            // An exception of another type is not caught and fails the test.
            ADD_FAILURE() << "read";
        } catch (const CodecError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
    // The valid file the cases spoil.
    EXPECT_EQ(readImage(handMade(greyLayout(), grey)), grey);
}

// Strips of junk claiming a picture of 16384 x 16384 in 64 KB: each holds
// fewer bytes than its compression could give its samples from, and is
// refused when the file is opened. Flat pictures, which each compression
// shrinks the most, still read, in one strip of 2 MiB (more than the room
// Deflate's decoder gives a strip before it has come out whole).
TEST(TiffCodec, StripsTooSmallForTheirSamplesUnderTheirCompressionAreRefusedAtOpening) {
    for (const hostile::File& file : hostile::tiffFiles()) {
        SCOPED_TRACE(file.name);
        MemorySource source(file.bytes.data(), file.bytes.size());
        try {
            // Nothing but the constructor runs inside the try block, so the refusal has to come
            // from opening; no row is ever asked for.
            TiffReader reader(source);
            ADD_FAILURE() << "opened";
        } catch (const CodecError& error) {
            EXPECT_NE(std::string(error.what()).find(file.refusal), std::string::npos) << error.what();
        }
    }
    const uint32_t width = 4096, height = 512;
    for (unsigned compression : {5u, 8u, 32773u}) {
        SCOPED_TRACE("compression " + std::to_string(compression));
        FieldList fields = imageFields(width, height, 1, 8, 1, compression, 1);
        // Naming all 512 rows in one strip puts the 4096 x 512 samples, 2 MiB, into a single
        // compressed block.
        putField(fields, Field::integers(278, typeShort, {height}));
        const std::vector<uint8_t> flat(size_t(width) * height, 0x33);
        EXPECT_EQ(readImage(writeImage(fields, flat, ByteOrder::little)), flat);
    }
}

TEST(TiffCodec, PalettesArriveAs16BitRgbAndWhiteIsZeroAsBlackIsZero) {
    FieldList palette = greyLayout();
    putField(palette, Field::integers(262, typeShort, {3}));
    putField(palette, Field::integers(258, typeShort, {4}));
    // Four pixels of 4 bits are 2 bytes a row, so the two rows take 4 bytes and not the 8 that the
    // grey layout names.
    putField(palette, Field::integers(279, typeLong, {4}));
    // A colour map holds all reds, then all greens, then all blues, with 2^4 = 16 entries apiece,
    // 48 in total. The three ramps differ so that mixed-up parts would show.
    std::vector<int64_t> map(48);
    for (int i = 0; i < 16; ++i) {
        map[i] = i * 4096;            // red
        map[16 + i] = 65535 - i;      // green
        map[32 + i] = i == 5 ? 7 : 0;  // blue
    }
    putField(palette, Field::integers(320, typeShort, map));
    // Indices 0 1 2 3 / 4 5 6 15, two 4-bit indices a byte.
    const std::vector<uint8_t> indices = {0x01, 0x23, 0x45, 0x6f};
    const std::vector<uint8_t> file = handMade(palette, indices);
    MemorySource source(file.data(), file.size());
    TiffReader reader(source);
    EXPECT_EQ(reader.channels(), 3u);
    EXPECT_EQ(reader.bytesPerSample(), 2u);
    EXPECT_EQ(findField(reader.imageFields(), 258)->count(), 1u) << "the file's own channel, which the load widens";
    EXPECT_EQ(findField(reader.imageFields(), 320), nullptr);
    std::vector<uint16_t> row(12);
    // Row 1 holds the indices 4, 5, 6 and 15. Index 5 maps to red 5 x 4096, green 65535 - 5 =
    // 65530 and the one blue that is not zero, 7. The row buffer is 4 pixels of 3 samples of 2
    // bytes.
    reader.readRow(1, row.data());
    EXPECT_EQ(row, (std::vector<uint16_t>{4 * 4096, 65531, 0, 5 * 4096, 65530, 7, 6 * 4096, 65529, 0, 61440, 65520, 0}));

    FieldList whiteIsZero = greyLayout();
    putField(whiteIsZero, Field::integers(262, typeShort, {0}));
    const std::vector<uint8_t> bytes = {0, 1, 254, 255, 10, 20, 30, 40};
    const std::vector<uint8_t> inverted = handMade(whiteIsZero, bytes);
    MemorySource invertedSource(inverted.data(), inverted.size());
    TiffReader invertedReader(invertedSource);
    // The samples arrive inverted, v becoming 255 - v, so the published photometric must change
    // from 0 to 1 with them; otherwise whoever uses both would invert the picture a second time.
    EXPECT_EQ(findField(invertedReader.imageFields(), 262)->integer(0), 1);
    EXPECT_EQ(readImage(inverted), (std::vector<uint8_t>{255, 254, 1, 0, 245, 235, 225, 215}));
}

TEST(TiffCodec, SeparatePlanesArriveInterleaved) {
    // 3 x 2 RGB in three planes of one strip each, big-endian 16-bit samples.
    FieldList planes = greyLayout();
    putField(planes, Field::integers(256, typeShort, {3}));
    putField(planes, Field::integers(258, typeShort, {16, 16, 16}));
    putField(planes, Field::integers(262, typeShort, {2}));
    putField(planes, Field::integers(277, typeShort, {3}));
    putField(planes, Field::integers(284, typeShort, {2}));
    // A plane is 3 x 2 samples of 2 bytes, so 12 bytes, and the three strips follow the header at
    // 8, 20 and 32.
    putField(planes, Field::integers(273, typeLong, {8, 20, 32}));
    putField(planes, Field::integers(279, typeLong, {12, 12, 12}));
    std::vector<uint8_t> data;
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 6; ++i) {
            // Multiples of 257 have two equal bytes, so the first plane would look right even if
            // the byte order were ignored. The 1000 and 2000 added in the other planes make the
            // bytes differ and reveal it.
            const uint16_t value = uint16_t(plane * 1000 + i * 257);
            data.push_back(uint8_t(value >> 8));
            data.push_back(uint8_t(value));
        }
    const std::vector<uint8_t> file = handMade(planes, data, ByteOrder::big);
    std::vector<uint16_t> expected;
    // The loops are nested the other way round than for the file: pixel outside, plane inside. The
    // expected row begins 0, 1000, 2000, 257, 1257, 2257.
    for (int i = 0; i < 6; ++i)
        for (int plane = 0; plane < 3; ++plane) expected.push_back(uint16_t(plane * 1000 + i * 257));
    std::vector<uint16_t> got(18);
    const std::vector<uint8_t> rows = readImage(file);
    // 18 samples of 2 bytes are 36 bytes; the assertion guards the copy below, which takes that
    // many without looking at the vector's size.
    ASSERT_EQ(rows.size(), 36u);
    std::memcpy(got.data(), rows.data(), 36);
    EXPECT_EQ(got, expected);
}

TEST(TiffCodec, TheWriterRefusesWhatItCannotStore) {
    struct Case {
        const char* name;
        FieldList fields;
        const char* expected;
    };
    const Case cases[] = {
        {"no size", [] { FieldList f = imageFields(4, 4, 3, 8, 1, 1, 1); removeField(f, 257); return f; }(),
         "no valid size"},
        {"64-bit floats", imageFields(4, 4, 3, 64, 3, 1, 1), "64-bit floating-point samples cannot be written"},
        {"32-bit integers", imageFields(4, 4, 3, 32, 1, 1, 1), "32-bit integer samples cannot be written"},
        {"JPEG", imageFields(4, 4, 3, 8, 1, 7, 1), "compression 7 cannot be written"},
        {"LogLuv of integers", imageFields(4, 4, 3, 8, 1, 34676, 1), "SGI Log compression needs float"},
        {"LogLuv of four channels", imageFields(4, 4, 4, 32, 3, 34676, 1), "SGI Log compression needs float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Unsuitable fields are turned down while the options are derived, so no writer has
            // been made and no byte has reached a sink.
            writeOptionsFor(c.fields, ByteOrder::little);
            ADD_FAILURE() << "accepted";
        } catch (const CodecError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
    // Rows go in from the top, once each, and all of them before finish.
    const FieldList fields = imageFields(4, 3, 1, 8, 1, 5, 2);
    MemorySink sink;
    TiffWriter writer(sink, writeOptionsFor(fields, ByteOrder::little), fields, nullptr, nullptr);
    const uint8_t row[4] = {1, 2, 3, 4};
    // The order of these calls is the test. Row 1 before row 0 is refused, yet row 0 is still
    // accepted afterwards, so a refused row leaves the writer usable. Then the same row a second
    // time is refused, and so is finishing with one of three rows written.
    EXPECT_THROW(writer.writeRow(1, row), CodecError);
    writer.writeRow(0, row);
    EXPECT_THROW(writer.writeRow(0, row), CodecError);
    EXPECT_THROW(writer.finish(), CodecError);
}
