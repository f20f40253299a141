/*
 * Turns an EXR file held in memory into one plane of samples per channel. The library pulls the
 * bytes through readFrom and sizeOf, which find them by the Source given as user data. decodeAll
 * opens a context, makes zeroed planes, lists the chunks and decodes each straight into its place
 * in the planes. A failure after the planes are made does not stop the other chunks, so planes may
 * be partly zero whenever result is not EXR_ERR_SUCCESS.
 */
#pragma once
// The core library's own reading calls over a whole file, for the tests of
// the decoders: every channel of the full-resolution picture in its own
// sample type, and the files of data/ (copied beside the test executable).

#include "helioscribe/testing/TempFolder.h"

#include <openexr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace openexrcore_tests {

using Bytes = std::vector<uint8_t>;

inline Bytes fixture(const std::string& name) {
    // A file that cannot be opened gives empty Bytes, with no error raised here.
    std::ifstream in(helioscribe::testing::executableDirectory() + "\\openexrcore-data\\" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return Bytes(text.begin(), text.end());
}

struct Plane {
    exr_pixel_type_t type{};
    Bytes bytes; // width x height samples, rows from the top
};

struct Decoded {
    exr_result_t result = EXR_ERR_SUCCESS; // the first failure
    int width = 0, height = 0;
    std::map<std::string, Plane> planes;
};

// Borrows the bytes, which must outlive the context that reads them.
struct Source {
    const Bytes* bytes;
};

inline int64_t readFrom(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                 exr_stream_error_func_ptr_t) {
    const Bytes& bytes = *static_cast<Source*>(user)->bytes;
    // Past the end nothing is read; returning first also keeps the subtraction below from
    // wrapping. A read over the end is cut short: 64 bytes asked at offset 80 of 100 give 20.
    if (offset >= bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, size_t(n));
    return int64_t(n);
}

inline int64_t sizeOf(exr_const_context_t, void* user) { return int64_t(static_cast<Source*>(user)->bytes->size()); }

// Every channel of the file's full-resolution picture, each chunk through
// a fresh decoding pipeline.
inline Decoded decodeAll(const Bytes& file) {
    Decoded out;
    Source source{&file};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &source;
    init.read_fn = readFrom;
    init.size_fn = sizeOf;
    // Drops the library's messages; failures are seen by their result codes.
    init.error_handler_fn = [](exr_const_context_t, exr_result_t, const char*) {};
    exr_context_t context = nullptr;
    // Keeps the first failure and returns true for any, so a chain of || stops at the call that
    // failed.
    auto fail = [&](exr_result_t code) {
        if (out.result == EXR_ERR_SUCCESS) out.result = code;
        return code != EXR_ERR_SUCCESS;
    };
    if (fail(exr_start_read(&context, "fixture", &init))) return out;
    exr_attr_box2i_t window{};
    const exr_attr_chlist_t* list = nullptr;
    exr_storage_t storage{};
    if (fail(exr_get_data_window(context, 0, &window)) || fail(exr_get_channels(context, 0, &list)) ||
        fail(exr_get_storage(context, 0, &storage))) {
        exr_finish(&context);
        return out;
    }
    // The window's max is inclusive: 0 to 12 is 13 samples.
    out.width = window.max.x - window.min.x + 1;
    out.height = window.max.y - window.min.y + 1;
    for (int c = 0; c < list->num_channels; ++c) {
        Plane& plane = out.planes[list->entries[c].name.str];
        plane.type = list->entries[c].pixel_type;
        plane.bytes.assign(size_t(out.width) * size_t(out.height) * (plane.type == EXR_PIXEL_HALF ? 2 : 4), 0);
    }

    std::vector<std::pair<exr_chunk_info_t, std::pair<int, int>>> chunks; // with the chunk's top left
    if (storage == EXR_STORAGE_TILED) {
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t levels{};
        exr_tile_round_mode_t rounding{};
        if (!fail(exr_get_tile_descriptor(context, 0, &tileWidth, &tileHeight, &levels, &rounding)))
            for (int ty = 0; ty * int(tileHeight) < out.height; ++ty)
                for (int tx = 0; tx * int(tileWidth) < out.width; ++tx) {
                    exr_chunk_info_t chunk{};
                    // Leaves this row of tiles only; the next row is still tried.
                    if (fail(exr_read_tile_chunk_info(context, 0, tx, ty, 0, 0, &chunk))) break;
                    chunks.push_back({chunk, {tx * int(tileWidth), ty * int(tileHeight)}});
                }
    } else {
        int32_t lines = 0;
        if (!fail(exr_get_scanlines_per_chunk(context, 0, &lines)))
            for (int y = 0; y < out.height; y += lines) {
                exr_chunk_info_t chunk{};
                // The file counts rows from the data window's top, the planes from 0.
                if (fail(exr_read_scanline_chunk_info(context, 0, window.min.y + y, &chunk))) break;
                chunks.push_back({chunk, {0, y}});
            }
    }

    for (const auto& [chunk, at] : chunks) {
        exr_decode_pipeline_t pipeline = EXR_DECODE_PIPELINE_INITIALIZER;
        if (!fail(exr_decoding_initialize(context, 0, &chunk, &pipeline))) {
            for (int c = 0; c < pipeline.channel_count; ++c) {
                exr_coding_channel_info_t& channel = pipeline.channels[c];
                Plane& plane = out.planes[channel.channel_name];
                const int size = channel.bytes_per_element;
                // The chunk's first sample within the whole plane: for halves 21 wide, a tile at
                // 16, 16 starts at (16 * 21 + 16) * 2 = 704 bytes.
                channel.decode_to_ptr =
                    plane.bytes.data() + (size_t(at.second) * size_t(out.width) + size_t(at.first)) * size_t(size);
                channel.user_pixel_stride = size;
                // A row of the whole picture, not of the chunk, so that a tile's rows land under
                // one another.
                channel.user_line_stride = out.width * size;
                channel.user_bytes_per_element = int16_t(size);
                channel.user_data_type = channel.data_type;
            }
            // Chosen after the channels are set, as the choice depends on their strides and types.
            if (!fail(exr_decoding_choose_default_routines(context, 0, &pipeline)))
                fail(exr_decoding_run(context, 0, &pipeline));
        }
        exr_decoding_destroy(context, &pipeline);
    }
    exr_finish(&context);
    return out;
}

} // namespace openexrcore_tests
