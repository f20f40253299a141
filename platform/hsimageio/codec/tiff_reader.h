#pragma once
// Reads the first image of a TIFF file row by row.
//
// Layouts read: strips and tiles; compression none, LZW, Deflate (8 and
// 32946), PackBits, SGI Log (34676) and SGI Log 24 (34677); predictors 2
// and 3; fill order 2; 8 and 16-bit integer samples, 16-bit half and 32-bit
// float samples, palettes of 1, 2, 4, 8 or 16 bits; 1 to 4 and more
// channels (extra samples); planar contiguous and separate; both byte
// orders; CMYK (separated, ink set 1) of 8 and 16 bits. Refused with a
// clear text: BigTIFF, JPEG and other compressions, YCbCr, CIELab,
// separated pictures of other inks, bilevel and other sub-byte grey images,
// 24 and 64-bit floats, 32-bit integers.
//
// Rows come out channel-interleaved in host order, as the "image" fields
// describe them: integer samples at their width (WhiteIsZero grey turned
// into BlackIsZero), float samples as 32-bit floats, LogL as one 32-bit float
// (luminance), LogLuv as three 32-bit floats (RGB), palette images as 16-bit
// RGB followed by their extra samples widened to 16 bits, CMYK as RGB of its
// width followed by its extra samples (codec/inks.h).
//
// Every size, offset and count of the file is checked before it is used;
// the decoded data held at a time is one band of strips or tiles, all of
// whose bytes the file's compressed data had to produce. Rows of plain
// strips (uncompressed, stored as delivered) are copied straight from a
// window of up to 512 KB of the file, read at once over strips that follow
// each other in the file.
//
// Threads: one reader is used by one thread at a time.

#include "byte_io.h"
#include "ifd.h"

#include <cstdint>
#include <map>
#include <vector>

namespace hsimageio::codec {

class TiffReader {
public:
    // Reads and checks the header and the first directory with its EXIF and
    // GPS directories.
    explicit TiffReader(ByteSource& source);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Channels and bytes per sample of the delivered rows.
    unsigned channels() const { return outChannels_; }
    unsigned bytesPerSample() const { return outBytes_; }
    size_t rowBytes() const { return size_t(width_) * outChannels_ * outBytes_; }

    // The "image" directory as the plug-in publishes it: the file's fields
    // without the layout of its data (offsets, byte counts, colour map,
    // sub-directory pointers), with 258 and 339 holding one value for each
    // channel and 262 saying how the rows are to be read.
    const FieldList& imageFields() const { return image_; }
    const Metadata& metadata() const { return metadata_; }

    // Row y (0 is the first row of the file) into rowBytes() bytes.
    void readRow(uint32_t y, void* out);
    // Decodes the first strip or tile, as reading the first row would:
    // data that is broken from its start fails here, before a caller makes
    // anything of the picture's size, and the first row takes it as
    // decoded.
    void decodeFirstSegment();

private:
    enum class Kind { integer, inks, halfFloat, float24, float32, palette, logL, logLuv32, logLuv24 };

    const std::vector<uint8_t>& segment(uint32_t index);
    // Bytes [offset, offset + length) of strip `strip`'s data, from the
    // window; valid until the next call.
    const uint8_t* stripBytes(uint32_t strip, uint64_t offset, uint64_t length);
    void readRawRow(uint32_t y, unsigned plane, uint8_t* out);

    ByteSource& source_;
    ByteOrder order_ = ByteOrder::little;
    Metadata metadata_;
    FieldList image_;
    Kind kind_ = Kind::integer;
    uint32_t width_ = 0, height_ = 0;
    unsigned samples_ = 1, bits_ = 8, planes_ = 1, compression_ = 1, predictor_ = 1, fillOrder_ = 1;
    unsigned outChannels_ = 1, outBytes_ = 1;
    bool invert_ = false;
    bool associatedAlpha_ = false;  // CMYK premultiplied by its first extra sample
    bool tiled_ = false;
    uint32_t segmentWidth_ = 0, segmentLength_ = 0, across_ = 1, down_ = 1;
    std::vector<uint64_t> offsets_, byteCounts_;
    std::vector<uint16_t> colorMap_;
    std::map<uint32_t, std::vector<uint8_t>> cache_;  // decoded segments of the current band
    uint32_t cachedBand_ = UINT32_MAX;
    std::vector<uint8_t> scratch_;
    bool direct_ = false;  // rows copied from the file as they are
    std::vector<uint8_t> window_;
    uint64_t windowOffset_ = 0, windowLength_ = 0;
};

} // namespace hsimageio::codec
