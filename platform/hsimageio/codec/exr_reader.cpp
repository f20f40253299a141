// The OpenEXR reader (exr.h): the header checked against the file, then
// the chunks decoded straight into the caller's rows.

#include "exr.h"
#include "exr_core.h"

#include <openexr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory_resource>
#include <utility>
#include <vector>

namespace hsimageio::codec::exr {
namespace {

// A header claiming more samples than its file's bytes could give is
// refused before its chunks are read: past both the best ratio of its
// compression (below) over every byte of the file, the sum of what the
// chunks are held to, and this many bytes of float samples (of every
// channel) a byte, which leaves pictures within a chunk check's reach to
// the chunks' own checks, which name the chunk. Pictures of up to
// smallPicture bytes pass whatever their file.
constexpr uint64_t expansionLimit = 4096;
constexpr uint64_t smallPicture = uint64_t(1) << 24;
// The most samples a chunk's bytes can give under each compression, as
// bytes of samples per packed byte over a divisor, each derived from the
// coding's best case so that no valid chunk falls below it:
// - RLE: a count byte and a value give at most 128 bytes (64:1);
// - ZIPS, ZIP: Deflate codes 258 repeated bytes in two bits at best (1032:1);
// - PIZ: Huffman codes a run of at most 255 repeated halves in nine bits
//   (the run code and its count), 453:1, taken as 512:1;
// - PXR24: Deflate over floats cut to 24 bits (1032 x 4 / 3);
// - B44, B44A: a flat block of 16 halves takes 3 bytes (32:3); float and
//   unsigned channels are stored as they are;
// - DWAA, DWAB: an 8 x 8 block of a lossy channel has a DC half under
//   Deflate (64 floats from 2 / 1032 bytes: 132096:1), which also bounds
//   run-length channels under Deflate (1032 x 64) and the other channels
//   (1032).
// A chunk stored as it is holds exactly its samples, which every ratio
// allows; NONE allows nothing else.
struct Expansion {
    uint64_t bytes, per;
};
constexpr Expansion expansions[] = {{1, 1},    {64, 1}, {1032, 1}, {1032, 1},      {512, 1},
                                    {1376, 1}, {32, 3}, {32, 3},   {132096, 1}, {132096, 1}};
// Compressions below EXR_COMPRESSION_LAST_TYPE pass the header's check and
// index this table: a library that knows more of them needs their bounds.
static_assert(std::size(expansions) == EXR_COMPRESSION_LAST_TYPE,
              "every compression of the OpenEXR core library needs its expansion here");
// The bytes before each chunk's data: its y (or its tile's four numbers)
// and its size.
constexpr uint64_t lineLeader = 8, tileLeader = 20;
// A DWAA or DWAB chunk opens with eleven little-endian 64-bit counts: its
// version, the sizes of its sections of unknown channels, AC and DC
// coefficients and RLE channels (their coded sizes and what they hold),
// and how the AC coefficients are coded; from version 2 on, a 16-bit size
// of its channel rules follows (counting itself).
enum DwaCount {
    dwaVersion, dwaUnknownSize, dwaUnknownCoded, dwaAcCoded, dwaDcCoded, dwaRleCoded, dwaRleSize, dwaRleRaw,
    dwaAcCount, dwaDcCount, dwaAcCoding, dwaCounts
};
constexpr uint64_t dwaSizes = dwaCounts * 8;
// What each section can hold at most: zlib's 1032:1 for every section,
// RLE's 64:1 behind it for the RLE channels, and 64 samples of at most 4
// bytes for each DC coefficient of a lossy channel (one per 8 x 8 block).
constexpr uint64_t deflateMost = 1032, rleMost = 64, blockMost = 64 * 4;
constexpr int maxTileSide = 1 << 16;
// Jobs of one decode, each taking its chunks in turn with a decoding
// pipeline of its own that is kept from decode to decode (fresh memory is
// dear: a pipeline allocated for each band costs more than its decoding):
// few enough to keep the pipelines' buffers few, enough to share the work.
constexpr size_t maxJobs = 16;
uint32_t readUint32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
    return value;
}
// The float of every half, built once.
const float* halfTable() {
    static const std::vector<float> table = [] {
        std::vector<float> values(65536);
        for (uint32_t h = 0; h < 65536; ++h) {
            const uint32_t sign = (h >> 15) << 31, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
            uint32_t bits = sign;
            if (exponent == 0x1f) {
                bits |= 0x7f800000 | (mantissa << 13);
            } else if (exponent != 0) {
                bits |= ((exponent + 112) << 23) | (mantissa << 13);
            } else if (mantissa != 0) { // subnormal: normalised for the float
                int shift = 0;
                uint32_t m = mantissa;
                while (!(m & 0x400)) m <<= 1, ++shift;
                bits |= ((113 - shift) << 23) | ((m & 0x3ff) << 13);
            }
            std::memcpy(&values[h], &bits, 4);
        }
        return values;
    }();
    return table.data();
}

// The caller's rows a chunk's samples go to, which a pipeline carries as
// its user data into unpackToFloats.
struct ChunkRoom {
    const Prepare* prepare = nullptr;
    float* first = nullptr;
    size_t count = 0;

    bool ready(bool decoded) const {
        if (!prepare || !*prepare) return true;
        try {
            return (*prepare)(first, count, decoded);
        } catch (...) {
            return false;
        }
    }
};

// Unpacks a decoded chunk, each line the file's channels one after the
// other in little-endian order, into the channels' float targets. The core
// library's own routines for four interleaved half channels put them in the
// reverse order.
exr_result_t unpackToFloats(exr_decode_pipeline_t* decode) {
    const float* halves = halfTable();
    const uint8_t* source = static_cast<const uint8_t*>(decode->unpacked_buffer);
    uint64_t lineBytes = 0;
    for (int c = 0; c < decode->channel_count; ++c)
        lineBytes += uint64_t(decode->channels[c].width) * uint64_t(decode->channels[c].bytes_per_element);
    if (!source || decode->chunk.height < 0 || lineBytes * uint64_t(decode->chunk.height) > decode->chunk.unpacked_size)
        return EXR_ERR_CORRUPT_CHUNK;
    if (const auto* room = static_cast<const ChunkRoom*>(decode->decoding_user_data); room && !room->ready(true))
        return EXR_ERR_OUT_OF_MEMORY;
    for (int line = 0; line < decode->chunk.height; ++line)
        for (int c = 0; c < decode->channel_count; ++c) {
            const exr_coding_channel_info_t& channel = decode->channels[c];
            const size_t bytes = size_t(channel.width) * size_t(channel.bytes_per_element);
            if (channel.decode_to_ptr) {
                uint8_t* out = channel.decode_to_ptr + size_t(line) * size_t(channel.user_line_stride);
                const size_t step = size_t(channel.user_pixel_stride);
                for (int x = 0; x < channel.width; ++x, out += step) {
                    float value;
                    if (channel.data_type == EXR_PIXEL_HALF) {
                        value = halves[source[2 * x] | (source[2 * x + 1] << 8)];
                    } else {
                        const uint32_t bits = uint32_t(source[4 * x]) | uint32_t(source[4 * x + 1]) << 8 |
                                              uint32_t(source[4 * x + 2]) << 16 | uint32_t(source[4 * x + 3]) << 24;
                        if (channel.data_type == EXR_PIXEL_FLOAT)
                            std::memcpy(&value, &bits, 4);
                        else
                            value = float(bits);
                    }
                    std::memcpy(out, &value, 4);
                }
            }
            source += bytes;
        }
    return EXR_ERR_SUCCESS;
}

// Whether a chunk's decompressed scan lines are the target's rows as they
// lie: one float channel, rows of the chunk's width side by side, and bytes
// to decompress (a chunk stored as it is gets no buffer of its own).
bool decodesInPlace(const exr_decode_pipeline_t& pipeline) {
    if (pipeline.channel_count != 1 || !pipeline.decompress_fn) return false;
    const exr_coding_channel_info_t& channel = pipeline.channels[0];
    const uint64_t bytes = uint64_t(channel.width) * uint64_t(channel.height) * sizeof(float);
    return channel.decode_to_ptr && channel.data_type == EXR_PIXEL_FLOAT && channel.y_samples <= 1 &&
           channel.height == pipeline.chunk.height && channel.user_pixel_stride == int32_t(sizeof(float)) &&
           uint64_t(channel.user_line_stride) == uint64_t(channel.width) * sizeof(float) &&
           pipeline.chunk.unpacked_size == bytes && pipeline.chunk.packed_size != pipeline.chunk.unpacked_size;
}
// Makes the buffer a chunk's bytes are read into an eighth larger than the
// chunk: one just as large, in chunks of growing sizes, would be made
// afresh for most of them, and fresh memory costs its page faults. Where
// it cannot, the core library makes its own.
void growPackedBuffer(exr_decode_pipeline_t& pipeline) {
    const uint64_t bytes = pipeline.chunk.packed_size + pipeline.chunk.packed_size / 8;
    if (pipeline.unpacked_buffer == pipeline.packed_buffer && pipeline.unpacked_alloc_size == 0)
        pipeline.unpacked_buffer = nullptr;
    if (pipeline.packed_buffer && pipeline.packed_alloc_size) freeBlock(pipeline.packed_buffer);
    pipeline.packed_buffer = nullptr;
    pipeline.packed_alloc_size = 0;
    if (bytes > std::numeric_limits<size_t>::max()) return;
    if (void* block = allocateBlock(size_t(bytes))) {
        pipeline.packed_buffer = block;
        pipeline.packed_alloc_size = size_t(bytes);
    }
}

} // namespace

struct Reader::State : Messages {
    ReadAt read;
    uint64_t size = 0;
    exr_context_t context = nullptr;
    bool tiled = false;
    int tileWidth = 0, tileHeight = 0;
    int64_t tilesAcross = 0, tilesDown = 0;
    int linesPerChunk = 1;
    int64_t chunks = 0;
    int32_t minY = 0;
    int64_t width = 0, height = 0;
    int channels = 0;
    std::vector<int> sources; // the file's channel of each channel delivered
    std::vector<exr_chunk_info_t> chunkInfo; // of every chunk, read with the header
    // A pool for each job; they go after the destructor's body has
    // destroyed the pipelines and finished the context, which hold blocks
    // of them.
    std::pmr::unsynchronized_pool_resource pools[maxJobs];
    exr_decode_pipeline_t pipelines[maxJobs] = {};
    bool started[maxJobs] = {};

    ~State() {
        for (size_t j = 0; j < maxJobs; ++j)
            if (started[j]) exr_decoding_destroy(context, &pipelines[j]);
        if (context) exr_finish(&context);
    }

    void check(exr_result_t code, const char* what) {
        if (code != EXR_ERR_SUCCESS) throw Messages::fault(code, what);
    }
    // Chunks first .. end - 1 (in tile rows for tiles), into rows that start
    // with picture row firstRow at samples and end before row endRow, each
    // chunk's room prepared first.
    void decodeChunks(size_t job, size_t first, size_t end, float* samples, size_t rowStride, int64_t firstRow,
                      int64_t endRow, const Prepare& prepare);
};

namespace {

int64_t readFile(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                 exr_stream_error_func_ptr_t) {
    auto* state = static_cast<Reader::State*>(static_cast<Messages*>(user));
    if (offset >= state->size) return 0;
    return state->read(offset, buffer, std::min<uint64_t>(size, state->size - offset));
}

int64_t fileSize(exr_const_context_t, void* user) {
    return int64_t(static_cast<Reader::State*>(static_cast<Messages*>(user))->size);
}

// Where channel `name` is in the file's list, or -1.
int channelIndex(const exr_attr_chlist_t& list, const char* name) {
    for (int c = 0; c < list.num_channels; ++c)
        if (std::strcmp(list.entries[c].name.str, name) == 0) return c;
    return -1;
}

std::string stringAttribute(exr_const_context_t context, const char* name) {
    int32_t length = 0;
    const char* text = nullptr;
    if (exr_attr_get_string(context, 0, name, &length, &text) != EXR_ERR_SUCCESS || !text || length <= 0) return {};
    return std::string(text, size_t(length));
}

uint64_t readUint64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(at[i]) << (8 * i);
    return value;
}

// Checks the counts a DWAA or DWAB chunk opens with against the chunk: they
// must lie within it, the coded sections they state must fit after them,
// and those sections must be able to give the chunk's samples. A chunk of
// junk claiming a large picture is refused with the header, before
// anything is made for its samples (the decoder checks the counts again,
// against its channels, as it decodes).
void checkDwaChunk(const ReadAt& read, size_t index, const exr_chunk_info_t& chunk, int compression) {
    const std::string what = "chunk " + std::to_string(index) + " ", name = compressionName(compression);
    const uint64_t packed = chunk.packed_size;
    if (packed < dwaSizes)
        throw fault(what + "holds " + std::to_string(packed) + " bytes, too few for the " + std::to_string(dwaSizes) +
                    " bytes of its " + name + " sizes");
    uint8_t bytes[dwaSizes + 2] = {};
    const uint64_t wanted = std::min<uint64_t>(sizeof bytes, packed);
    if (read(chunk.data_offset, bytes, wanted) != int64_t(wanted))
        throw fault("can't read chunk " + std::to_string(index));
    uint64_t counts[dwaCounts];
    for (int i = 0; i < dwaCounts; ++i) counts[i] = readUint64(bytes + 8 * i);
    if (counts[dwaVersion] > 2)
        throw fault(what + "is of an unknown " + name + " version, " + std::to_string(counts[dwaVersion]));
    for (int i = dwaUnknownSize; i <= dwaDcCount; ++i)
        if (counts[i] > uint64_t(std::numeric_limits<int32_t>::max()))
            throw fault(what + "states " + std::to_string(counts[i]) + " bytes of a " + name + " section");
    uint64_t header = dwaSizes;
    if (counts[dwaVersion] == 2) {
        const uint64_t rules =
            packed > dwaSizes + 1 ? uint64_t(bytes[dwaSizes]) | uint64_t(bytes[dwaSizes + 1]) << 8 : 0;
        if (rules < 2 || rules > packed - dwaSizes)
            throw fault(what + "holds " + std::to_string(packed) + " bytes, too few for its " + name +
                        " sizes and channel rules");
        header += rules;
    }
    const uint64_t coded = counts[dwaUnknownCoded] + counts[dwaAcCoded] + counts[dwaDcCoded] + counts[dwaRleCoded];
    if (coded > packed - header)
        throw fault(what + "states " + std::to_string(coded) + " bytes of " + name + " data, more than the " +
                    std::to_string(packed - header) + " it holds after its sizes");
    const uint64_t unknown = std::min(counts[dwaUnknownSize], counts[dwaUnknownCoded] * deflateMost);
    const uint64_t rle =
        std::min(counts[dwaRleRaw], std::min(counts[dwaRleSize], counts[dwaRleCoded] * deflateMost) * rleMost);
    const uint64_t lossy = std::min(counts[dwaDcCount], counts[dwaDcCoded] * deflateMost / 2) * blockMost;
    if (unknown + rle + lossy < chunk.unpacked_size)
        throw fault(what + "states " + name + " data that give at most " + std::to_string(unknown + rle + lossy) +
                    " of its " + std::to_string(chunk.unpacked_size) + " bytes of samples");
}

} // namespace

std::string compressionName(int code) {
    static const char* const names[] = {"NONE", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};
    return code >= 0 && code < 10 ? names[code] : std::to_string(code);
}

Reader::Reader(ReadAt read, uint64_t size) : state_(std::make_unique<State>()) {
    useOwnBlocks();
    State& s = *state_;
    s.read = std::move(read);
    s.size = size;
    uint8_t start[8] = {};
    if (size < 8 || s.read(0, start, 8) != 8 || readUint32(start) != 20000630) throw fault("not an OpenEXR file");
    const uint32_t flags = readUint32(start + 4);
    // Bits of the version field: 0x800 deep data, 0x1000 several parts.
    if (flags & 0x1800) throw fault("multi-part and deep files are not supported");

    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = static_cast<Messages*>(&s);
    init.error_handler_fn = keepMessage;
    init.read_fn = readFile;
    init.size_fn = fileSize;
    // A file whose offset table is broken is refused, not searched.
    init.flags = EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
    s.check(exr_start_read(&s.context, "picture", &init), "bad header");

    int parts = 0;
    s.check(exr_get_count(s.context, &parts), "bad header");
    exr_storage_t storage = EXR_STORAGE_SCANLINE;
    s.check(exr_get_storage(s.context, 0, &storage), "bad header");
    if (parts != 1 || (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED))
        throw fault("multi-part and deep files are not supported");
    s.tiled = storage == EXR_STORAGE_TILED;
    exr_compression_t compression = EXR_COMPRESSION_NONE;
    s.check(exr_get_compression(s.context, 0, &compression), "bad header");
    if (compression >= EXR_COMPRESSION_LAST_TYPE)
        throw fault("unsupported compression " + compressionName(compression));

    exr_attr_box2i_t window{};
    s.check(exr_get_data_window(s.context, 0, &window), "bad header");
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > sideLimit || height > sideLimit)
        throw fault("bad data window " + std::to_string(width) + " x " + std::to_string(height));
    s.minY = window.min.y;
    const exr_attr_chlist_t* list = nullptr;
    s.check(exr_get_channels(s.context, 0, &list), "bad header");
    if (!list || list->num_channels <= 0) throw fault("no channels");
    {
        // 128 bits: sides up to 2^31 and channels up to 2^31 of 4 bytes.
        using Wide = unsigned __int128;
        Wide stored = 0; // bytes of samples as the file stores them
        for (int c = 0; c < list->num_channels; ++c)
            stored += Wide(width) * Wide(height) * (list->entries[c].pixel_type == EXR_PIXEL_HALF ? 2 : 4);
        const Wide floats = Wide(width) * Wide(height) * 4 * Wide(list->num_channels);
        const Expansion expansion = expansions[compression];
        if (floats > Wide(size) * expansionLimit + smallPicture &&
            stored * expansion.per > Wide(size) * expansion.bytes + Wide(smallPicture) * expansion.per)
            throw fault(std::to_string(width) + " x " + std::to_string(height) + " is more than the file's " +
                        std::to_string(size) + " bytes can hold under " + compressionName(compression));
    }
    for (int c = 0; c < list->num_channels; ++c)
        if (list->entries[c].x_sampling != 1 || list->entries[c].y_sampling != 1)
            throw fault("sub-sampled channels are not supported");

    const int r = channelIndex(*list, "R"), g = channelIndex(*list, "G"), b = channelIndex(*list, "B"),
              a = channelIndex(*list, "A"), y = channelIndex(*list, "Y");
    if (r >= 0 && g >= 0 && b >= 0)
        s.sources = {r, g, b};
    else if (y >= 0)
        s.sources = {y};
    else if (list->num_channels == 1)
        s.sources = {0};
    else if (list->num_channels == 2 && a >= 0)
        s.sources = {a == 0 ? 1 : 0};
    else
        throw fault("no R, G, B or Y channels");
    if (a >= 0 && !(s.sources.size() == 1 && s.sources[0] == a)) s.sources.push_back(a);
    s.channels = int(s.sources.size());
    s.width = width;
    s.height = height;
    // The decoder steps from row to row by a 32-bit count of bytes.
    if (uint64_t(width) * uint64_t(s.channels) * sizeof(float) > uint64_t(std::numeric_limits<int32_t>::max()))
        throw fault("rows of " + std::to_string(width) + " pixels are too long");

    if (s.tiled) {
        uint32_t tileWidth = 0, tileHeight = 0;
        exr_tile_level_mode_t levels{};
        exr_tile_round_mode_t rounding{};
        s.check(exr_get_tile_descriptor(s.context, 0, &tileWidth, &tileHeight, &levels, &rounding), "bad header");
        if (tileWidth == 0 || tileHeight == 0 || tileWidth > maxTileSide || tileHeight > maxTileSide)
            throw fault("bad tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight));
        s.tileWidth = int(tileWidth);
        s.tileHeight = int(tileHeight);
        s.tilesAcross = (width + s.tileWidth - 1) / s.tileWidth;
        s.tilesDown = (height + s.tileHeight - 1) / s.tileHeight;
        s.chunks = s.tilesAcross * s.tilesDown;
    } else {
        int32_t lines = 0;
        s.check(exr_get_scanlines_per_chunk(s.context, 0, &lines), "bad header");
        if (lines <= 0) throw fault("bad header");
        s.linesPerChunk = lines;
        s.chunks = (height + lines - 1) / lines;
    }

    // The offset table alone takes 8 bytes a chunk (of every level): a
    // header that claims more chunks than the file can hold offsets for is
    // refused before anything is made for them, so that refusing a file
    // costs in proportion to the file, not to what its header claims.
    int32_t tableChunks = 0;
    s.check(exr_get_chunk_count(s.context, 0, &tableChunks), "bad header");
    if (tableChunks <= 0 || uint64_t(tableChunks) > size / 8 || s.chunks > tableChunks)
        throw fault(std::to_string(std::max<int64_t>(tableChunks, s.chunks)) + " chunks are more than the file's " +
                    std::to_string(size) + " bytes can hold");

    // Every chunk's leader, read and checked against the file before any
    // pixel is decoded: a chunk numbering another tile, or lying past the
    // end of the file, fails the header, and so does a chunk with fewer
    // bytes than the file's compression could give its samples from, as
    // soon as it is read: a file whose chunks claim more than their bytes
    // can give is refused before its picture is made.
    const Expansion expansion = expansions[compression];
    std::vector<std::pair<uint64_t, size_t>> starts; // where each chunk's leader begins
    starts.reserve(size_t(s.chunks));
    s.chunkInfo.resize(size_t(s.chunks));
    for (size_t i = 0; i < s.chunkInfo.size(); ++i) {
        exr_chunk_info_t& chunk = s.chunkInfo[i];
        if (s.tiled) {
            const int tileX = int(int64_t(i) % s.tilesAcross), tileY = int(int64_t(i) / s.tilesAcross);
            if (exr_read_tile_chunk_info(s.context, 0, tileX, tileY, 0, 0, &chunk) != EXR_ERR_SUCCESS) {
                s.clear();
                throw fault("tile " + std::to_string(i) + " has bad tile numbers");
            }
        } else {
            const int line = int(int64_t(s.minY) + int64_t(i) * s.linesPerChunk);
            s.check(exr_read_scanline_chunk_info(s.context, 0, line, &chunk), "bad chunk");
        }
        const bool notSamples = compression == EXR_COMPRESSION_NONE && chunk.packed_size != chunk.unpacked_size;
        if (notSamples || chunk.packed_size * expansion.bytes < chunk.unpacked_size * expansion.per)
            throw fault("chunk " + std::to_string(i) + " holds " + std::to_string(chunk.packed_size) + " bytes, " +
                        (notSamples ? "not its " + std::to_string(chunk.unpacked_size) + " bytes of samples"
                                    : "too few for its " + std::to_string(chunk.unpacked_size) +
                                          " bytes of samples under " + compressionName(compression)));
        if ((compression == EXR_COMPRESSION_DWAA || compression == EXR_COMPRESSION_DWAB) &&
            chunk.packed_size != chunk.unpacked_size)
            checkDwaChunk(s.read, i, chunk, compression);
        starts.emplace_back(chunk.data_offset - (s.tiled ? tileLeader : lineLeader), i);
    }
    // No two chunks share bytes.
    std::sort(starts.begin(), starts.end());
    for (size_t k = 1; k < starts.size(); ++k) {
        const exr_chunk_info_t& before = s.chunkInfo[starts[k - 1].second];
        if (before.data_offset + before.packed_size > starts[k].first)
            throw fault("chunks " + std::to_string(starts[k - 1].second) + " and " + std::to_string(starts[k].second) +
                        " overlap in the file");
    }

    header_.width = width;
    header_.height = height;
    header_.channels = s.channels;
    header_.compression = compression;
    header_.half = list->entries[0].pixel_type == EXR_PIXEL_HALF;
    header_.owner = stringAttribute(s.context, "owner");
    header_.comments = stringAttribute(s.context, "comments");
}

Reader::~Reader() = default;

void Reader::State::decodeChunks(size_t job, size_t first, size_t end, float* samples, size_t rowStride,
                                 int64_t firstRow, int64_t endRow, const Prepare& prepare) {
    exr_decode_pipeline_t& pipeline = pipelines[job];
    const PoolScope scope(&pools[job]);
    ChunkRoom room;
    room.prepare = &prepare;
    for (size_t i = first; i < end; ++i) {
        const exr_chunk_info_t& chunk = chunkInfo[i];
        int64_t x0 = 0, y0 = 0;
        if (tiled) {
            x0 = int64_t(i % size_t(tilesAcross)) * tileWidth;
            y0 = int64_t(i / size_t(tilesAcross)) * tileHeight;
        } else {
            y0 = int64_t(chunk.start_y) - minY;
        }
        check(started[job] ? exr_decoding_update(context, 0, &chunk, &pipeline)
                           : exr_decoding_initialize(context, 0, &chunk, &pipeline),
              "bad chunk");
        started[job] = true;
        for (int c = 0; c < pipeline.channel_count; ++c) {
            exr_coding_channel_info_t& channel = pipeline.channels[c];
            channel.decode_to_ptr = nullptr;
            for (int k = 0; k < channels; ++k) {
                if (sources[size_t(k)] != c) continue;
                if (y0 < firstRow || y0 + channel.height > endRow || x0 + channel.width > width)
                    throw exr::fault("bad chunk");
                channel.decode_to_ptr = reinterpret_cast<uint8_t*>(samples + size_t(y0 - firstRow) * rowStride +
                                                                   size_t(x0) * size_t(channels) + size_t(k));
                channel.user_pixel_stride = int32_t(channels * sizeof(float));
                channel.user_line_stride = int32_t(rowStride * sizeof(float));
                channel.user_data_type = EXR_PIXEL_FLOAT;
                channel.user_bytes_per_element = sizeof(float);
            }
        }
        check(exr_decoding_choose_default_routines(context, 0, &pipeline), "bad chunk");
        if (pipeline.decompress_fn && pipeline.packed_alloc_size < pipeline.chunk.packed_size)
            growPackedBuffer(pipeline);
        // The chunk's samples: its lines from its first pixel to its last,
        // in the rows' stride.
        if (y0 < firstRow || y0 + pipeline.chunk.height > endRow || x0 + pipeline.chunk.width > width ||
            pipeline.chunk.height <= 0 || pipeline.chunk.width <= 0)
            throw exr::fault("bad chunk");
        room.first = samples + size_t(y0 - firstRow) * rowStride + size_t(x0) * size_t(channels);
        room.count = size_t(pipeline.chunk.height - 1) * rowStride + size_t(pipeline.chunk.width) * size_t(channels);
        pipeline.decoding_user_data = &room;
        // Uncompressed float rows of one channel are read straight into
        // their place, with nothing to unpack.
        if (pipeline.unpack_and_convert_fn) {
            pipeline.unpack_and_convert_fn = unpackToFloats;
        } else if (!room.ready(false)) {
            check(EXR_ERR_OUT_OF_MEMORY, "bad pixel data");
        }
        if (!decodesInPlace(pipeline)) {
            check(exr_decoding_run(context, 0, &pipeline), "bad pixel data");
            continue;
        }
        if (!room.ready(false)) check(EXR_ERR_OUT_OF_MEMORY, "bad pixel data");
        // A compressed chunk of one float channel whose rows lie side by
        // side in the target: the decompressor's scan lines are those rows
        // (the file's little-endian floats are this machine's), so it
        // writes them in place, without a buffer as large as the chunk's
        // samples and nothing to unpack. A buffer the pipeline has is set
        // aside meanwhile.
        void* const own = pipeline.unpacked_buffer;
        const size_t ownSize = pipeline.unpacked_alloc_size;
        pipeline.unpacked_buffer = pipeline.channels[0].decode_to_ptr;
        pipeline.unpacked_alloc_size = size_t(pipeline.chunk.unpacked_size);
        pipeline.unpack_and_convert_fn = nullptr;
        const exr_result_t result = exr_decoding_run(context, 0, &pipeline);
        // A buffer of size 0 only stood for the packed one, which the run
        // may have replaced.
        pipeline.unpacked_buffer = ownSize ? own : nullptr;
        pipeline.unpacked_alloc_size = ownSize;
        check(result, "bad pixel data");
    }
}

void Reader::decode(float* samples, size_t rowStride, const ForEach& forEach) const {
    decodeRows(0, header_.height, samples, rowStride, forEach);
}

void Reader::release() {
    State& s = *state_;
    for (size_t j = 0; j < maxJobs; ++j) {
        if (s.started[j]) exr_decoding_destroy(s.context, &s.pipelines[j]);
        s.pipelines[j] = {};
        s.started[j] = false;
        s.pools[j].release();
    }
}

int64_t Reader::chunkRows() const { return state_->tiled ? state_->tileHeight : state_->linesPerChunk; }

bool Reader::tiled() const { return state_->tiled; }

void Reader::decodeRows(int64_t firstRow, int64_t count, float* samples, size_t rowStride, const ForEach& forEach,
                        const Prepare& prepare) const {
    State& s = *state_;
    if (rowStride < size_t(s.width) * size_t(s.channels) ||
        rowStride > size_t(std::numeric_limits<int32_t>::max()) / sizeof(float))
        throw fault("bad row stride " + std::to_string(rowStride));
    const int64_t step = chunkRows(), endRow = firstRow + count;
    if (firstRow < 0 || count <= 0 || endRow > s.height || firstRow % step != 0 ||
        (endRow % step != 0 && endRow != s.height))
        throw fault("bad rows " + std::to_string(firstRow) + " + " + std::to_string(count));
    // Chunks are numbered row by row; a row of tiles is tilesAcross chunks.
    const int64_t across = s.tiled ? s.tilesAcross : 1;
    const size_t begin = size_t(firstRow / step * across);
    const size_t chunks = size_t((endRow + step - 1) / step * across) - begin;
    const size_t jobs = std::min(chunks, forEach ? maxJobs : size_t(1));
    // Holds nothing of this call: a forEach may keep it and run it later.
    auto job = [&s, begin, chunks, jobs, samples, rowStride, firstRow, endRow, prepare](size_t j) {
        s.decodeChunks(j, begin + chunks * j / jobs, begin + chunks * (j + 1) / jobs, samples, rowStride, firstRow,
                       endRow, prepare);
    };
    if (jobs == 0) return;
    if (forEach)
        forEach(jobs, job);
    else
        job(0);
}

ReadAt readMemory(const uint8_t* data, size_t size) {
    return [data, size](uint64_t offset, void* into, uint64_t count) -> int64_t {
        if (offset >= size) return 0;
        count = std::min<uint64_t>(count, size - offset);
        std::memcpy(into, data + offset, size_t(count));
        return int64_t(count);
    };
}

Picture decode(const uint8_t* data, size_t size) {
    Reader reader(readMemory(data, size), size);
    Picture picture = reader.header();
    const size_t rowStride = size_t(picture.width) * size_t(picture.channels);
    // The first chunk (or row of tiles) is decoded before the whole picture
    // is made: a file of junk chunks fails there, at the cost of one chunk.
    const int64_t first = std::min(reader.chunkRows(), picture.height);
    picture.samples.resize(rowStride * size_t(first));
    reader.decodeRows(0, first, picture.samples.data(), rowStride);
    if (first < picture.height) {
        picture.samples.resize(rowStride * size_t(picture.height));
        reader.decodeRows(first, picture.height - first, picture.samples.data() + rowStride * size_t(first), rowStride);
    }
    return picture;
}

} // namespace hsimageio::codec::exr
