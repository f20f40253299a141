// The codec library on its own, in memory: what the TIFF writer writes the
// reader reads back in every layout, the compressions hold across their
// limits, half floats convert at their edges, EXIF and GPS directories keep
// their field types, and hostile files fail with a clear text. Files other
// programs write and read are checked on the Linux side
// (native/cross_checks.sh).

#include "codec/bmp_bit_fields.h"
#include "codec/bmp_runs.h"
#include "codec/exr.h"
#include "codec/ifd.h"
#include "codec/kept_blocks.h"
#include "codec/lowrange.h"
#include "codec/pfm.h"
#include "codec/picture_header.h"
#include "codec/plausible_size.h"
#include "codec/radiance.h"
#include "codec/tiff_compression.h"
#include "codec/tiff_pixels.h"
#include "codec/tiff_reader.h"
#include "codec/tiff_writer.h"
#include "codec/workers.h"
#include "helioscribe/testing/TempFolder.h"
#include "tests/hostile_files.h"

#include <gtest/gtest.h>
#include <openexr.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace hsimageio::codec;

namespace {

// Rows of width x channels samples: ramps with noise, so every predictor
// sees carries and every compression both runs and literals.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height, unsigned channels, unsigned bytes, bool floats) {
    std::vector<uint8_t> out;
    uint32_t state = 99;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float level = std::exp2(float((x * 5 + y * 11) % 40) / 4.0f - 5.0f);
            for (unsigned c = 0; c < channels; ++c) {
                state = state * 1103515245u + 12345u;
                const uint32_t value = (x + y) % 4 == 0 ? state >> 9 : x * 9 + y * 5 + c * 40;
                if (floats) {
                    // Positive colours LogLuv keeps to about 1 %.
                    const float v = level * (1.0f + 0.15f * float(c));
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
                } else if (bytes == 1) {
                    out.push_back(uint8_t(value));
                } else {
                    const uint16_t v = uint16_t(value * 263);
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
                }
            }
        }
    return out;
}

FieldList imageFields(uint32_t width, uint32_t height, unsigned channels, unsigned bits, unsigned format,
                      unsigned compression, unsigned predictor) {
    FieldList fields;
    putField(fields, Field::integers(256, typeShort, {width}));
    putField(fields, Field::integers(257, typeShort, {height}));
    putField(fields, Field::integers(258, typeShort, std::vector<int64_t>(channels, bits)));
    putField(fields, Field::integers(339, typeShort, std::vector<int64_t>(channels, format)));
    putField(fields, Field::integers(262, typeShort, {channels >= 3 ? 2 : 1}));
    putField(fields, Field::integers(259, typeShort, {compression}));
    putField(fields, Field::integers(317, typeShort, {predictor}));
    putField(fields, Field::ascii(305, "codec test"));
    return fields;
}

std::vector<uint8_t> writeImage(const FieldList& fields, const std::vector<uint8_t>& rows, ByteOrder order,
                                const FieldList* exif = nullptr, const FieldList* gps = nullptr) {
    const TiffWriteOptions options = writeOptionsFor(fields, order);
    MemorySink sink;
    TiffWriter writer(sink, options, fields, exif, gps);
    const size_t rowBytes = inputRowBytes(options);
    for (uint32_t y = 0; y < options.height; ++y) writer.writeRow(y, rows.data() + rowBytes * y);
    writer.finish();
    return sink.bytes;
}

std::vector<uint8_t> readImage(const std::vector<uint8_t>& file) {
    MemorySource source(file.data(), file.size());
    TiffReader reader(source);
    std::vector<uint8_t> rows(reader.rowBytes() * reader.height());
    for (uint32_t y = 0; y < reader.height(); ++y) reader.readRow(y, rows.data() + reader.rowBytes() * y);
    return rows;
}

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// A file made by hand: a header, data bytes at offset 8, then the directory.
std::vector<uint8_t> handMade(FieldList fields, const std::vector<uint8_t>& data, ByteOrder order = ByteOrder::little) {
    std::vector<uint8_t> file(8, 0);
    file[0] = file[1] = order == ByteOrder::big ? 'M' : 'I';
    putU16(file.data() + 2, 42, order);
    file.insert(file.end(), data.begin(), data.end());
    if (file.size() & 1) file.push_back(0);
    const std::vector<uint8_t> ifd = encodeIfd(fields, order, file.size(), 0);
    putU32(file.data() + 4, uint32_t(file.size()), order);
    file.insert(file.end(), ifd.begin(), ifd.end());
    return file;
}

// A valid 4 x 2 8-bit grey image, one strip at offset 8.
FieldList greyLayout() {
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


// An OpenEXR reader's reads from the bytes of a file in memory.
exr::ReadAt readFrom(const std::vector<uint8_t>& bytes) { return exr::readMemory(bytes.data(), bytes.size()); }

} // namespace

// --- Round trips --------------------------------------------------------------------

// The process's coding threads serve several writers at once: every job of
// every batch runs once and its batch's wait() sees it done; a job's
// exception comes out of its own batch's wait() and the next batch runs; a
// writer that goes in the middle of a batch waits for its jobs first.
TEST(CodecWorkers, TheProcesssThreadsServeSeveralWritersAtOnce) {
    constexpr int writers = 4, batches = 40, jobs = 64;
    std::vector<int> wrong(writers, 0), thrown(writers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            hsimageio::codec::Workers workers;
            for (int b = 0; b < batches; ++b) {
                std::vector<std::atomic<int>> runs(jobs);
                const bool throwing = b % 10 == 3;
                workers.start(jobs, [&](size_t j) {
                    runs[j] += 1;
                    if (throwing && j == jobs / 2) throw std::runtime_error("job failed");
                });
                try {
                    workers.wait();
                } catch (const std::runtime_error&) {
                    ++thrown[size_t(w)];
                }
                for (const auto& count : runs) wrong[size_t(w)] += count.load() != 1;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(writers, 0));
    EXPECT_EQ(thrown, std::vector<int>(writers, batches / 10));

    std::atomic<int> ran{0};
    {
        hsimageio::codec::Workers workers;
        workers.start(jobs, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
    }
    EXPECT_EQ(ran.load(), jobs);
}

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
    const uint32_t width = 37, height = 23;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + " bits, format " +
                     std::to_string(c.format) + ", compression " + std::to_string(c.compression) + ", layout '" +
                     c.layout + (c.order == be ? "', big-endian" : "', little-endian"));
        const bool floats = c.format == 3;
        const std::vector<uint8_t> source = pattern(width, height, c.channels, c.bits / 8, floats);
        FieldList fields = imageFields(width, height, c.channels, c.bits, c.format, c.compression, c.predictor);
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
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            for (size_t p = 0; p < in.size(); p += c.channels) {
                const float scale = *std::max_element(in.begin() + p, in.begin() + p + c.channels);
                for (unsigned k = 0; k < c.channels; ++k)
                    ASSERT_NEAR(out[p + k], in[p + k], 0.02f * scale) << "sample " << p + k;
            }
        } else if (floats && c.bits == 16) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], halfToFloat(floatToHalf(in[i]))) << i;
        } else if (floats && c.bits == 24) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            ASSERT_EQ(in.size(), out.size());
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], float24ToFloat(floatToFloat24(in[i]))) << i;
        } else {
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
            for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 0.03f * std::fabs(in[i])) << i;
        } else if (floats && c.bits == 16) {
            const std::vector<float> in = floatsOf(source), out = floatsOf(back);
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], halfToFloat(floatToHalf(in[i]))) << i;
        } else {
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
    const uint32_t width = 1224, height = 150, strip = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, format " + std::to_string(c.format) +
                     (c.order == ByteOrder::big ? ", big-endian" : ", little-endian"));
        const bool floats = c.format == 3;
        const unsigned inBytes = floats ? 4 : c.bits / 8;
        std::vector<uint8_t> rows(size_t(width) * height * 3 * inBytes);
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < width * 3; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const double x = double(i / 3) / width, v = double(y) / height;
                const double value = 0.5 + 0.4 * std::sin(7 * x + 3 * v + i % 3) * std::cos(5 * v) +
                                     0.02 * double(noise >> 24) / 255.0;
                uint8_t* at = rows.data() + (size_t(y) * width * 3 + i) * inBytes;
                if (floats) {
                    const float f = float(value * 40);
                    std::memcpy(at, &f, 4);
                } else if (c.bits == 8) {
                    *at = uint8_t(value * 255);
                } else {
                    const uint16_t w = uint16_t(value * 65535);
                    std::memcpy(at, &w, 2);
                }
            }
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
        if (c.most == 0) continue;
        // The same strips predicted and deflated with zlib's defaults.
        const size_t rowBytes = size_t(width) * 3 * inBytes;
        size_t plain = 0;
        for (uint32_t y0 = 0; y0 < height; y0 += strip) {
            std::vector<uint8_t> predicted(rows.begin() + ptrdiff_t(y0 * rowBytes),
                                           rows.begin() + ptrdiff_t(std::min(height, y0 + strip) * rowBytes));
            for (size_t at = 0; at < predicted.size(); at += rowBytes)
                if (floats) applyFloatingPoint(predicted.data() + at, width, 3, 4);
                else applyHorizontal(predicted.data() + at, width, 3, inBytes);
            plain += deflateEncode(predicted.data(), predicted.size()).size();
        }
        EXPECT_LE(double(file.size()), c.most * double(plain)) << file.size() << " bytes, zlib's defaults " << plain;
    }
}

// The trial that picks runs alone for a strip: noise in every other byte
// codes no larger so; a pattern that repeats further back than one byte
// needs zlib's search.
TEST(TiffCodec, RunsAloneAreChosenForNoiseAndNotForRepeats) {
    std::vector<uint8_t> noise(4 * 7344), repeats(4 * 7344);
    uint32_t seed = 99;
    for (size_t i = 0; i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = i % 2 ? uint8_t(seed >> 24) : uint8_t((seed >> 31) ? 0xff : 0);
    }
    for (size_t i = 0; i < repeats.size(); ++i) repeats[i] = noise[i % 97];
    EXPECT_TRUE(runsAsSmall(noise.data(), noise.size()));
    EXPECT_FALSE(runsAsSmall(repeats.data(), repeats.size()));
}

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
        const uint32_t strips = (height + c.rowsPerStrip - 1) / c.rowsPerStrip;
        std::vector<uint8_t> data;
        std::vector<int64_t> offsets(strips), counts(strips);
        for (uint32_t n = 0; n < strips; ++n) {
            const uint32_t strip = c.reversed ? strips - 1 - n : n;
            const uint32_t first = strip * c.rowsPerStrip, count = std::min(c.rowsPerStrip, height - first);
            offsets[strip] = int64_t(8 + data.size());
            counts[strip] = int64_t(count * rowBytes);
            data.insert(data.end(), rows.begin() + first * rowBytes, rows.begin() + (first + count) * rowBytes);
            data.insert(data.end(), c.gap, uint8_t(0xEE));
        }
        FieldList fields = imageFields(width, height, 3, 32, 3, 1, 1);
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
        const std::vector<uint8_t> packed = packBitsEncode(data->data(), data->size(), 1000);
        EXPECT_EQ(packBitsDecode(packed.data(), packed.size(), data->size()), *data);
        const std::vector<uint8_t> deflated = deflateEncode(data->data(), data->size());
        EXPECT_EQ(deflateDecode(deflated.data(), deflated.size(), data->size()), *data);
    }
    EXPECT_LT(lzwEncode(runs.data(), runs.size()).size(), runs.size() / 20);
    EXPECT_LT(packBitsEncode(runs.data(), runs.size(), 1000).size(), runs.size() / 20);

    // SGI Log rows: runs up to their longest (129) and literal stretches.
    std::vector<uint32_t> values(3 * 300);
    for (size_t i = 0; i < values.size(); ++i) values[i] = i < 400 ? 0x12345678u : uint32_t(i * 2654435761u);
    const std::vector<uint8_t> coded = sgiLogEncode(values.data(), 3, 300, 4);
    EXPECT_EQ(sgiLogDecode(coded.data(), coded.size(), 3, 300, 4), values);

    // Short or broken data fails instead of inventing samples.
    const std::vector<uint8_t> lzw = lzwEncode(noise.data(), 1000);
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
        if (c.exact) {
            EXPECT_EQ(halfToFloat(c.half), c.value) << c.half;
            EXPECT_EQ(std::signbit(halfToFloat(c.half)), std::signbit(c.value)) << c.half;
        }
    }
    // Every half survives the way back and forth, NaNs staying NaN.
    for (uint32_t h = 0; h < 0x10000; ++h) {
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
    exposure.values = {1, 0, 0, 0, 250, 0, 0, 0};
    putField(exif, exposure);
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
        ASSERT_EQ(metadata.exif.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(metadata.exif[i].tag, expected[i].tag);
            EXPECT_EQ(metadata.exif[i].type, expected[i].type);
            EXPECT_EQ(metadata.exif[i].values, expected[i].values) << expected[i].tag;
            EXPECT_EQ(metadata.exif[i].texts, expected[i].texts) << expected[i].tag;
        }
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
        const unsigned samples = 4 + unsigned(c.extraSamples.size()), bytes = c.bits / 8;
        const uint32_t pixels = uint32_t(c.inks.size() / samples);
        std::vector<uint8_t> data(c.inks.size() * bytes);
        for (size_t i = 0; i < c.inks.size(); ++i)
            bytes == 1 ? void(data[i] = uint8_t(c.inks[i])) : putU16(data.data() + 2 * i, c.inks[i], ByteOrder::little);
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
    auto with = [](FieldList fields, Field field) {
        putField(fields, field);
        return fields;
    };
    auto without = [](FieldList fields, uint16_t tag) {
        removeField(fields, tag);
        return fields;
    };
    auto header = [](const char* bytes) { return std::vector<uint8_t>(bytes, bytes + 8); };
    std::vector<uint8_t> offsetPastEnd = header("II*\0\0\0\x01\0");
    std::vector<uint8_t> countPastEnd = handMade(greyLayout(), grey);
    putU16(countPastEnd.data() + 16, 900, ByteOrder::little);  // entry count of the directory at 16
    std::vector<uint8_t> valuesPastEnd = handMade(with(greyLayout(), Field::ascii(305, "a long software text")), grey);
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
            readImage(c.file);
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
        putField(fields, Field::integers(278, typeShort, {height}));
        const std::vector<uint8_t> flat(size_t(width) * height, 0x33);
        EXPECT_EQ(readImage(writeImage(fields, flat, ByteOrder::little)), flat);
    }
}

TEST(TiffCodec, PalettesArriveAs16BitRgbAndWhiteIsZeroAsBlackIsZero) {
    FieldList palette = greyLayout();
    putField(palette, Field::integers(262, typeShort, {3}));
    putField(palette, Field::integers(258, typeShort, {4}));
    putField(palette, Field::integers(279, typeLong, {4}));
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
    reader.readRow(1, row.data());
    EXPECT_EQ(row, (std::vector<uint16_t>{4 * 4096, 65531, 0, 5 * 4096, 65530, 7, 6 * 4096, 65529, 0, 61440, 65520, 0}));

    FieldList whiteIsZero = greyLayout();
    putField(whiteIsZero, Field::integers(262, typeShort, {0}));
    const std::vector<uint8_t> bytes = {0, 1, 254, 255, 10, 20, 30, 40};
    const std::vector<uint8_t> inverted = handMade(whiteIsZero, bytes);
    MemorySource invertedSource(inverted.data(), inverted.size());
    TiffReader invertedReader(invertedSource);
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
    putField(planes, Field::integers(273, typeLong, {8, 20, 32}));
    putField(planes, Field::integers(279, typeLong, {12, 12, 12}));
    std::vector<uint8_t> data;
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 6; ++i) {
            const uint16_t value = uint16_t(plane * 1000 + i * 257);
            data.push_back(uint8_t(value >> 8));
            data.push_back(uint8_t(value));
        }
    const std::vector<uint8_t> file = handMade(planes, data, ByteOrder::big);
    std::vector<uint16_t> expected;
    for (int i = 0; i < 6; ++i)
        for (int plane = 0; plane < 3; ++plane) expected.push_back(uint16_t(plane * 1000 + i * 257));
    std::vector<uint16_t> got(18);
    const std::vector<uint8_t> rows = readImage(file);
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
    EXPECT_THROW(writer.writeRow(1, row), CodecError);
    writer.writeRow(0, row);
    EXPECT_THROW(writer.writeRow(0, row), CodecError);
    EXPECT_THROW(writer.finish(), CodecError);
}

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

// The JPEG writer codes a band in runs of MCUs that it joins, the bands
// of a bounded size: the files are still those one coder of each restart
// interval makes (their sizes and check sums, from the writer with the
// whole picture as one band, an interval a run), with intervals across
// bands and runs within intervals, whatever the split of a band: one run,
// two for each of 1, 8 and 16 processors, and an odd one.
TEST(JpegCodec, BandsCodedInRunsMakeTheFilesOfWholeIntervals) {
    struct Case {
        int width, height, channels, quality;
        size_t size;
        uint32_t crc;
    };
    const Case cases[] = {{4001, 1999, 3, 90, 721374, 0xcc5da553u},
                          {2999, 3001, 1, 95, 1385603, 0x4eddd362u},
                          {5000, 900, 3, 100, 4727425, 0xd90958d1u}};
    for (const Case& c : cases) {
        // A smooth picture with a little noise.
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * size_t(c.channels));
        uint32_t state = 5;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    state = state * 1664525u + 1013904223u;
                    pixels[(size_t(y) * size_t(c.width) + size_t(x)) * size_t(c.channels) + size_t(k)] =
                        uint8_t((x / 9 + y / 7 + k * 60) % 256 + (state >> 30));
                }
        for (size_t split : {size_t(1), size_t(2), size_t(7), size_t(16), size_t(32)}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                         std::to_string(c.channels) + " at " + std::to_string(c.quality) + ", " +
                         std::to_string(split) + " runs a band");
            const std::vector<uint8_t> file =
                encodeJpeg({c.width, c.height, c.channels, 8, pixels.data()}, c.quality, {}, split);
            EXPECT_EQ(file.size(), c.size);
            EXPECT_EQ(uint32_t(crc32(0, file.data(), uInt(file.size()))), c.crc);
        }
    }
}

// A band holds a few tens of megabytes of rows at most, whatever the
// picture and the processors, and at least one row.
TEST(BandWriters, BandsStayWithinTensOfMegabytes) {
    struct Case {
        const char* format;
        int64_t width, height;
        int channels, bits;
    };
    const Case cases[] = {{"jpeg", 30000, 15000, 3, 8}, {"jpeg", 65500, 65500, 1, 8}, {"png", 30000, 15000, 4, 16},
                          {"png", 200000, 10, 4, 16},   {"bmp", 30000, 15000, 4, 8},  {"bmp", 60000, 20000, 3, 8}};
    const WriteAt discard = [](uint64_t, const void*, uint64_t) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const IntegerPicture shape{c.width, c.height, c.channels, c.bits, nullptr};
        const std::string format = c.format;
        std::unique_ptr<BandWriter> writer = format == "jpeg" ? jpegWriter(shape, 90, {}, discard)
                                             : format == "png" ? pngWriter(shape, discard)
                                                               : bmpWriter(shape, discard);
        const uint64_t rowBytes = uint64_t(c.width) * uint64_t(c.channels) * uint64_t(c.bits / 8);
        EXPECT_GE(writer->bandRows(), 1);
        EXPECT_LE(uint64_t(writer->bandRows()) * rowBytes, std::max<uint64_t>(32u << 20, 16 * rowBytes));
    }
}

TEST(PfmCodec, HeadersParseAndRefuseAsThePfmFormatReports) {
    const std::string header = "PF\n3 2\n-1.0\n";
    PfmHeader parsed = parsePfmHeader(header.data(), header.size(), "a.pfm");
    EXPECT_EQ(parsed.channels, 3);
    EXPECT_EQ(parsed.width, 3);
    EXPECT_EQ(parsed.height, 2);
    EXPECT_FALSE(parsed.bigEndian);
    EXPECT_EQ(parsed.dataOffset, header.size());
    EXPECT_NO_THROW(checkPfmSize(parsed, header.size() + 72, "a.pfm"));
    EXPECT_THROW(checkPfmSize(parsed, header.size() + 71, "a.pfm"), CodecError);
    // A header cut off at the limit is too long, not truncated.
    const std::string endless = "PF\n" + std::string(pfmHeaderLimit, ' ');
    try {
        parsePfmHeader(endless.data(), endless.size(), "b.pfm");
        ADD_FAILURE();
    } catch (const CodecError& error) {
        EXPECT_STREQ(error.what(), "the header of 'b.pfm' is too long");
    }
}

namespace {

// A scan of a hand-made JPEG: the ids of its components, its spectral
// start (0: DC coefficients or a sequential scan), its entropy-coded bytes,
// its spectral end (0 after a start of 0, 63 after another, unless given)
// and its successive approximation (Ah in the high half, Al in the low).
struct JpegScan {
    std::string components;
    int spectralStart;
    std::string data;
    int spectralEnd = -1;
    uint8_t approximation = 0;
};

// A JPEG that holds a frame header of the marker, size, components and
// sampling (one byte per component, horizontal factor in the high half;
// component ids from 1) and then the scans.
std::string jpegOf(int width, int height, const std::string& sampling, const std::vector<JpegScan>& scans,
                   uint8_t marker = 0xc0) {
    std::string file = {char(0xff), char(0xd8), char(0xff), char(marker), 0, char(8 + 3 * sampling.size()), 8,
                        char(height >> 8), char(height), char(width >> 8), char(width), char(sampling.size())};
    for (size_t c = 0; c < sampling.size(); ++c) file += {char(c + 1), sampling[c], 0};
    for (const JpegScan& scan : scans) {
        file += {char(0xff), char(0xda), 0, char(6 + 2 * scan.components.size()), char(scan.components.size())};
        for (char id : scan.components) file += {id, 0};
        const int end = scan.spectralEnd >= 0 ? scan.spectralEnd : scan.spectralStart ? 63 : 0;
        file += {char(scan.spectralStart), char(end), char(scan.approximation)};
        file += scan.data;
    }
    return file + std::string("\xff\xd9", 2);
}

// A hand-made JPEG header and what its check must say: the start of its
// refusal, or null when it reads.
struct JpegHeaderCase {
    const char* name;
    std::string bytes;
    const char* refusal;
};

template <size_t N>
void expectJpegHeaders(const JpegHeaderCase (&cases)[N]) {
    for (const JpegHeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readJpegHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            EXPECT_EQ(c.refusal, nullptr) << "read";
        } catch (const CodecError& error) {
            EXPECT_NE(c.refusal, nullptr) << error.what();
            if (c.refusal) {
                EXPECT_EQ(std::string(error.what()).rfind(c.refusal, 0), 0u) << error.what();
            }
        }
    }
}

// The file of jpegOf with every component of its frame named `id`.
std::string oneId(std::string file, char id) {
    for (size_t c = 0; c < size_t(uint8_t(file[11])); ++c) file[12 + 3 * c] = id;
    return file;
}

// A JPEG of one sequential scan of every component holding `data` bytes.
std::string jpegOf(int width, int height, const std::string& sampling, size_t data) {
    std::string components;
    for (size_t c = 0; c < sampling.size(); ++c) components += char(c + 1);
    return jpegOf(width, height, sampling, {{components, 0, std::string(data, '\0')}});
}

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
// is of a file the system decoder would turn into a picture of its size.
TEST(PictureHeaders, JpegScansMustHoldTheBlocksTheyCode) {
    const std::string zeros8k(8192, '\0');
    // Junk at a bit a block, as for 23168 x 23168 in 1 MB: 65536 blocks.
    const std::string grey = "\x11";
    const std::string comment = std::string("\xff\xfe\x4e\x22", 4) + std::string(20000, 'c');
    std::string commented = jpegOf(2048, 2048, grey, {{"\x01", 0, std::string(100, '\0')}});
    commented.insert(2, comment);
    std::string restarts = zeros8k;
    restarts.replace(4000, 2, "\xff\xd0");
    restarts.replace(6000, 2, std::string("\xff\x00", 2));
    std::string cut = jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}}, 0xc2);
    cut.replace(cut.size() - 2, 2, "\xff\xc4\x10\x00"); // a table of 4096 bytes, cut short
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal; // null: read
    };
    const Case cases[] = {
        {"sequential at 2 bits a block", jpegOf(2048, 2048, grey, 16384), nullptr},
        {"sequential at a bit a block", jpegOf(2048, 2048, grey, 8192),
         "scan 0 holds 8192 bytes, too few for 65536 blocks of 8 x 8 at 2 bits a block at least"},
        {"restart markers and stuffed bytes are the scan's",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k + restarts}}), nullptr},
        {"a comment's bytes are not", commented,
         "scan 0 holds 100 bytes, too few for 65536 blocks of 8 x 8 at 2 bits a block at least"},
        // 17 x 17 in 4:2:0: 9 + 4 + 4 blocks alone, 2 x 2 units of 6 blocks
        // when interleaved.
        {"an interleaved scan codes whole units", jpegOf(17, 17, "\x22\x11\x11", 6), nullptr},
        {"an interleaved scan short of its units", jpegOf(17, 17, "\x22\x11\x11", 5),
         "scan 0 holds 5 bytes, too few for 24 blocks of 8 x 8 at 2 bits a block at least"},
        {"scans of one component code its blocks alone",
         jpegOf(17, 17, "\x22\x11\x11", {{"\x01", 0, "abc"}, {"\x02", 0, "d"}, {"\x03", 0, "e"}}), nullptr},
        {"a component's scan short of its blocks",
         jpegOf(17, 17, "\x22\x11\x11", {{"\x01", 0, "ab"}, {"\x02", 0, "d"}, {"\x03", 0, "e"}}),
         "scan 0 holds 2 bytes, too few for 9 blocks of 8 x 8 at 2 bits a block at least"},
        {"components never coded", jpegOf(64, 64, "\x11\x11\x11", {{"\x01", 0, std::string(16, '\0')}}),
         "its scans hold 16 bytes, too few for 192 blocks of 8 x 8 at 2 bits a block at least"},
        // 65536 blocks: 31 bits of end-of-band runs.
        {"progressive DC at a bit a block and AC at its runs",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, "abcd"}}, 0xc2), nullptr},
        {"progressive AC short of its runs", jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, "abc"}}, 0xc2),
         "scan 1 holds 3 bytes, too few for the end-of-band runs over its 65536 blocks of 8 x 8, 15 bits for 32767 "
         "blocks at least"},
        {"an empty progressive AC scan", jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, ""}}, 0xc2),
         "scan 1 holds 0 bytes, too few for the end-of-band runs"},
        {"progressive DC short, AC long",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k.substr(1)}, {"\x01", 1, zeros8k + zeros8k}}, 0xc2),
         "scan 0 holds 8191 bytes, too few for 65536 blocks of 8 x 8 at 1 bit a block at least"},
        {"progressive without a component's DC", jpegOf(2048, 2048, "\x11\x11\x11", {{"\x01", 0, zeros8k}}, 0xc2),
         "its scans hold 8192 bytes, too few for 196608 blocks of 8 x 8 at 1 bit a block at least"},
        {"a file cut short in a segment after a scan", cut, nullptr},
        {"arithmetic coding, not held", jpegOf(2048, 2048, grey, {{"\x01", 0, "ab"}}, 0xc9), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readJpegHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            EXPECT_EQ(c.refusal, nullptr) << "read";
        } catch (const CodecError& error) {
            const std::string message = error.what(), lead = "jpeg : the file holds too little data for ";
            EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
            EXPECT_NE(c.refusal, nullptr) << message;
            if (c.refusal) {
                EXPECT_NE(message.find(std::string(": ") + c.refusal), std::string::npos) << message;
            }
        }
    }
}

// A decoder walks every block of every scan whatever the scan holds, so
// each scan is held at its header to its frame's progression: in a
// progressive frame, each coefficient of each component has one first scan
// and then refinements that lower its point transform a bit each, a DC
// coefficient's first scan comes before any AC scan of its component, DC
// scans code coefficient 0 alone and AC scans a band of one component; in
// the other frames each component is coded once. Every legal script reads,
// whatever its length; a scan that breaks the rules is refused with them.
TEST(PictureHeaders, JpegScansAreHeldToTheirFramesProgression) {
    // 2048 x 2048: 65536 blocks a component, a bit each in a DC scan, 31
    // bits of end-of-band runs in an AC scan.
    constexpr int side = 2048;
    const std::string dcData(8192, '\0'), acData = "abcd";
    auto dc = [&](const std::string& ids, uint8_t approximation) {
        return JpegScan{ids, 0, std::string(dcData.size() * ids.size(), '\0'), 0, approximation};
    };
    auto ac = [&](char id, int start, int end, uint8_t approximation) {
        return JpegScan{std::string(1, id), start, acData, end, approximation};
    };
    // The approximation of a scan at `bit` in a coefficient's scans from
    // `first` down: its first scan, or a refinement of a bit.
    auto step = [](int bit, int first) { return uint8_t(bit == first ? bit : (bit + 1) << 4 | bit); };
    // DC of all components together from point transform `dcFirst`, then
    // every AC coefficient of every component in a scan of its own from
    // `acFirst`, each refined bit by bit.
    auto everyCoefficient = [&](const std::string& ids, int acFirst, int dcFirst) {
        std::vector<JpegScan> scans;
        for (int bit = dcFirst; bit >= 0; --bit) scans.push_back(dc(ids, step(bit, dcFirst)));
        for (char id : ids)
            for (int bit = acFirst; bit >= 0; --bit)
                for (int k = 1; k <= 63; ++k) scans.push_back(ac(id, k, k, step(bit, acFirst)));
        return scans;
    };
    const std::string grey = "\x01", colour = "\x01\x02\x03";
    // cjpeg's script for colour: DC of all components at 1 bit less, Y's AC
    // 1-5 at 2 less, Cr's and Cb's AC at 1 less, Y's AC 6-63 at 2 less,
    // Y's refinement to 1 less, then DC's, Cr's, Cb's and Y's to full.
    const std::vector<JpegScan> cjpeg = {
        dc(colour, 0x01), ac(1, 1, 5, 0x02), ac(3, 1, 63, 0x01), ac(2, 1, 63, 0x01), ac(1, 6, 63, 0x02),
        ac(1, 1, 63, 0x21), dc(colour, 0x10), ac(3, 1, 63, 0x10), ac(2, 1, 63, 0x10), ac(1, 1, 63, 0x10)};
    // DC first of all components together, refined one at a time.
    const std::vector<JpegScan> dcApart = {dc(colour, 0x01), dc("\x01", 0x10), dc("\x03", 0x10), dc("\x02", 0x10)};
    auto plus = [](std::vector<JpegScan> scans, std::initializer_list<JpegScan> more) {
        scans.insert(scans.end(), more);
        return scans;
    };
    const std::vector<JpegScan> greyDc = {dc(grey, 0x00)};
    const JpegHeaderCase cases[] = {
        {"cjpeg's ten scans of 4:2:0 colour", jpegOf(side, side, "\x22\x11\x11", cjpeg, 0xc2), nullptr},
        {"every coefficient refined, grey (127 scans)", jpegOf(side, side, "\x11", everyCoefficient(grey, 1, 0), 0xc2),
         nullptr},
        {"every coefficient refined, colour (379 scans)",
         jpegOf(side, side, "\x11\x11\x11", everyCoefficient(colour, 1, 0), 0xc2), nullptr},
        {"every coefficient refined from bit 13 (896 scans)",
         jpegOf(side, side, "\x11", everyCoefficient(grey, 13, 13), 0xc2), nullptr},
        {"DC refined one component at a time", jpegOf(side, side, "\x11\x11\x11", dcApart, 0xc2), nullptr},
        // Arithmetic coding: the DC scan's data not zeros, which would not
        // pay for 127 passes.
        {"arithmetic-coded, every coefficient refined", jpegOf(side, side, "\x11", [&] {
             std::vector<JpegScan> scans = everyCoefficient(grey, 1, 0);
             scans[0].data.assign(scans[0].data.size(), 'a');
             return scans;
         }(), 0xca),
         nullptr},
        {"a band's second first scan", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0), ac(1, 5, 9, 0)}), 0xc2),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 5 of component 1 has had its first scan"},
        {"arithmetic-coded scans over and over",
         jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0), ac(1, 1, 63, 0)}), 0xca),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"},
        {"a refinement once more", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 1), ac(1, 1, 63, 0x10), ac(1, 1, 63, 0x10)}), 0xc2),
         "jpeg : scan 3 breaks JPEG's progression: coefficient 1 of component 1 is refined from bit 1, where its last "
         "scan left it at 0"},
        {"a refinement before the first scan", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0x10)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficient 1 of component 1 is refined before its first scan"},
        {"a refinement of two bits", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 2), ac(1, 1, 63, 0x20)}), 0xc2),
         "jpeg : scan 2 breaks JPEG's progression: a refinement lowers the point transform by one bit, not from 2 to 0"},
        {"DC refined on one component twice", jpegOf(side, side, "\x11\x11\x11", plus(dcApart, {dc("\x03", 0x10)}), 0xc2),
         "jpeg : scan 4 breaks JPEG's progression: coefficient 0 of component 3 is refined from bit 1, where its last "
         "scan left it at 0"},
        {"AC before its DC", jpegOf(side, side, "\x11\x11\x11", {dc("\x01\x02", 0), ac(3, 1, 63, 0)}, 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: component 3's AC coefficients come before its DC coefficient's "
         "first scan"},
        {"a DC scan of AC coefficients too", jpegOf(side, side, "\x11", {JpegScan{grey, 0, dcData, 63}}, 0xc2),
         "jpeg : scan 0 breaks JPEG's progression: a scan of DC coefficients codes coefficient 0 alone, not 0 to 63"},
        {"a band that runs backwards", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 9, 5, 0)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficients 9 to 5 are no band of AC coefficients (1 to 63)"},
        {"a band past 63", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 64, 0)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficients 1 to 64 are no band of AC coefficients (1 to 63)"},
        {"AC of three components", jpegOf(side, side, "\x11\x11\x11", {dc(colour, 0), JpegScan{colour, 1, acData}}, 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: a scan of AC coefficients codes one component, not 3"},
        {"a point transform past 13", jpegOf(side, side, "\x11", {dc(grey, 14)}, 0xc2),
         "jpeg : scan 0 breaks JPEG's progression: point transform 14, past 13"},
        {"a sequential component coded twice",
         jpegOf(side, side, "\x11\x11\x11", {{colour, 0, std::string(49152, 'a')}, {"\x02", 0, std::string(16384, 'a')}}),
         "jpeg : scan 1 codes component 2 again; a frame that is not progressive codes each component in one scan"},
        {"an arithmetic-coded sequential scan again", jpegOf(side, side, "\x11", {{grey, 0, "ab"}, {grey, 0, "ab"}}, 0xc9),
         "jpeg : scan 1 codes component 1 again"},
        {"a component the frame does not have", jpegOf(side, side, "\x11", {{"\x09", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names component 9, which the frame does not have"},
        {"a component twice in a scan", jpegOf(side, side, "\x11\x11\x11", {{"\x01\x02\x01", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names component 1 more often than the frame has it"},
        // Components of one id: a scan names them in turn, a scan of one
        // the first.
        {"components of one id, sequential",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{"\x01\x01\x01", 0, std::string(49152, 'a')}}), 1), nullptr},
        {"components of id 0, progressive",
         oneId(jpegOf(side, side, "\x11\x11\x11", {dc(std::string(3, '\0'), 0x01), ac(0, 1, 63, 0), dc(std::string(3, '\0'), 0x10)}, 0xc2), 0),
         nullptr},
        {"components of one id, named once more than the frame has them",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{"\x01\x01\x01\x01", 0, std::string(65536, 'a')}}), 1),
         "jpeg : scan 0 names component 1 more often than the frame has it"},
        {"components of one id in sequential scans of one",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{grey, 0, std::string(16384, 'a')}, {grey, 0, std::string(16384, 'a')}}), 1),
         "jpeg : scan 1 codes component 1 again"},
        {"components of one id in progressive AC scans of one",
         oneId(jpegOf(side, side, "\x11\x11\x11", {dc("\x01\x01\x01", 0), ac(1, 1, 63, 0), ac(1, 1, 63, 0)}, 0xc2), 1),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"},
        {"a scan of no component", jpegOf(side, side, "\x11", {{"", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names 0 components; a scan codes 1 to 4"},
        {"a scan header longer than its components",
         jpegOf(side, side, "\x11", greyDc, 0xc2).replace(17, 2, std::string("\x00\x09", 2)).insert(25, 1, '\0'),
         "jpeg : scan 0's header holds 7 bytes where its components take 6"},
    };
    expectJpegHeaders(cases);
}

// Pictures of other codings than Huffman's (arithmetic) are held to what
// their file, and then their scans' data, could plausibly hold, at a byte a
// sample of every component. Zero bytes in a scan's data count for
// nothing: the decoder takes zeros past the data's end as well.
TEST(PictureHeaders, ArithmeticJpegsAreHeldToWhatTheirScansPlausiblyHold) {
    // Comments after the start of the image, 64 KB each.
    auto commented = [](std::string file, int comments) {
        for (int i = 0; i < comments; ++i) file.insert(2, std::string("\xff\xfe\xff\xff", 4) + std::string(65533, 'c'));
        return file;
    };
    const std::string flat20000 = jpegOf(20000, 20000, "\x11", {{"\x01", 0, ""}}, 0xc9);
    auto scanOf = [](const std::string& data) { return jpegOf(20000, 20000, "\x11", {{"\x01", 0, data}}, 0xc9); };
    const JpegHeaderCase cases[] = {
        // 256 MiB of grey, plausible from any file; colour past it.
        {"16384 x 16384 grey", jpegOf(16384, 16384, "\x11", {{"\x01", 0, ""}}, 0xc9), nullptr},
        {"20000 x 20000 grey", flat20000,
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the file's 27 bytes: not a "
         "picture the file could plausibly hold"},
        {"20000 x 20000 grey behind comments", commented(flat20000, 7),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 458786: not a picture the file could plausibly hold"},
        {"20000 x 20000 grey, then zeros", flat20000 + std::string(400000, '\0'),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 400027"},
        {"20000 x 20000 grey in 400000 bytes of scans", scanOf(std::string(400000, 'a')), nullptr},
        {"20000 x 20000 grey in 400000 bytes of zeros in its scan", scanOf(std::string(400000, '\0')),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 400027"},
        {"20000 x 20000 grey, zeros between its scan's bytes", scanOf("ab" + std::string(400000, '\0') + "cd"),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 4 bytes its data take of the "
         "file's 400031"},
        {"9460 x 9460 colour", jpegOf(9460, 9460, "\x11\x11\x11", 0).replace(3, 1, "\xca"),
         "jpeg : 9460 x 9460 pixels are 256 MiB of samples, more than 1000 times the file's 37 bytes"},
        // Four bytes a pixel: 341 MiB; three would be 255.
        {"9459 x 9459 CMYK", jpegOf(9459, 9459, "\x11\x11\x11\x11", 0).replace(3, 1, "\xc9"),
         "jpeg : 9459 x 9459 pixels are 341 MiB of samples, more than 1000 times the file's 42 bytes"},
    };
    expectJpegHeaders(cases);
}

// Arithmetic-coded frames are held to the work their bytes plausibly hold:
// the blocks all their scans visit may pass 100 passes over the frame only
// by 4096 for each byte of the scans' data other than zeros. Real
// encoders' files read: cjpeg's progressive flat 16384 x 16384 grey (6
// passes in 207 bytes), jpegtran's 100 scans of it (1908 bytes), libjpeg's
// 127 and 379 scans over a smooth 4000 x 3000 sky (about 1,470 and 1,120
// visits a byte). Files of as many scans as JPEG's progression allows, each
// scan a few bytes, are refused at their headers.
TEST(PictureHeaders, ArithmeticJpegsAreHeldToTheWorkTheirBytesPlausiblyHold) {
    auto data = [](const char* name) {
        std::ifstream in(std::filesystem::path(helioscribe::testing::executableDirectory()) / "hsimageio-data" / name,
                         std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(file.empty()) << name;
        return file;
    };
    // The DC coefficients of all components together and then every AC
    // coefficient of every component in a scan of its own, each first at
    // point transform 13 and refined to 0, `bytes` of data each.
    auto everyBit = [](const std::string& ids, const std::string& bytes) {
        std::vector<JpegScan> scans;
        auto approximation = [](int bit) { return uint8_t(bit == 13 ? bit : (bit + 1) << 4 | bit); };
        for (int bit = 13; bit >= 0; --bit) scans.push_back({ids, 0, bytes, 0, approximation(bit)});
        for (char id : ids)
            for (int bit = 13; bit >= 0; --bit)
                for (int k = 1; k <= 63; ++k) scans.push_back({std::string(1, id), k, bytes, k, approximation(bit)});
        return scans;
    };
    const std::vector<JpegScan> grey = everyBit("\x01", "ab"); // 896 scans
    auto first = [&](size_t count) { return std::vector<JpegScan>(grey.begin(), grey.begin() + std::ptrdiff_t(count)); };
    // The scans in `bytes` of data, the first DC scan taking what the
    // others' 2 bytes each leave. 896 passes over 16384 x 16384 grey are
    // 3758096384 visits, 4096 for each of 917504 bytes.
    auto filled = [&](size_t bytes, char fill) {
        std::vector<JpegScan> scans = grey;
        scans[0].data = std::string(bytes - 2 * (grey.size() - 1), fill);
        return scans;
    };
    const JpegHeaderCase cases[] = {
        {"cjpeg, progressive, flat 16384 x 16384", data("cjpeg_flat_16384x16384_arithmetic_progressive.jpg"), nullptr},
        {"jpegtran, 100 scans, flat 16384 x 16384", data("jpegtran_flat_16384x16384_arithmetic_100_scans.jpg"), nullptr},
        {"libjpeg, 127 scans of a grey sky", data("libjpeg_sky_grey_arithmetic_127_scans.jpg"), nullptr},
        {"libjpeg, 379 scans of a colour sky", data("libjpeg_sky_colour_arithmetic_379_scans.jpg"), nullptr},
        {"100 passes of 2 bytes", jpegOf(16384, 16384, "\x11", first(100), 0xca), nullptr},
        {"101 passes of 2 bytes", jpegOf(16384, 16384, "\x11", first(101), 0xca),
         "jpeg : 16384 x 16384 pixels: its 101 scans visit 423624704 blocks of 8 x 8, more than 100 passes over the "
         "frame's 4194304 and 4096 times the 202 bytes of their data other than zeros: more work than an "
         "arithmetic-coded file plausibly holds"},
        {"896 scans of 16384 x 16384 grey", jpegOf(16384, 16384, "\x11", grey, 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 100 passes over the "
         "frame's 4194304 and 4096 times the 1792 bytes"},
        {"896 scans of 16384 x 16384 grey in 4096 visits a byte", jpegOf(16384, 16384, "\x11", filled(917504, 'a'), 0xca),
         nullptr},
        {"the same a byte short", jpegOf(16384, 16384, "\x11", filled(917503, 'a'), 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 100 passes over the "
         "frame's 4194304 and 4096 times the 917503 bytes"},
        {"the same in zeros", jpegOf(16384, 16384, "\x11", filled(917504, '\0'), 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 100 passes over the "
         "frame's 4194304 and 4096 times the 1790 bytes"},
        // 3542 scans: 14 of the DC coefficients of all inks, 3528 of the AC
        // coefficients of one.
        {"3542 scans of 8192 x 8192 CMYK", jpegOf(8192, 8192, "\x11\x11\x11\x11", everyBit("\x01\x02\x03\x04", "ab"), 0xca),
         "jpeg : 8192 x 8192 pixels: its 3542 scans visit 3758096384 blocks of 8 x 8, more than 100 passes over the "
         "frame's 4194304 and 4096 times the 7084 bytes"},
        // Grey samples 1000 times the bytes: a picture they plausibly hold,
        // 896 passes over it not.
        {"896 scans of 23170 x 23170 grey in 548000 bytes", jpegOf(23170, 23170, "\x11", filled(548000, 'a'), 0xca),
         "jpeg : 23170 x 23170 pixels: its 896 scans visit 7519777664 blocks of 8 x 8, more than 100 passes over the "
         "frame's 8392609 and 4096 times the 548000 bytes"},
    };
    expectJpegHeaders(cases);
}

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

// --- OpenEXR -----------------------------------------------------------------------------

namespace {

// The value of channel c at (x, y) of the files below: whole numbers in
// half's exact range, so that every lossless compression and every sample
// type gives them back exactly.
float exrValue(int64_t x, int64_t y, int c) { return float((x * 7 + y * 13 + c * 101) % 2000); }

struct ExrLayout {
    bool tiled;
    exr_pixel_type_t type;
    exr_compression_t compression;
};

// A file written with OpenEXR's core library itself: channels B, G, R of
// `layout.type`, a data window that starts at (-3, 5) and is no whole
// number of tiles or chunks.
std::vector<uint8_t> exrFile(const ExrLayout& layout, int width, int height) {
    std::vector<uint8_t> bytes;
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &bytes;
    init.write_fn = [](exr_const_context_t, void* user, const void* buffer, uint64_t size, uint64_t offset,
                       exr_stream_error_func_ptr_t) -> int64_t {
        auto& out = *static_cast<std::vector<uint8_t>*>(user);
        if (out.size() < offset + size) out.resize(size_t(offset + size));
        std::memcpy(out.data() + offset, buffer, size_t(size));
        return int64_t(size);
    };
    exr_context_t context = nullptr;
    EXPECT_EQ(exr_start_write(&context, "test", EXR_WRITE_FILE_DIRECTLY, &init), EXR_ERR_SUCCESS);
    int part = 0;
    EXPECT_EQ(exr_add_part(context, "test", layout.tiled ? EXR_STORAGE_TILED : EXR_STORAGE_SCANLINE, &part), 0);
    const exr_attr_box2i_t window = {{-3, 5}, {-3 + width - 1, 5 + height - 1}};
    const exr_attr_v2f_t centre = {0, 0};
    EXPECT_EQ(exr_initialize_required_attr(context, part, &window, &window, 1.0f, &centre, 1.0f,
                                           EXR_LINEORDER_INCREASING_Y, layout.compression),
              0);
    for (const char* name : {"B", "G", "R"})
        EXPECT_EQ(exr_add_channel(context, part, name, layout.type, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1), 0);
    if (layout.tiled) {
        EXPECT_EQ(exr_set_tile_descriptor(context, part, 16, 8, EXR_TILE_ONE_LEVEL, EXR_TILE_ROUND_DOWN), 0);
    }
    EXPECT_EQ(exr_write_header(context), 0);

    // One plane per channel in the file's type, B first.
    const int size = layout.type == EXR_PIXEL_HALF ? 2 : 4;
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(size_t(width * height * size)));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < width * height; ++i) {
            const float value = exrValue(i % width, i / width, 2 - c);
            uint8_t* at = planes[size_t(c)].data() + size_t(i * size);
            if (layout.type == EXR_PIXEL_FLOAT) std::memcpy(at, &value, 4);
            if (layout.type == EXR_PIXEL_UINT) {
                const uint32_t whole = uint32_t(value);
                std::memcpy(at, &whole, 4);
            }
            if (layout.type == EXR_PIXEL_HALF) { // whole numbers below 2048 are exact halves
                int exponent = 0;
                const float mantissa = std::frexp(value, &exponent);
                const uint16_t half = value == 0 ? 0
                                                 : uint16_t(((exponent - 1 + 15) << 10) |
                                                            (uint16_t(std::ldexp(mantissa * 2 - 1, 10)) & 0x3ff));
                std::memcpy(at, &half, 2);
            }
        }
    exr_encode_pipeline_t pipeline = EXR_ENCODE_PIPELINE_INITIALIZER;
    bool started = false;
    auto chunk = [&](exr_chunk_info_t& info, int x0, int y0) {
        EXPECT_EQ(started ? exr_encoding_update(context, part, &info, &pipeline)
                          : exr_encoding_initialize(context, part, &info, &pipeline),
                  0);
        started = true;
        for (int c = 0; c < pipeline.channel_count; ++c) {
            pipeline.channels[c].encode_from_ptr = planes[size_t(c)].data() + size_t((y0 * width + x0) * size);
            pipeline.channels[c].user_pixel_stride = size;
            pipeline.channels[c].user_line_stride = width * size;
        }
        EXPECT_EQ(exr_encoding_choose_default_routines(context, part, &pipeline), 0);
        EXPECT_EQ(exr_encoding_run(context, part, &pipeline), 0);
    };
    if (layout.tiled) {
        for (int ty = 0; ty * 8 < height; ++ty)
            for (int tx = 0; tx * 16 < width; ++tx) {
                exr_chunk_info_t info{};
                EXPECT_EQ(exr_write_tile_chunk_info(context, part, tx, ty, 0, 0, &info), 0);
                chunk(info, tx * 16, ty * 8);
            }
    } else {
        int32_t lines = 1;
        exr_get_scanlines_per_chunk(context, part, &lines);
        for (int y = 0; y < height; y += lines) {
            exr_chunk_info_t info{};
            EXPECT_EQ(exr_write_scanline_chunk_info(context, part, 5 + y, &info), 0);
            chunk(info, 0, y);
        }
    }
    if (started) exr_encoding_destroy(context, &pipeline);
    EXPECT_EQ(exr_finish(&context), 0);
    return bytes;
}

} // namespace

// Every compression the core library decodes, on scan lines and tiles of
// half, float and unsigned samples: the codec delivers the rows from the
// top of the data window, B, G and R as R, G, B, the same whether the chunks
// run on one thread or on several.
TEST(ExrCodec, ReadsEveryCompressionOfScanLinesAndTilesOfEverySampleType) {
    const int width = 45, height = 39; // partial tiles, chunks of 1, 16 and 32 lines
    const exr_compression_t compressions[] = {EXR_COMPRESSION_NONE, EXR_COMPRESSION_RLE,   EXR_COMPRESSION_ZIPS,
                                              EXR_COMPRESSION_ZIP,  EXR_COMPRESSION_PIZ,   EXR_COMPRESSION_PXR24,
                                              EXR_COMPRESSION_B44,  EXR_COMPRESSION_B44A};
    auto inParallel = [](size_t count, const std::function<void(size_t)>& job) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (size_t i = next++; i < count; i = next++) job(i);
            });
        for (std::thread& thread : threads) thread.join();
    };
    for (bool tiled : {false, true})
        for (exr_pixel_type_t type : {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT, EXR_PIXEL_UINT})
            for (exr_compression_t compression : compressions) {
                SCOPED_TRACE(std::string(tiled ? "tiled, " : "scan lines, ") + "type " + std::to_string(type) +
                             ", " + exr::compressionName(compression));
                const std::vector<uint8_t> file = exrFile({tiled, type, compression}, width, height);
                const exr::Picture picture = exr::decode(file.data(), file.size());
                ASSERT_EQ(picture.width, width);
                ASSERT_EQ(picture.height, height);
                ASSERT_EQ(picture.channels, 3);
                EXPECT_EQ(picture.compression, int(compression));
                EXPECT_EQ(picture.half, type == EXR_PIXEL_HALF);
                // B44 codes half samples in blocks of 4 x 4 by the block's
                // range, with a loss; PXR24 keeps 24 bits of a float. A
                // chunk out of place would miss by far more.
                const bool lossy = (type == EXR_PIXEL_HALF && (compression == EXR_COMPRESSION_B44 ||
                                                               compression == EXR_COMPRESSION_B44A)) ||
                                   (type == EXR_PIXEL_FLOAT && compression == EXR_COMPRESSION_PXR24);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const float got = picture.samples[size_t((y * width + x) * 3 + c)];
                            const float want = exrValue(x, y, c);
                            if (lossy)
                                ASSERT_NEAR(got, want, want / 3 + 8) << "x " << x << " y " << y << " c " << c;
                            else
                                ASSERT_EQ(got, want) << "x " << x << " y " << y << " c " << c;
                        }

                // The same chunks on several threads, into rows wider than the picture.
                exr::Reader reader(readFrom(file), file.size());
                const size_t stride = size_t(width) * 3 + 5;
                std::vector<float> rows(stride * height, -1.0f);
                reader.decode(rows.data(), stride, inParallel);
                for (int y = 0; y < height; ++y) {
                    ASSERT_TRUE(std::equal(rows.begin() + y * stride, rows.begin() + y * stride + width * 3,
                                           picture.samples.begin() + y * width * 3))
                        << "row " << y;
                    ASSERT_EQ(rows[y * stride + width * 3], -1.0f) << "row " << y;
                }
            }
}

namespace {

// The rows of a file of one float channel: in place (rows side by side,
// as wide as the picture) and through the chunk's own buffer (rows wider
// than the picture, whose ends must stay as they were).
struct GreyRows {
    std::vector<float> inPlace, throughBuffer;
};

GreyRows decodeGrey(const std::vector<uint8_t>& file) {
    exr::Reader reader(readFrom(file), file.size());
    const size_t width = size_t(reader.header().width), height = size_t(reader.header().height);
    EXPECT_EQ(reader.header().channels, 1);
    GreyRows rows;
    rows.inPlace.assign(width * height, -1.0f);
    reader.decodeRows(0, int64_t(height), rows.inPlace.data(), width);
    const size_t stride = width + 3;
    std::vector<float> wide(stride * height, -1.0f);
    reader.decodeRows(0, int64_t(height), wide.data(), stride);
    for (size_t y = 0; y < height; ++y) {
        rows.throughBuffer.insert(rows.throughBuffer.end(), wide.begin() + y * stride, wide.begin() + y * stride + width);
        EXPECT_EQ(wide[y * stride + width], -1.0f) << "row " << y;
    }

    // A band of the second chunk alone, into rows that end just before a
    // guard; again once the decoding has given its buffers back.
    const int64_t step = reader.chunkRows();
    const int64_t first = std::min<int64_t>(step, int64_t(height) - 1) / step * step;
    const int64_t count = std::min<int64_t>(step, int64_t(height) - first);
    for (int round = 0; round < 2; ++round) {
        std::vector<float> band(size_t(count) * width + 7, -2.0f);
        reader.decodeRows(first, count, band.data(), width);
        EXPECT_TRUE(std::equal(band.begin(), band.begin() + count * width, rows.inPlace.begin() + first * width))
            << "round " << round;
        EXPECT_TRUE(std::all_of(band.begin() + count * width, band.end(), [](float v) { return v == -2.0f; }));
        reader.release();
    }
    return rows;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

// A compressed chunk of one float channel whose rows lie side by side in
// the target is decompressed straight into them, without a buffer of its
// own; a chunk stored as it is (rows of noise) is not. Either way the rows
// are those decoded through the chunk's buffer, bit for bit, and those
// written from the lossless compressions; OpenEXR's own DWAA and DWAB
// files of one float channel in tiles as wide as the picture too.
TEST(ExrCodec, OneFloatChannelDecodesInPlaceAsThroughTheChunkBuffer) {
    const int width = 61, height = 70;
    exr::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = 1;
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Smooth rows, then floats in [1, 2) of random mantissas.
            const uint32_t bits = ((noise >> 9) & 0x7fffffu) | 0x3f800000u;
            float value = 0.25f + float(x) * 0.125f + float(y) * 0.0625f;
            if (y >= 40) std::memcpy(&value, &bits, 4);
            picture.samples.push_back(value);
        }
    for (int compression = exr::none; compression <= exr::b44a; ++compression) {
        SCOPED_TRACE(exr::compressionName(compression));
        picture.compression = compression;
        const GreyRows rows = decodeGrey(exr::encode(picture));
        EXPECT_TRUE(sameBits(rows.inPlace, rows.throughBuffer));
        if (compression != exr::pxr24) EXPECT_TRUE(sameBits(rows.inPlace, picture.samples));
    }

    const std::filesystem::path data = std::filesystem::path(helioscribe::testing::executableDirectory()) / "hsimageio-data";
    for (const char* name : {"exrmaketiled_grey_dwaa.exr", "exrmaketiled_grey_dwab.exr"}) {
        SCOPED_TRACE(name);
        std::ifstream in(data / name, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
        const GreyRows rows = decodeGrey(file);
        EXPECT_TRUE(sameBits(rows.inPlace, rows.throughBuffer));
        // 61 x 45 of 0.25 + x / 8 + y / 16, in tiles of 61 x 16, within the
        // loss of DWA's quantising, below a row's step of 1/16: a row out of
        // place would miss by that.
        ASSERT_EQ(rows.inPlace.size(), size_t(61 * 45));
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 61; ++x) {
                const float want = 0.25f + float(x) * 0.125f + float(y) * 0.0625f;
                ASSERT_NEAR(rows.inPlace[size_t(y * 61 + x)], want, 0.005f + want * 0.005f) << "x " << x << " y " << y;
            }
    }
}

// A caller's rows may be only reserved until a chunk's room is prepared:
// every sample a chunk writes lies in a room prepared before it wrote any
// (the room's first and last samples still unwritten then), whether the
// chunk is unpacked from its buffer (decoded: true), decompressed into the
// rows or read straight into them (false); scan lines and tiles (whose
// rooms skip the rows' other tiles), on several threads, each row's samples
// covered. A chunk whose data fail to decode prepares nothing when it is
// unpacked from its buffer: the junk after a sound first chunk of halves.
TEST(ExrCodec, EveryChunkPreparesItsRoomBeforeWritingIt) {
    auto inParallel = [](size_t count, const std::function<void(size_t)>& job) {
        std::vector<std::thread> threads;
        for (size_t j = 0; j < count; ++j) threads.emplace_back([&job, j] { job(j); });
        for (std::thread& thread : threads) thread.join();
    };
    exr::Picture grey;
    grey.width = 61;
    grey.height = 70;
    grey.channels = 1;
    for (int i = 0; i < 61 * 70; ++i) grey.samples.push_back(float(i / 61 % 7)); // rows that shrink
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool decoded;
    };
    const Case cases[] = {
        {"scan lines of three half channels, ZIP", exrFile({false, EXR_PIXEL_HALF, EXR_COMPRESSION_ZIP}, 45, 39), true},
        {"tiles of three float channels, PIZ", exrFile({true, EXR_PIXEL_FLOAT, EXR_COMPRESSION_PIZ}, 45, 39), true},
        {"one float channel, ZIPS, decompressed in place", [&] {
             grey.compression = exr::zips;
             return exr::encode(grey);
         }(), false},
        {"one float channel, NONE, read in place", [&] {
             grey.compression = exr::none;
             return exr::encode(grey);
         }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exr::Reader reader(readFrom(c.file), c.file.size());
        const exr::Picture& header = reader.header();
        // One channel's rows side by side, as decoding in place wants them.
        const size_t width = size_t(header.width) * size_t(header.channels);
        const size_t stride = width + (header.channels == 1 ? 0 : 5);
        std::vector<float> rows(stride * size_t(header.height), -1.0f);
        std::vector<char> covered(rows.size(), 0);
        std::mutex mutex;
        int rooms = 0;
        const exr::Prepare prepare = [&](float* first, size_t count, bool decoded) {
            std::lock_guard<std::mutex> lock(mutex);
            ++rooms;
            EXPECT_EQ(decoded, c.decoded);
            EXPECT_GE(first, rows.data());
            EXPECT_LE(first + count, rows.data() + rows.size());
            EXPECT_EQ(first[0], -1.0f);
            EXPECT_EQ(first[count - 1], -1.0f);
            std::fill_n(covered.begin() + (first - rows.data()), count, 1);
            return true;
        };
        reader.decodeRows(0, header.height, rows.data(), stride, inParallel, prepare);
        EXPECT_GT(rooms, 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i % stride < width) {
                ASSERT_TRUE(covered[i] && rows[i] != -1.0f) << "sample " << i;
            }
        }
    }

    for (const hostile::File& file : hostile::soundFirstChunkFiles()) {
        SCOPED_TRACE(file.name);
        exr::Reader reader(readFrom(file.bytes), file.bytes.size());
        const bool half = reader.header().half;
        const size_t width = size_t(reader.header().width);
        std::vector<float> rows(width * 256, -1.0f);
        std::vector<bool> prepared;
        const exr::Prepare prepare = [&](float* first, size_t count, bool decoded) {
            EXPECT_EQ(first, rows.data());
            EXPECT_EQ(count, rows.size());
            prepared.push_back(decoded);
            return true;
        };
        reader.decodeRows(0, 256, rows.data(), width, {}, prepare);
        EXPECT_EQ(prepared, std::vector<bool>{half});
        EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), 0.0f);
        prepared.clear();
        std::string message;
        try {
            reader.decodeRows(256, 256, rows.data(), width, {}, prepare);
        } catch (const CodecError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(file.refusal), std::string::npos) << message;
        // Halves are unpacked from the chunk's buffer, floats decompressed
        // into their rows.
        EXPECT_EQ(prepared, half ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

namespace {

// The bits of a half and the float it stands for.
float fromHalf(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    if (exponent == 0) return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    const uint32_t bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The file's bytes as the core library's reading calls see them.
struct ExrBytes {
    const std::vector<uint8_t>* bytes;
};

int64_t readExrBytes(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                     exr_stream_error_func_ptr_t) {
    const std::vector<uint8_t>& bytes = *static_cast<ExrBytes*>(user)->bytes;
    if (offset >= bytes.size()) return 0;
    size = std::min<uint64_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, size_t(size));
    return int64_t(size);
}

} // namespace

// A chunk that its coding does not make smaller is stored as it is, as the
// format says and OpenEXR's own library reads it: its scan lines one after
// the other, each the channels in the file's order, little-endian. Float
// channels under B44 and B44A (which leave them uncoded), one pixel and
// one row of halves under B44, and rows of noise under ZIPS and PXR24
// (where zlib may give exactly as many bytes as it was given): each chunk
// of our files is smaller than its samples or is those samples.
TEST(ExrCodec, AChunkItsCodingDoesNotShrinkIsStoredAsItsSamples) {
    struct Case {
        int compression;
        bool half;
        int channels, width, height;
    };
    const Case cases[] = {
        {exr::b44, false, 3, 13, 9},  {exr::b44a, false, 4, 5, 40}, {exr::b44, true, 3, 1, 1},
        {exr::b44a, true, 1, 53, 1},  {exr::b44, true, 4, 19, 33},  {exr::zips, false, 1, 37, 300},
        {exr::zips, true, 2, 19, 300}, {exr::pxr24, true, 1, 2, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(exr::compressionName(c.compression) + (c.half ? " half " : " float ") +
                     std::to_string(c.channels) + " channels " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        // Rows of noise after a ramp that grows from row to row, so that
        // the chunks' codings come out from larger than their samples to
        // smaller; every sample a half.
        exr::Picture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.channels = c.channels;
        picture.half = c.half;
        picture.compression = c.compression;
        std::vector<uint16_t> halves;
        uint32_t noise = 4321;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    noise = noise * 1664525u + 1013904223u;
                    const uint16_t h = x < y % (c.width + 1) ? uint16_t(0x3400 + ((x * 5 + k * 40) & 0x3ff))
                                                             : uint16_t((noise >> 9) & 0x7bff);
                    halves.push_back(h);
                    picture.samples.push_back(fromHalf(h));
                }
        const std::vector<uint8_t> file = exr::encode(picture);

        ExrBytes source{&file};
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.user_data = &source;
        init.read_fn = readExrBytes;
        init.size_fn = [](exr_const_context_t, void* user) {
            return int64_t(static_cast<ExrBytes*>(user)->bytes->size());
        };
        exr_context_t context = nullptr;
        ASSERT_EQ(exr_start_read(&context, "ours", &init), EXR_ERR_SUCCESS);
        const exr_attr_chlist_t* list = nullptr;
        int32_t lines = 0;
        ASSERT_EQ(exr_get_channels(context, 0, &list), EXR_ERR_SUCCESS);
        ASSERT_EQ(exr_get_scanlines_per_chunk(context, 0, &lines), EXR_ERR_SUCCESS);
        // Where each of the file's channels is in the picture's pixels.
        std::vector<int> sourceOf;
        for (int k = 0; k < list->num_channels; ++k) {
            const char name = list->entries[k].name.str[0];
            sourceOf.push_back(name == 'A' ? c.channels - 1 : name == 'G' ? 1 : name == 'B' ? 2 : 0);
        }
        int stored = 0;
        for (int y = 0; y < c.height; y += lines) {
            SCOPED_TRACE("chunk at row " + std::to_string(y));
            exr_chunk_info_t chunk{};
            ASSERT_EQ(exr_read_scanline_chunk_info(context, 0, y, &chunk), EXR_ERR_SUCCESS);
            if (chunk.packed_size < chunk.unpacked_size) continue;
            ++stored;
            if (chunk.packed_size != chunk.unpacked_size) {
                ADD_FAILURE() << chunk.packed_size << " bytes for samples of " << chunk.unpacked_size;
                continue;
            }
            std::vector<uint8_t> bytes(size_t(chunk.packed_size)), want;
            ASSERT_EQ(exr_read_chunk(context, 0, &chunk, bytes.data()), EXR_ERR_SUCCESS);
            for (int line = y; line < y + chunk.height; ++line)
                for (int k = 0; k < list->num_channels; ++k)
                    for (int x = 0; x < c.width; ++x) {
                        const size_t i = (size_t(line) * size_t(c.width) + size_t(x)) * size_t(c.channels) +
                                         size_t(sourceOf[size_t(k)]);
                        uint8_t sample[4];
                        if (c.half) {
                            std::memcpy(sample, &halves[i], 2);
                        } else {
                            std::memcpy(sample, &picture.samples[i], 4);
                        }
                        want.insert(want.end(), sample, sample + (c.half ? 2 : 4));
                    }
            EXPECT_TRUE(bytes == want);
        }
        EXPECT_GT(stored, 0);
        exr_finish(&context);
        // And our reader reads every sample back, where the coding keeps them.
        if (!(c.half && (c.compression == exr::b44 || c.compression == exr::b44a))) {
            EXPECT_EQ(exr::decode(file.data(), file.size()).samples, picture.samples);
        }
    }
}

namespace {

// The largest block asked of operator new while `watchingBlocks` is set.
std::atomic<bool> watchingBlocks{false};
std::atomic<size_t> largestBlock{0};

} // namespace

// Out of line, so that the compiler does not take the blocks' malloc and free
// for a mismatch with new and delete.
[[gnu::noinline]] void* operator new(size_t size) {
    if (watchingBlocks) {
        size_t seen = largestBlock;
        while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept { std::free(block); }

// A header that claims more chunks than its file can hold offsets for (8
// bytes each) is refused before anything is made for them: refusing a file
// costs in proportion to the file, not to what its header claims.
// hostile_1x70000000.exr is 64 KiB of header claiming 1 x 70,000,000 pixels
// in chunks of one row; hostile_2000x2000_tiles.exr 335 bytes claiming
// 2000 x 2000 pixels in tiles of one.
TEST(ExrCodec, AHeaderClaimingMoreChunksThanItsFileCanHoldIsRefusedBeforeTheirTable) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"hostile_1x70000000.exr", "exr : 70000000 chunks are more than the file's 65536 bytes can hold"},
        {"hostile_2000x2000_tiles.exr", "exr : 4000000 chunks are more than the file's 335 bytes can hold"},
    };
    const std::filesystem::path data = std::filesystem::path(helioscribe::testing::executableDirectory()) / "hsimageio-data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream in(data / c.name, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
        std::string message;
        largestBlock = 0;
        watchingBlocks = true;
        try {
            exr::decode(file.data(), file.size());
        } catch (const CodecError& error) {
            message = error.what();
        }
        watchingBlocks = false;
        EXPECT_EQ(message, c.expected);
        EXPECT_LT(largestBlock, size_t(1) << 20);
    }
}

// Chunks of junk that claim more samples than their compression could give
// from their bytes (64 KB of ZIP claiming 8192 x 8192, 1 MB of ZIPS claiming
// 32768 x 32768, every compression's chunks a byte short of its bound, tiles
// too), and uncompressed one-line chunks that overlap each other (700 KB
// claiming 8000 x 8000, each chunk reading the next ones' leaders as its
// samples), are refused with the header, before the picture is made; so
// are chunks found at another chunk's place in the table.
TEST(ExrCodec, ChunksTooSmallForTheirSamplesOrOverlappingAreRefusedWithTheHeader) {
    for (const hostile::File& file : hostile::exrFiles()) {
        SCOPED_TRACE(file.name);
        std::string message;
        largestBlock = 0;
        watchingBlocks = true;
        try {
            exr::Reader reader(readFrom(file.bytes), file.bytes.size());
        } catch (const CodecError& error) {
            message = error.what();
        }
        watchingBlocks = false;
        EXPECT_EQ(message.rfind("exr : ", 0), 0u) << message;
        EXPECT_NE(message.find(file.refusal), std::string::npos) << message;
        EXPECT_LT(largestBlock, 2 * file.bytes.size() + (size_t(1) << 20));
    }
}

// Flat pictures, which every compression shrinks the most (RLE and B44A to
// exactly their bounds), read back in each compression and sample type.
TEST(ExrCodec, FlatPicturesOfEveryCompressionRead) {
    exr::Picture picture;
    picture.width = 4096;
    picture.height = 70;
    picture.channels = 3;
    picture.samples.assign(size_t(picture.width * picture.height * 3), 0.5f);
    for (bool half : {true, false})
        for (int compression = exr::none; compression <= exr::b44a; ++compression) {
            SCOPED_TRACE(exr::compressionName(compression) + (half ? " half" : " float"));
            picture.half = half;
            picture.compression = compression;
            const std::vector<uint8_t> file = exr::encode(picture);
            try {
                EXPECT_EQ(exr::decode(file.data(), file.size()).samples, picture.samples);
            } catch (const CodecError& error) {
                ADD_FAILURE() << error.what();
            }
        }
}

// Memory given back comes out again for the next save: a block of about the
// size asked, a vector empty but with its room; what is too small to be
// worth keeping goes back to the heap. (Other tests of the process keep
// memory too: the vectors kept are all taken to find this one's.)
TEST(KeptMemory, GivenBackIsHandedOutAgain) {
    const size_t size = 3 * keptMinimum + 4321;
    size_t actual = 0;
    void* block = takeBlock(size, actual);
    ASSERT_NE(block, nullptr);
    giveBlock(block, actual);
    size_t again = 0;
    void* taken = takeBlock(size - 100, again);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(again, actual);
    giveBlock(taken, again);

    std::vector<uint8_t> coded = takeVector();
    coded.assign(5 * keptMinimum + 7, 0x5a);
    const uint8_t* room = coded.data();
    giveVector(std::move(coded));
    giveVector(std::vector<uint8_t>(keptMinimum / 2));
    std::vector<std::vector<uint8_t>> kept;
    for (std::vector<uint8_t> next = takeVector(); next.capacity() != 0; next = takeVector())
        kept.push_back(std::move(next));
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::vector<uint8_t>& v) {
        return v.data() == room && v.empty() && v.capacity() >= 5 * keptMinimum + 7;
    }));
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(),
                             [](const std::vector<uint8_t>& v) { return v.capacity() < keptMinimum; }));
    for (std::vector<uint8_t>& v : kept) giveVector(std::move(v));
}
