/*
 * Opens a TIFF by settling its whole layout in the constructor, then delivers rows on demand. The
 * constructor reduces the directory to one Kind, a grid of strips or tiles and checked offsets,
 * and the later steps index by these without checking again. A row then takes one of two paths:
 * plain strips are copied out of the file window by stripBytes, while others go from segment,
 * which decodes and caches, through readRawRow, which cuts one plane's row from the band, to
 * readRow, which converts the samples. The cache holds one band at a time, and segment does not
 * evict, so its callers must set cachedBand_ first.
 */
#include "tiff_reader.h"

#include "inks.h"
#include "tiff_compression.h"
#include "tiff_pixels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hsimageio::codec {
namespace {

// Decoded strips or tiles past this size are refused rather than allocated.
constexpr uint64_t segmentLimit = uint64_t(1) << 30;
// Bounds samples_ and with it planes_, which keeps the row size products in the constructor within
// 64 bits.
constexpr unsigned channelLimit = 64;
// Plain strips are read this much at a time (more for a longer row).
constexpr uint64_t windowBytes = uint64_t(512) << 10;

std::string number(uint64_t value) { return std::to_string(value); }

// Reads the first value of a field. A missing or empty field gives the fallback, while a negative
// value throws, since the cast would otherwise turn it into a huge size or count.
uint64_t integerOr(const FieldList& fields, uint16_t tag, uint64_t fallback) {
    const Field* field = findField(fields, tag);
    if (!field || field->count() == 0) return fallback;
    const int64_t value = field->integer(0);
    if (value < 0) throw CodecError("tag " + number(tag) + " holds a negative value");
    return uint64_t(value);
}

// Tests for a missing or empty field itself, so the fallback of 0 handed to integerOr is not
// reached; the call is there for its sign check. A stored 0 passes and is left to the caller.
uint64_t required(const FieldList& fields, uint16_t tag, const char* name) {
    const Field* field = findField(fields, tag);
    if (!field || field->count() == 0) throw CodecError(std::string("the file has no ") + name + " (tag " + number(tag) + ")");
    return integerOr(fields, tag, 0);
}

// A missing field gives an empty list, which the constructor tells apart by size: too few offsets
// or a wrong colour map size are refused, and empty byte counts may be filled in.
std::vector<uint64_t> integersOf(const FieldList& fields, uint16_t tag) {
    std::vector<uint64_t> values;
    const Field* field = findField(fields, tag);
    if (!field) return values;
    values.reserve(size_t(field->count()));
    // Each value is held to 32 bits, so a byte count multiplied by the largest ratio below (2560)
    // stays far under 2^64.
    for (uint64_t i = 0; i < field->count(); ++i) values.push_back(uint64_t(uint32_t(field->integer(i))));
    return values;
}

// All values of a per-sample field must agree; the first is the one used.
uint64_t perSample(const FieldList& fields, uint16_t tag, uint64_t fallback, const char* name) {
    const Field* field = findField(fields, tag);
    if (!field || field->count() == 0) return fallback;
    // Bits of 8, 8, 8 give 8, while 5, 6, 5 throws: the unpacking and the conversions work with
    // one width for the whole pixel.
    const int64_t first = field->integer(0);
    for (uint64_t i = 1; i < field->count(); ++i)
        if (field->integer(i) != first)
            throw CodecError(std::string("channels with different ") + name + " are not supported");
    return uint64_t(first);
}

} // namespace

// Throws CodecError on whatever it cannot read, before any pixel data is fetched or decoded. The
// source is kept by reference and read again for each segment or window, so it must outlive the
// reader.
TiffReader::TiffReader(ByteSource& source) : source_(source) {
    TiffStructure structure(source);
    order_ = structure.order();
    metadata_ = readMetadata(structure);
    const FieldList& f = metadata_.image;

    const uint64_t width = required(f, 256, "image width");
    const uint64_t height = required(f, 257, "image length");
    if (width == 0 || height == 0) throw CodecError("the image is empty");
    // Keeping both sides below 2^31 lets the casts to 32 bits and the later size arithmetic hold.
    if (width > 0x7fffffff || height > 0x7fffffff) throw CodecError("the image is too large");
    width_ = uint32_t(width);
    height_ = uint32_t(height);
    const uint64_t samples = integerOr(f, 277, 1);
    if (samples == 0 || samples > channelLimit) throw CodecError(number(samples) + " samples per pixel are not supported");
    samples_ = unsigned(samples);
    bits_ = unsigned(perSample(f, 258, 1, "bits per sample"));
    const uint64_t format = perSample(f, 339, 1, "sample formats");
    compression_ = unsigned(integerOr(f, 259, 1));
    predictor_ = unsigned(integerOr(f, 317, 1));
    fillOrder_ = unsigned(integerOr(f, 266, 1));
    const uint64_t planar = integerOr(f, 284, 1);
    const uint64_t photometric = required(f, 262, "photometric interpretation");
    if (planar != 1 && planar != 2) throw CodecError("planar configuration " + number(planar) + " is unknown");

    switch (compression_) {
    case 1: case 5: case 8: case 32946: case 32773: case 34676: case 34677: break;
    case 6: case 7: throw CodecError("JPEG-compressed TIFF files are not supported");
    default: throw CodecError("compression " + number(compression_) + " is not supported");
    }
    if (predictor_ != 1 && predictor_ != 2 && predictor_ != 3) throw CodecError("predictor " + number(predictor_) + " is unknown");

    unsigned colourSamples = 1;
    switch (photometric) {
    case 32844:
    case 32845:
        if (compression_ != 34676 && !(photometric == 32845 && compression_ == 34677))
            throw CodecError("LogL and LogLuv data need SGI Log compression");
        kind_ = photometric == 32844 ? Kind::logL : compression_ == 34677 ? Kind::logLuv24 : Kind::logLuv32;
        outChannels_ = photometric == 32844 ? 1 : 3;
        outBytes_ = 4;
        // The local samples keeps the count from the file for the plane check that follows. With
        // samples_ at 1, planes_ also ends up as 1, so log data is laid out as one plane.
        samples_ = 1;  // one coded value per pixel
        if (planar == 2 && samples > 1) throw CodecError("LogLuv data in separate planes is not supported");
        break;
    case 3: {
        if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16)
            throw CodecError("palette images of " + number(bits_) + " bits per sample are not supported");
        // Below 8 bits the samples are unpacked to one byte each, and readRow widens one-byte
        // extras by 257, which is right for the full 0 to 255 range alone.
        if (samples_ > 1 && bits_ < 8) throw CodecError("palette images with extra samples need 8 or 16 bits");
        const std::vector<uint64_t> map = integersOf(f, 320);
        // The map holds one red, one green and one blue for each index, so 8 bits need 3 * 256 =
        // 768 entries. The lookup in readRow relies on this exact size and has no check of its
        // own.
        if (map.size() != 3 * (size_t(1) << bits_)) throw CodecError("the colour map does not fit the palette size");
        colorMap_.assign(map.begin(), map.end());
        kind_ = Kind::palette;
        // The index becomes three colours and the other samples follow: an index with one extra
        // sample gives 3 + 2 - 1 = 4 channels.
        outChannels_ = 3 + samples_ - 1;
        outBytes_ = 2;
        break;
    }
    case 5: {
        // Separated: CMYK alone (ink set 1, four inks) converts to RGB,
        // without a profile.
        const uint64_t inkSet = integerOr(f, 332, 1), inks = integerOr(f, 334, 4);
        if (inkSet != 1)
            throw CodecError("separated pictures of ink set " + number(inkSet) + " are not read; only CMYK (ink set 1)");
        if (inks != 4) throw CodecError("separated pictures of " + number(inks) + " inks are not read; only CMYK's 4");
        if (samples_ < 4) throw CodecError("too few samples per pixel for CMYK");
        if (format != 1 || (bits_ != 8 && bits_ != 16))
            throw CodecError("CMYK of " + number(bits_) + "-bit " +
                             (format == 3 ? std::string("floats") : "samples of format " + number(format)) +
                             " is not read; only of 8 or 16-bit integers");
        kind_ = Kind::inks;
        outBytes_ = bits_ / 8;
        // Four inks become three colours, so a pixel loses one channel: CMYK gives 3, CMYK with
        // one extra sample gives 4.
        outChannels_ = samples_ - 1;
        const Field* extra = findField(f, 338);
        // In field 338 the value 1 marks associated alpha, meaning colours already multiplied by
        // it. It counts here just for the first sample after the four inks, and inksToRgb is told
        // so.
        associatedAlpha_ = samples_ > 4 && extra && extra->count() > 0 && extra->integer(0) == 1;
        break;
    }
    case 0:
    case 1:
    case 2:
        colourSamples = photometric == 2 ? 3 : 1;
        if (samples_ < colourSamples) throw CodecError("too few samples per pixel for the photometric interpretation");
        if (format == 3) {
            if (bits_ == 16) kind_ = Kind::halfFloat;
            else if (bits_ == 24) kind_ = Kind::float24;
            else if (bits_ == 32) kind_ = Kind::float32;
            else throw CodecError(number(bits_) + "-bit floating-point samples are not supported");
            // Half and 24-bit floats are widened to 32 bits on delivery, so the output size is 4
            // whatever the stored width.
            outBytes_ = 4;
        } else if (format == 1 || format == 2 || format == 4) {
            if (bits_ != 8 && bits_ != 16) throw CodecError(number(bits_) + "-bit integer samples are not supported");
            kind_ = Kind::integer;
            outBytes_ = bits_ / 8;
        } else {
            throw CodecError("sample format " + number(format) + " is not supported");
        }
        // Photometric 0 stores white as 0. Unsigned integers are flipped in readRow and then
        // published as photometric 1; signed integers and floats are delivered as stored and keep
        // the 0 in the published field.
        invert_ = photometric == 0 && kind_ == Kind::integer && format != 2;
        outChannels_ = samples_;
        break;
    default: {
        const char* name = photometric == 4 ? " (a transparency mask)" : photometric == 6 ? " (YCbCr)"
                         : photometric == 8 ? " (CIELab)" : photometric == 9 ? " (ICCLab)"
                         : photometric == 10 ? " (ITULab)" : "";
        throw CodecError("photometric interpretation " + number(photometric) + name + " is not supported");
    }
    }
    if (kind_ == Kind::logL || kind_ == Kind::logLuv32 || kind_ == Kind::logLuv24) {
        // Replaces the bits per sample given in the file with the width of one coded pixel, which
        // the size checks below use. After decoding, each pixel takes a 32-bit word regardless, so
        // readRawRow steps by 4 bytes and not by bits_.
        bits_ = kind_ == Kind::logL ? 16 : kind_ == Kind::logLuv24 ? 24 : 32;
    } else if (compression_ == 34676 || compression_ == 34677) {
        throw CodecError("SGI Log compression needs LogL or LogLuv data");
    }
    if (predictor_ == 3 && kind_ != Kind::float32 && kind_ != Kind::float24 && kind_ != Kind::halfFloat)
        throw CodecError("the floating-point predictor needs float samples");
    // undoHorizontal is called with bits_ / 8 bytes per sample, which would be 0 for the packed
    // palette widths.
    if (predictor_ == 2 && bits_ < 8) throw CodecError("the horizontal predictor needs whole-byte samples");
    if (predictor_ == 2 && kind_ == Kind::float24)
        throw CodecError("the horizontal predictor does not apply to 24-bit samples");
    // A picture stored in separate planes has one full grid of segments for each sample, and the
    // grids follow one another in offsets_.
    planes_ = planar == 2 ? samples_ : 1;

    // The presence of a tile width decides the layout; from here on the strip fields are not
    // consulted for a tiled file.
    tiled_ = findField(f, 322) != nullptr;
    if (tiled_) {
        // The clamp keeps the cast to 32 bits from wrapping a large value into a small, plausible
        // one. Oversized tiles are then caught by the segment limit.
        segmentWidth_ = uint32_t(std::min<uint64_t>(required(f, 322, "tile width"), 0xffffffffu));
        segmentLength_ = uint32_t(std::min<uint64_t>(required(f, 323, "tile length"), 0xffffffffu));
        if (segmentWidth_ == 0 || segmentLength_ == 0) throw CodecError("the tiles are empty");
        offsets_ = integersOf(f, 324);
        byteCounts_ = integersOf(f, 325);
    } else {
        segmentWidth_ = width_;
        // A missing value, or one past the image height, means a single strip holding all the
        // rows. The clamp also keeps later products of band and segment length inside the image.
        segmentLength_ = uint32_t(std::min<uint64_t>(integerOr(f, 278, height_), height_));
        if (segmentLength_ == 0) throw CodecError("rows per strip is 0");
        offsets_ = integersOf(f, 273);
        byteCounts_ = integersOf(f, 279);
    }
    // Rounds up so that a partial tile at the right edge counts: 1000 pixels in tiles of 256 give
    // (1000 + 255) / 256 = 4. For strips the segment is as wide as the image and the result is 1.
    across_ = uint32_t((uint64_t(width_) + segmentWidth_ - 1) / segmentWidth_);
    down_ = uint32_t((uint64_t(height_) + segmentLength_ - 1) / segmentLength_);
    // Both factors are below 2^32, so the count per plane cannot wrap; once it
    // is known to fit the offsets the file holds, neither can the total.
    const uint64_t perPlane = uint64_t(across_) * down_;
    if (perPlane > offsets_.size() || perPlane * planes_ > offsets_.size())
        throw CodecError("the file has offsets for " + number(offsets_.size()) + " of its " + number(perPlane) +
                         (planes_ > 1 ? " x " + number(planes_) : "") + (tiled_ ? " tiles" : " strips"));
    const uint64_t needed = perPlane * planes_;
    const unsigned samplesPerSegmentPixel = planes_ == 1 ? samples_ : 1;
    // Row bytes fit 64 bits (32-bit width, at most 64 samples of 32 bits);
    // their product with the rows is checked by division, so it cannot wrap.
    const uint64_t segmentRowBytes = (uint64_t(segmentWidth_) * samplesPerSegmentPixel * bits_ + 7) / 8;
    if (segmentRowBytes > segmentLimit || segmentLength_ > segmentLimit / segmentRowBytes)
        throw CodecError(std::string("a ") + (tiled_ ? "tile" : "strip") + " of " + number(segmentWidth_) + " x " +
                         number(segmentLength_) + " pixels is too large");
    // Uncompressed files may leave the byte counts out: each segment then
    // holds exactly its data.
    const bool countsGiven = !byteCounts_.empty();
    // The zeros put in here are replaced by the computed sizes in the loop below. Compressed files
    // get no such help, as their sizes cannot be derived.
    if (!countsGiven && compression_ == 1) byteCounts_.resize(size_t(needed));
    if (byteCounts_.size() < needed) throw CodecError("the file lacks the byte counts of its strips or tiles");
    // Every segment must lie inside the file and hold enough data for its
    // size at the compression's best ratio: so nothing allocated for the
    // image can outgrow what the file's bytes can produce. LZW: a code of w
    // bits names a string of at most 2^w - 256 bytes (2560:1 at 12 bits);
    // Deflate: 258 bytes in two bits (1032:1); PackBits: 128 bytes from two
    // (64:1); SGI Log: runs of at most 129 bytes from two (64.5:1).
    const uint64_t ratio = compression_ == 5 ? 2560 : compression_ == 8 || compression_ == 32946 ? 1032
                         : compression_ == 32773 ? 64 : compression_ == 34676 ? 65 : 1;
    for (uint64_t i = 0; i < needed; ++i) {
        const std::string what = std::string(tiled_ ? "tile " : "strip ") + number(i);
        // Drops the plane, then finds the row of segments. With 4 across, 3 down and 2 planes,
        // segment 17 is 17 % 12 = 5 within its plane, and 5 / 4 puts it in band 1.
        const uint64_t band = (i % (uint64_t(across_) * down_)) / across_;
        // The last strip holds just the rows that are left: 100 rows in strips of 32 leave 100 -
        // 96 = 4 for band 3. Tiles are stored whole, padding included. The same rule is applied
        // again in segment and the two must agree.
        const uint64_t rows = tiled_ ? segmentLength_ : std::min<uint64_t>(segmentLength_, height_ - band * segmentLength_);
        const uint64_t expected = segmentRowBytes * rows;
        if (!countsGiven) byteCounts_[i] = expected;
        // Comparing the offset first keeps the subtraction from wrapping below zero.
        if (offsets_[i] > source_.size() || byteCounts_[i] > source_.size() - offsets_[i])
            throw CodecError(what + " lies outside the file");
        if (byteCounts_[i] * ratio < expected)
            throw CodecError(what + " holds " + number(byteCounts_[i]) + " bytes, too few for its " + number(expected));
    }
    // Delivered rows can be larger than stored ones, as with palettes and half floats, so they get
    // a limit of their own; rowBytes() relies on it.
    if (uint64_t(width_) * outChannels_ * outBytes_ > segmentLimit) throw CodecError("the image rows are too long");

    // The directory as the plug-in publishes it.
    image_ = f;
    for (uint16_t tag : {273, 279, 324, 325, 320, 288, 289, 330}) removeField(image_, tag);
    const unsigned described = kind_ == Kind::palette ? samples_ : outChannels_;
    const uint64_t formatValue = findField(f, 339) ? format : 1;
    putField(image_, Field::integers(258, typeShort, std::vector<int64_t>(described, int64_t(std::min(bits_, 32u)))));
    putField(image_, Field::integers(339, typeShort, std::vector<int64_t>(described, int64_t(formatValue))));
    putField(image_, Field::integers(277, typeShort, {int64_t(described)}));
    // Describes the rows as delivered: flipped grey becomes 1, converted inks become 2 (RGB), and
    // other pictures keep the value from the file.
    putField(image_, Field::integers(262, typeShort, {int64_t(invert_ ? 1 : kind_ == Kind::inks ? 2 : photometric)}));
    // Rows of inks come as RGB: what described the inks (ink set, names,
    // count, dot range, a CMYK profile) no longer applies.
    if (kind_ == Kind::inks)
        for (uint16_t tag : {332, 333, 334, 336, 34675}) removeField(image_, tag);
    if (kind_ == Kind::logL || kind_ == Kind::logLuv32 || kind_ == Kind::logLuv24)
        putField(image_, Field::integers(258, typeShort, std::vector<int64_t>(described, 16)));

    // Strips whose rows are stored as they are delivered: whole bytes in
    // host order, one plane, nothing to undo or convert.
    direct_ = !tiled_ && planes_ == 1 && compression_ == 1 && predictor_ == 1 && fillOrder_ == 1 &&
              ((kind_ == Kind::integer && !invert_) || kind_ == Kind::float32) &&
              (bits_ == 8 || order_ == hostOrder());
}

// Returns the decoded bytes of one segment, with samples in host order and predictors undone,
// decoding on the first request. The index runs over all planes and must be below the count
// checked at open. The caller must already have made the segment's band the cached one, because
// nothing is evicted here.
const std::vector<uint8_t>& TiffReader::segment(uint32_t index) {
    auto cached = cache_.find(index);
    if (cached != cache_.end()) return cached->second;

    const uint32_t band = uint32_t((index % (uint64_t(across_) * down_)) / across_);
    const uint32_t rows = tiled_ ? segmentLength_ : std::min(segmentLength_, height_ - band * segmentLength_);
    const unsigned segmentSamples = planes_ == 1 ? samples_ : 1;
    const size_t rowBytes = size_t((uint64_t(segmentWidth_) * segmentSamples * bits_ + 7) / 8);
    const size_t expected = rowBytes * rows;

    const uint64_t offset = offsets_[index], length = byteCounts_[index];  // inside the file, checked at open
    const std::string what = std::string(tiled_ ? "tile " : "strip ") + number(index);
    std::vector<uint8_t> raw(static_cast<size_t>(length));
    source_.readChecked(offset, raw.data(), length, what.c_str());
    if (fillOrder_ == 2)
        for (uint8_t& b : raw) {
            // Reverses the bits of a byte. The multiplication makes five shifted copies, the mask
            // keeps each bit once, and the remainder by 1023 folds groups of ten bits together.
            // For b = 1 the mask leaves bit 17, and 2^17 % 1023 = 2^7 = 128, so 0x01 becomes 0x80.
            // This must come before decompression, which reads the bits in order.
            b = uint8_t((b * 0x0202020202ull & 0x010884422010ull) % 1023);
        }

    std::vector<uint8_t> data;
    try {
        switch (compression_) {
        case 1:
            if (raw.size() < expected) throw CodecError("data ends early");
            // Bytes past the expected size are dropped, so padding at the end of a segment does no
            // harm.
            raw.resize(expected);
            data = std::move(raw);
            break;
        case 5: data = lzwDecode(raw.data(), raw.size(), expected); break;
        case 8:
        case 32946: data = deflateDecode(raw.data(), raw.size(), expected); break;
        case 32773: data = packBitsDecode(raw.data(), raw.size(), expected); break;
        case 34676: {
            const std::vector<uint32_t> values =
                sgiLogDecode(raw.data(), raw.size(), rows, segmentWidth_, kind_ == Kind::logL ? 2 : 4);
            // The decoded values are copied as host words, which is why the byte swap and
            // predictor steps below leave out both log compressions.
            data.resize(values.size() * 4);
            std::memcpy(data.data(), values.data(), data.size());
            break;
        }
        case 34677: {
            if (raw.size() < expected) throw CodecError("data ends early");
            data.resize(size_t(segmentWidth_) * rows * 4);
            for (size_t i = 0; i < size_t(segmentWidth_) * rows; ++i) {
                // Three bytes, highest first, widen to one word: 0x12 0x34 0x56 gives 0x123456.
                // Both LogLuv forms thus share the 4-byte pixel in readRawRow.
                const uint32_t value = uint32_t(raw[3 * i]) << 16 | uint32_t(raw[3 * i + 1]) << 8 | raw[3 * i + 2];
                std::memcpy(data.data() + 4 * i, &value, 4);
            }
            break;
        }
        }
    } catch (const CodecError& error) {
        // Decoder errors do not know where their data came from, so the strip or tile number is
        // added here.
        throw CodecError(what + ": " + error.what());
    }

    if (compression_ != 34676 && compression_ != 34677) {
        const unsigned bytes = bits_ / 8;
        // This predictor splits the samples into byte planes, so swapping neighbouring bytes by
        // the file's byte order would mix unrelated ones; the swap belongs to the other branch.
        if (predictor_ == 3) {
            for (uint32_t r = 0; r < rows; ++r)
                undoFloatingPoint(data.data() + r * rowBytes, segmentWidth_, segmentSamples, bytes);
        } else {
            // The swap must come before undoHorizontal: differences are summed as whole samples,
            // and the carries would go wrong in foreign byte order.
            if (bytes > 1 && order_ != hostOrder())
                for (size_t i = 0; i + bytes <= data.size(); i += bytes) std::reverse(data.begin() + i, data.begin() + i + bytes);
            if (predictor_ == 2)
                for (uint32_t r = 0; r < rows; ++r)
                    undoHorizontal(data.data() + r * rowBytes, segmentWidth_, segmentSamples, bytes);
        }
    }
    // Map nodes stay in place when others are added, so the reference holds until the cache is
    // cleared for another band.
    return cache_.emplace(index, std::move(data)).first->second;
}

// One plane's row, one byte per sample below 8 bits, else at the sample's
// width (4 bytes per pixel for LogL and LogLuv).
void TiffReader::readRawRow(uint32_t y, unsigned plane, uint8_t* out) {
    const uint32_t band = y / segmentLength_;
    // All planes of a row lie in the same band number, so reading them in turn does not empty the
    // cache. Rows may be asked for in any order, but jumping back and forth between bands decodes
    // them again each time.
    if (band != cachedBand_) {
        cache_.clear();
        cachedBand_ = band;
    }
    const uint32_t inSegment = y % segmentLength_;
    const unsigned segmentSamples = planes_ == 1 ? samples_ : 1;
    const bool logData = kind_ == Kind::logL || kind_ == Kind::logLuv32 || kind_ == Kind::logLuv24;
    const size_t stored = logData ? 4 : bits_ >= 8 ? bits_ / 8 : 1;
    const size_t rowBytes = logData ? size_t(segmentWidth_) * 4 : size_t((uint64_t(segmentWidth_) * segmentSamples * bits_ + 7) / 8);
    for (uint32_t a = 0; a < across_; ++a) {
        // Counts whole planes first, then bands, then the place across. With 4 across and 3 down,
        // plane 1, band 1, place 1 is (1 * 3 + 1) * 4 + 1 = 17, the inverse of the band formula in
        // segment.
        const uint32_t index = uint32_t((uint64_t(plane) * down_ + band) * across_ + a);  // below the offsets' count
        const std::vector<uint8_t>& data = segment(index);
        const uint8_t* row = data.data() + size_t(inSegment) * rowBytes;
        const uint32_t first = a * segmentWidth_;
        // Tiles at the right edge are wider than what is left of the image; copying their padding
        // would run past the end of the row.
        const uint32_t pixels = std::min(segmentWidth_, width_ - first);
        uint8_t* to = out + size_t(first) * segmentSamples * stored;
        if (logData || bits_ >= 8) {
            std::memcpy(to, row, size_t(pixels) * segmentSamples * stored);
        } else {
            const unsigned mask = (1u << bits_) - 1;
            for (size_t i = 0; i < size_t(pixels) * segmentSamples; ++i) {
                const size_t bit = i * bits_;
                // Samples are packed from the high bit down. For 2 bits, sample 1 starts at bit 2
                // and is shifted by 8 - 2 - 2 = 4. The widths that get here (1, 2 and 4) divide 8,
                // so no sample crosses into the next byte.
                to[i] = uint8_t(row[bit >> 3] >> (8 - bits_ - (bit & 7)) & mask);
            }
        }
    }
}

const uint8_t* TiffReader::stripBytes(uint32_t strip, uint64_t offset, uint64_t length) {
    const uint64_t at = offsets_[strip] + offset;
    // The tests run in this order so that neither subtraction can wrap. An empty window has length
    // 0 and fails for a row of at least one byte.
    if (at >= windowOffset_ && at - windowOffset_ <= windowLength_ && length <= windowLength_ - (at - windowOffset_))
        return window_.data() + (at - windowOffset_);
    // From here to the end of this strip, and on over the strips that follow
    // it in the file, up to the window's size. Every strip lies inside the
    // file (checked at open).
    uint64_t end = offsets_[strip] + byteCounts_[strip];
    // Joins strips just while each begins exactly where the last one ended, since the window is
    // one unbroken piece of the file. A gap or another order in the file ends the run.
    for (uint32_t next = strip + 1; next < down_ && offsets_[next] == end && end - at < windowBytes; ++next)
        end += byteCounts_[next];
    // A row longer than the window size still has to fit, so the length asked for wins. It lies
    // within the strip, whose byte count was checked against its rows at open.
    const uint64_t wanted = std::max(length, std::min(end - at, windowBytes));
    if (window_.size() < wanted) window_.resize(size_t(wanted));
    // Marks the window empty before its bytes are overwritten, so a read that throws cannot leave
    // it claiming the old range.
    windowLength_ = 0;
    source_.readChecked(at, window_.data(), wanted, ("strip " + number(strip)).c_str());
    windowOffset_ = at;
    windowLength_ = wanted;
    return window_.data();
}

// Plain strips have nothing to decode, so this returns without touching the file for them.
void TiffReader::decodeFirstSegment() {
    if (direct_) return;
    // Names band 0 as the cached one before decoding; otherwise the first readRawRow would see a
    // change of band and throw the result away.
    if (cachedBand_ != 0) {
        cache_.clear();
        cachedBand_ = 0;
    }
    segment(0);
}

// Fills rowBytes() bytes at out, which the caller must provide. Uses the shared window, cache and
// scratch buffers, so it is not free of side effects even though the picture stays the same.
void TiffReader::readRow(uint32_t y, void* out) {
    if (y >= height_) throw CodecError("row " + number(y) + " out of range (height " + number(height_) + ")");
    if (direct_) {
        const size_t bytes = size_t(width_) * samples_ * (bits_ / 8);
        // With 16 rows per strip, row 35 is row 3 of strip 2, so the copy starts 3 rows into that
        // strip.
        std::memcpy(out, stripBytes(y / segmentLength_, uint64_t(y % segmentLength_) * bytes, bytes), bytes);
        return;
    }
    const bool logData = kind_ == Kind::logL || kind_ == Kind::logLuv32 || kind_ == Kind::logLuv24;
    const size_t stored = logData ? 4 : bits_ >= 8 ? bits_ / 8 : 1;
    const size_t pixelBytes = stored * samples_;
    scratch_.resize(size_t(width_) * pixelBytes);
    if (planes_ == 1) {
        readRawRow(y, 0, scratch_.data());
    } else {
        std::vector<uint8_t> plane(size_t(width_) * stored);
        for (unsigned p = 0; p < planes_; ++p) {
            readRawRow(y, p, plane.data());
            // Spreads one plane over the interleaved pixels, so the conversions below see the same
            // layout for both planar configurations.
            for (size_t x = 0; x < width_; ++x)
                std::memcpy(scratch_.data() + x * pixelBytes + p * stored, plane.data() + x * stored, stored);
        }
    }

    auto* bytes = static_cast<uint8_t*>(out);
    const size_t count = size_t(width_) * samples_;
    switch (kind_) {
    case Kind::integer:
        std::memcpy(bytes, scratch_.data(), count * stored);
        if (invert_) {
            if (stored == 1)
                for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(255 - bytes[i]);
            else
                for (size_t i = 0; i < count; ++i) {
                    uint16_t v;
                    std::memcpy(&v, bytes + 2 * i, 2);
                    v = uint16_t(65535 - v);
                    std::memcpy(bytes + 2 * i, &v, 2);
                }
        }
        break;
    case Kind::inks:
        if (stored == 1)
            inksToRgb(scratch_.data(), samples_, bytes, width_, associatedAlpha_);
        else
            inksToRgb16(scratch_.data(), samples_, bytes, width_, associatedAlpha_);
        break;
    case Kind::float32: std::memcpy(bytes, scratch_.data(), count * 4); break;
    case Kind::float24:
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* sample = scratch_.data() + 3 * i;
            const float v = float24ToFloat(uint32_t(sample[0]) | uint32_t(sample[1]) << 8 | uint32_t(sample[2]) << 16);
            std::memcpy(bytes + 4 * i, &v, 4);
        }
        break;
    case Kind::halfFloat:
        for (size_t i = 0; i < count; ++i) {
            uint16_t h;
            std::memcpy(&h, scratch_.data() + 2 * i, 2);
            const float v = halfToFloat(h);
            std::memcpy(bytes + 4 * i, &v, 4);
        }
        break;
    case Kind::palette: {
        const size_t entries = size_t(1) << bits_;
        std::vector<uint16_t> rgb(outChannels_);
        for (size_t x = 0; x < width_; ++x) {
            const uint8_t* pixel = scratch_.data() + x * pixelBytes;
            auto sample = [&](unsigned s) -> unsigned {
                if (stored == 1) return pixel[s];
                uint16_t v;
                std::memcpy(&v, pixel + 2 * s, 2);
                return v;
            };
            const unsigned index = sample(0);
            // The colour map lists all reds, then all greens, then all blues. With 256 entries,
            // index 5 reads places 5, 261 and 517.
            for (unsigned c = 0; c < 3; ++c) rgb[c] = colorMap_[c * entries + index];
            // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 0 stays 0, 128 becomes
            // 32896 and 255 becomes 65535. The first extra sample (s = 1) lands at rgb[3], right
            // after the colours.
            for (unsigned s = 1; s < samples_; ++s) rgb[2 + s] = uint16_t(stored == 1 ? sample(s) * 257 : sample(s));
            std::memcpy(bytes + x * outChannels_ * 2, rgb.data(), outChannels_ * 2);
        }
        break;
    }
    case Kind::logL:
    case Kind::logLuv32:
    case Kind::logLuv24: {
        for (size_t x = 0; x < width_; ++x) {
            uint32_t value;
            std::memcpy(&value, scratch_.data() + 4 * x, 4);
            if (kind_ == Kind::logL) {
                // LogL values are 16 bits wide, so the upper half of the word is cut off before
                // conversion.
                const float luminance = logL16ToY(uint16_t(value));
                std::memcpy(bytes + 4 * x, &luminance, 4);
            } else {
                float rgb[3];
                if (kind_ == Kind::logLuv32) logLuv32ToRgb(value, rgb); else logLuv24ToRgb(value, rgb);
                std::memcpy(bytes + 12 * x, rgb, 12);
            }
        }
        break;
    }
    }
}

} // namespace hsimageio::codec
