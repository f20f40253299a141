/*
 * Codes and decodes picture data in LZW, Deflate, PackBits and SGI Log, the last on 32-bit values
 * split into byte planes. A decoder is told how much to deliver, stops once it has that much, and
 * throws CodecError when the data run out first; the room it reserves at the start is bounded by
 * the length of the data, not just by the caller's figure. DeflateStream works in steps: bytes are
 * added, the strategy may change or a block end between them, and finish(true) comes last, with
 * zlib's output passing through chunk_ to the end of out_.
 */
#include "tiff_compression.h"

#include "kept_blocks.h"
#include "kept_deflate.h"

#include "codec_error.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

namespace hsimageio::codec {
namespace {

constexpr unsigned lzwClear = 256;
constexpr unsigned lzwEnd = 257;
constexpr unsigned lzwFirst = 258;
constexpr unsigned lzwLimit = 4096;

[[noreturn]] void endsEarly(const char* name) { throw CodecError(std::string(name) + " data ends early"); }

} // namespace

// --- LZW ----------------------------------------------------------------------------

std::vector<uint8_t> lzwDecode(const uint8_t* data, size_t length, size_t expected) {
    // Codes are read here from the high bit down, so a stream that opens with the clear code
    // starts with byte 0x80. Packed from the low bit up, the same code gives 0 and then a byte
    // with its lowest bit set.
    if (length >= 2 && data[0] == 0 && (data[1] & 1)) throw CodecError("old-style LZW data is not supported");
    std::vector<uint8_t> out;
    out.reserve(std::min(expected, length * 64 + 64));
    // Each code is its prefix code plus one byte; strings are walked back
    // from their last byte.
    std::vector<uint16_t> prefix(lzwLimit);
    std::vector<uint8_t> suffix(lzwLimit), first(lzwLimit);
    std::vector<uint16_t> lengthOf(lzwLimit);
    for (unsigned c = 0; c < 256; ++c) {
        suffix[c] = first[c] = uint8_t(c);
        lengthOf[c] = 1;
    }
    unsigned bits = 9, next = lzwFirst;
    int previous = -1;
    uint64_t bitPosition = 0;
    const uint64_t totalBits = uint64_t(length) * 8;
    // Writes a code's string from its last byte to its first, following prefix. Bytes past
    // expected are walked over but not stored: of a 5-byte string with room for 3, k = 4 and 3
    // only move c, and k = 2, 1, 0 store.
    auto emit = [&](unsigned code) {
        const size_t size = lengthOf[code];
        const size_t start = out.size();
        const size_t kept = std::min(size, expected - start);
        out.resize(start + kept);
        unsigned c = code;
        for (size_t k = size; k-- > 0;) {
            if (k < kept) out[start + k] = suffix[c];
            c = prefix[c];
        }
    };
    while (out.size() < expected) {
        if (bitPosition + bits > totalBits) endsEarly("LZW");
        unsigned code = 0;
        for (unsigned b = 0; b < bits; ++b, ++bitPosition)
            code = code << 1 | ((data[bitPosition >> 3] >> (7 - (bitPosition & 7))) & 1);
        if (code == lzwEnd) endsEarly("LZW");
        if (code == lzwClear) {
            bits = 9;
            next = lzwFirst;
            previous = -1;
            continue;
        }
        // The first code after a clear has no predecessor to extend, so it must be a plain byte
        // and adds no entry.
        if (previous < 0) {
            if (code > 255) throw CodecError("LZW data is corrupt");
            emit(code);
            previous = int(code);
            continue;
        }
        // A code equal to next names the entry about to be made: after byte 97, code 258 is 97 97,
        // the previous string plus its own first byte. Anything higher refers to a string that
        // cannot exist yet.
        if (code > next || (code == next && next >= lzwLimit)) throw CodecError("LZW data is corrupt");
        if (next < lzwLimit) {
            prefix[next] = uint16_t(previous);
            first[next] = first[previous];
            suffix[next] = code == next ? first[previous] : first[code];
            lengthOf[next] = uint16_t(lengthOf[previous] + 1);
            ++next;
        }
        emit(code);
        previous = int(code);
        // Widens one entry before the numbers need it: with next at 511 the following code is read
        // with 10 bits, though 511 still fits in 9.
        if (next + 1 >= (1u << bits) && bits < 12) ++bits;
    }
    return out;
}

namespace {

class BitWriter {
public:
    // The code must fit in bits, as it is ORed in unmasked. Fewer than 8 bits stay pending; those
    // already written remain above count_ and are dropped by the cast.
    void put(unsigned code, unsigned bits) {
        accumulator_ = accumulator_ << bits | code;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out.push_back(uint8_t(accumulator_ >> count_));
        }
    }
    void flush() {
        if (count_) out.push_back(uint8_t(accumulator_ << (8 - count_)));
        count_ = 0;
    }
    std::vector<uint8_t> out;

private:
    uint64_t accumulator_ = 0;
    unsigned count_ = 0;
};

} // namespace

// Greedy matching: current is the code of the longest known string so far, and it is written only
// when that string plus the next byte is not in the table, which then gains it. Entries are keyed
// by code and byte, so whole strings are not stored.
std::vector<uint8_t> lzwEncode(const uint8_t* data, size_t length) {
    BitWriter writer;
    unsigned bits = 9, next = lzwFirst;
    std::unordered_map<uint32_t, uint16_t> table;
    writer.put(lzwClear, bits);
    if (length == 0) {
        writer.put(lzwEnd, bits);
        writer.flush();
        return writer.out;
    }
    unsigned current = data[0];
    for (size_t i = 1; i < length; ++i) {
        const uint32_t key = current << 8 | data[i];
        auto found = table.find(key);
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.put(current, bits);
        table.emplace(key, uint16_t(next));
        ++next;
        // The decoder adds its entry one code later and widens one code
        // early, so both change width at the same point of the stream.
        if (next == lzwLimit - 2) {
            writer.put(lzwClear, bits);
            table.clear();
            next = lzwFirst;
            bits = 9;
        } else if (next > (1u << bits) - 1) {
            ++bits;
        }
        current = data[i];
    }
    writer.put(current, bits);
    // The decoder adds an entry for this last code too, so the width has to follow once more
    // before the end code: when next goes from 511 to 512, the end code takes 10 bits.
    ++next;
    if (next > (1u << bits) - 1 && bits < 12) ++bits;
    writer.put(lzwEnd, bits);
    writer.flush();
    return writer.out;
}

// --- Deflate ------------------------------------------------------------------------

std::vector<uint8_t> deflateDecode(const uint8_t* data, size_t length, size_t expected) {
    // Room is reserved first for what ordinary data gives from its bytes,
    // then, once that came out whole, for all that they can give (Deflate's
    // 1032:1), and the bytes are inflated into it a piece at a time: only
    // what has been inflated is ever written, so a strip that is sound and
    // then junk fails having written no more than its sound part, however
    // much its strip claims, and the data of a flat strip are not copied.
    constexpr size_t piece = size_t(1) << 18;
    // A strip of 1000 bytes that claims 10,000,000 is held to 1,032,064.
    const size_t most = std::min(expected, length * 1032 + 64);
    std::vector<uint8_t> out;
    out.reserve(std::min(most, std::max(length * 4, size_t(1) << 20)));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw CodecError("Deflate decoder cannot start");
    stream.next_in = const_cast<Bytef*>(data);
    size_t produced = 0;
    size_t inputLeft = length;
    int result = Z_OK;
    while (produced < expected) {
        if (produced == out.capacity()) {
            // The data have given all that their bytes can, and the strip
            // asks for more: no sound stream gets here.
            if (produced >= most) throw CodecError("Deflate data is corrupt");
            out.reserve(most);
        }
        // Never above the capacity, so the resize below does not move the bytes, and at least 1,
        // so inflate has room to make progress.
        const size_t room = std::min({out.capacity() - produced, expected - produced, piece});
        out.resize(produced + room);
        stream.next_out = out.data() + produced;
        stream.avail_out = uInt(room);
        const size_t feed = std::min<size_t>(inputLeft, std::numeric_limits<uInt>::max());
        stream.avail_in = uInt(feed);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        out.resize(produced);
        inputLeft -= feed - stream.avail_in;
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) break;
        // Input used up is not yet the end, as inflate may still hold output; only a call that
        // gets nowhere with no input left ends the loop.
        if (result == Z_BUF_ERROR && inputLeft == 0) break;
    }
    inflateEnd(&stream);
    // The last status counts only when bytes are missing: a strip that has delivered expected is
    // returned whatever follows in its data. A stream that ends in good order but short is
    // reported as ending early.
    if (produced < expected) {
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR)
            throw CodecError("Deflate data is corrupt");
        endsEarly("Deflate");
    }
    return out;
}

std::vector<uint8_t> deflateEncode(const uint8_t* data, size_t length) {
    uLongf size = compressBound(uLong(length));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data, uLong(length), 6) != Z_OK) throw CodecError("Deflate encoder failed");
    out.resize(size);
    return out;
}

// zlib's internal state points back at its z_stream, so the stream lives on the heap and keeps one
// address until deflateEnd.
struct DeflateStream::State {
    z_stream stream{};
};

DeflateStream::DeflateStream(std::vector<uint8_t>& out, size_t expected, int level, bool raw, int strategy)
    : out_(out), chunk_(32 * 1024), level_(level), state_(new State) {
    // Window bits of 15 wrap the data in the zlib header and checksum, and -15 leaves both out.
    // The state is freed by hand on failure because the destructor does not run for a constructor
    // that throws.
    if (deflateInit2(&state_->stream, level, Z_DEFLATED, raw ? -15 : 15, 8, strategy) != Z_OK) {
        delete state_;
        throw CodecError("Deflate encoder failed");
    }
    out_.reserve(out_.size() + compressBound(uLong(std::min<size_t>(expected, std::numeric_limits<uLong>::max() / 2))));
}

DeflateStream::~DeflateStream() {
    deflateEnd(&state_->stream);
    delete state_;
}

void DeflateStream::add(const uint8_t* data, size_t length) {
    while (length) {
        const size_t piece = std::min<size_t>(length, 1u << 30);
        run(data, piece, Z_NO_FLUSH);
        data += piece;
        length -= piece;
    }
}

void DeflateStream::preferLiterals(unsigned chainLimit) {
    // zlib's own match search settings of the level (good, lazy, nice,
    // chain), with the chain cut to the limit.
    static const int settings[10][4] = {{0, 0, 0, 0},      {4, 4, 8, 4},       {4, 5, 16, 8},
                                        {4, 6, 32, 32},    {4, 4, 16, 16},     {8, 16, 32, 32},
                                        {8, 16, 128, 128}, {8, 32, 128, 256},  {32, 128, 258, 1024},
                                        {32, 258, 258, 4096}};
    const int level = level_ < 0 ? 6 : std::min(level_, 9);
    // At level 6 the chain of 128 drops to 16 for a limit of 16 and stays 128 for a limit of 500;
    // a limit of 0 counts as 1. Level 0 stores without searching, so it is not tuned.
    const int* s = settings[level];
    params(Z_FILTERED);
    if (level > 0 && deflateTune(&state_->stream, s[0], s[1], s[2], std::min(s[3], int(std::max(1u, chainLimit)))) != Z_OK)
        throw CodecError("Deflate encoder failed");
}

void DeflateStream::huffmanOnly() { params(Z_HUFFMAN_ONLY); }

void DeflateStream::runsOnly() { params(Z_RLE); }

namespace {

// The size of the bytes deflated at the level and strategy, through a kept
// stream into kept room.
size_t deflatedSize(const uint8_t* data, size_t length, int level, int strategy) {
    std::vector<uint8_t> out = takeVector();
    uLongf size = compressBound(uLong(length));
    out.resize(size);
    const int status = helio_kept_deflate(out.data(), &size, data, uLong(length), level, strategy);
    giveVector(std::move(out));
    if (status != Z_OK) throw CodecError("Deflate encoder failed");
    return size_t(size);
}

} // namespace

// Deflates everything twice at level 6 and compares only the sizes; a tie counts in favour of
// runs.
bool runsAsSmall(const uint8_t* data, size_t length) {
    return deflatedSize(data, length, 6, Z_RLE) <= deflatedSize(data, length, 6, Z_DEFAULT_STRATEGY);
}

void DeflateStream::params(int strategy) {
    // A change of strategy may end a block: its bytes go out here.
    z_stream& stream = state_->stream;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = chunk_.data();
    stream.avail_out = uInt(chunk_.size());
    const int status = deflateParams(&stream, level_ < 0 ? 6 : std::min(level_, 9), strategy);
    if (status != Z_OK && status != Z_BUF_ERROR) throw CodecError("Deflate encoder failed");
    out_.insert(out_.end(), chunk_.data(), chunk_.data() + (chunk_.size() - stream.avail_out));
    if (stream.avail_out == 0) run(nullptr, 0, Z_BLOCK);
}

// The block ends without padding to a whole byte, so up to 7 of its bits can stay in zlib until
// more is written.
void DeflateStream::endBlock() { run(nullptr, 0, Z_BLOCK); }

// With last the stream is closed and takes no more bytes. Otherwise an empty stored block brings
// the output to a byte boundary, so that out_ holds everything added so far and more may follow.
void DeflateStream::finish(bool last) { run(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH); }

void DeflateStream::run(const uint8_t* data, size_t length, int flush) {
    z_stream& stream = state_->stream;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    for (;;) {
        stream.next_out = chunk_.data();
        stream.avail_out = uInt(chunk_.size());
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) throw CodecError("Deflate encoder failed");
        out_.insert(out_.end(), chunk_.data(), chunk_.data() + (chunk_.size() - stream.avail_out));
        // Room left in the chunk shows that zlib had nothing more to give; a finish instead needs
        // Z_STREAM_END. Output that exactly fills the chunk costs one more call, which may answer
        // Z_BUF_ERROR with no bytes, and so only Z_STREAM_ERROR throws above.
        if (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out > 0) return;
    }
}

// --- PackBits -----------------------------------------------------------------------

std::vector<uint8_t> packBitsDecode(const uint8_t* data, size_t length, size_t expected) {
    std::vector<uint8_t> out;
    out.reserve(std::min(expected, length * 64 + 64));
    size_t at = 0;
    while (out.size() < expected) {
        if (at >= length) endsEarly("PackBits");
        // As a signed byte, 0 to 127 announces n + 1 literal bytes and -1 to -127 repeats the next
        // byte 1 - n times, so 0xFE gives three copies; -128 does nothing.
        const int n = int8_t(data[at++]);
        if (n >= 0) {
            const size_t run = std::min<size_t>(size_t(n) + 1, expected - out.size());
            if (length - at < run) endsEarly("PackBits");
            out.insert(out.end(), data + at, data + at + run);
            // May pass length when the run was cut to expected, but then out is full and the loop
            // ends before at is used again.
            at += size_t(n) + 1;
        } else if (n != -128) {
            if (at >= length) endsEarly("PackBits");
            const size_t run = std::min<size_t>(size_t(1 - n), expected - out.size());
            out.insert(out.end(), run, data[at++]);
        }
    }
    return out;
}

void packBitsEncodeRow(const uint8_t* data, size_t end, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < end) {
        size_t run = 1;
        while (i + run < end && run < 128 && data[i + run] == data[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literals up to the next run of three or more.
        size_t literal = 1;
        // A pair met among literals stays there: a b b c takes 5 bytes as one literal piece,
        // against 6 when cut around the pair. The cap of 128 keeps the count byte within 127.
        while (i + literal < end && literal < 128 &&
               !(i + literal + 2 < end && data[i + literal] == data[i + literal + 1] &&
                 data[i + literal] == data[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), data + i, data + i + literal);
        i += literal;
    }
}

// Each row is coded by itself, so no run or literal piece crosses into the next; the last row may
// be shorter.
std::vector<uint8_t> packBitsEncode(const uint8_t* data, size_t length, size_t rowBytes) {
    std::vector<uint8_t> out;
    out.reserve(length + length / 128 + length / std::max<size_t>(rowBytes, 1) + 16);
    for (size_t row = 0; row < length; row += rowBytes)
        packBitsEncodeRow(data + row, std::min(length, row + rowBytes) - row, out);
    return out;
}

// --- SGI Log ------------------------------------------------------------------------

std::vector<uint32_t> sgiLogDecode(const uint8_t* data, size_t length, size_t rows, size_t width,
                                   unsigned bytesPerValue) {
    if (rows && width > std::numeric_limits<size_t>::max() / 4 / rows) throw CodecError("SGI Log segment is too large");
    std::vector<uint32_t> out;
    out.reserve(std::min(rows * width, length * 64 + 64));
    size_t at = 0;
    for (size_t row = 0; row < rows; ++row) {
        // Every plane of a row takes at least two bytes per 129 pixels.
        if ((width - 1) / 129 + 1 > (length - at) / 2 / bytesPerValue + 1) endsEarly("SGI Log");
        const size_t start = out.size();
        // The zeroes matter because every plane ORs its byte in, the highest first: two-byte
        // values take shifts 8 and 0.
        out.resize(start + width, 0);
        uint32_t* values = out.data() + start;
        for (int shift = int(bytesPerValue - 1) * 8; shift >= 0; shift -= 8) {
            size_t i = 0;
            while (i < width) {
                if (at >= length) endsEarly("SGI Log");
                const unsigned code = data[at++];
                if (code >= 128) {
                    if (at >= length) endsEarly("SGI Log");
                    const uint32_t value = uint32_t(data[at++]) << shift;
                    size_t run = code - 126;
                    if (run > width - i) throw CodecError("SGI Log run passes the end of a row");
                    while (run--) values[i++] |= value;
                } else {
                    // A code of 0 adds no pixel but uses up its byte, so the loop still moves
                    // towards the end of the data.
                    if (code > width - i) throw CodecError("SGI Log run passes the end of a row");
                    if (code > length - at) endsEarly("SGI Log");
                    for (unsigned k = 0; k < code; ++k) values[i++] |= uint32_t(data[at++]) << shift;
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> sgiLogEncode(const uint32_t* values, size_t rows, size_t width, unsigned bytesPerValue) {
    std::vector<uint8_t> out;
    sgiLogEncodeRows(values, rows, width, bytesPerValue, out);
    return out;
}

void sgiLogEncodeRows(const uint32_t* values, size_t rows, size_t width, unsigned bytesPerValue,
                      std::vector<uint8_t>& out) {
    // Three equal bytes among literals save nothing as a run: its 2 bytes and the count byte of
    // the literals after it also make 3.
    constexpr size_t minimumRun = 4;
    std::vector<uint8_t> plane(width);
    for (size_t row = 0; row < rows; ++row) {
        const uint32_t* line = values + row * width;
        for (int shift = int(bytesPerValue - 1) * 8; shift >= 0; shift -= 8) {
            for (size_t i = 0; i < width; ++i) plane[i] = uint8_t(line[i] >> shift);
            size_t i = 0;
            while (i < width) {
                size_t run = 1;
                while (i + run < width && run < 129 && plane[i + run] == plane[i]) ++run;
                if (run >= minimumRun) {
                    // A run of 4 is written as 130 and the longest, 129, as 255; the decoder takes
                    // 126 off again.
                    out.push_back(uint8_t(128 + run - 2));
                    out.push_back(plane[i]);
                    i += run;
                    continue;
                }
                // The byte at i starts no long enough run, so it is taken unseen. Stopping at 127
                // keeps the count below 128, where the run codes begin.
                size_t literal = 1;
                while (i + literal < width && literal < 127) {
                    size_t ahead = 1;
                    while (i + literal + ahead < width && ahead < minimumRun &&
                           plane[i + literal + ahead] == plane[i + literal])
                        ++ahead;
                    if (ahead >= minimumRun) break;
                    ++literal;
                }
                out.push_back(uint8_t(literal));
                out.insert(out.end(), plane.begin() + ptrdiff_t(i), plane.begin() + ptrdiff_t(i + literal));
                i += literal;
            }
        }
    }
}

} // namespace hsimageio::codec
