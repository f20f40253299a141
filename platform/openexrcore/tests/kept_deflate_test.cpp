// The writer's deflate through a kept stream against zlib's compress2: the
// same bytes for chunks of every kind, at changing levels, and after a
// chunk that did not fit its output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

extern "C" int exr_kept_compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level);

namespace {

using Compress = int (*)(Bytef*, uLongf*, const Bytef*, uLong, int);

std::vector<uint8_t> deflated(Compress compress, const std::vector<uint8_t>& in, int level) {
    uLongf size = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> chunk(size_t size, uint32_t seed, bool smooth) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = smooth ? uint8_t(i / 97 + (seed >> 30)) : uint8_t(seed >> 24);
    }
    return bytes;
}

} // namespace

TEST(KeptDeflate, CodesTheBytesOfCompress2) {
    struct Case {
        size_t size;
        bool smooth;
        int level;
    };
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
    EXPECT_EQ(exr_kept_compress2(out.data(), &size, noise.data(), uLong(noise.size()), 4), Z_BUF_ERROR);
    const std::vector<uint8_t> next = chunk(9000, 8, true);
    EXPECT_EQ(deflated(exr_kept_compress2, next, 4), deflated(compress2, next, 4));
}
