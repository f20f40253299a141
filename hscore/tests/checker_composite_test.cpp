/*
 * Checks how compositeOnChecker blends 32-bit pixels over a two-colour checkerboard. Small blocks
 * of one colour are composited in place, then single bytes are compared with values worked out by
 * hand. The tests cover both alpha modes, the pattern offset, clipping, and refusals that must
 * leave the pixels unchanged.
 */
#include "helioscribe/image/CheckerComposite.h"

#include <gtest/gtest.h>

#include <vector>

using namespace helioscribe::image;

namespace {

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF grey = RGB(192, 192, 192);

// A bottom-up 32-bit block, every pixel set to one value.
struct Block {
    int32_t width, height;
    std::vector<uint8_t> bytes;
    Block(int32_t w, int32_t h, uint32_t bgra) : width(w), height(h), bytes(size_t(w) * h * 4) {
        // Stores the lowest byte first, so 0xFF405060 becomes blue 0x60, green 0x50, red 0x40 and
        // alpha 0xFF.
        for (size_t i = 0; i < bytes.size(); i += 4)
            for (int c = 0; c < 4; ++c) bytes[i + c] = uint8_t(bgra >> (8 * c));
    }
    // Image row 0 is the last stored row: in a block 16 wide and 2 high it starts at byte 64.
    uint8_t* pixel(int32_t x, int32_t imageRow) { return bytes.data() + (size_t(height - 1 - imageRow) * width + x) * 4; }
    bool composite(const RECT* r, int32_t ox, int32_t oy, int32_t size, COLORREF a, COLORREF b, int32_t mode) {
        return compositeOnChecker(bytes.data(), width, height, int64_t(width) * 4, true, r, ox, oy, size, a, b, mode);
    }
};

} // namespace

TEST(CompositeOnChecker, PremultipliedPixelsOverTheSquares) {
    Block transparent(16, 2, 0x00000000);
    ASSERT_TRUE(transparent.composite(nullptr, 0, 0, 8, white, grey, 1));
    EXPECT_EQ(transparent.pixel(0, 0)[0], 255);
    EXPECT_EQ(transparent.pixel(8, 0)[0], 192);
    EXPECT_EQ(transparent.pixel(8, 0)[3], 0);  // alpha kept

    // An offset of one square size swaps the two colours.
    Block shifted(16, 2, 0x00000000);
    ASSERT_TRUE(shifted.composite(nullptr, 8, 0, 8, white, grey, 1));
    EXPECT_EQ(shifted.pixel(0, 0)[0], 192);
    EXPECT_EQ(shifted.pixel(8, 0)[0], 255);

    Block opaque(4, 1, 0xFF405060);
    ASSERT_TRUE(opaque.composite(nullptr, 0, 0, 8, white, grey, 1));
    EXPECT_EQ(opaque.pixel(0, 0)[0], 0x60);  // unchanged in mode 1
}

TEST(CompositeOnChecker, StraightAlphaAndColourOrder) {
    // Mode 0 scales even opaque pixels: 96 * 255 >> 8 is 95, or 0x5F.
    Block opaque(1, 1, 0xFF405060);
    ASSERT_TRUE(opaque.composite(nullptr, 0, 0, 8, white, grey, 0));
    EXPECT_EQ(opaque.pixel(0, 0)[0], 0x5F);  // (p x 255) >> 8
    EXPECT_EQ(opaque.pixel(0, 0)[2], 0x3F);

    Block clear(1, 1, 0x00000000);
    ASSERT_TRUE(clear.composite(nullptr, 0, 0, 8, RGB(200, 100, 10), grey, 0));
    EXPECT_EQ(clear.pixel(0, 0)[2], (200 * 255) >> 8);  // red byte from the COLORREF's red
    EXPECT_EQ(clear.pixel(0, 0)[0], (10 * 255) >> 8);
}

TEST(CompositeOnChecker, RefusesWithoutChanging) {
    // A rectangle of zeros is refused, while a null pointer means the whole block.
    const RECT zeros{0, 0, 0, 0}, outside{20, 20, 30, 30}, empty{2, 0, 2, 4};
    struct Case { const RECT* rect; int32_t size; };
    const Case cases[] = {{&zeros, 8}, {&outside, 8}, {&empty, 8}, {nullptr, 0}, {nullptr, -4}};
    for (const Case& c : cases) {
        Block block(4, 4, 0x00000000);
        const std::vector<uint8_t> before = block.bytes;
        EXPECT_FALSE(block.composite(c.rect, 0, 0, c.size, white, grey, 1));
        EXPECT_EQ(block.bytes, before);
    }
    // Right and bottom are exclusive, so this covers columns 1 to 3 of image row 1; the checks
    // look just outside it too.
    const RECT part{1, 1, 100, 2};  // clipped to the block
    Block block(4, 4, 0x00000000);
    ASSERT_TRUE(block.composite(&part, 0, 0, 8, white, grey, 1));
    EXPECT_EQ(block.pixel(0, 1)[0], 0);
    EXPECT_EQ(block.pixel(3, 1)[0], 255);
    EXPECT_EQ(block.pixel(3, 2)[0], 0);
}
