#include "lowrange.h"

#include "kept_blocks.h"
#include "kept_deflate.h"
#include "tiff_compression.h"
#include "workers.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace hsimageio::codec {
namespace {

// Pictures of fewer bytes are coded on the calling thread: handing them to
// the threads would cost more than it saves (PNG's Deflate sooner than BMP's
// copies).
constexpr size_t pngShareBytes = 1 << 20, bmpShareBytes = 8 << 20;
// A BMP band holds at most this many bytes of converted rows (one row at
// least).
constexpr size_t bmpBandBytes = 16 << 20;
// A PNG band holds at most this many pieces (of about a megabyte each).
constexpr size_t pngBandPieces = 16;

void put32be(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void put16le(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32le(std::vector<uint8_t>& out, uint32_t value) {
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

// Checks the picture's shape and returns the bytes of one row.
size_t rowBytes(const IntegerPicture& picture, const char* area, int maxChannels, bool sixteen) {
    const std::string name = area;
    if (picture.width <= 0 || picture.height <= 0 || picture.width > std::numeric_limits<int32_t>::max() ||
        picture.height > std::numeric_limits<int32_t>::max())
        throw CodecError(name + " : bad picture size");
    if (picture.channels < 1 || picture.channels > maxChannels)
        throw CodecError(name + " : can't store " + std::to_string(picture.channels) + " channels");
    if (picture.bits != 8 && !(sixteen && picture.bits == 16))
        throw CodecError(name + " : can't store " + std::to_string(picture.bits) + "-bit samples");
    return size_t(picture.width) * size_t(picture.channels) * size_t(picture.bits / 8);
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32be(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    put32be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// PNG's row filters: each byte less its prediction from the byte a pixel
// before (a), the one above (b) and the one above that (c).
enum PngFilter : uint8_t { filterNone, filterSub, filterUp, filterAverage, filterPaeth };

// The byte of a filtered row and its weight in libpng's choice of a
// filter: the byte taken as signed, without its sign.
inline unsigned weight(uint8_t filtered) {
    const int value = int8_t(filtered);
    return unsigned(value < 0 ? -value : value);
}

inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Row `cur` filtered by `filter`, 16 bytes at a time where it can:
// `block(i, bytes)` gets the filtered bytes from i on, `one(i, byte)` the
// rest. `prev` is the row above (zeros above the first), bpp the bytes of
// a pixel.
template <typename Block, typename One>
inline void filterRow(PngFilter filter, const uint8_t* cur, const uint8_t* prev, size_t length, size_t bpp,
                      Block&& block, One&& one) {
    const size_t lead = std::min(bpp, length);
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    size_t i = 0;
    switch (filter) {
    case filterNone:
        for (; i + 16 <= length; i += 16) block(i, load(cur + i));
        for (; i < length; ++i) one(i, cur[i]);
        break;
    case filterSub:
        for (; i < lead; ++i) one(i, cur[i]);
        for (; i + 16 <= length; i += 16) block(i, _mm_sub_epi8(load(cur + i), load(cur + i - bpp)));
        for (; i < length; ++i) one(i, uint8_t(cur[i] - cur[i - bpp]));
        break;
    case filterUp:
        for (; i + 16 <= length; i += 16) block(i, _mm_sub_epi8(load(cur + i), load(prev + i)));
        for (; i < length; ++i) one(i, uint8_t(cur[i] - prev[i]));
        break;
    case filterAverage: {
        for (; i < lead; ++i) one(i, uint8_t(cur[i] - (prev[i] >> 1)));
        const __m128i lowBit = _mm_set1_epi8(1);
        for (; i + 16 <= length; i += 16) {
            // The rounded-up mean less the bit it rounded up by.
            const __m128i a = load(cur + i - bpp), b = load(prev + i);
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), lowBit));
            block(i, _mm_sub_epi8(load(cur + i), mean));
        }
        for (; i < length; ++i) one(i, uint8_t(cur[i] - ((unsigned(cur[i - bpp]) + prev[i]) >> 1)));
        break;
    }
    case filterPaeth: {
        for (; i < lead; ++i) one(i, uint8_t(cur[i] - prev[i]));
        const __m128i zero = _mm_setzero_si128();
        // Eight predictions from 16-bit lanes.
        auto predict = [](__m128i a, __m128i b, __m128i c) {
            auto magnitude = [](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); };
            const __m128i pa = magnitude(_mm_sub_epi16(b, c)), pb = magnitude(_mm_sub_epi16(a, c));
            const __m128i pc = magnitude(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i notB = _mm_cmpgt_epi16(pb, pc);
            const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
            return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
        };
        for (; i + 16 <= length; i += 16) {
            const __m128i a = load(cur + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
            const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
            const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
            block(i, _mm_sub_epi8(load(cur + i), _mm_packus_epi16(low, high)));
        }
        for (; i < length; ++i) one(i, uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp])));
        break;
    }
    }
}

// libpng's choice of a row's filter: the least sum of weights, the first
// of equal ones.
PngFilter chooseFilter(const uint8_t* cur, const uint8_t* prev, size_t length, size_t bpp) {
    PngFilter chosen = filterNone;
    uint64_t best = ~uint64_t(0);
    for (PngFilter filter : {filterNone, filterSub, filterUp, filterAverage, filterPaeth}) {
        // The weights of 16 bytes: each byte's magnitude as signed, summed
        // in two halves.
        __m128i sums = _mm_setzero_si128();
        uint64_t sum = 0;
        filterRow(
            filter, cur, prev, length, bpp,
            [&sums](size_t, __m128i bytes) {
                const __m128i negative = _mm_cmpgt_epi8(_mm_setzero_si128(), bytes);
                const __m128i magnitude = _mm_sub_epi8(_mm_xor_si128(bytes, negative), negative);
                sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
            },
            [&sum](size_t, uint8_t byte) { sum += weight(byte); });
        sum += uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        if (sum < best) {
            best = sum;
            chosen = filter;
        }
    }
    return chosen;
}

// How a piece of rows is coded: every row's filter chosen as libpng
// chooses it (the least signed sum), deflated with runs alone at zlib's
// fastest level, which suits photographs best and costs least; or, where
// zlib's search at its default level finds repeats further back (drawn
// pictures, patterns), deflated so, the rows filtered as they choose or
// not at all (repeats of a pattern survive no filter better).
enum class PngCoding { runs, search, searchUnfiltered };

// The deflated bytes of a trial, through a kept stream.
size_t trialSize(const uint8_t* data, size_t length, int level, int strategy) {
    std::vector<uint8_t> out = takeVector();
    uLongf size = compressBound(uLong(length));
    out.resize(size);
    const int status = helio_kept_deflate(out.data(), &size, data, uLong(length), level, strategy);
    giveVector(std::move(out));
    if (status != Z_OK) throw CodecError("png : Deflate encoder failed");
    return size_t(size);
}

// The first bytes of a piece's rows deflated each way choose its coding;
// another coding than runs must come out this much smaller to be taken.
constexpr size_t pngTrialBytes = 16 << 10;
constexpr double pngSearchGain = 0.97;

// One run of rows, filtered and deflated as a piece of a zlib stream that
// other pieces continue: raw Deflate, ended by a sync flush (a byte-aligned
// empty stored block) or, for the last piece, by the final block. Kept
// from band to band, its buffers with it.
struct PngPiece {
    std::vector<uint8_t> deflated;
    std::vector<uint8_t> filtered; // filter byte and filtered bytes of each row
    std::vector<uint8_t> scratch;  // rows in the file's byte order
    uLong adler = 1;
    uLong crc = 0; // of the deflated bytes
    size_t filteredBytes = 0;
};

// `above` is the row before the first (null at the picture's top).
void deflatePngRows(PngPiece& piece, const uint8_t* rows, const uint8_t* above, size_t bytes, size_t pixelBytes,
                    size_t sampleBytes, int64_t count, bool last) {
    piece.deflated.clear();
    const size_t stride = bytes + 1;
    std::vector<uint8_t>& filtered = piece.filtered;
    filtered.resize(stride * size_t(count));
    // Scratch: the row and the one above in the file's byte order
    // (16-bit samples big-endian), zeros above the top.
    std::vector<uint8_t>& scratch = piece.scratch;
    scratch.resize(2 * bytes);
    uint8_t* current = scratch.data();
    uint8_t* previous = current + bytes;
    auto inFileOrder = [&](const uint8_t* in, uint8_t* to) -> const uint8_t* {
        if (sampleBytes == 1) return in;
        for (size_t i = 0; i < bytes; i += 2) {
            to[i] = in[i + 1];
            to[i + 1] = in[i];
        }
        return to;
    };
    const uint8_t* up = above ? inFileOrder(above, previous) : nullptr;
    if (!up) {
        std::memset(previous, 0, bytes);
        up = previous;
    }
    for (int64_t y = 0; y < count; ++y) {
        const uint8_t* row = inFileOrder(rows + size_t(y) * bytes, y % 2 ? previous : current);
        uint8_t* out = filtered.data() + size_t(y) * stride;
        const PngFilter chosen = chooseFilter(row, up, bytes, pixelBytes);
        out[0] = chosen;
        uint8_t* to = out + 1;
        filterRow(
            chosen, row, up, bytes, pixelBytes,
            [to](size_t i, __m128i filtered16) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), filtered16); },
            [to](size_t i, uint8_t byte) { to[i] = byte; });
        // The row stays where it is as the next one's row above; 16-bit
        // rows take the two buffers in turn.
        up = row;
    }
    const size_t total = filtered.size();
    // The coding, from a trial of the piece's first bytes.
    PngCoding coding = PngCoding::runs;
    const size_t trial = std::min(total, pngTrialBytes);
    const size_t runs = trialSize(filtered.data(), trial, 1, Z_RLE);
    const size_t search = trialSize(filtered.data(), trial, 6, Z_DEFAULT_STRATEGY);
    if (double(search) < pngSearchGain * double(runs)) {
        coding = PngCoding::search;
        // The same rows unfiltered.
        std::vector<uint8_t> plain = takeVector();
        const size_t trialRows = (trial + stride - 1) / stride;
        for (size_t y = 0; y < trialRows; ++y) {
            plain.push_back(filterNone);
            const uint8_t* row = inFileOrder(rows + y * bytes, current);
            plain.insert(plain.end(), row, row + bytes);
        }
        if (trialSize(plain.data(), trial, 6, Z_DEFAULT_STRATEGY) < search) coding = PngCoding::searchUnfiltered;
        giveVector(std::move(plain));
    }
    if (coding == PngCoding::searchUnfiltered)
        for (int64_t y = 0; y < count; ++y) {
            uint8_t* out = filtered.data() + size_t(y) * stride;
            out[0] = filterNone;
            const uint8_t* row = rows + size_t(y) * bytes;
            if (sampleBytes == 1) std::memcpy(out + 1, row, bytes);
            else inFileOrder(row, out + 1);
        }
    DeflateStream stream(piece.deflated, total, coding == PngCoding::runs ? 1 : 6, true,
                         coding == PngCoding::runs ? Z_RLE : Z_DEFAULT_STRATEGY);
    stream.add(filtered.data(), total);
    stream.finish(last);
    piece.adler = adler32(1, filtered.data(), uInt(total));
    piece.filteredBytes = total;
    piece.crc = crc32(0, piece.deflated.data(), uInt(piece.deflated.size()));
}

// Runs of rows of about a megabyte each are deflated apart, on the
// processors, and joined into one zlib stream: an IDAT chunk a run, the
// first led by the zlib header, the last ended by the stream's checksum,
// the runs' checksums combined. A band is a batch of runs, a few for each
// processor up to pngBandPieces, whatever their count.
class PngWriter : public BandWriter {
public:
    PngWriter(const IntegerPicture& shape, WriteAt write, size_t piecesPerBand)
        : shape_(shape), out_(std::move(write)) {
        bytes_ = rowBytes(shape, "png", 4, true);
        if (bytes_ + 1 > (size_t(1) << 31)) throw CodecError("png : the rows are too long");
        constexpr size_t pieceTarget = 1 << 20;
        rowsPerPiece_ = int64_t(std::clamp<size_t>(pieceTarget / (bytes_ + 1), 1, size_t(shape.height)));
        allPieces_ = (shape.height + rowsPerPiece_ - 1) / rowsPerPiece_;
        share_ = bytes_ * size_t(shape.height) >= pngShareBytes;
        batch_ = piecesPerBand ? std::min(piecesPerBand, pngBandPieces)
                 : share_      ? std::min(2 * (size_t(Workers::helpers()) + 1), pngBandPieces)
                               : 1;
        done_.resize(std::min(batch_, size_t(allPieces_)));
        for (PngPiece& piece : done_) piece.deflated = takeVector();
        static const uint8_t colourTypes[] = {0, 4, 2, 6}; // grey, grey + alpha, RGB, RGBA
        std::vector<uint8_t> header;
        put32be(header, uint32_t(shape.width));
        put32be(header, uint32_t(shape.height));
        header.push_back(uint8_t(shape.bits));
        header.push_back(colourTypes[shape.channels - 1]);
        header.push_back(0); // deflate
        header.push_back(0); // adaptive filtering
        header.push_back(0); // not interlaced
        std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        pngChunk(out, "IHDR", header.data(), header.size());
        out_.put(out.data(), out.size());
    }

    ~PngWriter() override {
        // Pieces still deflating are the threads' until they end.
        try {
            workers_.wait();
        } catch (...) {
        }
        for (PngPiece& piece : done_) giveVector(std::move(piece.deflated));
    }

    int64_t bandRows() const override { return rowsPerPiece_ * int64_t(batch_); }

    void encodeRows(int64_t first, int64_t count, const uint8_t* rows) override {
        const size_t pixelBytes = size_t(shape_.channels) * size_t(shape_.bits / 8);
        collect();
        // The row above the band, whose buffer the caller refills once this
        // returns.
        if (first > 0) {
            above_.resize(bytes_);
            std::memcpy(above_.data(), lastRows_ + size_t(first - 1 - lastFirst_) * bytes_, bytes_);
        }
        lastRows_ = rows;
        lastFirst_ = first;
        pieces_ = size_t((count + rowsPerPiece_ - 1) / rowsPerPiece_);
        firstPiece_ = size_t(first / rowsPerPiece_);
        workers_.start(pieces_, [this, first, count, rows, pixelBytes](size_t k) {
            const int64_t from = int64_t(k) * rowsPerPiece_, n = std::min(count - from, rowsPerPiece_);
            const uint8_t* start = rows + size_t(from) * bytes_;
            const uint8_t* above = from > 0 ? start - bytes_ : first > 0 ? above_.data() : nullptr;
            deflatePngRows(done_[k], start, above, bytes_, pixelBytes, size_t(shape_.bits / 8), n,
                           first + from + n == shape_.height);
        }, share_);
    }

    void finish() override {
        collect();
        std::vector<uint8_t> out;
        pngChunk(out, "IEND", nullptr, 0);
        out_.put(out.data(), out.size());
    }

private:
    // Writes the pieces of the band being deflated once they are.
    void collect() {
        const size_t pieces = pieces_, firstPiece = firstPiece_;
        pieces_ = 0;
        if (!pieces) return;
        workers_.wait();
        for (size_t k = 0; k < pieces; ++k) {
            const PngPiece& piece = done_[k];
            adler_ = adler32_combine(adler_, piece.adler, z_off_t(piece.filteredBytes));
            const bool firstOne = firstPiece + k == 0, lastOne = firstPiece + k + 1 == size_t(allPieces_);
            std::vector<uint8_t> lead;
            put32be(lead, uint32_t(piece.deflated.size() + (firstOne ? 2 : 0) + (lastOne ? 4 : 0)));
            lead.insert(lead.end(), {'I', 'D', 'A', 'T'});
            if (firstOne) lead.insert(lead.end(), {0x78, 0x01}); // Deflate, 32 KiB window, fastest level
            std::vector<uint8_t> tail;
            if (lastOne) put32be(tail, uint32_t(adler_));
            uLong crc = crc32(0, lead.data() + 4, uInt(lead.size() - 4));
            crc = crc32_combine(crc, piece.crc, z_off_t(piece.deflated.size()));
            if (!tail.empty()) crc = crc32(crc, tail.data(), uInt(tail.size()));
            put32be(tail, uint32_t(crc));
            out_.put(lead.data(), lead.size());
            out_.put(piece.deflated.data(), piece.deflated.size());
            out_.put(tail.data(), tail.size());
        }
    }

    IntegerPicture shape_;
    Appender out_;
    size_t bytes_ = 0;
    int64_t rowsPerPiece_ = 1, allPieces_ = 0;
    bool share_ = false;
    size_t batch_ = 1;
    // The band being deflated: its pieces, the first's number.
    std::vector<PngPiece> done_;
    size_t pieces_ = 0, firstPiece_ = 0;
    // The last band's rows and the first's number, and the row above the
    // band being deflated.
    const uint8_t* lastRows_ = nullptr;
    int64_t lastFirst_ = 0;
    std::vector<uint8_t> above_;
    uLong adler_ = 1;
    Workers workers_;
};

// Rows from the bottom, BGR(A), padded to 4 bytes: a band's rows are
// turned around and converted into a buffer kept from band to band, runs
// of them on the processors, and written at their place in one piece.
class BmpWriter : public BandWriter {
public:
    BmpWriter(const IntegerPicture& shape, WriteAt write) : shape_(shape), write_(std::move(write)) {
        bytes_ = rowBytes(shape, "bmp", 4, false);
        if (shape.channels == 2) throw CodecError("bmp : can't store grey with alpha");
        stored_ = (bytes_ + 3) / 4 * 4;
        const bool alpha = shape.channels == 4;
        const uint32_t infoBytes = alpha ? 108 : 40; // BITMAPV4HEADER for the alpha mask
        const uint32_t paletteBytes = shape.channels == 1 ? 256 * 4 : 0;
        const uint64_t pixelBytes = uint64_t(stored_) * uint64_t(shape.height);
        pixelsAt_ = 14 + infoBytes + paletteBytes;
        if (pixelBytes > std::numeric_limits<uint32_t>::max() - pixelsAt_)
            throw CodecError("bmp : the picture is too large");
        share_ = pixelBytes >= bmpShareBytes;
        jobs_ = share_ ? size_t(Workers::helpers()) + 1 : 1;
        // Up to 64 rows a job, fewer where the band would pass bmpBandBytes.
        jobRows_ = std::clamp<int64_t>(int64_t(bmpBandBytes / (jobs_ * stored_)), 1, 64);
        std::vector<uint8_t> out;
        out.reserve(size_t(pixelsAt_));
        out.push_back('B');
        out.push_back('M');
        put32le(out, uint32_t(pixelsAt_ + pixelBytes));
        put32le(out, 0);
        put32le(out, uint32_t(pixelsAt_));
        put32le(out, infoBytes);
        put32le(out, uint32_t(shape.width));
        put32le(out, uint32_t(shape.height)); // positive: rows from the bottom
        put16le(out, 1);
        put16le(out, uint32_t(shape.channels * 8));
        put32le(out, alpha ? 3 : 0); // BI_BITFIELDS or BI_RGB
        put32le(out, uint32_t(pixelBytes));
        put32le(out, 2835); // 72 dots per inch
        put32le(out, 2835);
        put32le(out, shape.channels == 1 ? 256 : 0);
        put32le(out, 0);
        if (alpha) {
            put32le(out, 0x00ff0000); // red, green, blue and alpha masks
            put32le(out, 0x0000ff00);
            put32le(out, 0x000000ff);
            put32le(out, 0xff000000);
            put32le(out, 0x73524742); // "sRGB"
            out.insert(out.end(), 48, 0); // end points and gamma, unused for sRGB
        }
        for (uint32_t grey = 0; grey < paletteBytes / 4; ++grey) put32le(out, grey * 0x010101u);
        write_(0, out.data(), out.size());
    }

    int64_t bandRows() const override { return jobRows_ * int64_t(jobs_); }

    void encodeRows(int64_t first, int64_t count, const uint8_t* rows) override {
        collect();
        converted_.fit(stored_ * size_t(count));
        convertedFirst_ = first;
        convertedRows_ = count;
        workers_.start(size_t((count + jobRows_ - 1) / jobRows_), [this, count, rows](size_t job) {
            const size_t width = size_t(shape_.width);
            const int channels = shape_.channels;
            const int64_t from = int64_t(job) * jobRows_, end = std::min(count, from + jobRows_);
            for (int64_t y = from; y < end; ++y) {
                const uint8_t* in = rows + size_t(y) * bytes_;
                uint8_t* const row = converted_.data() + size_t(count - 1 - y) * stored_;
                uint8_t* to = row;
                if (channels == 1) {
                    std::memcpy(to, in, bytes_);
                } else if (channels == 4) {
                    for (size_t x = 0; x < width; ++x, in += 4, to += 4) {
                        to[0] = in[2];
                        to[1] = in[1];
                        to[2] = in[0];
                        to[3] = in[3];
                    }
                } else {
                    for (size_t x = 0; x < width; ++x, in += 3, to += 3) {
                        to[0] = in[2];
                        to[1] = in[1];
                        to[2] = in[0];
                    }
                }
                std::memset(row + bytes_, 0, stored_ - bytes_);
            }
        }, share_);
    }

    void finish() override { collect(); }

private:
    // Writes the band being converted once it is.
    void collect() {
        const int64_t rows = convertedRows_;
        convertedRows_ = 0;
        if (!rows) return;
        workers_.wait();
        const uint64_t at = pixelsAt_ + uint64_t(shape_.height - convertedFirst_ - rows) * stored_;
        write_(at, converted_.data(), stored_ * size_t(rows));
    }

    IntegerPicture shape_;
    WriteAt write_;
    size_t bytes_ = 0, stored_ = 0;
    uint64_t pixelsAt_ = 0;
    bool share_ = false;
    size_t jobs_ = 1;
    int64_t jobRows_ = 64;
    // The band being converted: its rows, the first's number.
    KeptBuffer converted_;
    int64_t convertedFirst_ = 0, convertedRows_ = 0;
    Workers workers_;
};

} // namespace

std::vector<uint8_t> encodeWhole(const IntegerPicture& picture, const char* area,
                                 const std::function<std::unique_ptr<BandWriter>(WriteAt)>& writerOf) {
    std::vector<uint8_t> out;
    std::unique_ptr<BandWriter> writer = writerOf([&out](uint64_t offset, const void* data, uint64_t size) {
        if (out.size() < offset + size) out.resize(size_t(offset + size));
        std::memcpy(out.data() + offset, data, size_t(size));
    });
    if (!picture.pixels) throw CodecError(std::string(area) + " : no pixels");
    const size_t bytes = size_t(picture.width) * size_t(picture.channels) * size_t(picture.bits / 8);
    for (int64_t first = 0; first < picture.height; first += writer->bandRows())
        writer->encodeRows(first, std::min(writer->bandRows(), picture.height - first),
                           picture.pixels + size_t(first) * bytes);
    writer->finish();
    return out;
}

std::unique_ptr<BandWriter> pngWriter(const IntegerPicture& shape, WriteAt write, size_t piecesPerBand) {
    return std::make_unique<PngWriter>(shape, std::move(write), piecesPerBand);
}

std::unique_ptr<BandWriter> bmpWriter(const IntegerPicture& shape, WriteAt write) {
    return std::make_unique<BmpWriter>(shape, std::move(write));
}

std::vector<uint8_t> encodePng(const IntegerPicture& picture, size_t piecesPerBand) {
    return encodeWhole(picture, "png",
                       [&](WriteAt write) { return pngWriter(picture, std::move(write), piecesPerBand); });
}

std::vector<uint8_t> encodeBmp(const IntegerPicture& picture) {
    return encodeWhole(picture, "bmp", [&](WriteAt write) { return bmpWriter(picture, std::move(write)); });
}

} // namespace hsimageio::codec
