// The writer's deflate through a kept stream against zlib's compress2: the
// same bytes for chunks of every kind, at changing levels, and after a
// chunk that did not fit its output.
#include "kept_deflate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Compress = int (*)(Bytef*, uLongf*, const Bytef*, uLong, int);

// Runs either function through the shared signature. `size` goes in as the room in `out` and comes
// back as the coded length, so after the resize a comparison of two results covers length as well
// as bytes. With `compressBound` room, anything but Z_OK is a failure.
std::vector<uint8_t> deflated(Compress compress, const std::vector<uint8_t>& in, int level) {
    uLongf size = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// The same seed gives the same bytes, since the unsigned arithmetic wraps. Smooth data climbs by
// one every 97 bytes with 0 to 3 added from the seed's top two bits: at i = 970 the byte is 10 to
// 13. Otherwise the byte is the seed's top eight bits, which hardly compress.
std::vector<uint8_t> chunk(size_t size, uint32_t seed, bool smooth) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = smooth ? uint8_t(i / 97 + (seed >> 30)) : uint8_t(seed >> 24);
    }
    return bytes;
}

// A stream of its own at the level and strategy, as zlib makes it.
std::vector<uint8_t> fresh(const std::vector<uint8_t>& in, int level, int strategy) {
    // Zeroed allocator fields make zlib use its own allocation functions; `deflateInit2` reads
    // them.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, MAX_WBITS, 8, strategy), Z_OK);
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    // One call has all the input and enough room, so it must reach the stream's end.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(KeptDeflate, CodesTheBytesOfCompress2) {
    struct Case {
        size_t size;
        bool smooth;
        int level;
    };
    // Order matters: the level goes 4, 6, 1 and back to 4, so the last case codes at a level used
    // before the changes.
    const Case cases[] = {{0, true, 4},      {1, true, 4},     {7344, true, 4},  {7344, false, 4},
                          {300000, true, 4}, {65536, false, 6}, {4096, true, 1},  {7344, true, 4}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = chunk(c.size, seed++, c.smooth);
        EXPECT_EQ(deflated(exr_kept_compress2, in, c.level), deflated(compress2, in, c.level)) << c.size << " bytes at level " << c.level;
    }
}

TEST(KeptDeflate, AChunkWithoutRoomFailsAndTheNextCodesAsBefore) {
    const std::vector<uint8_t> noise = chunk(20000, 7, false);
    std::vector<uint8_t> out(100);
    uLongf size = out.size();
    // 20000 noisy bytes cannot shrink to 100, so this call stops with its stream unfinished.
    EXPECT_EQ(exr_kept_compress2(out.data(), &size, noise.data(), uLong(noise.size()), 4), Z_BUF_ERROR);
    const std::vector<uint8_t> next = chunk(9000, 8, true);
    EXPECT_EQ(deflated(exr_kept_compress2, next, 4), deflated(compress2, next, 4));
}

TEST(KeptDeflate, StrategiesTakenInTurnCodeAsFreshStreams) {
    const std::vector<uint8_t> noise = chunk(30000, 3, false), smooth = chunk(30000, 4, true);
    // Later rounds add the switch from Z_HUFFMAN_ONLY back to Z_RLE.
    for (int round = 0; round < 3; ++round)
        for (const int strategy : {Z_RLE, Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY})
            for (const std::vector<uint8_t>* in : {&noise, &smooth}) {
                uLongf size = compressBound(uLong(in->size()));
                std::vector<uint8_t> out(size);
                ASSERT_EQ(helio_kept_deflate(out.data(), &size, in->data(), uLong(in->size()), 6, strategy), Z_OK);
                out.resize(size);
                EXPECT_EQ(out, fresh(*in, 6, strategy)) << "strategy " << strategy;
            }
}
