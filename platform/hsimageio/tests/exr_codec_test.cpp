// The OpenEXR codec on its own, in memory: every compression of scan lines
// and tiles of every sample type reads, chunks are prepared and stored as
// they must be, and headers and chunks that claim more than their file
// holds are refused before anything is made for them.

#include "codec/codec_error.h"
#include "codec/exr.h"
#include "codec/exr_core.h"
#include "codec/kept_blocks.h"
#include "helioscribe/testing/TempFolder.h"
#include "tests/hostile_files.h"

#include <gtest/gtest.h>
#include <openexr.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hsimageio::codec;

namespace {

// An OpenEXR reader's reads from the bytes of a file in memory.
exr::ReadAt readFrom(const std::vector<uint8_t>& bytes) { return exr::readMemory(bytes.data(), bytes.size()); }

} // namespace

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

// The core library's fault texts as threads decoding chunks side by side
// meet them: a thread's text is its own, though another thread failed in
// between and took its text first.
TEST(ExrCodec, ThreadsFailingAtOnceEachThrowTheTextOfTheirOwnFault) {
    exr::Messages messages;
    messages.keep("Unable to decompress image data 4 -> 8");
    std::string other;
    std::thread([&] {
        messages.keep("Corrupt chunk 2");
        other = messages.fault(EXR_ERR_CORRUPT_CHUNK, "bad pixel data").what();
    }).join();
    EXPECT_EQ(other, "exr : Corrupt chunk 2");
    EXPECT_EQ(std::string(messages.fault(EXR_ERR_CORRUPT_CHUNK, "bad pixel data").what()),
              "exr : Unable to decompress image data 4 -> 8");
    // Nothing kept: the fault is told by its code.
    EXPECT_EQ(std::string(messages.fault(EXR_ERR_CORRUPT_CHUNK, "bad pixel data").what()),
              std::string("exr : bad pixel data: ") + exr_get_default_error_message(EXR_ERR_CORRUPT_CHUNK));
}
