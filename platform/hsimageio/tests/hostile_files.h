#pragma once
// Hostile files made by hand, small files that claim large pictures: the
// codec tests check that each is refused from its header, before its picture
// is allocated, and native/hostile_tool writes them out so that the cost of
// refusing each can be measured on the real readers. boundFiles() are files
// under 1 MiB whose chunks, strips or tiles of junk are sized exactly at
// their coding's largest ratio, so that only decoding them shows them
// broken: the plug-in's program test and bench/hostile refuse them as the
// programs load files.
//
// OpenEXR files here are written byte by byte (header attributes, offset
// table, chunks), not through the core library, whose writer would not make
// chunks of junk or chunks that overlap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

struct File {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string refusal; // a part of the text it is refused with
};

// Compression codes as OpenEXR stores them.
enum ExrCompression { none = 0, rle = 1, zips = 2, zip = 3, piz = 4, pxr24 = 5, b44 = 6, b44a = 7, dwaa = 8, dwab = 9 };

inline int exrLinesPerChunk(int compression) {
    switch (compression) {
    case zip: case pxr24: return 16;
    case piz: case b44: case b44a: case dwaa: return 32;
    case dwab: return 256;
    default: return 1;
    }
}

class Bytes {
public:
    std::vector<uint8_t> data;
    void u8(uint8_t v) { data.push_back(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) data.push_back(uint8_t(v >> (8 * i)));
    }
    void text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
    }
    void attribute(const std::string& name, const std::string& type, const std::vector<uint8_t>& value) {
        text(name);
        text(type);
        u32(uint32_t(value.size()));
        data.insert(data.end(), value.begin(), value.end());
    }
    void put64(size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) data[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

// The layout of a hand-made OpenEXR file of one half channel "Y".
struct ExrLayout {
    int width = 0, height = 0;
    int compression = zip;
    int tile = 0;          // tiles of tile x tile pixels, or scan lines when 0
    uint32_t packed = 0;   // the size every chunk claims
    uint32_t stride = 0;   // bytes from one chunk's leader to the next; 0: leader and packed bytes
    uint8_t junk = 0x5a;   // what the chunks' bytes are
    bool swapped = false;  // the offsets of the first two chunks exchanged
    std::vector<uint8_t> head = {}; // what each chunk's bytes start with (DWA sizes), junk after
    uint32_t type = 1;     // of the channel: 1 half, 2 float
};

inline std::vector<uint8_t> exrFile(const ExrLayout& layout) {
    Bytes b;
    b.u32(20000630);
    b.u32(layout.tile ? 0x202 : 2);
    Bytes channel;
    channel.text("Y");
    channel.u32(layout.type);
    channel.u32(0); // linear flag and reserved bytes
    channel.u32(1);
    channel.u32(1);
    channel.u8(0);
    b.attribute("channels", "chlist", channel.data);
    b.attribute("compression", "compression", {uint8_t(layout.compression)});
    Bytes window;
    window.u32(0);
    window.u32(0);
    window.u32(uint32_t(layout.width - 1));
    window.u32(uint32_t(layout.height - 1));
    b.attribute("dataWindow", "box2i", window.data);
    b.attribute("displayWindow", "box2i", window.data);
    b.attribute("lineOrder", "lineOrder", {0});
    b.attribute("pixelAspectRatio", "float", {0, 0, 0x80, 0x3f});
    b.attribute("screenWindowCenter", "v2f", std::vector<uint8_t>(8, 0));
    b.attribute("screenWindowWidth", "float", {0, 0, 0x80, 0x3f});
    if (layout.tile) {
        Bytes tiles;
        tiles.u32(uint32_t(layout.tile));
        tiles.u32(uint32_t(layout.tile));
        tiles.u8(0); // one level, rounded down
        b.attribute("tiles", "tiledesc", tiles.data);
    }
    b.u8(0);

    const int64_t across = layout.tile ? (layout.width + layout.tile - 1) / layout.tile : 1;
    const int64_t step = layout.tile ? layout.tile : exrLinesPerChunk(layout.compression);
    const int64_t down = (layout.height + step - 1) / step;
    const int64_t chunks = across * down;
    const size_t table = b.data.size();
    b.data.resize(table + size_t(chunks) * 8);
    const uint64_t leader = layout.tile ? 20 : 8;
    const uint64_t stride = layout.stride ? layout.stride : leader + layout.packed;
    const uint64_t first = b.data.size();
    for (int64_t i = 0; i < chunks; ++i) {
        const uint64_t at = first + uint64_t(i) * stride;
        b.put64(table + size_t(i) * 8, at);
        b.data.resize(size_t(at), layout.junk);
        if (layout.tile) {
            b.u32(uint32_t(i % across));
            b.u32(uint32_t(i / across));
            b.u32(0);
            b.u32(0);
        } else {
            b.u32(uint32_t(i * step));
        }
        b.u32(layout.packed);
        const size_t head = std::min<size_t>(layout.head.size(), layout.packed);
        b.data.insert(b.data.end(), layout.head.begin(), layout.head.begin() + std::ptrdiff_t(head));
    }
    if (layout.swapped) {
        const uint64_t second = first + stride;
        b.put64(table, second);
        b.put64(table + 8, first);
    }
    // The last chunk's bytes end the file.
    b.data.resize(size_t(first + uint64_t(chunks - 1) * stride + leader + layout.packed), layout.junk);
    return std::move(b.data);
}

// The layout of a hand-made little-endian TIFF file of 8-bit grey: strips
// of `rows` rows, or tiles of rows x rows pixels, each `packed` bytes of
// junk under the compression.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t compression = 8;
    uint32_t packed = 0;
    uint32_t rows = 16;
    bool tiled = false;
    std::vector<uint8_t> head = {}; // what each strip or tile starts with, junk after
};

inline std::vector<uint8_t> tiffFile(const TiffLayout& layout) {
    const uint32_t rows = layout.rows, packed = layout.packed;
    const uint32_t across = layout.tiled ? (layout.width + rows - 1) / rows : 1;
    const uint32_t segments = across * ((layout.height + rows - 1) / rows);
    Bytes b;
    b.u8('I');
    b.u8('I');
    b.data.push_back(42);
    b.data.push_back(0);
    const size_t directory = 8 + size_t(segments) * 8 + size_t(segments) * packed;
    b.u32(uint32_t(directory));
    const uint32_t offsets = 8, counts = 8 + segments * 4, data = 8 + segments * 8;
    for (uint32_t i = 0; i < segments; ++i) b.u32(data + i * packed);
    for (uint32_t i = 0; i < segments; ++i) b.u32(packed);
    b.data.resize(directory, 0xa5);
    const size_t head = std::min<size_t>(layout.head.size(), packed);
    for (uint32_t i = 0; i < segments; ++i)
        std::copy(layout.head.begin(), layout.head.begin() + std::ptrdiff_t(head),
                  b.data.begin() + std::ptrdiff_t(data + i * packed));
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // One offset and one count are held in their entries.
    const uint32_t offsetsValue = segments == 1 ? data : offsets, countsValue = segments == 1 ? packed : counts;
    std::vector<Entry> entries = {{256, 4, 1, layout.width}, {257, 4, 1, layout.height}, {258, 3, 1, 8},
                                  {259, 3, 1, layout.compression}, {262, 3, 1, 1}};
    if (layout.tiled)
        entries.insert(entries.end(), {{277, 3, 1, 1}, {322, 4, 1, rows}, {323, 4, 1, rows},
                                       {324, 4, segments, offsetsValue}, {325, 4, segments, countsValue}});
    else
        entries.insert(entries.end(), {{273, 4, segments, offsetsValue}, {277, 3, 1, 1}, {278, 4, 1, rows},
                                       {279, 4, segments, countsValue}});
    b.data.push_back(uint8_t(entries.size()));
    b.data.push_back(0);
    for (const Entry& e : entries) {
        b.data.push_back(uint8_t(e.tag));
        b.data.push_back(uint8_t(e.tag >> 8));
        b.data.push_back(uint8_t(e.type));
        b.data.push_back(0);
        b.u32(e.count);
        b.u32(e.value);
    }
    b.u32(0);
    return std::move(b.data);
}

// Strips of 16 rows.
inline std::vector<uint8_t> tiffFile(uint32_t width, uint32_t height, uint16_t compression, uint32_t packed) {
    return tiffFile(TiffLayout{width, height, compression, packed});
}

// The eleven counts a DWAA or DWAB chunk starts with: version, the sizes of
// the unknown channels (as they are, coded), the AC, DC and RLE sections
// coded, the RLE section as it is and raw, the AC and DC coefficients'
// counts and the AC coding.
inline std::vector<uint8_t> dwaSizes(std::initializer_list<uint64_t> counts) {
    Bytes b;
    for (uint64_t count : counts) b.u64(count);
    b.data.resize(88, 0);
    return std::move(b.data);
}

// Every OpenEXR case: large pictures claimed by junk chunks of each
// compression, too few bytes for what they claim, and chunks that overlap.
inline std::vector<File> exrFiles() {
    std::vector<File> files;
    // 64 KiB of ZIP chunks claiming 8192 x 8192.
    files.push_back({"zip_8192x8192.exr", exrFile({8192, 8192, zip, 0, 111}),
                     "chunk 0 holds 111 bytes, too few for its 262144 bytes of samples under ZIP"});
    // 1 MiB of one-line ZIPS chunks claiming 32768 x 32768.
    files.push_back({"zips_32768x32768.exr", exrFile({32768, 32768, zips, 0, 16}),
                     "chunk 0 holds 16 bytes, too few for its 65536 bytes of samples under ZIPS"});
    // 700 KB of uncompressed one-line chunks, each of a row's 16000 bytes,
    // 80 bytes apart: every chunk reads the next ones' leaders as samples.
    {
        ExrLayout overlap{8000, 8000, none, 0, 16000, 80};
        files.push_back({"none_overlapping_8000x8000.exr", exrFile(overlap), "chunks 0 and 1 overlap in the file"});
    }
    // The table's first two offsets exchanged: the first chunk found says
    // it holds row 1.
    {
        ExrLayout swapped{64, 64, none, 0, 128};
        swapped.swapped = true;
        files.push_back({"none_swapped_rows.exr", exrFile(swapped), "scanline says 1, expected 0"});
    }
    // Each compression's chunks one byte short of the most their bytes can
    // give (bytes of samples per packed byte over a divisor).
    struct Short {
        int compression;
        uint64_t bytes, per;
        const char* name;
        int width, height;
    };
    const Short bounds[] = {
        {rle, 64, 1, "RLE", 1024, 1024},       {zips, 1032, 1, "ZIPS", 1024, 1024}, {zip, 1032, 1, "ZIP", 1024, 1024},
        {piz, 512, 1, "PIZ", 1024, 1024},      {pxr24, 1376, 1, "PXR24", 1024, 1024}, {b44, 32, 3, "B44", 1024, 1024},
        {b44a, 32, 3, "B44A", 1024, 1024},     {dwaa, 132096, 1, "DWAA", 8192, 256}, {dwab, 132096, 1, "DWAB", 1024, 1024},
    };
    for (const Short& s : bounds) {
        const uint64_t unpacked = uint64_t(s.width) * 2 * uint64_t(exrLinesPerChunk(s.compression));
        const uint32_t packed = uint32_t((unpacked * s.per + s.bytes - 1) / s.bytes - 1);
        files.push_back({std::string(s.name) + "_short.exr", exrFile({s.width, s.height, s.compression, 0, packed}),
                         "chunk 0 holds " + std::to_string(packed) + " bytes, too few for its " +
                             std::to_string(unpacked) + " bytes of samples under " + s.name});
    }
    files.push_back({"NONE_short.exr", exrFile({64, 64, none, 0, 127}),
                     "chunk 0 holds 127 bytes, not its 128 bytes of samples"});
    // DWAA and DWAB chunks whose own sizes do not fit them or do not add up:
    // each passes the coding's bound, which assumes sizes that do.
    struct Dwa {
        const char* name;
        int compression;
        uint32_t packed;
        std::vector<uint8_t> head;
        std::string refusal;
    };
    const Dwa dwa[] = {
        {"DWAA_no_sizes", dwaa, 8, {}, "chunk 0 holds 8 bytes, too few for the 88 bytes of its DWAA sizes"},
        {"DWAA_version_3", dwaa, 200, dwaSizes({3}), "chunk 0 is of an unknown DWAA version, 3"},
        {"DWAB_coded_past_the_chunk", dwab, 200, dwaSizes({1, 0, 0, 0, 4096, 0, 0, 0, 0, 8192}),
         "chunk 0 states 4096 bytes of DWAB data, more than the 112 it holds after its sizes"},
        {"DWAA_rules_past_the_chunk", dwaa, 200, [] {
             std::vector<uint8_t> head = dwaSizes({2});
             head.insert(head.end(), {0xf4, 0x01}); // 500 bytes of rules
             return head;
         }(),
         "chunk 0 holds 200 bytes, too few for its DWAA sizes and channel rules"},
        {"DWAA_too_few_blocks", dwaa, 200, dwaSizes({1, 0, 0, 0, 100, 0, 0, 0, 0, 10}),
         "chunk 0 states DWAA data that give at most 2560 of its 65536 bytes of samples"},
    };
    for (const Dwa& d : dwa) {
        ExrLayout layout{1024, 1024, d.compression, 0, d.packed};
        layout.head = d.head;
        files.push_back({std::string(d.name) + ".exr", exrFile(layout), d.refusal});
    }
    // Tiles of 64 x 64 halves, 8192 bytes each, from 7 bytes of ZIP.
    files.push_back({"zip_tiles_8192x8192.exr", exrFile({8192, 8192, zip, 64, 7}),
                     "chunk 0 holds 7 bytes, too few for its 8192 bytes of samples under ZIP"});
    return files;
}

// Files just under 1 MiB whose every chunk, strip or tile holds exactly
// the bytes its coding could give its samples from at best, of junk: the
// header passes and only decoding finds them broken, so each is refused at
// its first chunk, strip or tile; and DWA chunks whose own sizes are short,
// or state more than the chunk holds. Each claims as large a picture as the
// file's bytes allow (a gigabyte and more), `refusal` being a part of the
// text the plug-in refuses it with.
inline std::vector<File> boundFiles() {
    // The bytes of the chunks, strips or tiles and their tables; the header
    // and the directory take less than the rest of the mebibyte.
    constexpr uint64_t budget = (uint64_t(1) << 20) - 4096;
    // The fewest bytes that can give `bytes` at the ratio.
    auto atBound = [](uint64_t bytes, uint64_t ratio) { return uint32_t((bytes + ratio - 1) / ratio); };
    std::vector<File> files;
    // OpenEXR files of one half channel: as many chunks as the budget holds
    // (each with its offset and leader), unless the height is given; the
    // refusal, unless given, the decoder's of the first chunk.
    auto exr = [&](const std::string& kind, int compression, int width, int height, uint32_t packed,
                   std::vector<uint8_t> head, std::string refusal) {
        const int lines = exrLinesPerChunk(compression);
        if (height == 0) height = int(budget / (16 + packed)) * lines;
        ExrLayout layout{width, height, compression, 0, packed};
        layout.head = std::move(head);
        if (refusal.empty())
            refusal = "Unable to decompress image data " + std::to_string(packed) + " -> " +
                      std::to_string(uint64_t(width) * 2 * uint64_t(lines));
        files.push_back({kind + "_" + std::to_string(width) + "x" + std::to_string(height) + ".exr", exrFile(layout),
                         refusal});
    };
    // 8-byte chunks 256 bytes apart: 64 KiB, just enough for the picture.
    files.push_back({"dwaa_no_sizes_8192x8192.exr", exrFile({8192, 8192, dwaa, 0, 8, 256}),
                     "chunk 0 holds 8 bytes, too few for the 88 bytes of its DWAA sizes"});
    exr("dwaa_sizes_past_the_chunk", dwaa, 32768, 0, 1024, dwaSizes({1, 0, 0, 0, 1 << 20, 0, 0, 0, 0, 1 << 14}),
        "chunk 0 states 1048576 bytes of DWAA data, more than the 936 it holds after its sizes");
    // Sizes that add up, and junk where their DC coefficients' zlib data
    // should be.
    exr("dwab_junk", dwab, 16384, 16384, uint32_t(budget / 64 - 16),
        dwaSizes({1, 0, 0, 0, budget / 64 - 16 - 88, 0, 0, 0, 0, 2048 * 32, 1}), "");
    // The same chunks claiming 16 times as wide a picture, 16 GiB of float
    // samples, within what DWA's chunks can reach (a flat picture's), far
    // past other codings'.
    exr("dwab_junk", dwab, 262144, 16384, uint32_t(budget / 64 - 16),
        dwaSizes({1, 0, 0, 0, budget / 64 - 16 - 88, 0, 0, 0, 0, 32768 * 32, 1}), "");
    exr("zip_junk", zip, 16384, 0, atBound(16384 * 2 * 16, 1032), {}, "");
    exr("zips_junk", zips, 32768, 0, atBound(32768 * 2, 1032), {}, "");
    exr("pxr24_junk", pxr24, 16384, 0, atBound(16384 * 2 * 16, 1376), {}, "");
    exr("piz_junk", piz, 16384, 0, atBound(16384 * 2 * 32, 512), {}, "");

    // TIFF files of 8-bit grey, 16384 pixels wide.
    auto tiff = [&](const std::string& kind, TiffLayout layout, const std::string& refusal) {
        if (layout.height == 0) {
            // Each strip or tile takes its offset, its count and its bytes.
            const uint64_t segments = budget / (8 + uint64_t(layout.packed));
            const uint64_t across = layout.tiled ? layout.width / layout.rows : 1;
            layout.height = uint32_t(segments / across * layout.rows);
        }
        files.push_back({kind + "_" + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ".tif",
                         tiffFile(layout), refusal});
    };
    tiff("deflate_strips", {16384, 0, 8, atBound(16384 * 16, 1032)}, "strip 0: Deflate data is corrupt");
    tiff("deflate_tiles", {16384, 0, 8, atBound(256 * 256, 1032), 256, true}, "tile 0: Deflate data is corrupt");
    tiff("deflate_one_strip", {16384, 65536, 8, atBound(uint64_t(16384) * 65536, 1032), 65536},
         "strip 0: Deflate data is corrupt");
    tiff("lzw_strips", {16384, 0, 5, atBound(16384 * 16, 2560)}, "strip 0: LZW data is corrupt");
    return files;
}

// TIFF files of 16384 x 16384 grey in 64 KB of junk strips.
inline std::vector<File> tiffFiles() {
    return {
        {"deflate_16384x16384.tif", tiffFile(16384, 16384, 8, 63), "strip 0 holds 63 bytes, too few for its 262144"},
        {"lzw_16384x16384.tif", tiffFile(16384, 16384, 5, 64), "strip 0 holds 64 bytes, too few for its 262144"},
        {"packbits_16384x16384.tif", tiffFile(16384, 16384, 32773, 64), "strip 0 holds 64 bytes, too few for its 262144"},
    };
}


// --- Radiance and BMP: pictures past what their codings plausibly hold -------------

// A Radiance file of `lines` flat scan lines of `width` pixels, each a
// pixel and the repeats that fill its line (a count of at most 255 each,
// every repeat after another shifting its count by 8 more bits), and then,
// when `junk` is given, a last line of that many flat pixels, cut short.
inline std::vector<uint8_t> radianceRepeats(uint32_t width, uint32_t lines, size_t junk = 0) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(lines + (junk ? 1 : 0)) +
                               " +X " + std::to_string(width) + "\n";
    std::vector<uint8_t> b(header.begin(), header.end());
    for (uint32_t line = 0; line < lines; ++line) {
        b.insert(b.end(), {0x80, 0x80, 0x80, 0x81});
        for (uint32_t rest = width - 1; rest != 0; rest >>= 8) b.insert(b.end(), {1, 1, 1, uint8_t(rest & 0xff)});
    }
    b.resize(b.size() + junk * 4, 0x5a);
    return b;
}

// A BMP file of the 40-byte info header (or a longer one, zeros after the
// first 40 bytes): width x height pixels of `bits` bits under the
// compression (0 stored rows, 1 RLE8, 2 RLE4, ...), a colour table of
// `colours` greys, and the data.
inline std::vector<uint8_t> bmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                    uint32_t colours, const std::vector<uint8_t>& data, uint32_t infoBytes = 40) {
    Bytes b;
    const uint32_t offset = 14 + infoBytes + colours * 4;
    b.u8('B');
    b.u8('M');
    b.u32(offset + uint32_t(data.size()));
    b.u32(0);
    b.u32(offset);
    b.u32(infoBytes);
    b.u32(uint32_t(width));
    b.u32(uint32_t(height));
    b.u8(1);
    b.u8(0);
    b.u8(uint8_t(bits));
    b.u8(uint8_t(bits >> 8));
    b.u32(compression);
    b.u32(uint32_t(data.size()));
    b.u32(2835);
    b.u32(2835);
    b.u32(colours);
    b.u32(0);
    b.data.resize(14 + infoBytes, 0);
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t grey = uint8_t(i * 255 / std::max<uint32_t>(colours - 1, 1));
        b.data.insert(b.data.end(), {grey, grey, grey, 0});
    }
    b.data.insert(b.data.end(), data.begin(), data.end());
    return std::move(b.data);
}

// Radiance and BMP files under 1 MiB that claim pictures far larger than
// their codings could plausibly give (a flat repeat, BMP's end-of-bitmap
// code), or whose stored rows are missing, or whose data ends early after
// claiming as much as passes; each is refused at its check, `refusal` being
// a part of the text.
inline std::vector<File> implausibleFiles() {
    std::vector<File> files;
    files.push_back({"hdr_repeats_268435456x1.hdr", radianceRepeats(268435456, 1),
                     "268435456 x 1 pixels are 3072 MiB of samples, more than 1000 times the file's 73 bytes"});
    files.push_back({"hdr_repeats_2130706432x1.hdr", radianceRepeats(2130706432, 1),
                     "2130706432 x 1 pixels are 24384 MiB of samples, more than 1000 times the file's 74 bytes"});
    // 960 MB of float samples from 960 KB: a line of repeats and a line of
    // flat pixels that ends early.
    files.push_back({"hdr_cut_short_40000000x2.hdr", radianceRepeats(40000000, 1, 240000), "scan line 1 is truncated"});
    // 960 MiB of float samples from 61 KB of repeats and zeros after them
    // up to 1 MiB: the file's size passes, the bytes its lines take do not.
    {
        std::vector<uint8_t> padded = radianceRepeats(16384, 5120);
        const size_t coded = padded.size();
        padded.resize((size_t(1) << 20) - 4096, 0);
        files.push_back({"hdr_repeats_padded_16384x5120.hdr", std::move(padded),
                         "16384 x 5120 pixels are 960 MiB of samples, more than 1000 times the " +
                             std::to_string(coded) + " bytes its data take of the file's 1044480"});
    }
    files.push_back({"bmp_rows_missing_16384x16384.bmp", bmpFile(16384, 16384, 24, 0, 0, std::vector<uint8_t>(1000, 0x5a)),
                     "the file holds 1000 bytes of rows, too few for the 805306368 of 16384 x 16384 pixels of 24 bits"});
    files.push_back({"bmp_no_rows_30000x30000.bmp", bmpFile(30000, 30000, 24, 0, 0, {}),
                     "the file holds 0 bytes of rows, too few for the 2700000000 of 30000 x 30000 pixels of 24 bits"});
    files.push_back({"bmp_rle8_one_code_20000x20000.bmp", bmpFile(20000, 20000, 8, 1, 256, {0, 1}),
                     "20000 x 20000 pixels are 1144 MiB of samples, more than 1000 times the file's 1080 bytes"});
    files.push_back({"bmp_rle4_one_code_20000x20000.bmp", bmpFile(20000, 20000, 4, 2, 16, {0, 1}),
                     "20000 x 20000 pixels are 1144 MiB of samples, more than 1000 times the file's 120 bytes"});
    // 983 MB of RGB from 1 MB: rows of runs, and no end-of-bitmap code.
    {
        std::vector<uint8_t> runs;
        while (runs.size() < 1000000 - 1078) {
            for (int i = 0; i < 64; ++i) runs.insert(runs.end(), {255, 1});
            runs.insert(runs.end(), {0, 0});
        }
        files.push_back({"bmp_rle8_cut_short_16384x20000.bmp", bmpFile(16384, 20000, 8, 1, 256, runs),
                         "the run-length data ends before its end-of-bitmap code"});
    }
    return files;
}

// --- JPEG scans too short for their blocks, OpenEXR junk after a sound first chunk ---

// A zlib stream of `bytes` in one block of Deflate's fixed codes, runs of
// the byte or the two bytes before coded as matches: enough for the flat
// data of a sound chunk. Unless `last`, the block is not the stream's last
// and an empty stored block brings it to a whole byte, as a flush does,
// for more blocks to follow.
inline std::vector<uint8_t> zlibOf(const std::vector<uint8_t>& bytes, bool last = true) {
    std::vector<uint8_t> out = {0x78, 0x01};
    uint32_t bits = 0;
    int held = 0;
    auto put = [&](uint32_t value, int count) { // least significant bit first
        bits |= value << held;
        held += count;
        for (; held >= 8; held -= 8, bits >>= 8) out.push_back(uint8_t(bits));
    };
    auto code = [&](uint32_t value, int count) { // Huffman codes: most significant bit first
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) reversed |= ((value >> i) & 1) << (count - 1 - i);
        put(reversed, count);
    };
    auto symbol = [&](int s) {
        if (s < 144) code(uint32_t(0x30 + s), 8);
        else if (s < 256) code(uint32_t(0x190 + s - 144), 9);
        else if (s < 280) code(uint32_t(s - 256), 7);
        else code(uint32_t(0xc0 + s - 280), 8);
    };
    static const int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    put(last ? 1 : 0, 1); // the last block, or not
    put(1, 2);            // of fixed codes
    for (size_t i = 0; i < bytes.size();) {
        size_t best = 0, distance = 0;
        for (size_t d = 1; d <= 2 && d <= i; ++d) {
            size_t n = 0;
            while (n < 258 && i + n < bytes.size() && bytes[i + n] == bytes[i + n - d]) ++n;
            if (n > best) best = n, distance = d;
        }
        if (best < 3) {
            symbol(bytes[i++]);
            continue;
        }
        int k = 28;
        while (size_t(base[k]) > best) --k;
        symbol(257 + k);
        put(uint32_t(best - size_t(base[k])), extra[k]);
        code(uint32_t(distance - 1), 5);
        i += best;
    }
    symbol(256);
    if (!last) {
        put(0, 3); // an empty stored block, not the last
        if (held) put(0, 8 - held);
        out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
        return out;
    }
    if (held) put(0, 8 - held);
    uint32_t a = 1, b = 0;
    for (uint8_t v : bytes) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t((b << 16 | a) >> shift));
    return out;
}

// A sound DWAB chunk of a flat (zero) lossy channel of `blocks` 8 x 8
// blocks: each block's DC coefficient (zlib over the bytes of the
// differences, the predictor's 128 for none) and an end-of-block code for
// its AC coefficients (zlib).
inline std::vector<uint8_t> flatDwaChunk(uint64_t blocks) {
    std::vector<uint8_t> dc(blocks * 2, 128), ac;
    dc[0] = 0;
    for (uint64_t i = 0; i < blocks; ++i) ac.insert(ac.end(), {0x00, 0xff});
    const std::vector<uint8_t> acCoded = zlibOf(ac), dcCoded = zlibOf(dc);
    std::vector<uint8_t> chunk = dwaSizes({1, 0, 0, acCoded.size(), dcCoded.size(), 0, 0, 0, blocks, blocks, 1});
    chunk.insert(chunk.end(), acCoded.begin(), acCoded.end());
    chunk.insert(chunk.end(), dcCoded.begin(), dcCoded.end());
    return chunk;
}

// A scan of jpegScansFile: the ids of the components it codes (none: every
// component of the frame), its spectral selection (start and end), its
// successive approximation (Ah in the high half, Al in the low) and the
// bytes of junk of its data.
struct JpegScanOf {
    std::vector<uint8_t> ids;
    int start = 0, end = 0;
    uint8_t approximation = 0;
    size_t bytes = 0;
};

// A JPEG of 8-bit samples, grey or of `components` components (ids from
// 1, none sub-sampled): a quantisation table, a DC and an AC Huffman table,
// the frame header (0xc0 baseline, 0xc2 progressive; 0xc9 and 0xca their
// arithmetic-coded kin) and the scans.
inline std::vector<uint8_t> jpegScansFile(uint8_t frame, int width, int height, const std::vector<JpegScanOf>& scans,
                                          uint8_t components = 1) {
    Bytes b;
    auto segment = [&](uint8_t code, const std::vector<uint8_t>& payload) {
        b.data.insert(b.data.end(), {0xff, code, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)});
        b.data.insert(b.data.end(), payload.begin(), payload.end());
    };
    b.data = {0xff, 0xd8};
    std::vector<uint8_t> quantisation(65, 1);
    quantisation[0] = 0;
    segment(0xdb, quantisation);
    std::vector<uint8_t> header = {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                                   components};
    for (uint8_t c = 1; c <= components; ++c) header.insert(header.end(), {c, 0x11, 0});
    segment(frame, header);
    // DC: categories 0 to 11 in four bits each; AC: eight symbols in
    // three and four bits.
    std::vector<uint8_t> dc = {0x00, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t category = 0; category < 12; ++category) dc.push_back(category);
    segment(0xc4, dc);
    segment(0xc4, {0x10, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x02, 0x03, 0x11, 0x12, 0x21, 0xf0});
    uint32_t noise = 12345;
    for (const JpegScanOf& scanOf : scans) {
        std::vector<uint8_t> ids = scanOf.ids;
        for (uint8_t c = 1; ids.empty() && c <= components; ++c) ids.push_back(c);
        std::vector<uint8_t> scan = {uint8_t(ids.size())};
        for (uint8_t id : ids) scan.insert(scan.end(), {id, 0x00});
        scan.insert(scan.end(), {uint8_t(scanOf.start), uint8_t(scanOf.end), scanOf.approximation});
        segment(0xda, scan);
        for (size_t i = 0; i < scanOf.bytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            b.data.push_back(uint8_t(std::min<uint32_t>(noise >> 24, 0xfe)));
        }
    }
    b.data.insert(b.data.end(), {0xff, 0xd9});
    return std::move(b.data);
}

// The same with scans of every component, each of its spectral start (0:
// DC or sequential; a progressive scan of AC coefficients runs to 63) and
// bytes of junk, at full precision.
inline std::vector<uint8_t> jpegFile(uint8_t frame, int width, int height,
                                     const std::vector<std::pair<int, size_t>>& scans, uint8_t components = 1) {
    const bool progressive = frame == 0xc2 || frame == 0xca;
    std::vector<JpegScanOf> full;
    for (const auto& [start, bytes] : scans) full.push_back({{}, start, start || !progressive ? 63 : 0, 0, bytes});
    return jpegScansFile(frame, width, height, full, components);
}

// The bytes of junk a scan of AC coefficients over `blocks` blocks takes
// at least: its end-of-band runs, 15 bits for 32767 blocks.
inline size_t endOfBandBytes(uint64_t blocks) { return size_t(((blocks * 15 + 32766) / 32767 + 7) / 8); }

// JPEG files under 1 MiB claiming 23168 x 23168 grey (8386816 blocks) in
// junk at a bit a block: a baseline scan, which takes 2 bits a block at
// least, and a progressive file whose DC scan, a bit a block at least, is
// short while its AC scan holds the rest. Each is refused at its check.
inline std::vector<File> jpegScanFiles() {
    const size_t blocks = size_t(23168 / 8) * (23168 / 8);
    return {
        {"jpeg_baseline_23168x23168.jpg", jpegFile(0xc0, 23168, 23168, {{0, blocks / 8}}),
         "scan 0 holds 1048352 bytes, too few for 8386816 blocks of 8 x 8 at 2 bits a block at least"},
        {"jpeg_progressive_23168x23168.jpg", jpegFile(0xc2, 23168, 23168, {{0, 4096}, {1, blocks / 8 - 4096}}),
         "scan 0 holds 4096 bytes, too few for 8386816 blocks of 8 x 8 at 1 bit a block at least"},
    };
}

// OpenEXR files under 1 MiB of 32768 x 32768 DWAB, halves and floats, whose
// first chunk is sound and whose other chunks hold DWA sizes that add up
// and junk where their DC coefficients' zlib data should be: the check
// decodes the first chunk and passes them, and reading the rows fails at
// the first row of the second chunk, whose decoding `refusal` is a part of.
inline std::vector<File> soundFirstChunkFiles() {
    constexpr uint64_t budget = (uint64_t(1) << 20) - 4096;
    constexpr int side = 32768, lines = 256;
    constexpr uint64_t blocks = uint64_t(side / 8) * (lines / 8);
    const uint32_t packed = uint32_t(budget / (side / lines) - 8);
    std::vector<File> files;
    for (uint32_t type : {1u, 2u}) {
        ExrLayout layout{side, side, dwab, 0, packed};
        layout.type = type;
        layout.head = dwaSizes({1, 0, 0, 0, packed - 88, 0, 0, 0, 0, blocks, 1});
        std::vector<uint8_t> bytes = exrFile(layout);
        // The chunks end the file, one after the other; the first one's
        // bytes after its leader become the sound chunk.
        const std::vector<uint8_t> sound = flatDwaChunk(blocks);
        const size_t first = bytes.size() - size_t(side / lines) * (8 + packed) + 8;
        std::fill(bytes.begin() + std::ptrdiff_t(first), bytes.begin() + std::ptrdiff_t(first + packed), 0);
        std::copy(sound.begin(), sound.end(), bytes.begin() + std::ptrdiff_t(first));
        const uint64_t unpacked = uint64_t(side) * lines * (type == 1 ? 2 : 4);
        files.push_back({std::string("dwab_") + (type == 1 ? "half" : "float") + "_sound_first_chunk_32768x32768.exr",
                         std::move(bytes),
                         "Unable to decompress image data " + std::to_string(packed) + " -> " + std::to_string(unpacked)});
    }
    return files;
}

// --- Deflate strips sound and then junk ------------------------------------------

// TIFF files under 1 MiB of one Deflate strip of 8-bit grey, sized at
// Deflate's largest ratio for its 16384 x 65536 pixels, whose data are
// sound for their first 8 MiB of zeros and junk after: decoding the strip,
// at the check, fails with "Deflate data is corrupt" once it has inflated
// the sound part, however much room the strip claims.
inline std::vector<File> soundThenJunkFiles() {
    constexpr uint32_t width = 16384, height = 65536;
    TiffLayout layout{width, height, 8, uint32_t((uint64_t(width) * height + 1031) / 1032), height};
    layout.head = zlibOf(std::vector<uint8_t>(size_t(8) << 20, 0), false);
    return {{"deflate_sound_then_junk_16384x65536.tif", tiffFile(layout), "strip 0: Deflate data is corrupt"}};
}

// --- Scans that break JPEG's progression, codings no ratio bounds or no reader decodes ------

// Files under 1 MiB that each reader must refuse from its header, each
// with its text:
//  - progressive JPEGs of 2048 x 2048 grey, a sound DC scan and then scans
//    of AC coefficients until the file is full: empty ones (a decoder
//    walks every block of each, 98 s before), and ones of 4 bytes, enough
//    for the end-of-band runs over their blocks, each a first scan of
//    coefficients that had theirs;
//  - progressive JPEGs of a DC scan at a bit a block and AC scans at their
//    end-of-band runs that break the progression at their third or fourth
//    scan: a first scan of coefficients 1-63 of 22000 x 22000 grey and 98
//    refinements (100 scans in all, as many passes as the old bound let
//    through), 297 of one component of 12000 x 12000 colour, and 396 first
//    scans of one component of 11000 x 11000 CMYK (each loaded before, in
//    half a minute and more at 1.9 to 3.4 GB);
//  - arithmetic-coded JPEGs claiming 20000 x 20000 grey in a few bytes,
//    which the coding could hold for a flat picture, but not plausibly:
//    alone, behind 450 KB of comments, followed by 400 KB of zeros and
//    with 400 KB of zeros inside its scan's data (only the scans' data
//    count, and of it not zeros); and 9459 x 9459 CMYK, whose four bytes a
//    pixel pass what a file of its few bytes plausibly holds, three would
//    not;
//  - BMPs of 16384 x 16384 under codings the reader does not decode (JPEG
//    and PNG inside, OS/2's 24-bit runs and Huffman);
//  - RLE8 BMPs of 18618 x 18618 whose codes (an end-of-bitmap code, or
//    jumps up the picture first) end a megabyte before the file, and one
//    whose end-of-bitmap code begins a megabyte past its colour table;
//  - a BMP of 2^30 x 2^30 pixels of 128 bits, whose stored rows, 2^64
//    bytes, pass 64 bits.
inline std::vector<File> unboundedCodingFiles() {
    constexpr size_t full = (size_t(1) << 20) - 4096;
    const size_t blocks = 256 * 256;
    std::vector<File> files;
    for (size_t junk : {size_t(0), size_t(4)}) {
        std::vector<std::pair<int, size_t>> scans = {{0, blocks / 8}};
        const size_t count = (full - blocks / 8) / (10 + junk);
        scans.insert(scans.end(), count, {1, junk});
        files.push_back(
            {std::string("jpeg_progressive_") + (junk ? "many" : "empty") + "_ac_scans_2048x2048.jpg",
             jpegFile(0xc2, 2048, 2048, scans),
             junk ? "scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"
                  : "scan 1 holds 0 bytes, too few for the end-of-band runs over its 65536 blocks of 8 x 8"});
    }
    {
        // Refinements past a coefficient's last bit, over a grey picture
        // and one component of 4:4:4 colour, and first scans over and over
        // of one component of CMYK; the DC scans a bit a block, the AC
        // scans their end-of-band runs.
        const struct {
            const char* name;
            int side;
            uint8_t components;
            bool refined; // a first scan at bit 1 and refinements after, or first scans alone
            int scans;    // of AC 1-63 in all
            const char* refusal;
        } progressions[] = {
            {"jpeg_refined_98_times_22000x22000.jpg", 22000, 1, true, 99,
             "scan 3 breaks JPEG's progression: coefficient 1 of component 1 is refined from bit 1, where its last "
             "scan left it at 0"},
            {"jpeg_one_component_refined_297_times_12000x12000.jpg", 12000, 3, true, 298,
             "scan 3 breaks JPEG's progression: coefficient 1 of component 1 is refined from bit 1, where its last "
             "scan left it at 0"},
            {"jpeg_cmyk_396_scans_of_one_component_11000x11000.jpg", 11000, 4, false, 396,
             "scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"},
        };
        for (const auto& p : progressions) {
            const uint64_t perComponent = uint64_t(p.side / 8) * uint64_t(p.side / 8);
            std::vector<JpegScanOf> scans = {{{}, 0, 0, 0, size_t((perComponent * p.components + 7) / 8)}};
            for (int i = 0; i < p.scans; ++i)
                scans.push_back({{1}, 1, 63, uint8_t(!p.refined ? 0 : i == 0 ? 0x01 : 0x10),
                                 endOfBandBytes(perComponent)});
            files.push_back({p.name, jpegScansFile(0xc2, p.side, p.side, scans, p.components), p.refusal});
        }
    }
    {
        std::vector<uint8_t> bytes = jpegFile(0xc9, 20000, 20000, {{0, 0}});
        const std::string size = std::to_string(bytes.size());
        files.push_back({"jpeg_arithmetic_20000x20000.jpg", bytes,
                         "20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the file's " + size +
                             " bytes"});
        // Comments of 64 KB after the start of the image.
        std::vector<uint8_t> commented(bytes.begin(), bytes.begin() + 2);
        for (int i = 0; i < 7; ++i) {
            commented.insert(commented.end(), {0xff, 0xfe, 0xff, 0xff});
            commented.resize(commented.size() + 65533, 'c');
        }
        commented.insert(commented.end(), bytes.begin() + 2, bytes.end());
        std::vector<uint8_t> padded = bytes;
        padded.resize(padded.size() + 400000, 0);
        // The zeros inside the scan's data, before the end of the image.
        std::vector<uint8_t> zeros = bytes;
        zeros.insert(zeros.end() - 2, 400000, 0);
        for (auto& [name, file] : {std::pair{"behind_comments", std::move(commented)},
                                   std::pair{"padded", std::move(padded)},
                                   std::pair{"zeros_in_its_scan", std::move(zeros)}}) {
            const std::string bytesText = std::to_string(file.size());
            files.push_back({std::string("jpeg_arithmetic_") + name + "_20000x20000.jpg", file,
                             "20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data "
                             "take of the file's " + bytesText});
        }
        std::vector<uint8_t> cmyk = jpegFile(0xc9, 9459, 9459, {{0, 0}}, 4);
        const std::string cmykSize = std::to_string(cmyk.size());
        files.push_back({"jpeg_arithmetic_cmyk_9459x9459.jpg", std::move(cmyk),
                         "9459 x 9459 pixels are 341 MiB of samples, more than 1000 times the file's " + cmykSize +
                             " bytes"});
    }
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t compression, infoBytes;
        const char* coding;
    } codings[] = {
        {"jpeg", 24, 4, 124, "JPEG (compression 4)"},
        {"png", 24, 5, 124, "PNG (compression 5)"},
        {"os2_rle24", 24, 4, 64, "RLE24 (compression 4)"},
        {"os2_huffman", 1, 3, 64, "Huffman 1D (compression 3)"},
    };
    for (const auto& c : codings)
        files.push_back({std::string("bmp_") + c.name + "_16384x16384.bmp",
                         bmpFile(16384, 16384, c.bits, c.compression, 0, std::vector<uint8_t>(16, 0x5a), c.infoBytes),
                         std::string("pictures coded as ") + c.coding + " are not read"});
    std::vector<uint8_t> end = {0, 1}, jumps;
    for (int row = 0; row + 255 < 18618; row += 255) jumps.insert(jumps.end(), {0, 2, 255, 255});
    jumps.insert(jumps.end(), {0, 1});
    for (const auto& [name, codes] : {std::pair{"end", end}, std::pair{"jumps", jumps}}) {
        std::vector<uint8_t> data = codes;
        data.resize((size_t(1) << 20) - 4096, 0);
        files.push_back({std::string("bmp_rle8_padded_after_") + name + "_18618x18618.bmp",
                         bmpFile(18618, 18618, 8, 1, 256, data),
                         "18618 x 18618 pixels are 991 MiB of samples, more than 1000 times the " +
                             std::to_string(codes.size()) + " bytes its data take of the file's"});
    }
    {
        // The file's 1,040,000 bytes pass for the picture; its codes, a
        // megabyte past the colour table, are one end-of-bitmap code.
        const size_t gap = 1040000 - (14 + 40 + 256 * 4) - 2;
        std::vector<uint8_t> data(gap, 0);
        data.insert(data.end(), {0, 1});
        std::vector<uint8_t> bytes = bmpFile(18618, 18618, 8, 1, 256, data);
        const uint32_t offset = uint32_t(14 + 40 + 256 * 4 + gap);
        for (int i = 0; i < 4; ++i) bytes[10 + size_t(i)] = uint8_t(offset >> (8 * i));
        files.push_back({"bmp_rle8_codes_past_a_gap_18618x18618.bmp", std::move(bytes),
                         "18618 x 18618 pixels are 991 MiB of samples, more than 1000 times the 2 bytes its data take "
                         "of the file's 1040000"});
    }
    files.push_back({"bmp_128_bits_1073741824x1073741824.bmp", bmpFile(1 << 30, 1 << 30, 128, 0, 0, {}),
                     "pixels of 128 bits"});
    return files;
}

// Files of the same codings that claim as much as passes, from a few bytes:
// they load, and a load costs about their picture.
inline std::vector<File> plausibleFiles() {
    return {
        {"hdr_repeats_20000000x1.hdr", radianceRepeats(20000000, 1), ""},
        {"bmp_rle8_one_code_8192x8192.bmp", bmpFile(8192, 8192, 8, 1, 256, {0, 1}), ""},
    };
}

} // namespace hostile
