// JPEG on its own: the writer's bands coded in runs make the files of whole
// restart intervals, and the headers of files to read are held to the blocks
// their scans code, their frame's progression and, arithmetic-coded, to
// what their bytes plausibly hold.

#include "codec/codec_error.h"
#include "codec/lowrange.h"
#include "codec/picture_header.h"
#include "helioscribe/testing/TempFolder.h"
#include "tests/codec_test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace hsimageio::codec;

// The JPEG writer codes a band in runs of MCUs that it joins, the bands
// of a bounded size: the files are still those one coder of each restart
// interval makes (their sizes and check sums, from the writer with the
// whole picture as one band, an interval a run), with intervals across
// bands and runs within intervals, whatever the split of a band: one run,
// two for each of 1, 8 and 16 processors, and an odd one.
TEST(JpegCodec, BandsCodedInRunsMakeTheFilesOfWholeIntervals) {
    struct Case {
        int width, height, channels, quality;
        size_t size;
        uint32_t crc;
    };
    const Case cases[] = {{4001, 1999, 3, 90, 721374, 0xcc5da553u},
                          {2999, 3001, 1, 95, 1385603, 0x4eddd362u},
                          {5000, 900, 3, 100, 4727425, 0xd90958d1u}};
    for (const Case& c : cases) {
        // A smooth picture with a little noise.
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * size_t(c.channels));
        uint32_t state = 5;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.channels; ++k) {
                    state = state * 1664525u + 1013904223u;
                    pixels[(size_t(y) * size_t(c.width) + size_t(x)) * size_t(c.channels) + size_t(k)] =
                        uint8_t((x / 9 + y / 7 + k * 60) % 256 + (state >> 30));
                }
        for (size_t split : {size_t(1), size_t(2), size_t(7), size_t(16), size_t(32)}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                         std::to_string(c.channels) + " at " + std::to_string(c.quality) + ", " +
                         std::to_string(split) + " runs a band");
            const std::vector<uint8_t> file =
                encodeJpeg({c.width, c.height, c.channels, 8, pixels.data()}, c.quality, {}, split);
            EXPECT_EQ(file.size(), c.size);
            EXPECT_EQ(uint32_t(crc32(0, file.data(), uInt(file.size()))), c.crc);
        }
    }
}

// A Huffman-coded JPEG scan is held to the blocks it codes, at the fewest
// bits a block its kind can take: 2 for a sequential scan (a DC code and an
// end-of-block code), 1 for a progressive scan of DC coefficients, and 15
// for 32767 blocks for one of AC coefficients (an end-of-band run of them
// at most, its code and 14 bits of its length).
// Only the scans' entropy-coded bytes count, restart markers and stuffed
// bytes among them, and every component must be coded. Each refusal here
// is of a file the system decoder would turn into a picture of its size.
TEST(PictureHeaders, JpegScansMustHoldTheBlocksTheyCode) {
    const std::string zeros8k(8192, '\0');
    // Junk at a bit a block, as for 23168 x 23168 in 1 MB: 65536 blocks.
    const std::string grey = "\x11";
    const std::string comment = std::string("\xff\xfe\x4e\x22", 4) + std::string(20000, 'c');
    std::string commented = jpegOf(2048, 2048, grey, {{"\x01", 0, std::string(100, '\0')}});
    commented.insert(2, comment);
    std::string restarts = zeros8k;
    restarts.replace(4000, 2, "\xff\xd0");
    restarts.replace(6000, 2, std::string("\xff\x00", 2));
    std::string cut = jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}}, 0xc2);
    cut.replace(cut.size() - 2, 2, "\xff\xc4\x10\x00"); // a table of 4096 bytes, cut short
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal; // null: read
    };
    const Case cases[] = {
        {"sequential at 2 bits a block", jpegOf(2048, 2048, grey, 16384), nullptr},
        {"sequential at a bit a block", jpegOf(2048, 2048, grey, 8192),
         "scan 0 holds 8192 bytes, too few for 65536 blocks of 8 x 8 at 2 bits a block at least"},
        {"restart markers and stuffed bytes are the scan's",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k + restarts}}), nullptr},
        {"a comment's bytes are not", commented,
         "scan 0 holds 100 bytes, too few for 65536 blocks of 8 x 8 at 2 bits a block at least"},
        // 17 x 17 in 4:2:0: 9 + 4 + 4 blocks alone, 2 x 2 units of 6 blocks
        // when interleaved.
        {"an interleaved scan codes whole units", jpegOf(17, 17, "\x22\x11\x11", 6), nullptr},
        {"an interleaved scan short of its units", jpegOf(17, 17, "\x22\x11\x11", 5),
         "scan 0 holds 5 bytes, too few for 24 blocks of 8 x 8 at 2 bits a block at least"},
        {"scans of one component code its blocks alone",
         jpegOf(17, 17, "\x22\x11\x11", {{"\x01", 0, "abc"}, {"\x02", 0, "d"}, {"\x03", 0, "e"}}), nullptr},
        {"a component's scan short of its blocks",
         jpegOf(17, 17, "\x22\x11\x11", {{"\x01", 0, "ab"}, {"\x02", 0, "d"}, {"\x03", 0, "e"}}),
         "scan 0 holds 2 bytes, too few for 9 blocks of 8 x 8 at 2 bits a block at least"},
        {"components never coded", jpegOf(64, 64, "\x11\x11\x11", {{"\x01", 0, std::string(16, '\0')}}),
         "its scans hold 16 bytes, too few for 192 blocks of 8 x 8 at 2 bits a block at least"},
        // 65536 blocks: 31 bits of end-of-band runs.
        {"progressive DC at a bit a block and AC at its runs",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, "abcd"}}, 0xc2), nullptr},
        {"progressive AC short of its runs", jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, "abc"}}, 0xc2),
         "scan 1 holds 3 bytes, too few for the end-of-band runs over its 65536 blocks of 8 x 8, 15 bits for 32767 "
         "blocks at least"},
        {"an empty progressive AC scan", jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k}, {"\x01", 1, ""}}, 0xc2),
         "scan 1 holds 0 bytes, too few for the end-of-band runs"},
        {"progressive DC short, AC long",
         jpegOf(2048, 2048, grey, {{"\x01", 0, zeros8k.substr(1)}, {"\x01", 1, zeros8k + zeros8k}}, 0xc2),
         "scan 0 holds 8191 bytes, too few for 65536 blocks of 8 x 8 at 1 bit a block at least"},
        {"progressive without a component's DC", jpegOf(2048, 2048, "\x11\x11\x11", {{"\x01", 0, zeros8k}}, 0xc2),
         "its scans hold 8192 bytes, too few for 196608 blocks of 8 x 8 at 1 bit a block at least"},
        {"a file cut short in a segment after a scan", cut, nullptr},
        {"arithmetic coding, not held", jpegOf(2048, 2048, grey, {{"\x01", 0, "ab"}}, 0xc9), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readJpegHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            EXPECT_EQ(c.refusal, nullptr) << "read";
        } catch (const CodecError& error) {
            const std::string message = error.what(), lead = "jpeg : the file holds too little data for ";
            EXPECT_EQ(message.rfind(lead, 0), 0u) << message;
            EXPECT_NE(c.refusal, nullptr) << message;
            if (c.refusal) {
                EXPECT_NE(message.find(std::string(": ") + c.refusal), std::string::npos) << message;
            }
        }
    }
}

namespace {

// The file of jpegOf with its frame's components given these ids.
std::string withIds(std::string file, const std::string& ids) {
    for (size_t c = 0; c < ids.size(); ++c) file[12 + 3 * c] = ids[c];
    return file;
}

} // namespace

// A decoder walks every block of every scan whatever the scan holds, so
// each scan is held at its header to its frame's progression: in a
// progressive frame, each coefficient of each component has one first scan
// and then refinements that lower its point transform a bit each, a DC
// coefficient's first scan comes before any AC scan of its component, DC
// scans code coefficient 0 alone and AC scans a band of one component; in
// the other frames each component is coded once. Every legal script reads,
// whatever its length; a scan that breaks the rules is refused with them.
TEST(PictureHeaders, JpegScansAreHeldToTheirFramesProgression) {
    // 2048 x 2048: 65536 blocks a component, a bit each in a DC scan, 31
    // bits of end-of-band runs in an AC scan.
    constexpr int side = 2048;
    const std::string dcData(8192, '\0'), acData = "abcd";
    auto dc = [&](const std::string& ids, uint8_t approximation) {
        return JpegScan{ids, 0, std::string(dcData.size() * ids.size(), '\0'), 0, approximation};
    };
    auto ac = [&](char id, int start, int end, uint8_t approximation) {
        return JpegScan{std::string(1, id), start, acData, end, approximation};
    };
    // The approximation of a scan at `bit` in a coefficient's scans from
    // `first` down: its first scan, or a refinement of a bit.
    auto step = [](int bit, int first) { return uint8_t(bit == first ? bit : (bit + 1) << 4 | bit); };
    // DC of all components together from point transform `dcFirst`, then
    // every AC coefficient of every component in a scan of its own from
    // `acFirst`, each refined bit by bit.
    auto everyCoefficient = [&](const std::string& ids, int acFirst, int dcFirst) {
        std::vector<JpegScan> scans;
        for (int bit = dcFirst; bit >= 0; --bit) scans.push_back(dc(ids, step(bit, dcFirst)));
        for (char id : ids)
            for (int bit = acFirst; bit >= 0; --bit)
                for (int k = 1; k <= 63; ++k) scans.push_back(ac(id, k, k, step(bit, acFirst)));
        return scans;
    };
    const std::string grey = "\x01", colour = "\x01\x02\x03";
    // cjpeg's script for colour: DC of all components at 1 bit less, Y's AC
    // 1-5 at 2 less, Cr's and Cb's AC at 1 less, Y's AC 6-63 at 2 less,
    // Y's refinement to 1 less, then DC's, Cr's, Cb's and Y's to full.
    const std::vector<JpegScan> cjpeg = {
        dc(colour, 0x01), ac(1, 1, 5, 0x02), ac(3, 1, 63, 0x01), ac(2, 1, 63, 0x01), ac(1, 6, 63, 0x02),
        ac(1, 1, 63, 0x21), dc(colour, 0x10), ac(3, 1, 63, 0x10), ac(2, 1, 63, 0x10), ac(1, 1, 63, 0x10)};
    // DC first of all components together, refined one at a time.
    const std::vector<JpegScan> dcApart = {dc(colour, 0x01), dc("\x01", 0x10), dc("\x03", 0x10), dc("\x02", 0x10)};
    auto plus = [](std::vector<JpegScan> scans, std::initializer_list<JpegScan> more) {
        scans.insert(scans.end(), more);
        return scans;
    };
    const std::vector<JpegScan> greyDc = {dc(grey, 0x00)};
    const JpegHeaderCase cases[] = {
        {"cjpeg's ten scans of 4:2:0 colour", jpegOf(side, side, "\x22\x11\x11", cjpeg, 0xc2), nullptr},
        {"every coefficient refined, grey (127 scans)", jpegOf(side, side, "\x11", everyCoefficient(grey, 1, 0), 0xc2),
         nullptr},
        {"every coefficient refined, colour (379 scans)",
         jpegOf(side, side, "\x11\x11\x11", everyCoefficient(colour, 1, 0), 0xc2), nullptr},
        {"every coefficient refined from bit 13 (896 scans)",
         jpegOf(side, side, "\x11", everyCoefficient(grey, 13, 13), 0xc2), nullptr},
        {"DC refined one component at a time", jpegOf(side, side, "\x11\x11\x11", dcApart, 0xc2), nullptr},
        // Arithmetic coding: the DC scan's data not zeros, which would not
        // pay for 127 passes.
        {"arithmetic-coded, every coefficient refined", jpegOf(side, side, "\x11", [&] {
             std::vector<JpegScan> scans = everyCoefficient(grey, 1, 0);
             scans[0].data.assign(scans[0].data.size(), 'a');
             return scans;
         }(), 0xca),
         nullptr},
        {"a band's second first scan", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0), ac(1, 5, 9, 0)}), 0xc2),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 5 of component 1 has had its first scan"},
        {"arithmetic-coded scans over and over",
         jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0), ac(1, 1, 63, 0)}), 0xca),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"},
        {"a refinement once more", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 1), ac(1, 1, 63, 0x10), ac(1, 1, 63, 0x10)}), 0xc2),
         "jpeg : scan 3 breaks JPEG's progression: coefficient 1 of component 1 is refined from bit 1, where its last "
         "scan left it at 0"},
        {"a refinement before the first scan", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 0x10)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficient 1 of component 1 is refined before its first scan"},
        {"a refinement of two bits", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 63, 2), ac(1, 1, 63, 0x20)}), 0xc2),
         "jpeg : scan 2 breaks JPEG's progression: a refinement lowers the point transform by one bit, not from 2 to 0"},
        {"DC refined on one component twice", jpegOf(side, side, "\x11\x11\x11", plus(dcApart, {dc("\x03", 0x10)}), 0xc2),
         "jpeg : scan 4 breaks JPEG's progression: coefficient 0 of component 3 is refined from bit 1, where its last "
         "scan left it at 0"},
        {"AC before its DC", jpegOf(side, side, "\x11\x11\x11", {dc("\x01\x02", 0), ac(3, 1, 63, 0)}, 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: component 3's AC coefficients come before its DC coefficient's "
         "first scan"},
        {"a DC scan of AC coefficients too", jpegOf(side, side, "\x11", {JpegScan{grey, 0, dcData, 63}}, 0xc2),
         "jpeg : scan 0 breaks JPEG's progression: a scan of DC coefficients codes coefficient 0 alone, not 0 to 63"},
        {"a band that runs backwards", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 9, 5, 0)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficients 9 to 5 are no band of AC coefficients (1 to 63)"},
        {"a band past 63", jpegOf(side, side, "\x11", plus(greyDc, {ac(1, 1, 64, 0)}), 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: coefficients 1 to 64 are no band of AC coefficients (1 to 63)"},
        {"AC of three components", jpegOf(side, side, "\x11\x11\x11", {dc(colour, 0), JpegScan{colour, 1, acData}}, 0xc2),
         "jpeg : scan 1 breaks JPEG's progression: a scan of AC coefficients codes one component, not 3"},
        {"a point transform past 13", jpegOf(side, side, "\x11", {dc(grey, 14)}, 0xc2),
         "jpeg : scan 0 breaks JPEG's progression: point transform 14, past 13"},
        {"a sequential component coded twice",
         jpegOf(side, side, "\x11\x11\x11", {{colour, 0, std::string(49152, 'a')}, {"\x02", 0, std::string(16384, 'a')}}),
         "jpeg : scan 1 codes component 2 again; a frame that is not progressive codes each component in one scan"},
        {"an arithmetic-coded sequential scan again", jpegOf(side, side, "\x11", {{grey, 0, "ab"}, {grey, 0, "ab"}}, 0xc9),
         "jpeg : scan 1 codes component 1 again"},
        {"a component the frame does not have", jpegOf(side, side, "\x11", {{"\x09", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names component 9, which the frame does not have"},
        {"a component twice in a scan", jpegOf(side, side, "\x11\x11\x11", {{"\x01\x02\x01", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names component 1 more often than the frame has it"},
        // Components of one id: a scan names them in turn, a scan of one
        // the first.
        {"components of one id, sequential",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{"\x01\x01\x01", 0, std::string(49152, 'a')}}), 1), nullptr},
        {"components of id 0, progressive",
         oneId(jpegOf(side, side, "\x11\x11\x11", {dc(std::string(3, '\0'), 0x01), ac(0, 1, 63, 0), dc(std::string(3, '\0'), 0x10)}, 0xc2), 0),
         nullptr},
        {"components of one id, named once more than the frame has them",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{"\x01\x01\x01\x01", 0, std::string(65536, 'a')}}), 1),
         "jpeg : scan 0 names component 1 more often than the frame has it"},
        {"components of one id in sequential scans of one",
         oneId(jpegOf(side, side, "\x11\x11\x11", {{grey, 0, std::string(16384, 'a')}, {grey, 0, std::string(16384, 'a')}}), 1),
         "jpeg : scan 1 codes component 1 again"},
        {"components of one id in progressive AC scans of one",
         oneId(jpegOf(side, side, "\x11\x11\x11", {dc("\x01\x01\x01", 0), ac(1, 1, 63, 0), ac(1, 1, 63, 0)}, 0xc2), 1),
         "jpeg : scan 2 breaks JPEG's progression: coefficient 1 of component 1 has had its first scan"},
        // A selector names the first component of its id from its own
        // place in the scan on, as libjpeg finds it; the checks track what
        // the decoder then codes.
        {"frame ids 1,1,2, a scan of 2,1 and one of 1 (components 2 and 1, then 0)",
         withIds(jpegOf(side, side, "\x11\x11\x11", {{"\x02\x01", 0, std::string(32768, 'a')}, {"\x01", 0, std::string(16384, 'a')}}), "\x01\x01\x02"),
         nullptr},
        {"frame ids 2,1,1, a scan of 1,1 (component 1 twice)",
         withIds(jpegOf(side, side, "\x11\x11\x11", {{"\x02", 0, std::string(16384, 'a')}, {"\x01\x01", 0, std::string(32768, 'a')}}), "\x02\x01\x01"),
         "jpeg : scan 1 names component 1 out of the frame's order, where a decoder finds a component it names already"},
        {"distinct ids out of the frame's order", jpegOf(side, side, "\x11\x11\x11", {{"\x02\x01", 0, std::string(32768, 'a')}}),
         "jpeg : scan 0 names component 1 out of the frame's order, where a decoder finds none of that id"},
        {"distinct ids in the frame's order, some passed over",
         jpegOf(side, side, "\x11\x11\x11", {{"\x01\x03", 0, std::string(32768, 'a')}, {"\x02", 0, std::string(16384, 'a')}}),
         nullptr},
        {"a scan of no component", jpegOf(side, side, "\x11", {{"", 0, dcData}}, 0xc2),
         "jpeg : scan 0 names 0 components; a scan codes 1 to 4"},
        {"a scan header longer than its components",
         jpegOf(side, side, "\x11", greyDc, 0xc2).replace(17, 2, std::string("\x00\x09", 2)).insert(25, 1, '\0'),
         "jpeg : scan 0's header holds 7 bytes where its components take 6"},
    };
    expectJpegHeaders(cases);
}

// Pictures of other codings than Huffman's (arithmetic) are held to what
// their file, and then their scans' data, could plausibly hold, at a byte a
// sample of every component. Zero bytes in a scan's data count for
// nothing: the decoder takes zeros past the data's end as well.
TEST(PictureHeaders, ArithmeticJpegsAreHeldToWhatTheirScansPlausiblyHold) {
    // Comments after the start of the image, 64 KB each.
    auto commented = [](std::string file, int comments) {
        for (int i = 0; i < comments; ++i) file.insert(2, std::string("\xff\xfe\xff\xff", 4) + std::string(65533, 'c'));
        return file;
    };
    const std::string flat20000 = jpegOf(20000, 20000, "\x11", {{"\x01", 0, ""}}, 0xc9);
    auto scanOf = [](const std::string& data) { return jpegOf(20000, 20000, "\x11", {{"\x01", 0, data}}, 0xc9); };
    const JpegHeaderCase cases[] = {
        // 256 MiB of grey, plausible from any file; colour past it.
        {"16384 x 16384 grey", jpegOf(16384, 16384, "\x11", {{"\x01", 0, ""}}, 0xc9), nullptr},
        {"20000 x 20000 grey", flat20000,
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the file's 27 bytes: not a "
         "picture the file could plausibly hold"},
        {"20000 x 20000 grey behind comments", commented(flat20000, 7),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 458786: not a picture the file could plausibly hold"},
        {"20000 x 20000 grey, then zeros", flat20000 + std::string(400000, '\0'),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 400027"},
        {"20000 x 20000 grey in 400000 bytes of scans", scanOf(std::string(400000, 'a')), nullptr},
        {"20000 x 20000 grey in 400000 bytes of zeros in its scan", scanOf(std::string(400000, '\0')),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 0 bytes its data take of the "
         "file's 400027"},
        {"20000 x 20000 grey, zeros between its scan's bytes", scanOf("ab" + std::string(400000, '\0') + "cd"),
         "jpeg : 20000 x 20000 pixels are 381 MiB of samples, more than 1000 times the 4 bytes its data take of the "
         "file's 400031"},
        {"9460 x 9460 colour", jpegOf(9460, 9460, "\x11\x11\x11", 0).replace(3, 1, "\xca"),
         "jpeg : 9460 x 9460 pixels are 256 MiB of samples, more than 1000 times the file's 37 bytes"},
        // Four bytes a pixel: 341 MiB; three would be 255.
        {"9459 x 9459 CMYK", jpegOf(9459, 9459, "\x11\x11\x11\x11", 0).replace(3, 1, "\xc9"),
         "jpeg : 9459 x 9459 pixels are 341 MiB of samples, more than 1000 times the file's 42 bytes"},
    };
    expectJpegHeaders(cases);
}

// Arithmetic-coded frames are held to the work their bytes plausibly hold:
// the blocks all their scans visit may pass 33554432 (about two seconds of
// decoding) and 100 passes over the frame only by 4096 for each byte of
// the scans' data other than zeros. Real encoders' files read: cjpeg's
// progressive flat 16384 x 16384 grey (6 passes in 207 bytes), jpegtran's
// 100 scans of it (1908 bytes), libjpeg's 127 scans of a flat 640 x 480
// grey (2,264 bytes) and its 127 and 379 scans over a smooth 4000 x 3000
// sky (about 1,470 and 1,120 visits a byte). Files of as many scans as JPEG's progression allows, each
// scan a few bytes, are refused at their headers.
TEST(PictureHeaders, ArithmeticJpegsAreHeldToTheWorkTheirBytesPlausiblyHold) {
    auto data = [](const char* name) {
        std::ifstream in(std::filesystem::path(helioscribe::testing::executableDirectory()) / "hsimageio-data" / name,
                         std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(file.empty()) << name;
        return file;
    };
    // The DC coefficients of all components together and then every AC
    // coefficient of every component in a scan of its own, each first at
    // point transform 13 and refined to 0, `bytes` of data each.
    auto everyBit = [](const std::string& ids, const std::string& bytes) {
        std::vector<JpegScan> scans;
        auto approximation = [](int bit) { return uint8_t(bit == 13 ? bit : (bit + 1) << 4 | bit); };
        for (int bit = 13; bit >= 0; --bit) scans.push_back({ids, 0, bytes, 0, approximation(bit)});
        for (char id : ids)
            for (int bit = 13; bit >= 0; --bit)
                for (int k = 1; k <= 63; ++k) scans.push_back({std::string(1, id), k, bytes, k, approximation(bit)});
        return scans;
    };
    const std::vector<JpegScan> grey = everyBit("\x01", "ab"); // 896 scans
    auto first = [&](size_t count) { return std::vector<JpegScan>(grey.begin(), grey.begin() + std::ptrdiff_t(count)); };
    // The scans in `bytes` of data, the first DC scan taking what the
    // others' 2 bytes each leave. 896 passes over 16384 x 16384 grey are
    // 3758096384 visits, 4096 for each of 917504 bytes.
    auto filled = [&](size_t bytes, char fill) {
        std::vector<JpegScan> scans = grey;
        scans[0].data = std::string(bytes - 2 * (grey.size() - 1), fill);
        return scans;
    };
    const JpegHeaderCase cases[] = {
        {"cjpeg, progressive, flat 16384 x 16384", data("cjpeg_flat_16384x16384_arithmetic_progressive.jpg"), nullptr},
        {"jpegtran, 100 scans, flat 16384 x 16384", data("jpegtran_flat_16384x16384_arithmetic_100_scans.jpg"), nullptr},
        {"libjpeg, 127 scans of a grey sky", data("libjpeg_sky_grey_arithmetic_127_scans.jpg"), nullptr},
        {"libjpeg, 379 scans of a colour sky", data("libjpeg_sky_colour_arithmetic_379_scans.jpg"), nullptr},
        {"libjpeg, 127 scans of a flat 640 x 480 grey", data("libjpeg_flat_grey_arithmetic_127_scans.jpg"), nullptr},
        // 512 passes over 2048 x 2048 grey are the work any bytes may
        // hold; one more scan passes it.
        {"512 passes of 2 bytes over 2048 x 2048", jpegOf(2048, 2048, "\x11", first(512), 0xca), nullptr},
        {"513 passes of 2 bytes over 2048 x 2048", jpegOf(2048, 2048, "\x11", first(513), 0xca),
         "jpeg : 2048 x 2048 pixels: its 513 scans visit 33619968 blocks of 8 x 8, more than 33554432, 100 passes "
         "over the frame's 65536 and 4096 times the 1026 bytes"},
        {"100 passes of 2 bytes", jpegOf(16384, 16384, "\x11", first(100), 0xca), nullptr},
        {"101 passes of 2 bytes", jpegOf(16384, 16384, "\x11", first(101), 0xca),
         "jpeg : 16384 x 16384 pixels: its 101 scans visit 423624704 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 4194304 and 4096 times the 202 bytes of their data other than zeros: more work than an "
         "arithmetic-coded file plausibly holds"},
        {"896 scans of 16384 x 16384 grey", jpegOf(16384, 16384, "\x11", grey, 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 4194304 and 4096 times the 1792 bytes"},
        {"896 scans of 16384 x 16384 grey in 4096 visits a byte", jpegOf(16384, 16384, "\x11", filled(917504, 'a'), 0xca),
         nullptr},
        {"the same a byte short", jpegOf(16384, 16384, "\x11", filled(917503, 'a'), 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 4194304 and 4096 times the 917503 bytes"},
        {"the same in zeros", jpegOf(16384, 16384, "\x11", filled(917504, '\0'), 0xca),
         "jpeg : 16384 x 16384 pixels: its 896 scans visit 3758096384 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 4194304 and 4096 times the 1790 bytes"},
        // 3542 scans: 14 of the DC coefficients of all inks, 3528 of the AC
        // coefficients of one.
        {"3542 scans of 8192 x 8192 CMYK", jpegOf(8192, 8192, "\x11\x11\x11\x11", everyBit("\x01\x02\x03\x04", "ab"), 0xca),
         "jpeg : 8192 x 8192 pixels: its 3542 scans visit 3758096384 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 4194304 and 4096 times the 7084 bytes"},
        // Grey samples 1000 times the bytes: a picture they plausibly hold,
        // 896 passes over it not.
        {"896 scans of 23170 x 23170 grey in 548000 bytes", jpegOf(23170, 23170, "\x11", filled(548000, 'a'), 0xca),
         "jpeg : 23170 x 23170 pixels: its 896 scans visit 7519777664 blocks of 8 x 8, more than 33554432, "
         "100 passes over the "
         "frame's 8392609 and 4096 times the 548000 bytes"},
    };
    expectJpegHeaders(cases);
}
