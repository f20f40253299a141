#pragma once
// The TIFF compressions the codec reads and writes, each over one strip or
// tile. Decoders produce exactly the expected number of bytes, and fail with
// CodecError when the data ends or breaks before that; they never grow
// their output past it, so a hostile file cannot make them allocate more
// than its segment sizes ask for. Bytes past the end of the data are
// ignored, as libtiff does.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hsimageio::codec {

// TIFF LZW (most significant bit first, code widths 9 to 12 bits, the
// width growing one code early). Files of the old, LSB-first variant are
// refused.
std::vector<uint8_t> lzwDecode(const uint8_t* data, size_t length, size_t expected);
std::vector<uint8_t> lzwEncode(const uint8_t* data, size_t length);

// Deflate in a zlib stream (compression 8 and 32946).
std::vector<uint8_t> deflateDecode(const uint8_t* data, size_t length, size_t expected);
std::vector<uint8_t> deflateEncode(const uint8_t* data, size_t length);
// The same stream fed piece by piece, appended to `out` as it is made
// (room for about `expected` input bytes is reserved at once, not written).
// With `raw`, Deflate data alone at the level and zlib strategy given, which
// finish() may also end with a sync flush for another stream to continue.
class DeflateStream {
public:
    DeflateStream(std::vector<uint8_t>& out, size_t expected, int level = 6, bool raw = false, int strategy = 0);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    // Before the first add() or after endBlock(): matches of five bytes or less stay literals
    // (zlib's filtered strategy) and the search for a match looks at no
    // more than `chainLimit` earlier places. Pays on data of a predictor
    // with few distinct byte values, where Huffman codes alone beat short
    // matches, and keeps the search from walking long chains of them.
    void preferLiterals(unsigned chainLimit);
    // Before the first add() or after endBlock(): Huffman codes alone, no
    // search for matches (for bytes as good as random).
    void huffmanOnly();
    // Before the first add() or after endBlock(): runs of one byte value
    // alone (zlib's run-length strategy), no search for other matches.
    void runsOnly();
    void add(const uint8_t* data, size_t length);
    // Ends the current block: what follows gets Huffman codes of its own
    // and still refers back to what came before.
    void endBlock();
    // Ends the stream, or with `last` false the data so far at a byte.
    void finish(bool last = true);

private:
    void run(const uint8_t* data, size_t length, int flush);
    void params(int strategy);
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> chunk_;
    int level_;
    struct State;
    State* state_;
};

// Whether runs alone (DeflateStream::runsOnly) deflate `length` bytes, as a
// stream of their own, to no more than zlib's search at level 6: a trial on
// a strip's first rows before choosing how to code it. Any thread.
bool runsAsSmall(const uint8_t* data, size_t length);

// PackBits; the encoder packs each row on its own, as TIFF requires.
std::vector<uint8_t> packBitsDecode(const uint8_t* data, size_t length, size_t expected);
std::vector<uint8_t> packBitsEncode(const uint8_t* data, size_t length, size_t rowBytes);
void packBitsEncodeRow(const uint8_t* row, size_t length, std::vector<uint8_t>& out);
// The most bytes packBitsEncodeRow adds for a row of `length` bytes.
inline size_t packBitsBound(size_t length) { return length + length / 64 + 2; }

// SGI LogL and LogLuv (compression 34676): each row as byte planes of its
// pixel values, most significant plane first, each plane run-length coded.
// bytesPerValue is 2 (LogL) or 4 (LogLuv); values are in host order.
std::vector<uint32_t> sgiLogDecode(const uint8_t* data, size_t length, size_t rows, size_t width,
                                   unsigned bytesPerValue);
std::vector<uint8_t> sgiLogEncode(const uint32_t* values, size_t rows, size_t width, unsigned bytesPerValue);
void sgiLogEncodeRows(const uint32_t* values, size_t rows, size_t width, unsigned bytesPerValue,
                      std::vector<uint8_t>& out);

} // namespace hsimageio::codec
