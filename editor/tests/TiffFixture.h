/*
 * Builds each file whole in memory and writes it out in one go. writeTiff takes its pixel data
 * from tiffPixels, so a test can call tiffPixels with the same shape to get the bytes a reader
 * should return. The directory comes last, after the pixels, and the header points to it.
 */
#pragma once
// Small uncompressed TIFF files for tests: little-endian, one strip, grey
// (1 channel) or RGB (3 or 4), 8 or 16 bits, filled with a gradient.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Width and height go into 16-bit directory values, so neither may exceed 65535.
struct TiffShape {
    int width, height, bits, channels;
};

// The pixel bytes writeTiff stores (row by row, channels interleaved).
inline std::vector<uint8_t> tiffPixels(const TiffShape& shape) {
    const size_t samples = size_t(shape.width) * shape.height * shape.channels;
    std::vector<uint8_t> bytes(samples * (shape.bits / 8));
    for (size_t i = 0; i < samples; ++i) {
        // Takes the top bits of the product's low 32: sample 1 gives 0x9E at 8 bits, or 0x9E37 at
        // 16, stored as 37 9E.
        const uint32_t value = uint32_t((i * 2654435761u) >> (shape.bits == 16 ? 16 : 24));
        if (shape.bits == 16) {
            bytes[2 * i] = uint8_t(value);
            bytes[2 * i + 1] = uint8_t(value >> 8);
        } else {
            bytes[i] = uint8_t(value);
        }
    }
    return bytes;
}

inline void writeTiff(const std::string& path, const TiffShape& shape) {
    const std::vector<uint8_t> pixels = tiffPixels(shape);
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t bitsAt = 8;  // BitsPerSample values, then pixels
    const uint32_t pixelsAt = bitsAt + 2 * uint32_t(shape.channels);
    // TIFF wants the directory at an even offset: three grey 8-bit pixels start at 10, end at 13,
    // and the directory moves to 14.
    const uint32_t directoryAt = pixelsAt + uint32_t(pixels.size()) + (pixels.size() & 1);
    // Tags must stay in ascending order.
    std::vector<Entry> entries = {
        {256, 3, 1, uint32_t(shape.width)},
        {257, 3, 1, uint32_t(shape.height)},
        {258, 3, uint32_t(shape.channels), shape.channels == 1 ? uint32_t(shape.bits) : bitsAt},
        {259, 3, 1, 1},
        {262, 3, 1, shape.channels == 1 ? 1u : 2u},
        {273, 4, 1, pixelsAt},
        {277, 3, 1, uint32_t(shape.channels)},
        {278, 3, 1, uint32_t(shape.height)},
        {279, 4, 1, uint32_t(pixels.size())},
        {284, 3, 1, 1},
    };
    // Marks the fourth channel as unassociated alpha; 338 is the highest tag, so appending keeps
    // the order.
    if (shape.channels == 4) entries.push_back({338, 3, 1, 2});
    out.insert(out.end(), {'I', 'I'});
    u16(42);
    u32(directoryAt);
    for (int c = 0; c < shape.channels; ++c) u16(uint32_t(shape.bits));
    out.insert(out.end(), pixels.begin(), pixels.end());
    // Must match the padding counted in directoryAt.
    if (pixels.size() & 1) out.push_back(0);
    u16(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == 3 && e.count == 1) {
            u16(e.value);
            u16(0);
        } else {
            u32(e.value);
        }
    }
    // A zero offset ends the chain of directories.
    u32(0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}
