#include "tiff_writer.h"

#include "tiff_compression.h"
#include "tiff_pixels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hsimageio::codec {
namespace {

constexpr uint64_t addressLimit = 0xFFFFFFFFull;
constexpr uint64_t stripTarget = 64 * 1024;
constexpr uint32_t defaultTile = 256;
// Plain strips are written about this many bytes at a time.
constexpr uint64_t plainWrite = 256 << 10;
// Coded strips and tiles go to the threads in batches of about batchTarget
// bytes of rows, at most batchLimit (one band at least); a smaller batch
// than is worth starting threads for is coded on the calling thread.
constexpr uint64_t batchTarget = 8 << 20;
constexpr uint64_t batchLimit = 64 << 20;
constexpr uint64_t shareHeavy = 1 << 20, shareLight = 2 << 20;
// Coded segments of this size or more are written from their own buffers.
constexpr size_t directWrite = 1 << 20;

std::string number(uint64_t value) { return std::to_string(value); }

// Deflate of predicted rows. The differences of a smooth picture with some
// noise take only a few byte values: there a match of three to five bytes
// costs more than Huffman codes for its literals, and the search for
// matches walks long chains of useless ones. Such strips keep short matches
// as literals and search a chain of at most:
// - flatChainLimit places back where most differences are 0 (flat parts,
//   drawn shapes): deep enough for the repeats of such pictures, and no
//   slower than zlib's level 6 (a chain of 128);
// - noiseChainLimit otherwise (noise on every pixel, and the byte planes of
//   floats), where long matches are too rare to be worth a search: as small
//   files, in a quarter of the time.
constexpr unsigned flatChainLimit = 48;
constexpr unsigned noiseChainLimit = 8;
// A row with fewer byte values than this, each counted once it makes more
// than 1/1024 of the row, marks a strip of few literals.
constexpr unsigned fewLiteralValues = 16;
// Strips of integers of more than 8 bits whose first row has many byte
// values (noise in the low bytes) are coded with runs alone where their
// first rows come out no larger so: zlib's search finds little in such
// noise, at several times the cost.
constexpr uint32_t runsTrialRows = 4;
// Byte planes of floats narrower than this go on in one block.
constexpr size_t planeBlockMin = 1024;

// A byte plane of floats with this many byte values or more is as good as
// random: Huffman codes alone, no search (a third less time for files a few
// hundredths larger at most).
constexpr unsigned noisePlaneValues = 128;

// The byte values that each make more than 1/1024 of the bytes; `zeros`
// gets the number of bytes that are 0.
unsigned byteValues(const uint8_t* bytes, size_t length, size_t* zeros = nullptr) {
    uint32_t counts[256] = {};
    for (size_t i = 0; i < length; ++i) ++counts[bytes[i]];
    unsigned used = 0;
    for (const uint32_t count : counts) used += count > (length >> 10);
    if (zeros) *zeros = counts[0];
    return used;
}

// The chain limit for a strip of predicted integers whose first row this
// is; 0 for zlib's own search.
unsigned literalChainLimit(const uint8_t* row, size_t length) {
    size_t zeros = 0;
    if (byteValues(row, length, &zeros) >= fewLiteralValues) return 0;
    return zeros > length / 2 ? flatChainLimit : noiseChainLimit;
}

bool isLog(unsigned photometric) { return photometric == 32844 || photometric == 32845; }

// Tags whose values follow from the data and the options.
bool ownedTag(uint16_t tag) {
    switch (tag) {
    case 254: case 256: case 257: case 258: case 259: case 262: case 266: case 273: case 277: case 278:
    case 279: case 284: case 317: case 320: case 322: case 323: case 324: case 325: case 330: case 338:
    case 339: case tagExifIfd: case tagGpsIfd:
        return true;
    default: return false;
    }
}

int64_t firstValue(const FieldList& fields, uint16_t tag, int64_t fallback) {
    const Field* field = findField(fields, tag);
    return field && field->count() ? field->integer(0) : fallback;
}

uint32_t tileSize(int64_t value) {
    if (value <= 0) return defaultTile;
    if (value > 65536) throw CodecError("tile size " + number(uint64_t(value)) + " is too large");
    return uint32_t((value + 15) / 16 * 16);
}

} // namespace

size_t inputRowBytes(const TiffWriteOptions& o) {
    const bool floats = o.sampleFormat == 3 || isLog(o.photometric);
    return size_t(o.width) * o.channels * (floats ? 4 : o.bitsPerSample / 8);
}

TiffWriteOptions writeOptionsFor(const FieldList& image, ByteOrder order) {
    TiffWriteOptions o;
    o.order = order;
    const int64_t width = firstValue(image, 256, 0), height = firstValue(image, 257, 0);
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff)
        throw CodecError("the image directory has no valid size (tags 256 and 257)");
    o.width = uint32_t(width);
    o.height = uint32_t(height);
    const Field* bits = findField(image, 258);
    if (!bits || bits->count() == 0) throw CodecError("the image directory has no bits per sample (tag 258)");
    if (bits->count() > 64) throw CodecError(number(bits->count()) + " channels cannot be written");
    o.channels = unsigned(bits->count());
    for (uint64_t i = 1; i < bits->count(); ++i)
        if (bits->integer(i) != bits->integer(0)) throw CodecError("channels of different bit depths cannot be written");
    o.bitsPerSample = unsigned(bits->integer(0));
    o.sampleFormat = unsigned(firstValue(image, 339, 1));
    o.photometric = unsigned(firstValue(image, 262, o.channels >= 3 ? 2 : 1));
    o.compression = unsigned(firstValue(image, 259, 1));
    o.predictor = unsigned(firstValue(image, 317, 1));

    if (o.compression == 34676 && !isLog(o.photometric)) {
        if (o.sampleFormat != 3 || (o.channels != 1 && o.channels != 3))
            throw CodecError("SGI Log compression needs float grey or RGB samples");
        o.photometric = o.channels == 1 ? 32844 : 32845;
    }
    if (isLog(o.photometric)) {
        if (o.channels != (o.photometric == 32844 ? 1u : 3u))
            throw CodecError(o.photometric == 32844 ? "LogL needs one channel" : "LogLuv needs three channels");
        o.compression = 34676;
        o.sampleFormat = 3;
        o.bitsPerSample = 32;  // of the rows handed in
    } else if (o.sampleFormat == 3) {
        if (o.bitsPerSample != 16 && o.bitsPerSample != 24 && o.bitsPerSample != 32)
            throw CodecError(number(o.bitsPerSample) + "-bit floating-point samples cannot be written");
    } else {
        if (o.sampleFormat != 1 && o.sampleFormat != 2) throw CodecError("sample format " + number(o.sampleFormat) + " cannot be written");
        if (o.bitsPerSample != 8 && o.bitsPerSample != 16)
            throw CodecError(number(o.bitsPerSample) + "-bit integer samples cannot be written");
    }
    switch (o.compression) {
    case 1: case 5: case 8: case 32946: case 32773: case 34676: break;
    default: throw CodecError("compression " + number(o.compression) + " cannot be written");
    }
    if (o.compression == 5 || o.compression == 8 || o.compression == 32946) {
        if (o.predictor == 2 && o.sampleFormat == 3) o.predictor = 3;
        if (o.predictor == 3 && o.sampleFormat != 3) o.predictor = 2;
        if (o.predictor != 2 && o.predictor != 3) o.predictor = 1;
    } else {
        o.predictor = 1;
    }
    if (findField(image, 322) || findField(image, 323)) {
        o.tileWidth = tileSize(firstValue(image, 322, 0));
        o.tileLength = tileSize(firstValue(image, 323, 0));
    }
    const int64_t rows = firstValue(image, 278, 0);
    o.rowsPerStrip = rows > 0 ? uint32_t(std::min<int64_t>(rows, height)) : 0;
    const unsigned colours = isLog(o.photometric) ? o.channels : o.photometric == 2 ? 3 : o.photometric == 5 ? 4 : 1;
    if (o.channels > colours) {
        const Field* extra = findField(image, 338);
        for (unsigned i = 0; i < o.channels - colours; ++i)
            o.extraSamples.push_back(extra && i < extra->count() ? extra->integer(i) : 0);
    }
    return o;
}

TiffWriter::TiffWriter(ByteSink& sink, const TiffWriteOptions& options, const FieldList& image, const FieldList* exif,
                       const FieldList* gps)
    : sink_(sink), options_(options) {
    const TiffWriteOptions& o = options_;
    if (o.width == 0 || o.height == 0) throw CodecError("the image is empty");
    logData_ = isLog(o.photometric);
    storedSamples_ = logData_ ? 1 : o.channels;
    storedBytes_ = logData_ ? 4 : o.bitsPerSample / 8;
    if (o.tileWidth) {
        segmentWidth_ = o.tileWidth;
        segmentLength_ = o.tileLength;
    } else {
        segmentWidth_ = o.width;
        const uint64_t rowBytes = uint64_t(o.width) * storedSamples_ * storedBytes_;
        segmentLength_ = o.rowsPerStrip ? o.rowsPerStrip : uint32_t(std::max<uint64_t>(1, stripTarget / rowBytes));
        segmentLength_ = std::min(segmentLength_, o.height);
    }
    across_ = uint32_t((uint64_t(o.width) + segmentWidth_ - 1) / segmentWidth_);
    // Checked by division: the product of the band's rows cannot wrap.
    const uint64_t bandLimit = uint64_t(1) << 31;
    const uint64_t bandRowBytes = uint64_t(across_) * segmentWidth_ * storedSamples_ * storedBytes_;
    if (bandRowBytes > bandLimit || segmentLength_ > bandLimit / bandRowBytes)
        throw CodecError("the strips or tiles are too large");
    inputRowBytes_ = inputRowBytes(o);
    if (uint64_t(inputRowBytes_) * segmentLength_ > bandLimit) throw CodecError("the strips or tiles are too large");
    const uint64_t bandBytes = uint64_t(inputRowBytes_) * segmentLength_;
    // Strips stored as they are handed in go out several at a time, in one
    // write, where no padding byte falls between them.
    const bool converted = logData_ || (o.sampleFormat == 3 && o.bitsPerSample != 32);
    plain_ = !o.tileWidth && !converted && o.compression == 1 && o.predictor == 1 &&
             (storedBytes_ == 1 || o.order == hostOrder());
    bandLength_ = segmentLength_;
    if (plain_ && bandBytes % 2 == 0)
        bandLength_ = uint32_t(std::min<uint64_t>(o.height, segmentLength_ * std::max<uint64_t>(1, plainWrite / bandBytes)));
    // Coded bands go to the threads some megabytes at a time, a segment for
    // each thread at least, within a bound on the memory held for them.
    const uint64_t want = std::max<uint64_t>((batchTarget + bandBytes - 1) / bandBytes,
                                             (Workers::helpers() + 1 + across_ - 1) / across_);
    batchBands_ = size_t(std::clamp<uint64_t>(want, 1, std::max<uint64_t>(1, batchLimit / bandBytes)));
    band_.rows.fit(inputRowBytes_ * bandLength_);
    joined_ = takeVector();

    for (const Field& field : image)
        if (!ownedTag(field.tag)) image_.push_back(field);
    if (exif) {
        exif_ = *exif;
        removeField(exif_, tagInteroperabilityIfd);
        hasExif_ = true;
    }
    if (gps) {
        gps_ = *gps;
        hasGps_ = true;
    }
    uint8_t header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    header[0] = header[1] = o.order == ByteOrder::big ? 'M' : 'I';
    putU16(header + 2, 42, o.order);
    sink_.write(0, header, 8);
}

TiffWriter::~TiffWriter() {
    // Jobs still running use the writer's bands: they end before it goes.
    try {
        workers_.wait();
    } catch (...) {
    }
    for (std::vector<uint8_t>& bytes : encoded_) giveVector(std::move(bytes));
    giveVector(std::move(joined_));
}

void TiffWriter::writeRow(uint32_t y, const void* row) {
    if (finished_) throw CodecError("the image was already finished");
    if (y != next_) throw CodecError("row " + number(y) + " given where row " + number(next_) + " was due: rows go in from the top, in order");
    if (!row) throw CodecError("no row");
    std::memcpy(band_.rows.data() + size_t(band_.count) * inputRowBytes_, row, inputRowBytes_);
    ++band_.count;
    ++next_;
    if (band_.count == bandLength_ || next_ == options_.height) endBand();
}

void TiffWriter::endBand() {
    if (plain_) {
        writePlainBand();
        return;
    }
    batch_.push_back(std::move(band_));
    band_ = Band();
    if (!spare_.empty()) {
        band_ = std::move(spare_.back());
        spare_.pop_back();
    }
    band_.rows.fit(inputRowBytes_ * bandLength_);
    band_.count = 0;
    if (batch_.size() == batchBands_ || next_ == options_.height) startBatch();
}

void TiffWriter::writePlainBand() {
    std::vector<size_t> lengths;
    for (uint32_t done = 0; done < band_.count; done += segmentLength_)
        lengths.push_back(inputRowBytes_ * std::min(segmentLength_, band_.count - done));
    append(band_.rows.data(), lengths);
    band_.count = 0;
}

void TiffWriter::startBatch() {
    collectBatch();
    running_ = std::move(batch_);
    batch_.clear();
    // Coded segments grow into kept room (fresh memory costs a page fault
    // a page); a smaller last batch leaves the rest of them as they are.
    while (encoded_.size() < running_.size() * across_) encoded_.push_back(takeVector());
    // Deflate, LZW and LogL(uv) are worth threads on a small batch; PackBits
    // and conversions alone only on a large one.
    const bool heavy = logData_ || options_.compression == 5 || options_.compression == 8 || options_.compression == 32946;
    const bool share = running_.size() * uint64_t(inputRowBytes_) * segmentLength_ >= (heavy ? shareHeavy : shareLight);
    workers_.start(running_.size() * across_, [this](size_t job) {
        encodeSegment(running_[job / across_], uint32_t(job % across_), encoded_[job]);
    }, share);
    if (next_ == options_.height) collectBatch();
}

void TiffWriter::collectBatch() {
    if (!workers_.busy()) return;
    workers_.wait();
    // Small segments go out together, each large one from its own buffer;
    // the buffers keep their room for the next batch.
    std::vector<size_t> lengths;
    joined_.clear();
    auto flushJoined = [&] {
        if (!lengths.empty()) append(joined_.data(), lengths);
        lengths.clear();
        joined_.clear();
    };
    for (size_t job = 0; job < running_.size() * across_; ++job) {
        std::vector<uint8_t>& bytes = encoded_[job];
        if (bytes.size() >= directWrite) {
            flushJoined();
            append(bytes.data(), {bytes.size()});
        } else {
            joined_.insert(joined_.end(), bytes.begin(), bytes.end());
            if (bytes.size() & 1) joined_.push_back(0);
            lengths.push_back(bytes.size());
            if (joined_.size() >= plainWrite) flushJoined();
        }
        bytes.clear();
    }
    flushJoined();
    for (Band& band : running_) spare_.push_back(std::move(band));
    running_.clear();
}

void TiffWriter::append(const uint8_t* bytes, const std::vector<size_t>& lengths) {
    uint64_t total = 0;
    for (const size_t length : lengths) total += length + (length & 1);
    if (position_ + total > addressLimit) throw CodecError("the file would pass 4 GiB, which TIFF cannot address");
    // Every part but the last is padded to an even length in `bytes`.
    const uint64_t written = total - (lengths.empty() ? 0 : lengths.back() & 1);
    sink_.write(position_, bytes, size_t(written));
    for (const size_t length : lengths) {
        offsets_.push_back(int64_t(position_));
        byteCounts_.push_back(int64_t(length));
        position_ += length;
        if (position_ & 1) {
            if (&length == &lengths.back()) {
                const uint8_t pad = 0;
                sink_.write(position_, &pad, 1);
            }
            ++position_;
        }
    }
}

void TiffWriter::convertRow(const uint8_t* from, size_t pixels, uint8_t* to) const {
    const TiffWriteOptions& o = options_;
    const size_t count = pixels * o.channels;
    if (logData_) {
        for (size_t x = 0; x < pixels; ++x) {
            float rgb[3];
            std::memcpy(rgb, from + x * o.channels * 4, o.channels * 4);
            const uint32_t value = o.photometric == 32844 ? yToLogL16(rgb[0]) : rgbToLogLuv32(rgb);
            std::memcpy(to + 4 * x, &value, 4);
        }
    } else if (o.sampleFormat == 3 && o.bitsPerSample == 16) {
        for (size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, from + 4 * i, 4);
            const uint16_t half = floatToHalf(value);
            std::memcpy(to + 2 * i, &half, 2);
        }
    } else if (o.sampleFormat == 3 && o.bitsPerSample == 24) {
        // Three bytes each, lowest first, as the other samples are held.
        for (size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, from + 4 * i, 4);
            const uint32_t stored = floatToFloat24(value);
            const uint8_t bytes[3] = {uint8_t(stored), uint8_t(stored >> 8), uint8_t(stored >> 16)};
            std::memcpy(to + 3 * i, bytes, 3);
        }
    } else {
        std::memcpy(to, from, count * storedBytes_);
    }
}

void TiffWriter::encodeSegment(const Band& band, uint32_t a, std::vector<uint8_t>& out) const {
    const TiffWriteOptions& o = options_;
    const size_t pixelBytes = size_t(storedSamples_) * storedBytes_;
    const size_t segmentRowBytes = size_t(segmentWidth_) * pixelBytes;
    // Tiles are always whole (the part past the image stays 0); the last
    // strip holds only the rows that are left.
    const uint32_t rows = o.tileWidth ? segmentLength_ : band.count;
    const size_t x0 = size_t(a) * segmentWidth_;
    const size_t pixels = std::min<size_t>(segmentWidth_, o.width - x0);
    const size_t inputPixelBytes = inputRowBytes_ / o.width;
    // Row by row through one small buffer, each row coded while it is in
    // the cache; the output grows as it is written, never cleared first.
    std::vector<uint8_t> row(segmentRowBytes);
    std::vector<uint32_t> values(logData_ ? segmentWidth_ : 0);
    auto prepare = [&](uint32_t r) {
        std::fill(row.begin() + ptrdiff_t(r < band.count ? pixels * pixelBytes : 0), row.end(), 0);
        if (r >= band.count) return;
        convertRow(band.rows.data() + r * inputRowBytes_ + x0 * inputPixelBytes, pixels, row.data());
        if (logData_) return;
        if (o.predictor == 2) applyHorizontal(row.data(), segmentWidth_, storedSamples_, storedBytes_);
        if (o.predictor == 3) applyFloatingPoint(row.data(), segmentWidth_, storedSamples_, storedBytes_);
        if (o.predictor != 3 && storedBytes_ > 1 && o.order != hostOrder())
            for (size_t i = 0; i + storedBytes_ <= row.size(); i += storedBytes_)
                std::reverse(row.begin() + ptrdiff_t(i), row.begin() + ptrdiff_t(i + storedBytes_));
    };
    out.clear();
    switch (logData_ ? 34676 : o.compression) {
    case 34676:
        for (uint32_t r = 0; r < rows; ++r) {
            prepare(r);
            std::memcpy(values.data(), row.data(), values.size() * 4);
            sgiLogEncodeRows(values.data(), 1, segmentWidth_, o.photometric == 32844 ? 2 : 4, out);
        }
        return;
    case 8:
    case 32946: {
        // The floating-point predictor leaves each row as byte planes, from
        // the smooth exponents to the noisy low bits of the mantissas: each
        // plane is a block with Huffman codes of its own. Wide planes only,
        // where the codes pay for themselves.
        const size_t planeBytes = segmentRowBytes / storedBytes_;
        const bool planes = o.predictor == 3 && storedBytes_ > 1 && planeBytes >= planeBlockMin;
        DeflateStream stream(out, segmentRowBytes * rows);
        bool huffman = false;  // planes coded with Huffman codes alone
        // Strips of many byte values: the first rows are held back and
        // deflated both ways on their own, and runs alone code the strip
        // where they come out no larger than zlib's search.
        bool trying = false;
        const uint32_t trialRows = std::min(rows, runsTrialRows);
        std::vector<uint8_t> trial;
        for (uint32_t r = 0; r < rows; ++r) {
            prepare(r);
            if (r == 0) {
                const unsigned limit = planes ? noiseChainLimit : literalChainLimit(row.data(), row.size());
                if (limit) stream.preferLiterals(limit);
                trying = !limit && trialRows > 1 && o.bitsPerSample > 8;
                if (trying) trial = takeVector();
            }
            if (trying) {
                trial.insert(trial.end(), row.begin(), row.end());
                if (r + 1 < trialRows) continue;
                trying = false;
                if (runsAsSmall(trial.data(), trial.size())) stream.runsOnly();
                stream.add(trial.data(), trial.size());
                giveVector(std::move(trial));
                continue;
            }
            if (!planes) {
                stream.add(row.data(), row.size());
                continue;
            }
            for (unsigned p = 0; p < storedBytes_; ++p) {
                const uint8_t* plane = row.data() + p * planeBytes;
                const bool noise = byteValues(plane, planeBytes) >= noisePlaneValues;
                if (noise != huffman) {
                    if (noise) stream.huffmanOnly();
                    else stream.preferLiterals(noiseChainLimit);
                    huffman = noise;
                }
                stream.add(plane, planeBytes);
                if (r + 1 < rows || p + 1 < storedBytes_) stream.endBlock();
            }
        }
        stream.finish();
        return;
    }
    case 32773:
        // Room for the worst case: reserved, not written, so it costs nothing.
        out.reserve(packBitsBound(segmentRowBytes) * rows);
        for (uint32_t r = 0; r < rows; ++r) {
            prepare(r);
            packBitsEncodeRow(row.data(), row.size(), out);
        }
        return;
    case 5: {
        std::vector<uint8_t> segment;
        segment.reserve(segmentRowBytes * rows);
        for (uint32_t r = 0; r < rows; ++r) {
            prepare(r);
            segment.insert(segment.end(), row.begin(), row.end());
        }
        out = lzwEncode(segment.data(), segment.size());
        return;
    }
    default:
        out.reserve(segmentRowBytes * rows);
        for (uint32_t r = 0; r < rows; ++r) {
            prepare(r);
            out.insert(out.end(), row.begin(), row.end());
        }
        return;
    }
}

void TiffWriter::finish() {
    const TiffWriteOptions& o = options_;
    if (finished_) return;
    if (next_ != o.height) throw CodecError(number(o.height - next_) + " rows were not written");
    collectBatch();
    FieldList fields = image_;
    const uint16_t sizeType = o.width > 0xffff || o.height > 0xffff ? typeLong : typeShort;
    putField(fields, Field::integers(256, sizeType, {o.width}));
    putField(fields, Field::integers(257, sizeType, {o.height}));
    const unsigned fileBits = logData_ ? 16 : o.bitsPerSample;
    const unsigned fileFormat = logData_ ? 2 : o.sampleFormat;
    putField(fields, Field::integers(258, typeShort, std::vector<int64_t>(o.channels, fileBits)));
    putField(fields, Field::integers(259, typeShort, {o.compression}));
    putField(fields, Field::integers(262, typeShort, {o.photometric}));
    putField(fields, Field::integers(277, typeShort, {o.channels}));
    putField(fields, Field::integers(284, typeShort, {1}));
    if (o.predictor != 1) putField(fields, Field::integers(317, typeShort, {o.predictor}));
    if (!o.extraSamples.empty()) putField(fields, Field::integers(338, typeShort, o.extraSamples));
    putField(fields, Field::integers(339, typeShort, std::vector<int64_t>(o.channels, fileFormat)));
    if (o.tileWidth) {
        putField(fields, Field::integers(322, typeLong, {o.tileWidth}));
        putField(fields, Field::integers(323, typeLong, {o.tileLength}));
        putField(fields, Field::integers(324, typeLong, offsets_));
        putField(fields, Field::integers(325, typeLong, byteCounts_));
    } else {
        putField(fields, Field::integers(273, typeLong, offsets_));
        putField(fields, Field::integers(278, typeLong, {segmentLength_}));
        putField(fields, Field::integers(279, typeLong, byteCounts_));
    }
    // Sub-directory pointers hold a place of fixed size, so the layout can
    // be measured before the offsets are known.
    if (hasExif_) putField(fields, Field::integers(tagExifIfd, typeLong, {0}));
    if (hasGps_) putField(fields, Field::integers(tagGpsIfd, typeLong, {0}));
    const uint64_t imageAt = position_;
    const uint64_t exifAt = imageAt + encodedIfdSize(fields);
    const uint64_t gpsAt = exifAt + (hasExif_ ? encodedIfdSize(exif_) : 0);
    if (hasExif_) putField(fields, Field::integers(tagExifIfd, typeLong, {int64_t(exifAt)}));
    if (hasGps_) putField(fields, Field::integers(tagGpsIfd, typeLong, {int64_t(gpsAt)}));
    const std::vector<uint8_t> ifd = encodeIfd(fields, o.order, imageAt, 0);
    sink_.write(imageAt, ifd.data(), ifd.size());
    if (hasExif_) {
        const std::vector<uint8_t> bytes = encodeIfd(exif_, o.order, exifAt, 0);
        sink_.write(exifAt, bytes.data(), bytes.size());
    }
    if (hasGps_) {
        const std::vector<uint8_t> bytes = encodeIfd(gps_, o.order, gpsAt, 0);
        sink_.write(gpsAt, bytes.data(), bytes.size());
    }
    uint8_t first[4];
    putU32(first, uint32_t(imageAt), o.order);
    sink_.write(4, first, 4);
    finished_ = true;
}

} // namespace hsimageio::codec
