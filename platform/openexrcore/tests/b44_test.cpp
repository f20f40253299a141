// B44 and B44A decoding through the core library's own reading calls, every
// channel of a file against the same file decoded by OpenEXR's C++ library.
//
// The C++ library stores a chunk as it is when B44 does not make it smaller:
// always for float and unsigned channels, which B44 leaves uncoded, and
// for one pixel, a tile of one row and a last chunk of one row of halves.
// The fixtures of data/ hold such chunks beside coded ones; each
// *_decoded.exr is the same file decoded by that library and stored with
// ZIP, channel by channel in its own type. Written by
// "exr_reference fixtures" (platform/hsimageio/native): b44_float_rgb.exr
// float R, G, B, 13 x 9 in one chunk; b44a_uint_tiled.exr unsigned Y and
// id in 8 x 8 tiles; b44_half_1x1.exr half R, G, B of one pixel;
// b44a_half_tiled.exr half R, G, B, A, 21 x 17 in 16 x 16 tiles, the last
// row of tiles one row high, decreasing line order; b44_half_last_row.exr
// half R, G, B, 11 x 33 (chunks of 32 rows, then one); b44a_mixed.exr half
// R, G beside float B and unsigned id, coded.

#include "decoded_planes.h"

#include <gtest/gtest.h>

namespace {

using namespace openexrcore_tests;

TEST(B44Decoding, FilesOfOpenExrsOwnLibraryReadAsItDecodesThem) {
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"b44_float_rgb", 13, 9},   {"b44a_uint_tiled", 13, 9},   {"b44_half_1x1", 1, 1},
        {"b44a_half_tiled", 21, 17}, {"b44_half_last_row", 11, 33}, {"b44a_mixed", 13, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = decodeAll(fixture(std::string(c.name) + ".exr"));
        const Decoded want = decodeAll(fixture(std::string(c.name) + "_decoded.exr"));
        ASSERT_EQ(want.result, EXR_ERR_SUCCESS);
        if (got.result != EXR_ERR_SUCCESS) {
            ADD_FAILURE() << exr_get_default_error_message(got.result);
            continue;
        }
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        ASSERT_EQ(got.planes.size(), want.planes.size());
        for (const auto& [channel, plane] : want.planes) {
            SCOPED_TRACE(channel);
            ASSERT_TRUE(got.planes.count(channel));
            const Plane& mine = got.planes.at(channel);
            ASSERT_EQ(mine.type, plane.type);
            ASSERT_EQ(mine.bytes.size(), plane.bytes.size());
            const size_t size = plane.type == EXR_PIXEL_HALF ? 2 : 4;
            size_t differ = 0;
            for (size_t i = 0; i < plane.bytes.size(); i += size)
                differ += std::memcmp(&mine.bytes[i], &plane.bytes[i], size) != 0;
            EXPECT_EQ(differ, 0u) << "samples of " << plane.bytes.size() / size;
        }
    }
}

} // namespace
