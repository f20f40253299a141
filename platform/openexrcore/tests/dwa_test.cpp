// DWAA and DWAB decoding through the core library's own reading calls, every
// channel of a file against the same file decoded by OpenEXR's C++ library.
//
// The fixtures of data/ are one picture of 21 x 35 pixels (a crop of a
// sample photograph), its channels of every kind the coding treats apart:
// R, G, B half (lossy, coded together as Y'CbCr), Y float (lossy alone),
// A half (RLE), Z float and id unsigned (kept losslessly by zlib), and the
// layers diffuse.main and diffuse.side of float R, G, B (lossy triples,
// decoded in the order of their layer names); side.* is a second copy of
// the unlayered channels. layers_dwaa.exr holds scan lines in chunks of 32
// (the second one partial), layers_dwab.exr one partial chunk of 256,
// layers_dwaa_tiled.exr 16 x 16 tiles (partial at the right and bottom,
// AC coefficients by zlib instead of Huffman coding). Written by OpenEXR's
// exrmultiview and exrmaketiled; each *_decoded.exr is the same file
// decoded by them and stored with ZIP. flat_dwab.exr is a 37 x 21 picture
// of half R, G, B in one DWAB tile: flat on the left, only R textured in
// the middle, faint noise around zero on the right.

#include "decoded_planes.h"

#include <openexr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace openexrcore_tests;

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 31, mantissa = h & 1023;
    if (exponent == 0) return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    if (exponent == 31) return sign ? -INFINITY : INFINITY;
    const uint32_t bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float sampleOf(const Plane& plane, size_t i) {
    if (plane.type == EXR_PIXEL_HALF) {
        uint16_t h;
        std::memcpy(&h, plane.bytes.data() + i * 2, 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, plane.bytes.data() + i * 4, 4);
    return f;
}

// Where the first chunk's compressed bytes start in the file, and their count.
std::pair<size_t, size_t> firstChunk(const Bytes& file) {
    Source source{&file};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.user_data = &source;
    init.read_fn = readFrom;
    init.size_fn = sizeOf;
    exr_context_t context = nullptr;
    exr_chunk_info_t chunk{};
    EXPECT_EQ(exr_start_read(&context, "fixture", &init), EXR_ERR_SUCCESS);
    EXPECT_EQ(exr_read_scanline_chunk_info(context, 0, 0, &chunk), EXR_ERR_SUCCESS);
    exr_finish(&context);
    return {size_t(chunk.data_offset), size_t(chunk.packed_size)};
}

uint64_t load64(const Bytes& bytes, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + size_t(i)];
    return v;
}

void store64(Bytes& bytes, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The one-chunk file with its chunk in the coding's first form (version 1):
// without the channel rules, which the reader then takes from the built-in
// legacy table (the same schemes for these channels, matched in any case).
Bytes withoutRules(Bytes file) {
    const auto [start, size] = firstChunk(file);
    const size_t rules = start + 88, ruleSize = size_t(file[rules] | file[rules + 1] << 8);
    EXPECT_EQ(load64(file, start), 2u);
    store64(file, start, 1);
    file.erase(file.begin() + std::ptrdiff_t(rules), file.begin() + std::ptrdiff_t(rules + ruleSize));
    const uint32_t shorter = uint32_t(size - ruleSize);
    std::memcpy(file.data() + start - 4, &shorter, 4);
    return file;
}

TEST(DwaDecoding, EveryChannelKindReadsAsOpenExrsOwnLibraryDecodesIt) {
    struct Case {
        const char* name;
        Bytes file;
        const char* decoded;
        int width = 21, height = 35;
        size_t channels = 10;
    };
    const Case cases[] = {
        {"DWAA scan lines", fixture("layers_dwaa.exr"), "layers_dwaa_decoded.exr"},
        {"DWAB scan lines", fixture("layers_dwab.exr"), "layers_dwab_decoded.exr"},
        {"DWAA tiles", fixture("layers_dwaa_tiled.exr"), "layers_dwaa_tiled_decoded.exr"},
        {"DWAB scan lines without rules", withoutRules(fixture("layers_dwab.exr")), "layers_dwab_decoded.exr"},
        // Blocks flat in every channel, blocks flat in one channel of the
        // three and samples whose coded value is one of the smallest halves.
        {"DWAB flat and faint blocks", fixture("flat_dwab.exr"), "flat_dwab_decoded.exr", 37, 21, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = decodeAll(c.file);
        const Decoded want = decodeAll(fixture(c.decoded));
        ASSERT_EQ(got.result, EXR_ERR_SUCCESS) << exr_get_default_error_message(got.result);
        ASSERT_EQ(want.result, EXR_ERR_SUCCESS);
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        ASSERT_EQ(got.planes.size(), want.planes.size());
        ASSERT_GE(got.planes.size(), c.channels);
        for (const auto& [channel, plane] : want.planes) {
            SCOPED_TRACE(channel);
            ASSERT_TRUE(got.planes.count(channel));
            const Plane& mine = got.planes.at(channel);
            ASSERT_EQ(mine.type, plane.type);
            const std::string suffix = channel.substr(channel.rfind('.') + 1);
            if (suffix == "A" || suffix == "Z" || suffix == "id") {
                // RLE and zlib channels are lossless.
                EXPECT_EQ(mine.bytes, plane.bytes);
                continue;
            }
            // The lossy channels: the inverse DCT may round a sample to the
            // neighbouring half before it is made linear again (x^2.2, so
            // about two halves apart then); nearly all are the same.
            size_t same = 0, count = plane.bytes.size() / (plane.type == EXR_PIXEL_HALF ? 2 : 4);
            for (size_t i = 0; i < count; ++i) {
                const float a = sampleOf(mine, i), b = sampleOf(plane, i);
                if (a == b) ++same;
                ASSERT_NEAR(a, b, std::fabs(b) * 4e-3f + 1e-6f) << "sample " << i;
            }
            EXPECT_GE(same, count * 98 / 100);
        }
    }
}

// A chunk whose counts do not add up, or whose sections do not decode to
// what its counts say, fails with the corrupt-chunk error: nothing is read
// past the chunk or written past the buffers.
TEST(DwaDecoding, AChunkThatDoesNotAddUpFailsAsCorrupt) {
    const Bytes good = fixture("layers_dwaa.exr");
    const auto [start, size] = firstChunk(good);
    ASSERT_GT(size, 200u);
    // The chunk's eleven counts: 0 version, 1 and 2 the zlib channels'
    // sizes, 3 AC, 4 DC, 5 RLE compressed, 6 RLE after zlib, 7 RLE raw, 8 AC
    // count, 9 DC count, 10 the AC coding; then the rules' size (2 bytes)
    // and the rules.
    auto count = [&, start = start](int i) { return start + size_t(i) * 8; };
    ASSERT_EQ(load64(good, count(0)), 2u);
    const size_t rules = start + 88;
    auto changed = [&](int i, uint64_t v) {
        Bytes bytes = good;
        store64(bytes, count(i), v);
        return bytes;
    };
    auto plus = [&](int i, int64_t by) { return changed(i, load64(good, count(i)) + uint64_t(by)); };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes cut = good, shortRules = good, badRule = good, noRuleEnd = good, garbledDc = good;
    // The chunk's byte count in its leader, 100 instead of all of it.
    const uint32_t hundred = 100;
    std::memcpy(cut.data() + start - 4, &hundred, 4);
    shortRules[rules] = 5;
    shortRules[rules + 1] = 0;
    badRule[rules + 2 + 2] = 0x0C; // after the first rule's "R" and its zero: scheme 3
    for (size_t i = rules + 2; i < rules + 2 + 300 && i < start + size; ++i)
        if (noRuleEnd[i] == 0) noRuleEnd[i] = 'x';
    const size_t dc = rules + (good[rules] | good[rules + 1] << 8) + size_t(load64(good, count(2))) +
                      size_t(load64(good, count(3)));
    garbledDc[dc + 2] ^= 0x55;
    const Case cases[] = {
        {"the chunk cut short", cut},
        {"version 3", changed(0, 3)},
        {"a zlib size past the chunk", changed(2, uint64_t(1) << 62)},
        {"sizes that overflow when added", changed(3, ~uint64_t(0) - 10)},
        {"more AC values than blocks hold", changed(8, 1u << 20)},
        {"one AC value too few", plus(8, -1)},
        {"more DC values than blocks", changed(9, 1u << 20)},
        {"one DC value too few", plus(9, -1)},
        {"one byte more for the zlib channels", plus(1, 1)},
        {"one RLE byte more", plus(7, 1)},
        {"an unknown AC coding", changed(10, 7)},
        {"rules shorter than their rule", shortRules},
        {"a rule of a fourth scheme", badRule},
        {"a rule without its end", noRuleEnd},
        {"DC values garbled", garbledDc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAll(c.bytes).result, EXR_ERR_CORRUPT_CHUNK);
    }
}

}  // namespace
