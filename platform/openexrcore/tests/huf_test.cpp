// The core library's Huffman decoding of PIZ and DWA: the fast decoder
// (internal_huf_decompress) and the library's own plain one
// (exr_plain_huf_decompress), both against streams the library's own encoder
// wrote, then hostile streams and tables through the fast one.
//
// A stream is a 20-byte header (lowest and highest symbol, table bytes, bit
// count, a spare word, each 32-bit little-endian), the table of 6-bit code
// lengths (59-62 a short run of unused symbols, 63 a long one counted by the
// next 8 bits), then the codes. The highest symbol stands for "the previous
// value again, as often as the next 8 bits say".
//
// Every decode reads its input from bytes ending where an inaccessible page
// starts and writes into an output with guard values after it, so a read or
// a write past either ends the test.

#include <windows.h>

extern "C" {
#include <internal_huf.h>

exr_result_t exr_plain_huf_decompress(const uint8_t* compressed, uint64_t nCompressed, uint16_t* raw,
                                      uint64_t nRaw, void* spare, uint64_t sparebytes);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<uint16_t>;
using Decoder = exr_result_t (*)(const uint8_t*, uint64_t, uint16_t*, uint64_t, void*, uint64_t);

// Bytes copied to the end of a committed region, an inaccessible page after
// them.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes& bytes) : size_(bytes.size()) {
        const size_t page = 4096, span = (bytes.size() + page - 1) / page * page;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
        data_ = base_ + span - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_;
};

Bytes encode(const Values& values) {
    std::vector<uint8_t> spare(static_cast<size_t>(internal_exr_huf_compress_spare_bytes()));
    Bytes out(values.size() * 3 + 70000);
    uint64_t size = 0;
    EXPECT_EQ(internal_huf_compress(&size, out.data(), out.size(), values.data(), values.size(), spare.data(),
                                    spare.size()),
              EXR_ERR_SUCCESS);
    out.resize(size_t(size));
    return out;
}

struct Result {
    exr_result_t code;
    Values values;
};

constexpr uint16_t kGuard = 0xA5C3;

// Decodes count values; a write past them fails the test.
Result decode(Decoder decoder, const Bytes& bytes, size_t count) {
    static std::vector<uint8_t> spare(static_cast<size_t>(internal_exr_huf_decompress_spare_bytes()));
    const GuardedBytes in(bytes);
    Values out(count + 64, kGuard);
    Result r{decoder(in.data(), in.size(), out.data(), count, spare.data(), spare.size()), {}};
    EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(count), out.end(), [](uint16_t v) { return v == kGuard; }))
        << "written past the output";
    out.resize(count);
    r.values = std::move(out);
    return r;
}

uint32_t bitCount(const Bytes& stream) {
    return uint32_t(stream[12] | stream[13] << 8 | stream[14] << 16 | uint32_t(stream[15]) << 24);
}

void setBitCount(Bytes& stream, uint64_t bits) {
    for (int i = 0; i < 4; ++i) stream[12 + size_t(i)] = uint8_t(bits >> (8 * i));
}

// Wavelet output: small magnitudes, negative ones near 65535.
Values geometric(size_t n, double p, uint32_t seed) {
    std::mt19937 random(seed);
    std::geometric_distribution<int> magnitude(p);
    std::bernoulli_distribution negative(0.5);
    Values v(n);
    for (auto& x : v) x = uint16_t(negative(random) ? -magnitude(random) : magnitude(random));
    return v;
}

TEST(HuffmanDecoding, FastAndPlainDecodersGiveBackWhatTheEncoderWrote) {
    std::mt19937 random(72);
    const auto uniform = [&](size_t n, uint16_t low, uint16_t high) {
        std::uniform_int_distribution<int> d(low, high);
        Values v(n);
        for (auto& x : v) x = uint16_t(d(random));
        return v;
    };
    Values everyValue(65536);
    std::iota(everyValue.begin(), everyValue.end(), uint16_t(0));
    std::shuffle(everyValue.begin(), everyValue.end(), random);
    Values runs;
    for (int r = 0; r < 40; ++r) runs.insert(runs.end(), size_t(1 + r * 37), uint16_t(r % 3 == 0 ? 7 : 65535 - r));
    // Frequencies of the Fibonacci series give the deepest code for the count:
    // symbol k codes in about k bits, up to 30, beyond a 64-bit word's half.
    Values deep;
    for (uint32_t k = 0, a = 1, b = 1; k < 30; ++k, std::tie(a, b) = std::make_pair(b, a + b))
        deep.insert(deep.end(), a, uint16_t(1000 + 3 * k));
    std::shuffle(deep.begin(), deep.end(), random);

    const struct {
        const char* name;
        Values values;
    } cases[] = {
        {"random 16-bit values", uniform(50000, 0, 65535)},
        {"geometric, steep", geometric(60000, 0.6, 1)},
        {"geometric, flat", geometric(60000, 0.02, 2)},
        {"one symbol only", Values(10000, 4321)},
        {"one symbol, the highest", Values(3000, 65535)},
        {"two symbols", uniform(20000, 9, 10)},
        {"long runs of one value", runs},
        {"every value once", everyValue},
        {"fewer than 128 bits", {3, 3, 4, 9, 3, 3, 3}},
        {"just over 128 bits", uniform(40, 0, 15)},
        {"long codes", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = encode(c.values);
        for (Decoder decoder : {Decoder(internal_huf_decompress), Decoder(exr_plain_huf_decompress)}) {
            const Result r = decode(decoder, stream, c.values.size());
            ASSERT_EQ(r.code, EXR_ERR_SUCCESS) << (decoder == exr_plain_huf_decompress ? "plain" : "fast");
            EXPECT_TRUE(r.values == c.values) << (decoder == exr_plain_huf_decompress ? "plain" : "fast");
        }
    }
}

// A stream of bits written most significant first, and hand-made tables.
struct BitWriter {
    Bytes bytes;
    uint64_t bits = 0;
    void put(uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
    void put(const std::string& ones) {
        for (char c : ones) put(c == '1' ? 1 : 0, 1);
    }
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A stream of symbols im.. with the given 6-bit table entries, then codes.
Bytes handMade(uint32_t im, uint32_t iM, const std::vector<int>& table, const std::string& codes,
               int64_t bitsOverride = -1) {
    BitWriter t, c;
    for (int entry : table) t.put(uint64_t(entry), 6);
    c.put(codes);
    Bytes out(20);
    const uint64_t bits = bitsOverride >= 0 ? uint64_t(bitsOverride) : c.bits;
    const uint32_t words[5] = {im, iM, uint32_t(t.bytes.size()), uint32_t(bits), 0};
    for (int w = 0; w < 5; ++w)
        for (int i = 0; i < 4; ++i) out[size_t(w * 4 + i)] = uint8_t(words[w] >> (8 * i));
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

TEST(HuffmanDecoding, HandMadeStreamsOnTheirFaults) {
    // Symbols 0 and 1 (the repeat) in one bit each: 0 is "0", 1 is "1".
    const std::vector<int> twoOneBit = {1, 1};
    const std::string zeros200 = repeat("0", 200);
    const struct {
        const char* name;
        Bytes stream;
        size_t count;
        bool good;
    } cases[] = {
        {"200 zeroes", handMade(0, 1, twoOneBit, zeros200), 200, true},
        {"a zero, then 255 more", handMade(0, 1, twoOneBit, "0" "1" "11111111" + repeat("0", 191)), 256 + 191, true},
        {"codes past the bit count", handMade(0, 1, twoOneBit, zeros200, 199), 200, false},
        {"bits left after the last value", handMade(0, 1, twoOneBit, zeros200, 201), 200, false},
        {"fewer codes than values", handMade(0, 1, twoOneBit, zeros200), 201, false},
        {"bit count beyond the bytes", handMade(0, 1, twoOneBit, zeros200, 209), 209, false},
        {"the largest bit count", handMade(0, 1, twoOneBit, zeros200, 0xFFFFFFFFll), 200, false},
        {"a repeat first", handMade(0, 1, twoOneBit, "1" "00000101" + zeros200), 205, false},
        {"a repeat of none", handMade(0, 1, twoOneBit, "0" "1" "00000000" + zeros200), 201, false},
        {"a repeat past the values", handMade(0, 1, twoOneBit, "0" "1" "11111111" + zeros200), 210, false},
        // 0 is "0", the repeat "00" also: no code starts with "1".
        {"a code the table lacks", handMade(0, 1, {1, 2}, repeat("1", 200)), 200, false},
        // Three codes of 14 bits, 0 to 2: longer than a look-up holds.
        {"long codes", handMade(0, 2, {14, 14, 14}, repeat("00000000000000", 15)), 15, true},
        {"a long code the table lacks", handMade(0, 2, {14, 14, 14}, repeat("1", 210)), 15, false},
        {"three codes of one bit", handMade(0, 2, {1, 1, 1}, zeros200), 200, false},
        {"no codes at all", handMade(0, 1, {0, 0}, zeros200), 200, false},
        {"a short run past the highest symbol", handMade(0, 3, {1, 1, 62}, zeros200), 200, false},
        {"a long run past the highest symbol", handMade(0, 8, {1, 63, 1}, zeros200), 200, false},
        {"lowest symbol above the highest", handMade(5, 1, twoOneBit, zeros200), 200, false},
        {"highest symbol out of range", handMade(0, 65537, twoOneBit, zeros200), 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decode(internal_huf_decompress, c.stream, c.count);
        if (c.good) {
            EXPECT_EQ(r.code, EXR_ERR_SUCCESS);
            EXPECT_EQ(r.values, Values(c.count, 0));
        } else {
            EXPECT_NE(r.code, EXR_ERR_SUCCESS);
        }
    }
}

TEST(HuffmanDecoding, TruncatedAndCorruptedStreamsAreRefusedWithinTheirBytes) {
    const Values values = geometric(5000, 0.05, 3);
    const Bytes stream = encode(values);
    const size_t tableEnd = 20 + size_t(stream[8] | stream[9] << 8);
    ASSERT_GT(bitCount(stream), 128u);

    // Cut anywhere: inside the header, the table or the codes; a stream for
    // the fast decoder and one for the plain one.
    const Values few = {3, 3, 4, 9, 3, 3, 3, 65535};
    for (const Values* v : {&values, &few}) {
        const Bytes whole = encode(*v);
        for (size_t size = 0; size < whole.size(); size += size < tableEnd + 16 ? 1 : 97) {
            SCOPED_TRACE("cut to " + std::to_string(size) + " of " + std::to_string(whole.size()) + " bytes");
            EXPECT_NE(decode(internal_huf_decompress, Bytes(whole.begin(), whole.begin() + ptrdiff_t(size)),
                             v->size())
                          .code,
                      EXR_ERR_SUCCESS);
        }
    }
    // The bit count beyond the bytes there are.
    for (uint64_t bits : {uint64_t(stream.size() - tableEnd) * 8 + 1, uint64_t(0x7FFFFFFF), uint64_t(0xFFFFFFFF)}) {
        Bytes longer = stream;
        setBitCount(longer, bits);
        EXPECT_NE(decode(internal_huf_decompress, longer, values.size()).code, EXR_ERR_SUCCESS) << bits;
    }
    // Every table byte and a sample of code bytes changed: whatever comes of
    // it is read and written within the buffers.
    std::mt19937 random(5);
    int refused[2] = {0, 0}, flips[2] = {0, 0};
    for (size_t at = 20; at < stream.size(); at += at < tableEnd ? 1 : 13)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(random() | 1)}) {
            Bytes bad = stream;
            bad[at] ^= flip;
            ++flips[at >= tableEnd];
            refused[at >= tableEnd] += decode(internal_huf_decompress, bad, values.size()).code != EXR_ERR_SUCCESS;
        }
    // A changed code length unbalances the code or misplaces the stream's
    // end (a few land in the table's padding bits); a changed code may well
    // be another code of the same length, which no decoder can tell.
    EXPECT_GT(refused[0], flips[0] * 95 / 100) << flips[0] << " table changes";
    EXPECT_GT(refused[1], 0) << flips[1] << " code changes";
}

} // namespace
