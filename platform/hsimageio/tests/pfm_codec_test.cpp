// PFM headers as the PFM format reads and refuses them.

#include "codec/codec_error.h"
#include "codec/pfm.h"

#include <gtest/gtest.h>

#include <string>

using namespace hsimageio::codec;

TEST(PfmCodec, HeadersParseAndRefuseAsThePfmFormatReports) {
    const std::string header = "PF\n3 2\n-1.0\n";
    PfmHeader parsed = parsePfmHeader(header.data(), header.size(), "a.pfm");
    EXPECT_EQ(parsed.channels, 3);
    EXPECT_EQ(parsed.width, 3);
    EXPECT_EQ(parsed.height, 2);
    EXPECT_FALSE(parsed.bigEndian);
    EXPECT_EQ(parsed.dataOffset, header.size());
    EXPECT_NO_THROW(checkPfmSize(parsed, header.size() + 72, "a.pfm"));
    EXPECT_THROW(checkPfmSize(parsed, header.size() + 71, "a.pfm"), CodecError);
    // A header cut off at the limit is too long, not truncated.
    const std::string endless = "PF\n" + std::string(pfmHeaderLimit, ' ');
    try {
        parsePfmHeader(endless.data(), endless.size(), "b.pfm");
        ADD_FAILURE();
    } catch (const CodecError& error) {
        EXPECT_STREQ(error.what(), "the header of 'b.pfm' is too long");
    }
}
