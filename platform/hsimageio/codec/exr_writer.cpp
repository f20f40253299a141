// The OpenEXR writer (exr.h): scan-line chunks coded band by band as the
// rows come.

#include "exr.h"
#include "exr_core.h"

#include "kept_blocks.h"

#include <openexr.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace hsimageio::codec::exr {

namespace {

struct Output : Messages {
    Write write;
};

int64_t writeBytes(exr_const_context_t, void* user, const void* buffer, uint64_t size, uint64_t offset,
                   exr_stream_error_func_ptr_t) {
    auto* out = static_cast<Output*>(static_cast<Messages*>(user));
    try {
        out->write(offset, buffer, size);
    } catch (const std::exception& e) {
        out->keep(e.what());
        return -1;
    }
    return int64_t(size);
}

// The half nearest a float, ties to even, as the library's own packing
// rounds: overflow to infinity, NaN kept a NaN, tiny values to subnormals
// or zero.
inline uint16_t toHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t magnitude = bits & 0x7fffffffu;
    uint16_t half = uint16_t((bits >> 16) & 0x8000u);
    if (magnitude >= 0x38800000u) {
        if (magnitude >= 0x7f800000u) {
            half |= 0x7c00;
            if (magnitude == 0x7f800000u) return half;
            const uint32_t m = (magnitude & 0x7fffffu) >> 13;
            return uint16_t(half | m | (m == 0));
        }
        if (magnitude > 0x477fefffu) return uint16_t(half | 0x7c00);
        const uint32_t rebased = magnitude - 0x38000000u;
        return uint16_t(half | ((rebased + 0x00000fffu + ((rebased >> 13) & 1u)) >> 13));
    }
    if (magnitude < 0x33000001u) return half;
    const uint32_t exponent = magnitude >> 23, shift = 0x7e - exponent;
    const uint32_t m = 0x800000u | (magnitude & 0x7fffffu);
    const uint32_t rest = m << (32 - shift);
    half = uint16_t(half | (m >> shift));
    if (rest > 0x80000000u || (rest == 0x80000000u && (half & 1) != 0)) ++half;
    return half;
}

// Channels in the alphabetical order readers expect, and the sample of the
// caller's pixel each one takes.
const char* const channelNames[4][4] = {{"Y"}, {"A", "Y"}, {"B", "G", "R"}, {"A", "B", "G", "R"}};
const int channelSources[4][4] = {{0}, {1, 0}, {2, 1, 0}, {3, 2, 1, 0}};

// Chunks coded at a time: each has a pipeline of its own, kept from band to
// band (fresh buffers cost their page faults), whose bytes are written in
// order once all of them are coded. Enough rows to share among threads.
constexpr int64_t groupRows = 256;
// The deflate level of ZIP and ZIPS chunks (PXR24's is set with the core
// library's sources).
constexpr int zipLevel = 4;
constexpr int64_t minGroupChunks = 16;

} // namespace

struct Writer::State : Output {
    exr_context_t context = nullptr;
    int part = 0;
    int lines = 1;
    int64_t width = 0, height = 0;
    int channels = 0;
    bool half = false;
    // B44 and B44A code halves only: chunks of floats are stored as they are
    // packed, which is what the coder's pass over them would come back with.
    bool storedAsIs = false;
    int64_t next = 0; // the first row not written yet
    std::vector<exr_encode_pipeline_t> pipelines;
    std::vector<char> started;
    // Packed samples of each pipeline's chunk, the library's layout: each
    // line's channels one after the other, little-endian.
    std::vector<KeptBuffer> packed;

    void check(exr_result_t code) {
        if (code != EXR_ERR_SUCCESS) throw fault(code, "can't encode the picture");
    }

    ~State() {
        for (size_t i = 0; i < pipelines.size(); ++i)
            if (started[i]) {
                // The packed buffer is ours.
                pipelines[i].packed_buffer = nullptr;
                pipelines[i].packed_alloc_size = 0;
                exr_encoding_destroy(context, &pipelines[i]);
            }
        if (context) exr_finish(&context);
    }

    // Codes the chunk starting at row y with pipeline `slot`, from rows
    // whose row y lies at `rows`.
    void codeChunk(size_t slot, int64_t y, const float* rows, size_t rowStride) {
        exr_chunk_info_t chunk{};
        check(exr_write_scanline_chunk_info(context, part, int(y), &chunk));
        exr_encode_pipeline_t& pipeline = pipelines[slot];
        if (started[slot] && pipeline.packed_buffer == packed[slot].data()) {
            // Not the library's to free or to grow.
            pipeline.packed_buffer = nullptr;
            pipeline.packed_alloc_size = 0;
        }
        check(started[slot] ? exr_encoding_update(context, part, &chunk, &pipeline)
                            : exr_encoding_initialize(context, part, &chunk, &pipeline));
        started[slot] = 1;
        const size_t sampleBytes = half ? 2 : 4;
        const size_t lineBytes = size_t(width) * size_t(channels) * sampleBytes;
        KeptBuffer& into = packed[slot];
        const size_t bytes = lineBytes * size_t(chunk.height);
        into.fit(bytes);
        // Samples are stored little-endian, as this processor holds them:
        // each line's channels go out as typed arrays.
        static_assert(std::endian::native == std::endian::little);
        uint8_t* out = into.data();
        const size_t step = size_t(channels), count = size_t(width);
        for (int line = 0; line < chunk.height; ++line) {
            const float* row = rows + size_t(line) * rowStride;
            for (int c = 0; c < channels; ++c) {
                const float* __restrict from = row + channelSources[channels - 1][c];
                if (half) {
                    uint16_t* __restrict to = reinterpret_cast<uint16_t*>(out);
                    for (size_t x = 0; x < count; ++x) to[x] = toHalf(from[x * step]);
                    out += count * 2;
                } else {
                    float* __restrict to = reinterpret_cast<float*>(out);
                    for (size_t x = 0; x < count; ++x) to[x] = from[x * step];
                    out += count * 4;
                }
            }
        }
        for (int c = 0; c < pipeline.channel_count; ++c) {
            exr_coding_channel_info_t& channel = pipeline.channels[c];
            channel.user_pixel_stride = int32_t(channels * sizeof(float));
            channel.user_line_stride = int32_t(rowStride * sizeof(float));
            channel.user_data_type = EXR_PIXEL_FLOAT;
            channel.user_bytes_per_element = sizeof(float);
            channel.encode_from_ptr = reinterpret_cast<const uint8_t*>(rows + channelSources[channels - 1][c]);
        }
        check(exr_encoding_choose_default_routines(context, part, &pipeline));
        pipeline.packed_buffer = into.data();
        pipeline.packed_alloc_size = 0;
        pipeline.packed_bytes = bytes;
        if (pipeline.compress_fn && !storedAsIs) {
            check(pipeline.compress_fn(&pipeline));
        } else {
            pipeline.compressed_buffer = pipeline.packed_buffer;
            pipeline.compressed_bytes = pipeline.packed_bytes;
            pipeline.compressed_alloc_size = 0;
        }
    }
};

Writer::Writer(const Picture& picture, Write write) : state_(std::make_unique<State>()) {
    State& s = *state_;
    const int channels = picture.channels;
    if (channels < 1 || channels > 4) throw fault("can store 1 to 4 channels, not " + std::to_string(channels));
    if (picture.width <= 0 || picture.height <= 0 || picture.width > sideLimit || picture.height > sideLimit)
        throw fault("bad picture size " + std::to_string(picture.width) + " x " + std::to_string(picture.height));
    if (picture.compression < none || picture.compression > b44a)
        throw fault("unsupported compression " + compressionName(picture.compression));
    if (size_t(picture.width) * size_t(channels) > size_t(std::numeric_limits<int32_t>::max()) / sizeof(float))
        throw fault("rows of " + std::to_string(picture.width) + " pixels are too long");
    for (const std::string* text : {&picture.owner, &picture.comments})
        if (text->find('\0') != std::string::npos || text->size() > size_t(std::numeric_limits<int32_t>::max() / 2))
            throw fault("a text attribute is too long or holds a zero byte");
    s.write = std::move(write);
    s.width = picture.width;
    s.height = picture.height;
    s.channels = channels;
    s.half = picture.half;
    s.storedAsIs = !picture.half && (picture.compression == b44 || picture.compression == b44a);

    useOwnBlocks();
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = static_cast<Messages*>(&s);
    init.error_handler_fn = keepMessage;
    init.write_fn = writeBytes;
    s.check(exr_start_write(&s.context, "picture", EXR_WRITE_FILE_DIRECTLY, &init));
    s.check(exr_add_part(s.context, "picture", EXR_STORAGE_SCANLINE, &s.part));
    s.check(exr_initialize_required_attr_simple(s.context, s.part, int32_t(picture.width), int32_t(picture.height),
                                                exr_compression_t(picture.compression)));
    // Deflate at level 4: twice as fast as zlib's default on halves, files
    // about a hundredth larger (floats: as large).
    s.check(exr_set_zip_compression_level(s.context, s.part, zipLevel));
    const exr_pixel_type_t type = picture.half ? EXR_PIXEL_HALF : EXR_PIXEL_FLOAT;
    for (int c = 0; c < channels; ++c)
        s.check(exr_add_channel(s.context, s.part, channelNames[channels - 1][c], type, EXR_PERCEPTUALLY_LOGARITHMIC,
                                1, 1));
    if (!picture.owner.empty()) s.check(exr_attr_set_string(s.context, s.part, "owner", picture.owner.c_str()));
    if (!picture.comments.empty())
        s.check(exr_attr_set_string(s.context, s.part, "comments", picture.comments.c_str()));
    s.check(exr_write_header(s.context));
    int32_t lines = 1;
    s.check(exr_get_scanlines_per_chunk(s.context, s.part, &lines));
    s.lines = std::max(1, lines);
    // Run-length coding of a small picture costs less than making the
    // buffers of 256 pipelines, fresh memory at every save: its chunks are
    // shared among the threads in more, smaller groups.
    int64_t slots = std::max<int64_t>(minGroupChunks, groupRows / s.lines);
    if (picture.compression == rle)
        slots = std::max(minGroupChunks, std::min(slots, (s.height + s.lines - 1) / s.lines / 16));
    s.pipelines.assign(size_t(slots), exr_encode_pipeline_t{});
    s.started.assign(size_t(slots), 0);
    s.packed.resize(size_t(slots));
}

Writer::~Writer() = default;

int64_t Writer::chunkRows() const { return state_->lines; }

void Writer::encodeRows(int64_t first, int64_t count, const float* rows, size_t rowStride, const ForEach& forEach) {
    State& s = *state_;
    if (first != s.next || count <= 0 || first + count > s.height ||
        (first + count < s.height && count % s.lines != 0))
        throw fault("rows " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                    " do not follow the rows written");
    // On the calling thread a chunk is coded and written before the next,
    // its buffers staying in the cache.
    const int64_t slots = forEach ? int64_t(s.pipelines.size()) : 1;
    for (int64_t done = 0; done < count;) {
        const int64_t chunks = std::min(slots, (count - done + s.lines - 1) / s.lines);
        const int64_t y0 = first + done;
        auto job = [&](size_t i) {
            const int64_t y = y0 + int64_t(i) * s.lines;
            s.codeChunk(i, y, rows + size_t(y - first) * rowStride, rowStride);
        };
        if (forEach && chunks > 1)
            forEach(size_t(chunks), job);
        else
            for (int64_t i = 0; i < chunks; ++i) job(size_t(i));
        for (int64_t i = 0; i < chunks; ++i) {
            const exr_encode_pipeline_t& pipeline = s.pipelines[size_t(i)];
            s.check(exr_write_scanline_chunk(s.context, s.part, int(y0 + i * s.lines), pipeline.compressed_buffer,
                                             pipeline.compressed_bytes));
        }
        done = std::min(count, done + chunks * s.lines);
    }
    s.next = first + count;
}

void Writer::finish() {
    State& s = *state_;
    if (s.next != s.height) throw fault(std::to_string(s.height - s.next) + " rows were not written");
    exr_context_t context = s.context;
    s.context = nullptr;
    for (size_t i = 0; i < s.pipelines.size(); ++i)
        if (s.started[i]) {
            s.pipelines[i].packed_buffer = nullptr;
            s.pipelines[i].packed_alloc_size = 0;
            exr_encoding_destroy(context, &s.pipelines[i]);
            s.started[i] = 0;
        }
    s.check(exr_finish(&context));
}

std::vector<uint8_t> encode(const Picture& picture) {
    const size_t rowStride = size_t(std::max<int64_t>(picture.width, 0)) * size_t(std::max(picture.channels, 0));
    if (picture.channels >= 1 && picture.channels <= 4 && picture.width > 0 && picture.height > 0 &&
        picture.samples.size() != rowStride * size_t(picture.height))
        throw fault("the samples do not fill the picture");
    std::vector<uint8_t> bytes;
    Writer writer(picture, [&bytes](uint64_t offset, const void* data, uint64_t size) {
        if (offset > std::numeric_limits<size_t>::max() / 2 - size) throw fault("the file is too large");
        // Grown by doubling: chunks arrive one after the other.
        if (bytes.capacity() < offset + size) bytes.reserve(std::max(size_t(offset + size), bytes.capacity() * 2));
        if (bytes.size() < offset + size) bytes.resize(size_t(offset + size));
        std::memcpy(bytes.data() + offset, data, size_t(size));
    });
    writer.encodeRows(0, picture.height, picture.samples.data(), rowStride);
    writer.finish();
    return bytes;
}

} // namespace hsimageio::codec::exr
