/*
 * Reads and writes OpenEXR pictures in memory through tinyexr, with the file's claims tested
 * before tinyexr acts on them. decode goes from the version and raw attributes to the header, the
 * picture size, the offset table and the tile chunks, then loads the planes and interleaves them
 * into one sample array. Later checks divide by or index with values that earlier ones have
 * tested, so their order matters. encode goes the other way, splitting the samples into planes and
 * lending tinyexr pointers to local arrays. Faults found on either way are thrown as CodecError.
 */
#include "exr.h"

#include <tinyexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hsimageio::codec::exr {
namespace {

// tinyexr keeps widths and heights as int, so larger sides could not be handed to it.
constexpr int64_t sideLimit = std::numeric_limits<int32_t>::max();
// Deflate and run-length coding shrink flat data about a thousandfold at
// most; a header that claims far more pixels than that is refused before
// tinyexr allocates them.
constexpr uint64_t expansionLimit = 4096;
// Bytes of planes granted on top of the ratio, so that small files of flat colour pass: a file of
// 1000 bytes may claim 1000 x 4096 + 16777216 = 20873216 bytes.
constexpr uint64_t smallPicture = uint64_t(1) << 24;
constexpr int maxTileSide = 1 << 16;
// More than the 8 KiB bit map, its two bounds and the Huffman header.
constexpr size_t overReadPadding = 64 * 1024;

CodecError fault(const std::string& text) { return CodecError("exr : " + text); }

// tinyexr's error text, freed here.
std::string takeError(const char* error, const char* fallback) {
    // The text is copied before the message is freed; a null error gives the fallback.
    std::string text = error ? error : fallback;
    if (error) FreeEXRErrorMessage(error);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Owns what tinyexr allocates for a header, so that each throw in decode frees it. Copying is
// barred because two owners would free the same arrays.
struct Header {
    EXRHeader value;
    Header() { InitEXRHeader(&value); }
    ~Header() { FreeEXRHeader(&value); }
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;
};

// Owns the loaded planes in the same way; the init in the constructor lets the destructor run on
// an image that was never loaded.
struct Image {
    EXRImage value;
    Image() { InitEXRImage(&value); }
    ~Image() { FreeEXRImage(&value); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

struct Attribute {
    std::string name;
    std::string type;
    // An offset into the file's bytes, not a copy: the value can be read only while those bytes
    // are held.
    size_t at = 0; // of the value
    uint32_t length = 0;
};

// The attributes of the first header as far as they lie in the data.
std::vector<Attribute> attributesOf(const uint8_t* data, size_t size) {
    std::vector<Attribute> attributes;
    // The attributes begin after the 4-byte magic number and the 4-byte version field.
    size_t at = 8;
    auto text = [&](std::string& out) {
        const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(data + at), static_cast<const uint8_t*>(end) - (data + at));
        at += out.size() + 1;
        return true;
    };
    for (;;) {
        Attribute each;
        // An empty name marks the end of the header. text moves on only past a terminator it has
        // found, so at never exceeds size and the subtraction can't wrap.
        if (!text(each.name) || each.name.empty() || !text(each.type) || size - at < 4) return attributes;
        for (int i = 0; i < 4; ++i) each.length |= uint32_t(data[at + i]) << (8 * i);
        at += 4;
        // A value that runs past the data ends the list; the attributes before it are still
        // returned.
        if (each.length > size - at) return attributes;
        each.at = at;
        at += each.length;
        attributes.push_back(each);
    }
}

// Where channel `name` is in the header, or -1.
int channelIndex(const EXRHeader& header, const char* name) {
    // Names are compared whole, so a layer's channel such as "diffuse.R" does not count as "R".
    for (int c = 0; c < header.num_channels; ++c)
        if (std::strcmp(header.channels[c].name, name) == 0) return c;
    return -1;
}

// Handles 32-bit samples only, which suffices because decode has half channels delivered as float.
// Integers above 2^24 may be rounded on the way to float.
float sampleAt(const unsigned char* plane, int pixelType, size_t index) {
    if (pixelType == TINYEXR_PIXELTYPE_UINT) return float(reinterpret_cast<const uint32_t*>(plane)[index]);
    return reinterpret_cast<const float*>(plane)[index];
}

std::string attribute(const EXRHeader& header, const char* name) {
    for (int i = 0; i < header.num_custom_attributes; ++i) {
        const EXRAttribute& each = header.custom_attributes[i];
        // The length comes from the attribute's size, as the stored text need not end in a zero.
        // An attribute of another type under the same name is passed over.
        if (std::strcmp(each.name, name) == 0 && std::strcmp(each.type, "string") == 0 && each.value && each.size > 0)
            return std::string(reinterpret_cast<const char*>(each.value), size_t(each.size));
    }
    return {};
}

// Puts the little-endian bytes together unsigned, then reinterprets the sign: four bytes of 0xFF
// give -1, which the range tests in checkTiles turn away.
int32_t readInt32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
    return int32_t(value);
}

// Tiles of a side for one level: the level's side by the rounding mode,
// divided into tiles.
struct LevelTiles {
    int64_t across = 0;
    int64_t down = 0;
};

// A side of 5 at level 1 is 2 rounded down or 3 rounded up. The lower bound of 1 matters when
// rounding down, where 5 at level 3 would give 0.
int64_t levelSide(int64_t side, int level, bool roundUp) {
    const int64_t scale = int64_t(1) << level;
    return std::max<int64_t>(1, roundUp ? (side + scale - 1) / scale : side / scale);
}

// Counts levels until the side has shrunk to 1: a side of 5 has three when rounding down (5, 2, 1)
// and four when rounding up (5, 3, 2, 1).
int levelCount(int64_t side, bool roundUp) {
    int levels = 1;
    while (levelSide(side, levels - 1, roundUp) > 1) ++levels;
    return levels;
}

// tinyexr takes the tile numbers of each tile chunk on trust and multiplies
// them by the tile size in 32-bit arithmetic: every chunk the offset table
// names is checked here to lie in the file and to number a tile of its
// level, and tile sizes are kept small enough for that arithmetic.
void checkTiles(const EXRHeader& h, int64_t width, int64_t height, const uint8_t* data, size_t size) {
    // Must come before the tile counts, which divide by these sizes.
    if (h.tile_size_x <= 0 || h.tile_size_y <= 0 || h.tile_size_x > maxTileSide || h.tile_size_y > maxTileSide)
        throw fault("bad tile size " + std::to_string(h.tile_size_x) + " x " + std::to_string(h.tile_size_y));
    const bool roundUp = h.tile_rounding_mode == TINYEXR_TILE_ROUND_UP;
    int levelsAcross = 1, levelsDown = 1;
    if (h.tile_level_mode == TINYEXR_TILE_MIPMAP_LEVELS) {
        // The longer side sets the number of mipmap levels, and the shorter one stays at 1 once it
        // gets there: 8 x 2 has four levels, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        levelsAcross = levelsDown = levelCount(std::max(width, height), roundUp);
    } else if (h.tile_level_mode == TINYEXR_TILE_RIPMAP_LEVELS) {
        levelsAcross = levelCount(width, roundUp);
        levelsDown = levelCount(height, roundUp);
    } else if (h.tile_level_mode != TINYEXR_TILE_ONE_LEVEL) {
        throw fault("bad tile level mode " + std::to_string(h.tile_level_mode));
    }
    auto tilesOf = [&](int levelX, int levelY) {
        LevelTiles tiles;
        // Rounds up so that a partly filled edge tile counts: a width of 100 in tiles of 64 gives
        // 2.
        tiles.across = (levelSide(width, levelX, roundUp) + h.tile_size_x - 1) / h.tile_size_x;
        tiles.down = (levelSide(height, levelY, roundUp) + h.tile_size_y - 1) / h.tile_size_y;
        return tiles;
    };
    uint64_t chunks = 0;
    for (int levelY = 0; levelY < levelsDown; ++levelY)
        for (int levelX = 0; levelX < levelsAcross; ++levelX) {
            // Mipmaps shrink both sides together, so only equal level numbers exist; ripmaps have
            // every pairing.
            if (h.tile_level_mode == TINYEXR_TILE_MIPMAP_LEVELS && levelX != levelY) continue;
            const LevelTiles tiles = tilesOf(levelX, levelY);
            chunks += uint64_t(tiles.across) * uint64_t(tiles.down);
        }
    const uint64_t tableStart = 8 + uint64_t(h.header_len);
    // Each table entry is an 8-byte offset. Testing the count first keeps the loop below from
    // reading past the file.
    if (tableStart > size || chunks > (size - tableStart) / 8) throw fault("the tile offset table is truncated");
    for (uint64_t i = 0; i < chunks; ++i) {
        uint64_t offset = 0;
        for (int b = 0; b < 8; ++b) offset |= uint64_t(data[tableStart + i * 8 + b]) << (8 * b);
        // 20 bytes are a tile chunk's own header: two tile numbers, two level numbers and the data
        // length. The offset is compared with size before it is subtracted from it.
        if (offset < tableStart + chunks * 8 || offset > size || size - offset < 20)
            throw fault("tile " + std::to_string(i) + " lies outside the file");
        const int32_t x = readInt32(data + offset), y = readInt32(data + offset + 4);
        const int32_t levelX = readInt32(data + offset + 8), levelY = readInt32(data + offset + 12);
        bool inside = levelX >= 0 && levelX < levelsAcross && levelY >= 0 && levelY < levelsDown;
        // tilesOf shifts by the level numbers, so it may be called only once they are known to be
        // in range.
        if (inside) {
            const LevelTiles tiles = tilesOf(levelX, levelY);
            inside = x >= 0 && x < tiles.across && y >= 0 && y < tiles.down;
        }
        if (!inside) throw fault("tile " + std::to_string(i) + " has bad tile numbers");
    }
    // Every tile is allocated whole, also at the edges.
    const uint64_t tileBytes = uint64_t(h.tile_size_x) * uint64_t(h.tile_size_y) * 4 * uint64_t(h.num_channels);
    // With 4 channels a 64 x 64 tile takes 65536 bytes, so a file of 1000 bytes may name at most
    // 318 of them.
    if (chunks > (uint64_t(size) * expansionLimit + smallPicture) / tileBytes)
        throw fault(std::to_string(chunks) + " tiles are more than the file's " + std::to_string(size) +
                    " bytes can hold");
}

} // namespace

// The names stand in the order of the format's compression codes, so 4 gives "PIZ"; a code beyond
// the table is shown as its number.
std::string compressionName(int code) {
    static const char* const names[] = {"NONE", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};
    return code >= 0 && code < 10 ? names[code] : std::to_string(code);
}

Picture decode(const uint8_t* file, size_t size) {
    // tinyexr's PIZ decoder reads its bit map, and the Huffman table
    // header after it, before it checks them against the chunk's length: a
    // chunk at the end of the file would be read past the end of the
    // buffer. Its reads stay within this zeroed tail.
    std::vector<uint8_t> padded;
    // Reserving the full length first lets assign and resize share one allocation. size stays the
    // file's own length, so the checks below do not count the padding.
    padded.reserve(size + overReadPadding);
    padded.assign(file, file + size);
    padded.resize(size + overReadPadding, 0);
    const uint8_t* data = padded.data();
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, data, size) != TINYEXR_SUCCESS) throw fault("not an OpenEXR file");
    if (version.multipart || version.non_image) throw fault("multi-part and deep files are not supported");
    // tinyexr reads the tile description without checking its length.
    const std::vector<Attribute> attributes = attributesOf(data, size);
    for (const Attribute& each : attributes) {
        // A tile description is two 32-bit sides and one mode byte, 9 bytes in all.
        if (each.name == "tiles" && each.length != 9) throw fault("bad tile description");
        // Looks at the raw byte before tinyexr parses the header, so the message can name the
        // method; encode accepts codes up to the same limit.
        if (each.name == "compression" && each.length == 1 && data[each.at] > piz)
            throw fault("unsupported compression " + compressionName(data[each.at]));
    }
    Header header;
    const char* error = nullptr;
    if (ParseEXRHeaderFromMemory(&header.value, &version, data, size, &error) != TINYEXR_SUCCESS)
        throw fault(takeError(error, "bad header"));
    const EXRHeader& h = header.value;
    // Both corners belong to the window, hence the 1: 0 to 99 is 100 pixels. The 64-bit type comes
    // first because the difference of two 32-bit corners may not fit in 32 bits.
    const int64_t width = int64_t(h.data_window.max_x) - h.data_window.min_x + 1;
    const int64_t height = int64_t(h.data_window.max_y) - h.data_window.min_y + 1;
    if (width <= 0 || height <= 0 || width > sideLimit || height > sideLimit)
        throw fault("bad data window " + std::to_string(width) + " x " + std::to_string(height));
    if (h.num_channels <= 0) throw fault("no channels");
    const uint64_t planeBytes = uint64_t(width) * uint64_t(height) * 4;
    // The middle test has to precede the last, whose product with the channel count could
    // otherwise wrap. A picture of 100 x 50 with 3 channels needs 60000 bytes and passes at any
    // file size.
    if (planeBytes / 4 / uint64_t(height) != uint64_t(width) ||
        planeBytes > (std::numeric_limits<uint64_t>::max() - smallPicture) / expansionLimit / uint64_t(h.num_channels) ||
        planeBytes * uint64_t(h.num_channels) > uint64_t(size) * expansionLimit + smallPicture)
        throw fault(std::to_string(width) + " x " + std::to_string(height) + " is more than the file's " +
                    std::to_string(size) + " bytes can hold");
    for (int c = 0; c < h.num_channels; ++c) {
        // The copying below takes one sample per pixel from every plane, which a sub-sampled
        // channel would not have.
        if (h.channels[c].x_sampling != 1 || h.channels[c].y_sampling != 1)
            throw fault("sub-sampled channels are not supported");
        // Half samples are widened by tinyexr during the load, so each plane holds 4-byte samples,
        // the size planeBytes assumes.
        if (h.pixel_types[c] == TINYEXR_PIXELTYPE_HALF) h.requested_pixel_types[c] = TINYEXR_PIXELTYPE_FLOAT;
    }

    // tinyexr sizes its offset table by the chunkCount attribute.
    const uint64_t tableStart = 8 + uint64_t(h.header_len);
    if (h.chunk_count < 0 || tableStart > size || uint64_t(h.chunk_count) > (size - tableStart) / 8)
        throw fault("the offset table is truncated");
    if (h.tiled) checkTiles(h, width, height, data, size);

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.compression = h.compression_type;
    // The first channel's type stands for the whole picture; encode applies the flag to all its
    // planes.
    picture.half = h.pixel_types[0] == TINYEXR_PIXELTYPE_HALF;
    picture.owner = attribute(h, "owner");
    picture.comments = attribute(h, "comments");
    std::vector<int> sources;
    const int r = channelIndex(h, "R"), g = channelIndex(h, "G"), b = channelIndex(h, "B"), a = channelIndex(h, "A"),
              y = channelIndex(h, "Y");
    // sources lists file channels in the picture's order. A file storing A, B, G, R gives {3, 2,
    // 1, 0} once alpha is added. Without a full R, G, B set Y serves as grey, and failing that a
    // lone channel, or the one beside A.
    if (r >= 0 && g >= 0 && b >= 0)
        sources = {r, g, b};
    else if (y >= 0)
        sources = {y};
    else if (h.num_channels == 1)
        sources = {0};
    else if (h.num_channels == 2 && a >= 0)
        sources = {a == 0 ? 1 : 0};
    else
        throw fault("no R, G, B or Y channels");
    // Alpha goes last, unless it is already the only source: a file holding nothing but A gives
    // one channel, not two.
    if (a >= 0 && !(sources.size() == 1 && sources[0] == a)) sources.push_back(a);
    picture.channels = int(sources.size());

    Image image;
    // tinyexr sets the channel count only on success, but frees a failed
    // load's planes by it.
    image.value.num_channels = h.num_channels;
    error = nullptr;
    if (LoadEXRImageFromMemory(&image.value, &h, data, size, &error) != TINYEXR_SUCCESS) {
        // tinyexr has freed the planes of a failed load but left their
        // pointers behind: freeing them again would be a double free.
        InitEXRImage(&image.value);
        throw fault(takeError(error, "bad pixel data"));
    }
    const EXRImage& im = image.value;
    // The copying relies on the header's sizes and channel indices, so the planes must have been
    // made to the same measures.
    if (int64_t(im.width) != width || int64_t(im.height) != height || im.num_channels != h.num_channels)
        throw fault("the pixel data does not match the header");
    picture.samples.resize(size_t(planeBytes / 4) * size_t(picture.channels));
    const size_t channels = size_t(picture.channels);
    // A plane holds rows of `stride` samples, of which the first w count.
    auto copy = [&](unsigned char** planes, int64_t x0, int64_t y0, int64_t w, int64_t hgt, int64_t stride) {
        for (size_t c = 0; c < channels; ++c) {
            const int source = sources[c];
            const unsigned char* plane = planes[source];
            if (!plane) throw fault("missing channel data");
            // Each sample goes to its place in the interleaved picture: at width 100 with 3
            // channels, row 2, column 3 of a tile starting at x 64, y 0 is pixel 267, and its
            // second channel is sample 802.
            for (int64_t row = 0; row < hgt; ++row)
                for (int64_t x = 0; x < w; ++x)
                    picture.samples[size_t((y0 + row) * width + x0 + x) * channels + c] =
                        sampleAt(plane, h.requested_pixel_types[source], size_t(row * stride + x));
        }
    };
    if (h.tiled) {
        if (!im.tiles) throw fault("missing tile data");
        for (int t = 0; t < im.num_tiles; ++t) {
            const EXRTile& tile = im.tiles[t];
            // Tile numbers become pixel positions: in a picture 100 wide, tile 1 of size 64 starts
            // at 64 and may hold 36 columns at most. The test that follows keeps copy from writing
            // outside samples.
            const int64_t x0 = int64_t(tile.offset_x) * h.tile_size_x, y0 = int64_t(tile.offset_y) * h.tile_size_y;
            if (tile.width <= 0 || tile.height <= 0 || tile.width > h.tile_size_x || tile.height > h.tile_size_y ||
                x0 + tile.width > width || y0 + tile.height > height)
                throw fault("a tile lies outside the picture");
            // Edge tiles keep the full tile's row length.
            copy(tile.images, x0, y0, tile.width, tile.height, h.tile_size_x);
        }
    } else {
        if (!im.images) throw fault("missing pixel data");
        copy(im.images, 0, 0, width, height, width);
    }
    return picture;
}

std::vector<uint8_t> encode(const Picture& picture) {
    const int channels = picture.channels;
    if (channels < 1 || channels > 4) throw fault("can store 1 to 4 channels, not " + std::to_string(channels));
    if (picture.width <= 0 || picture.height <= 0 || picture.width > sideLimit || picture.height > sideLimit)
        throw fault("bad picture size " + std::to_string(picture.width) + " x " + std::to_string(picture.height));
    if (picture.compression < none || picture.compression > piz)
        throw fault("unsupported compression " + compressionName(picture.compression));
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    // The loops below index samples by pixel and channel without further tests, so the array must
    // have exactly this length.
    if (picture.samples.size() != pixels * size_t(channels)) throw fault("the samples do not fill the picture");

    // Channels in the alphabetical order readers expect.
    static const char* const names[4][4] = {{"Y"}, {"A", "Y"}, {"B", "G", "R"}, {"A", "B", "G", "R"}};
    // For each plane, the channel of the interleaved picture it is taken from: with 3 channels
    // plane 0 is B, sample 2 of each pixel.
    static const int sourceOf[4][4] = {{0}, {1, 0}, {2, 1, 0}, {3, 2, 1, 0}};
    const size_t planeCount = size_t(channels);
    std::vector<std::vector<float>> planes(planeCount, std::vector<float>(pixels));
    std::vector<unsigned char*> planePointers;
    std::vector<EXRChannelInfo> info(planeCount);
    std::vector<int> inputTypes(planeCount, TINYEXR_PIXELTYPE_FLOAT);
    // The planes are handed over as float either way; tinyexr narrows them to half when the output
    // type asks for it.
    std::vector<int> outputTypes(planeCount, picture.half ? TINYEXR_PIXELTYPE_HALF : TINYEXR_PIXELTYPE_FLOAT);
    for (int c = 0; c < channels; ++c) {
        const int source = sourceOf[channels - 1][c];
        for (size_t i = 0; i < pixels; ++i) planes[size_t(c)][i] = picture.samples[i * size_t(channels) + size_t(source)];
        // Points into the plane's own buffer, so planes must not be resized until the picture is
        // saved.
        planePointers.push_back(reinterpret_cast<unsigned char*>(planes[size_t(c)].data()));
        std::strcpy(info[size_t(c)].name, names[channels - 1][c]);
    }
    std::vector<EXRAttribute> attributes;
    for (auto [name, value] : {std::pair<const char*, const std::string*>{"owner", &picture.owner},
                               {"comments", &picture.comments}}) {
        // An empty text is not written; decode gives an empty string for a missing attribute, so
        // it reads back the same.
        if (value->empty()) continue;
        if (value->size() > size_t(std::numeric_limits<int>::max())) throw fault(std::string(name) + " is too long");
        EXRAttribute each{};
        std::strcpy(each.name, name);
        std::strcpy(each.type, "string");
        // Borrows the picture's text without copying; the cast is needed because the field is not
        // const.
        each.value = reinterpret_cast<unsigned char*>(const_cast<char*>(value->data()));
        each.size = int(value->size());
        attributes.push_back(each);
    }

    // Left as a plain struct rather than the owning Header: its arrays belong to the vectors
    // above, and FreeEXRHeader would free them a second time. The same holds for the image below.
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channels;
    header.channels = info.data();
    header.pixel_types = inputTypes.data();
    header.requested_pixel_types = outputTypes.data();
    header.compression_type = picture.compression;
    header.num_custom_attributes = int(attributes.size());
    header.custom_attributes = attributes.empty() ? nullptr : attributes.data();
    EXRImage image;
    InitEXRImage(&image);
    image.num_channels = channels;
    image.images = planePointers.data();
    image.width = int(picture.width);
    image.height = int(picture.height);

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t length = SaveEXRImageToMemory(&image, &header, &memory, &error);
    if (length == 0 || !memory) throw fault(takeError(error, "can't encode the picture"));
    // tinyexr allocates the result with malloc, so it is copied into a vector and released with
    // free, not delete.
    std::vector<uint8_t> bytes(memory, memory + length);
    std::free(memory);
    return bytes;
}

} // namespace hsimageio::codec::exr
