#include "codec/picture_header.h"

#include "codec/codec_error.h"
#include "codec/plausible_size.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace hsimageio::codec {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }

std::string sizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

CodecError tooLittleData(const char* area, int64_t width, int64_t height) {
    return CodecError(std::string(area) + " : the file holds too little data for " + sizeText(width, height) +
                      " pixels");
}

// Huffman-coded DCT frames: baseline, extended and progressive.
bool isHuffmanDct(uint8_t code) { return code == 0xc0 || code == 0xc1 || code == 0xc2; }

// Arithmetic-coded frames, of every process.
bool isArithmetic(uint8_t code) { return code >= 0xc9 && code <= 0xcf && code != 0xcc; }

// Progressive frames (DCT, Huffman or arithmetic, the differential ones too).
bool isProgressive(uint8_t code) { return code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce; }

bool isFrameHeader(uint8_t code) {
    return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

// The size and components of a JPEG frame header, and the 8 x 8 blocks
// each component takes.
struct JpegFrame {
    uint8_t code = 0; // the frame header's marker; 0 before it
    int64_t width = 0, height = 0;
    int count = 0;
    uint8_t ids[4] = {};
    int h[4] = {}, v[4] = {};
    int maxH = 1, maxV = 1;

    // The most blocks one scan codes: every component's units.
    uint64_t passBlocks() const {
        uint64_t blocks = 0;
        for (int c = 0; c < count; ++c) blocks += interleavedBlocks(c);
        return blocks;
    }

    // Component c's size is the picture's scaled by its sampling, rounded
    // up; a scan of it alone codes that in whole blocks.
    uint64_t blocks(int c) const {
        const uint64_t columns = (uint64_t(width) * uint64_t(h[c]) + uint64_t(maxH) - 1) / uint64_t(maxH);
        const uint64_t rows = (uint64_t(height) * uint64_t(v[c]) + uint64_t(maxV) - 1) / uint64_t(maxV);
        return (columns + 7) / 8 * ((rows + 7) / 8);
    }
    // A scan of several components codes whole units of the largest
    // sampling, h x v blocks of component c in each, past the picture's
    // edges too.
    uint64_t interleavedBlocks(int c) const {
        const uint64_t across = (uint64_t(width) + 8 * uint64_t(maxH) - 1) / (8 * uint64_t(maxH));
        const uint64_t down = (uint64_t(height) + 8 * uint64_t(maxV) - 1) / (8 * uint64_t(maxV));
        return across * down * uint64_t(h[c]) * uint64_t(v[c]);
    }
    // The component a scan's selector of this id at `place` names, as
    // libjpeg finds it: the first of the frame's components of that id
    // whose place in the frame is not before `place` (a scan names its
    // components in the frame's order, so each place before is taken by a
    // selector before it); -1 when none is.
    int component(uint8_t id, int place) const {
        for (int c = place; c < count; ++c)
            if (ids[c] == id) return c;
        return -1;
    }
};

// A scan header: the components it codes (their places in the frame), its
// spectral selection (coefficients start to end in zigzag order) and its
// successive approximation (the point transform `high` its coefficients
// were left at by the scans before, 0 for their first scan, and the one
// `low` it leaves them at).
struct JpegScanHeader {
    int index = 0; // of the scan in its frame, from 0
    int count = 0;
    int components[4] = {};
    int start = 0, end = 0, high = 0, low = 0;

    std::string name() const { return "scan " + std::to_string(index); }
};

// Reads a scan header's payload. It must name 1 to 4 of the frame's
// components, each once, in as many bytes as they take: a decoder refuses
// any other header. A selector names a component as libjpeg finds it: the
// first of the frame's components of its id from the selector's own place
// in the scan on. So components of one id (1, 1, 1 or 0, 0, 0, which some
// writers give them) are named in order by a scan of all of them and the
// first by a scan of one, and distinct ids out of the frame's order name
// nothing; a selector that finds none, or a component the scan names
// already, is refused as libjpeg refuses it.
JpegScanHeader readScanHeader(const JpegFrame& frame, int index, const uint8_t* p, size_t length) {
    JpegScanHeader scan;
    scan.index = index;
    scan.count = length < 1 ? 0 : p[0];
    if (scan.count < 1 || scan.count > 4)
        throw CodecError("jpeg : " + scan.name() + " names " + std::to_string(scan.count) +
                         " components; a scan codes 1 to 4");
    if (length != 4 + 2 * size_t(scan.count))
        throw CodecError("jpeg : " + scan.name() + "'s header holds " + std::to_string(length) +
                         " bytes where its components take " + std::to_string(4 + 2 * scan.count));
    for (int i = 0; i < scan.count; ++i) {
        const uint8_t id = p[1 + 2 * i];
        const int c = frame.component(id, i);
        const std::string component = "component " + std::to_string(id);
        if (frame.component(id, 0) < 0)
            throw CodecError("jpeg : " + scan.name() + " names " + component + ", which the frame does not have");
        int times = 0, held = 0;
        for (int j = 0; j <= i; ++j) times += p[1 + 2 * j] == id;
        for (int k = 0; k < frame.count; ++k) held += frame.ids[k] == id;
        if (times > held)
            throw CodecError("jpeg : " + scan.name() + " names " + component + " more often than the frame has it");
        if (c < 0 || std::find(scan.components, scan.components + i, c) != scan.components + i)
            throw CodecError("jpeg : " + scan.name() + " names " + component + " out of the frame's order, " +
                             "where a decoder finds " + (c < 0 ? "none of that id" : "a component it names already"));
        scan.components[i] = c;
    }
    const uint8_t* tail = p + 1 + 2 * scan.count;
    scan.start = tail[0];
    scan.end = tail[1];
    scan.high = tail[2] >> 4;
    scan.low = tail[2] & 15;
    return scan;
}

// What a frame's scans have coded so far, checked scan by scan at its
// header. A progressive frame codes each coefficient of each component in
// one first scan (high 0), at some point transform, and then in
// refinements that each lower it by one bit (high the transform the scans
// before left, low one less) down to 0 at most; a coefficient's first scan
// needs its DC coefficient's, a scan of DC coefficients codes coefficient
// 0 alone (of any of the components), one of AC coefficients a band of 1
// to 63 of one component, and no transform passes 13: the rules of JPEG's
// successive approximation, which libjpeg warns of as a bogus progression.
// A frame of another process codes each component in one scan. So a
// decoder's work is bounded by the frame itself: a block is visited at
// most 14 times for its DC coefficient and 14 for each AC coefficient,
// whatever the file's length.
class JpegProgression {
public:
    JpegProgression() { std::memset(bits_, -1, sizeof bits_); }

    void check(const JpegFrame& frame, const JpegScanHeader& scan) {
        if (!isProgressive(frame.code)) {
            for (int i = 0; i < scan.count; ++i) {
                const int c = scan.components[i];
                if (bits_[c][0] >= 0)
                    throw CodecError("jpeg : " + scan.name() + " codes component " + std::to_string(frame.ids[c]) +
                                     " again; a frame that is not progressive codes each component in one scan");
                bits_[c][0] = 0;
            }
            return;
        }
        auto broken = [&](const std::string& why) {
            return CodecError("jpeg : " + scan.name() + " breaks JPEG's progression: " + why);
        };
        const std::string band = std::to_string(scan.start) + " to " + std::to_string(scan.end);
        if (scan.start == 0 && scan.end != 0)
            throw broken("a scan of DC coefficients codes coefficient 0 alone, not " + band);
        if (scan.start != 0 && (scan.end < scan.start || scan.end > 63))
            throw broken("coefficients " + band + " are no band of AC coefficients (1 to 63)");
        if (scan.start != 0 && scan.count != 1)
            throw broken("a scan of AC coefficients codes one component, not " + std::to_string(scan.count));
        if (scan.high != 0 && scan.low != scan.high - 1)
            throw broken("a refinement lowers the point transform by one bit, not from " + std::to_string(scan.high) +
                         " to " + std::to_string(scan.low));
        if (scan.low > 13) throw broken("point transform " + std::to_string(scan.low) + ", past 13");
        for (int i = 0; i < scan.count; ++i) {
            const int c = scan.components[i];
            const std::string component = "component " + std::to_string(frame.ids[c]);
            if (scan.start != 0 && bits_[c][0] < 0)
                throw broken(component + "'s AC coefficients come before its DC coefficient's first scan");
            for (int k = scan.start; k <= scan.end; ++k) {
                const int left = bits_[c][k];
                if (left < 0 ? scan.high == 0 : scan.high != 0 && scan.high == left) continue;
                const std::string coefficient = "coefficient " + std::to_string(k) + " of " + component;
                if (left < 0) throw broken(coefficient + " is refined before its first scan");
                if (scan.high == 0) throw broken(coefficient + " has had its first scan");
                throw broken(coefficient + " is refined from bit " + std::to_string(scan.high) +
                             ", where its last scan left it at " + std::to_string(left));
            }
            std::memset(bits_[c] + scan.start, scan.low, size_t(scan.end - scan.start + 1));
        }
    }

    // Whether every component is coded: in a progressive frame every
    // coefficient down to its last bit.
    bool complete(const JpegFrame& frame) const {
        for (int c = 0; c < frame.count; ++c)
            for (int k = 0; k < (isProgressive(frame.code) ? 64 : 1); ++k)
                if (bits_[c][k] != 0) return false;
        return true;
    }

private:
    int8_t bits_[4][64]; // the point transform each coefficient was left at; -1 before its first scan
};

// The fewest bits a Huffman-coded scan of `blocks` blocks takes, every
// Huffman code being one bit at least. A sequential scan codes all of a
// block: a DC code, and an end-of-block code or its last coefficient's.
// A progressive scan of DC coefficients (spectral start 0) codes a
// difference for every block, or a refining bit. A progressive scan of AC
// coefficients passes over blocks in end-of-band runs: a run of 2^n to
// 2^(n+1) - 1 blocks takes a code and n bits of its length, and none is
// longer than 32767, so no bits go further than 15 for 32767 blocks.
uint64_t leastScanBits(uint8_t frame, int spectralStart, uint64_t blocks) {
    if (frame != 0xc2) return 2 * blocks;
    if (spectralStart == 0) return blocks;
    return (blocks * 15 + 32766) / 32767;
}

// The work of an arithmetic-coded frame. An arithmetic-coded scan of zeros
// takes about two bytes whatever its blocks, so JPEG's progression alone
// lets a few kilobytes make a decoder visit every block 14 times for each
// coefficient (896 scans of a flat 16384 x 16384 grey frame in 10.8 KB held
// one four minutes). So the blocks a frame's scans visit, all together, may
// pass arithmeticFreePasses passes over the frame only by
// arithmeticVisitsPerByte for each byte of their data other than zeros. The
// passes: cjpeg's scripts make 10 scans at most and jpegtran's 100, and a
// scan is a pass at most, so whatever picture they code, however flat, reads
// (cjpeg's progressive flat 16384 x 16384 grey is 6 passes in 207 bytes,
// jpegtran's 100 scans of it 100 passes in 1,908). The bytes: real encoders'
// files of more passes visit far fewer than 4096 blocks a byte (libjpeg's
// 127 and 379 scans over a smooth sky about 1,470 and 1,120), files that
// cost minutes far more (about 14,000 a byte for 896 scans of a picture as
// large as 548 KB plausibly hold, 88,000 for 3,542 scans of 8192 x 8192 CMYK
// in 42 KB, 350,000 for the grey one above). And a Huffman-coded frame,
// whose scans take bits for their blocks, visits at most about 4,600 blocks
// a byte (every coefficient of a flat picture alone from point transform
// 13): an arithmetic-coded file may make about as many visits as a
// Huffman-coded one of its bytes may. Its visits cost more, so at the bound
// it costs 1.3 to 2.4 times such a file's decoding (928 KB: 293 s).
constexpr uint64_t arithmeticFreePasses = 100;
constexpr uint64_t arithmeticVisitsPerByte = 4096;
// Work that costs little whatever the bytes: about two seconds of the
// system decoder's visits at their dearest (a frame at the bound above
// decodes some 13 million visits a second), so that long scripts over
// small or flat pictures read (libjpeg's 127 scans over a flat 640 x 480
// grey take 2,264 bytes).
constexpr uint64_t arithmeticFreeVisits = uint64_t(1) << 25;

void checkArithmeticWork(const JpegFrame& frame, int scans, uint64_t visits, uint64_t bytes) {
    const uint64_t pass = frame.passBlocks();
    if (visits <= arithmeticFreeVisits || visits <= arithmeticFreePasses * pass ||
        visits <= arithmeticVisitsPerByte * bytes)
        return;
    throw CodecError("jpeg : " + sizeText(frame.width, frame.height) + " pixels: its " + std::to_string(scans) +
                     " scans visit " + std::to_string(visits) + " blocks of 8 x 8, more than " +
                     std::to_string(arithmeticFreeVisits) + ", " + std::to_string(arithmeticFreePasses) +
                     " passes over the frame's " + std::to_string(pass) + " and " +
                     std::to_string(arithmeticVisitsPerByte) + " times the " + std::to_string(bytes) +
                     " bytes of their data other than zeros: more work than an arithmetic-coded file plausibly "
                     "holds");
}

// Where the entropy-coded data that starts at `at` ends: at the next
// marker, restart markers and stuffed zero bytes being part of the data.
size_t entropyCodedEnd(const uint8_t* data, size_t size, size_t at) {
    while (at < size) {
        const void* found = std::memchr(data + at, 0xff, size - at);
        if (!found) break;
        const size_t mark = size_t(static_cast<const uint8_t*>(found) - data);
        if (mark + 1 >= size) break;
        const uint8_t next = data[mark + 1];
        if (next != 0 && (next < 0xd0 || next > 0xd7)) return mark;
        at = mark + 2;
    }
    return size;
}

CodecError tooFewScanBytes(const JpegFrame& frame, const std::string& what, uint64_t bytes, uint64_t blocks,
                           uint64_t bits) {
    return CodecError("jpeg : the file holds too little data for " + sizeText(frame.width, frame.height) +
                      " pixels: " + what + " " + std::to_string(bytes) + " bytes, too few for " +
                      std::to_string(blocks) + " blocks of 8 x 8 at " + std::to_string(bits) + " bit" +
                      (bits == 1 ? "" : "s") + " a block at least");
}

// Reads the frame header's payload into `frame`.
void readFrame(uint8_t code, const uint8_t* p, size_t length, JpegFrame& frame, JpegHeader& header) {
    if (length < 6 || length < 6 + size_t(p[5]) * 3) throw CodecError("jpeg : the frame header is cut short");
    frame.code = code;
    header.precision = p[0];
    header.height = frame.height = be16(p + 1);
    header.width = frame.width = be16(p + 3);
    header.components = frame.count = p[5];
    if (header.width == 0 || header.height == 0)
        throw CodecError("jpeg : bad picture size " + sizeText(header.width, header.height));
    if (header.components != 1 && header.components != 3 && header.components != 4)
        throw CodecError("jpeg : pictures of " + std::to_string(header.components) + " components are not read");
    for (int c = 0; c < frame.count; ++c) {
        frame.ids[c] = p[6 + 3 * c];
        frame.h[c] = p[7 + 3 * c] >> 4;
        frame.v[c] = p[7 + 3 * c] & 15;
        if (frame.h[c] < 1 || frame.h[c] > 4 || frame.v[c] < 1 || frame.v[c] > 4)
            throw CodecError("jpeg : bad sampling factors");
        frame.maxH = std::max(frame.maxH, frame.h[c]);
        frame.maxV = std::max(frame.maxV, frame.v[c]);
    }
}

// The blocks a scan codes: the blocks of a component scanned alone, the
// units' blocks of components interleaved.
uint64_t scanBlocks(const JpegFrame& frame, const JpegScanHeader& scan) {
    uint64_t blocks = 0;
    for (int i = 0; i < scan.count; ++i) {
        const int c = scan.components[i];
        blocks += scan.count == 1 ? frame.blocks(c) : frame.interleavedBlocks(c);
    }
    return blocks;
}

// Holds a Huffman-coded scan of `blocks` blocks, with `bytes` of
// entropy-coded data, to the bits its blocks take.
void checkScanBits(const JpegFrame& frame, const JpegScanHeader& scan, uint64_t blocks, uint64_t bytes) {
    const uint64_t bits = leastScanBits(frame.code, scan.start, blocks);
    if (bytes * 8 >= bits) return;
    if (frame.code == 0xc2 && scan.start != 0)
        throw CodecError("jpeg : the file holds too little data for " + sizeText(frame.width, frame.height) +
                         " pixels: " + scan.name() + " holds " + std::to_string(bytes) +
                         " bytes, too few for the end-of-band runs over its " + std::to_string(blocks) +
                         " blocks of 8 x 8, 15 bits for 32767 blocks at least");
    throw tooFewScanBytes(frame, scan.name() + " holds", bytes, blocks, bits / blocks);
}

// The bits a BMP pixel may take: those of the core header, or of the
// others.
bool validBmpBits(int bits, bool core) {
    switch (bits) {
    case 1: case 4: case 8: case 24: return true;
    case 2: case 16: case 32: return !core;
    default: return false;
    }
}

// The name of a BMP coding the reader does not decode, or null.
const char* unreadBmpCoding(uint32_t compression, bool os2) {
    switch (compression) {
    case 0: case 1: case 2: return nullptr;
    case 3: return os2 ? "Huffman 1D" : nullptr;
    case 4: return os2 ? "RLE24" : "JPEG";
    case 5: return "PNG";
    case 6: return os2 ? "an unknown coding" : nullptr; // bit fields with alpha, rows stored
    default: return "an unknown coding";
    }
}

// The digits of a count that may pass 64 bits.
std::string decimal(unsigned __int128 value) {
    std::string text;
    do {
        text.insert(text.begin(), char('0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

int pngChannels(int colourType) {
    switch (colourType) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool validPngDepth(int colourType, int depth) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// What libjpeg reads a frame's colours as, from the markers seen before
// the first scan and then the ids.
JpegColours coloursOf(const JpegFrame& frame, bool jfif, bool adobe, int transform) {
    if (frame.count == 1) return JpegColours::grey;
    if (frame.count == 3) {
        if (jfif) return JpegColours::yCbCr;
        if (adobe) return transform == 0 ? JpegColours::rgb : JpegColours::yCbCr;
        const bool rgb = frame.ids[0] == 'R' && frame.ids[1] == 'G' && frame.ids[2] == 'B';
        return rgb ? JpegColours::rgb : JpegColours::yCbCr;
    }
    return adobe && transform != 0 ? JpegColours::ycck : JpegColours::cmyk;
}

// The ids that name each component of a frame by its colours.
const uint8_t* idsNaming(JpegColours colours) {
    static const uint8_t ycc[] = {1, 2, 3, 4}, rgb[] = {'R', 'G', 'B'}, cmyk[] = {'C', 'M', 'Y', 'K'};
    switch (colours) {
    case JpegColours::rgb: return rgb;
    case JpegColours::cmyk: return cmyk;
    default: return ycc;
    }
}

} // namespace

void nameJpegComponents(uint8_t* data, size_t size, const JpegHeader& header) {
    for (const JpegIdByte& id : header.decoderIds)
        if (id.offset < size) data[id.offset] = id.id;
}

bool walkJpegSegments(const uint8_t* data, size_t size, const JpegSegmentVisit& visit) {
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) throw CodecError("jpeg : not a JPEG file");
    size_t at = 2;
    // Each segment: a marker (0xff, code, with any number of 0xff fill bytes
    // before the code) and a big-endian length that counts itself. Stray
    // bytes before a marker are passed over, as decoders pass them.
    for (;;) {
        while (at < size && data[at] != 0xff) ++at;
        while (at < size && data[at] == 0xff) ++at;
        if (at >= size) throw CodecError("jpeg : the file ends before the picture data");
        const uint8_t code = data[at++];
        if (code == 0xda || code == 0xd9) return false; // start of scan, end of image
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) continue; // markers without a length
        if (size - at < 2) throw CodecError("jpeg : the file ends inside a segment");
        const size_t length = be16(data + at);
        if (length < 2 || length > size - at) throw CodecError("jpeg : a segment runs past the end of the file");
        if (visit(code, data + at + 2, length - 2)) return true;
        at += length;
    }
}

// Walks the segments and scans of the file: the frame header is read, each
// scan's header is held to the frame's progression, and the entropy-coded
// bytes after it are counted up to the marker that ends them. A
// Huffman-coded picture must hold the least bits its blocks take, scan by
// scan and in all: every component of a sequential frame is coded once, 2
// bits a block at least, and every component of a progressive frame has a
// first scan of DC coefficients, a bit a block. A frame of another coding
// is held to what its file, and then its scans' data, plausibly hold. The
// walk ends at the end of the image or of the file, or at a segment cut
// short after the frame header, a file cut short decoding as far as it
// goes.
JpegHeader readJpegHeader(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) throw CodecError("jpeg : not a JPEG file");
    JpegHeader header;
    JpegFrame frame;
    JpegProgression progression;
    uint64_t scanBytes = 0, visits = 0;
    int scans = 0;
    size_t at = 2;
    // The markers libjpeg reads the colours from, before the first scan;
    // where the frame header names its components, and which component
    // each scan's selector names.
    bool jfif = false, adobe = false;
    int transform = 0;
    size_t frameIds = 0;
    std::vector<std::pair<size_t, int>> selectors;
    for (;;) {
        while (at < size && data[at] != 0xff) ++at;
        while (at < size && data[at] == 0xff) ++at;
        if (at >= size) {
            if (!frame.code) throw CodecError("jpeg : the file ends before the picture data");
            break;
        }
        const uint8_t code = data[at++];
        if (code == 0xd9) {
            header.endMarker = true;
            break;
        }
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) continue;
        const size_t length = size - at < 2 ? 0 : be16(data + at);
        if (length < 2 || length > size - at) {
            if (frame.code) break;
            throw CodecError(size - at < 2 ? "jpeg : the file ends inside a segment"
                                           : "jpeg : a segment runs past the end of the file");
        }
        const uint8_t* payload = data + at + 2;
        at += length;
        if (code == 0xda) {
            if (!frame.code) break;
            const JpegScanHeader scan = readScanHeader(frame, scans++, payload, length - 2);
            progression.check(frame, scan);
            for (int i = 0; i < scan.count; ++i)
                selectors.emplace_back(size_t(payload - data) + 1 + 2 * size_t(i), scan.components[i]);
            const size_t end = entropyCodedEnd(data, size, at);
            const uint64_t blocks = scanBlocks(frame, scan);
            if (isHuffmanDct(frame.code)) checkScanBits(frame, scan, blocks, end - at);
            visits += blocks;
            // An arithmetic decoder takes zeros past the end of a scan's
            // data (at its marker), so zero bytes give it no more than the
            // data's end would, wherever they lie: only the other bytes
            // count.
            scanBytes += isArithmetic(frame.code) ? uint64_t(end - at) - uint64_t(std::count(data + at, data + end, 0))
                                                  : uint64_t(end - at);
            at = end;
        } else if (code == 0xe0 && !scans && length - 2 >= 14 && std::memcmp(payload, "JFIF", 5) == 0) {
            jfif = true;
        } else if (code == 0xee && !scans && length - 2 >= 12 && std::memcmp(payload, "Adobe", 5) == 0) {
            adobe = true;
            transform = payload[11];
        } else if (isFrameHeader(code) && !frame.code) {
            readFrame(code, payload, length - 2, frame, header);
            frameIds = size_t(payload - data) + 6;
            // Other codings can give a flat picture of any size in a few
            // bytes: arithmetic coding (cjpeg writes 20000 x 20000 grey in
            // 128 bytes), so no ratio tells a picture from junk. The decoder
            // makes a byte a sample of every component (CMYK and YCCK:
            // four). Held to the whole file here, and to its scans' data
            // once they are walked.
            if (!isHuffmanDct(code))
                requirePlausibleSize("jpeg", frame.width, frame.height, uint64_t(frame.count), size);
        }
    }
    if (!frame.code) throw CodecError("jpeg : no frame header before the picture data");
    header.colours = coloursOf(frame, jfif, adobe, transform);
    header.complete = progression.complete(frame);
    const uint8_t* names = idsNaming(header.colours);
    for (int c = 0; c < frame.count; ++c)
        header.decoderIds.push_back({frameIds + 3 * size_t(c), frame.count == 1 ? frame.ids[0] : names[c]});
    for (const auto& [offset, c] : selectors)
        header.decoderIds.push_back({offset, frame.count == 1 ? frame.ids[0] : names[c]});
    if (isHuffmanDct(frame.code)) {
        uint64_t blocks = 0;
        for (int c = 0; c < frame.count; ++c) blocks += frame.blocks(c);
        const uint64_t bits = leastScanBits(frame.code, 0, blocks);
        if (scanBytes * 8 < bits) throw tooFewScanBytes(frame, "its scans hold", scanBytes, blocks, bits / blocks);
    } else {
        // Segments around the scans (comments, bytes after the end of the
        // image) give no pixel.
        requirePlausibleSize("jpeg", frame.width, frame.height, uint64_t(frame.count), size, scanBytes);
        if (isArithmetic(frame.code)) checkArithmeticWork(frame, scans, visits, scanBytes);
    }
    return header;
}

PngHeader readPngHeader(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) throw CodecError("png : not a PNG file");
    // Each chunk: a big-endian length of its data, four letters of type,
    // the data and a check sum.
    if (size < 8 + 8 + 13) throw CodecError("png : the file ends inside its header");
    if (be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        throw CodecError("png : the file does not start with its header chunk");
    const uint8_t* ihdr = data + 16;
    PngHeader header;
    header.width = be32(ihdr);
    header.height = be32(ihdr + 4);
    header.bitDepth = ihdr[8];
    header.colourType = ihdr[9];
    constexpr int64_t sideLimit = std::numeric_limits<int32_t>::max();
    if (header.width == 0 || header.height == 0 || header.width > sideLimit || header.height > sideLimit)
        throw CodecError("png : bad picture size " + sizeText(header.width, header.height));
    if (!validPngDepth(header.colourType, header.bitDepth))
        throw CodecError("png : bad bit depth " + std::to_string(header.bitDepth) + " for colour type " +
                         std::to_string(header.colourType));
    if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        throw CodecError("png : unknown compression, filter or interlace method");

    double dataBytes = 0;
    std::vector<uint8_t> alphas;
    for (size_t at = 8 + 8 + 13 + 4; at <= size && size - at >= 8;) {
        const uint32_t length = be32(data + at);
        const uint8_t* type = data + at + 4;
        at += 8;
        if (length > 0x7fffffffu) throw CodecError("png : bad chunk length " + std::to_string(length));
        const uint8_t* chunk = data + at;
        const size_t available = std::min<size_t>(length, size - at);
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0) dataBytes += double(available);
        if (std::memcmp(type, "PLTE", 4) == 0 && header.palette.empty())
            for (size_t i = 0; i + 3 <= available && i < 256 * 3; i += 3)
                header.palette.push_back(0xff000000u | uint32_t(chunk[i]) << 16 | uint32_t(chunk[i + 1]) << 8 |
                                         chunk[i + 2]);
        if (std::memcmp(type, "tRNS", 4) == 0) {
            header.transparency = true;
            alphas.assign(chunk, chunk + available);
        }
        if (length > size - at) break; // cut short: what is there counts
        at += length + 4;
    }
    if (header.colourType == 3)
        for (size_t i = 0; i < std::min(alphas.size(), header.palette.size()); ++i)
            header.palette[i] = (header.palette[i] & 0xffffffu) | uint32_t(alphas[i]) << 24;

    const double pixelBytes = double(header.width) * double(header.height) *
                              (pngChannels(header.colourType) * header.bitDepth) / 8.0;
    if (pixelBytes > (dataBytes + 64) * 1032) throw tooLittleData("png", header.width, header.height);
    return header;
}

BmpHeader readBmpHeader(const uint8_t* data, size_t size) {
    if (size < 18 || data[0] != 'B' || data[1] != 'M') throw CodecError("bmp : not a BMP file");
    const uint32_t infoBytes = le32(data + 14);
    BmpHeader header;
    header.dataOffset = le32(data + 10);
    int64_t height = 0;
    if (infoBytes == 12) { // core header: 16-bit sides
        if (size < 14 + 12) throw CodecError("bmp : the file ends inside its header");
        header.width = le16(data + 18);
        height = le16(data + 20);
        header.bitCount = int(le16(data + 24));
        header.paletteEntryBytes = 3;
    } else if (infoBytes == 16 || infoBytes >= 40) {
        const size_t needed = 14 + std::min<uint32_t>(infoBytes, 40);
        if (size < needed) throw CodecError("bmp : the file ends inside its header");
        header.width = int32_t(le32(data + 18));
        height = int32_t(le32(data + 22));
        header.bitCount = int(le16(data + 28));
        header.compression = infoBytes >= 40 ? le32(data + 30) : 0;
        header.paletteCount = infoBytes >= 40 ? le32(data + 46) : 0;
    } else {
        throw CodecError("bmp : unknown info header of " + std::to_string(infoBytes) + " bytes");
    }
    // A negative height stores the rows from the top.
    header.topDown = height < 0;
    header.height = height < 0 ? -height : height;
    if (header.width <= 0 || header.height == 0 || header.height > std::numeric_limits<int32_t>::max())
        throw CodecError("bmp : bad picture size " + sizeText(header.width, height));
    header.paletteOffset = 14 + size_t(infoBytes);

    // The pixels' bits the format has, and the codings the reader decodes:
    // stored rows, bit fields of 16 and 32 bits (with alpha too), and runs of 8 and 4-bit
    // indices. Others are refused here, before any picture is made for
    // them: JPEG and PNG inside (compression 4 and 5), and OS/2's Huffman
    // and 24-bit runs (compression 3 and 4 of its header of 64 bytes).
    const bool os2 = infoBytes == 64;
    if (!validBmpBits(header.bitCount, infoBytes == 12))
        throw CodecError("bmp : pixels of " + std::to_string(header.bitCount) + " bits; a BMP's pixels take " +
                         (infoBytes == 12 ? "1, 4, 8 or 24" : "1, 2, 4, 8, 16, 24 or 32"));
    if (const char* coding = unreadBmpCoding(header.compression, os2))
        throw CodecError("bmp : pictures coded as " + std::string(coding) + " (compression " +
                         std::to_string(header.compression) + ") are not read");
    if (header.compression == 3 && header.bitCount != 16 && header.bitCount != 32)
        throw CodecError("bmp : bit fields of " + std::to_string(header.bitCount) +
                         "-bit pixels are not read; bit fields take 16 or 32 bits");
    if ((header.compression == 3 || header.compression == 6) && infoBytes >= 40) {
        // Red, green and blue, and alpha in the headers that have room for
        // it (56 bytes and more) or under compression 6.
        const size_t count = infoBytes >= 56 || header.compression == 6 ? 4 : 3;
        if (size >= 54 + 4 * count)
            for (size_t i = 0; i < count; ++i) header.masks[i] = le32(data + 54 + 4 * i);
    }

    if (!header.runLength()) {
        // Rows stored as they are: every row padded to 4 bytes (the last
        // one's padding may be left out), all of them in the file after the
        // data offset. Compared row by row: the whole can pass 64 bits.
        const uint64_t bits = uint64_t(header.width) * uint64_t(header.bitCount);
        const uint64_t rowBytes = (bits + 31) / 32 * 4, lastRow = (bits + 7) / 8;
        const uint64_t held = size > header.dataOffset ? size - header.dataOffset : 0;
        const uint64_t before = uint64_t(header.height - 1);
        if (lastRow > held || (before != 0 && rowBytes > (held - lastRow) / before)) {
            const unsigned __int128 rows = static_cast<unsigned __int128>(rowBytes) * before + lastRow;
            throw CodecError("bmp : the file holds " + std::to_string(held) + " bytes of rows, too few for the " +
                             decimal(rows) + " of " + sizeText(header.width, header.height) + " pixels of " +
                             std::to_string(header.bitCount) + " bits");
        }
    } else {
        // Run-length pictures are delivered as RGB. The codes' own end is
        // held to the same rule by the walk over them (codec/bmp_runs.h).
        requirePlausibleSize("bmp", header.width, header.height, 3, size);
    }
    return header;
}

} // namespace hsimageio::codec
