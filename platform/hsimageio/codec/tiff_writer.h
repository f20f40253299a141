#pragma once
// Writes one TIFF image row by row: strips or tiles; compression none, LZW,
// Deflate or PackBits, with predictor 2 for integers and 3 for floats;
// 8 and 16-bit integer, 16-bit half and 32-bit float samples, or LogL and
// LogLuv (SGI Log compression, 32-bit LogLuv); either byte order; the
// image's own fields and, when given, EXIF and GPS directories.
//
// Rows go in from the top, in order. They hold 32-bit floats when the
// samples are floats or LogL(uv) (one luminance value for LogL, RGB for
// LogLuv), else integers at the file's width, channel-interleaved in host
// order. The file is complete once finish() has written its directories;
// a writer abandoned before leaves a file without them.
//
// Strips and tiles are coded in batches on threads of the writer's own
// (codec/workers.h) while the caller hands in the rows of the next batch.
//
// Threads: one writer is used by one thread at a time.

#include "byte_io.h"
#include "ifd.h"
#include "kept_blocks.h"
#include "workers.h"

#include <cstdint>
#include <vector>

namespace hsimageio::codec {

struct TiffWriteOptions {
    uint32_t width = 0, height = 0;
    unsigned channels = 1;
    unsigned bitsPerSample = 8;  // in the file: 8 or 16 (integers), 16 or 32 (floats); unused for LogL(uv)
    unsigned sampleFormat = 1;   // 1 unsigned, 2 signed, 3 float
    unsigned photometric = 1;    // 1 grey, 2 RGB, 32844 LogL, 32845 LogLuv, others written as given
    unsigned compression = 1;    // 1, 5 LZW, 8 or 32946 Deflate, 32773 PackBits, 34676 SGI Log
    unsigned predictor = 1;      // 2 for integers, 3 for floats; only with LZW and Deflate
    ByteOrder order = ByteOrder::little;
    uint32_t tileWidth = 0, tileLength = 0;  // 0: strips
    uint32_t rowsPerStrip = 0;               // 0: strips of about 64 KiB
    std::vector<int64_t> extraSamples;       // one value per channel past the colour channels
};

// Bytes of one row handed to writeRow.
size_t inputRowBytes(const TiffWriteOptions& options);

// What an "image" directory asks for: 256 and 257 the size, 258 one value
// per channel, 339, 262, 259, 317, 278, 322 and 323 (a tile size of 0 or one
// that is not a multiple of 16 is rounded up to one), 338. CodecError names
// what cannot be written.
TiffWriteOptions writeOptionsFor(const FieldList& image, ByteOrder order);

class TiffWriter {
public:
    // Writes the header; the image's fields are written as they are, except
    // those that describe the data, which the writer sets itself, and tags
    // above 65535.
    TiffWriter(ByteSink& sink, const TiffWriteOptions& options, const FieldList& image, const FieldList* exif,
               const FieldList* gps);
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    void writeRow(uint32_t y, const void* row);
    // Writes the directories once every row was written.
    void finish();
    uint32_t rowsWritten() const { return next_; }

private:
    // Rows of the image as handed in, for one row of strips or tiles, in
    // memory kept from save to save (never cleared: only rows handed in are
    // read).
    struct Band {
        KeptBuffer rows;
        uint32_t count = 0;
    };
    void endBand();
    void writePlainBand();
    void startBatch();
    void collectBatch();
    void encodeSegment(const Band& band, uint32_t across, std::vector<uint8_t>& out) const;
    void convertRow(const uint8_t* in, size_t pixels, uint8_t* out) const;
    // Writes one strip or tile per part of `bytes` (of the given lengths),
    // each starting at an even offset, in one write.
    void append(const uint8_t* bytes, const std::vector<size_t>& lengths);

    ByteSink& sink_;
    TiffWriteOptions options_;
    FieldList image_, exif_, gps_;
    bool hasExif_ = false, hasGps_ = false;
    bool logData_ = false;
    bool plain_ = false;        // strips stored as handed in: no conversion, predictor or coding
    unsigned storedBytes_ = 1;  // per sample in the file (4 per pixel for LogL(uv) before coding)
    unsigned storedSamples_ = 1;
    size_t inputRowBytes_ = 0;
    uint32_t segmentWidth_ = 0, segmentLength_ = 0, across_ = 1;
    uint32_t bandLength_ = 0;   // rows a band holds: a strip or row of tiles, or several plain strips
    size_t batchBands_ = 1;
    Band band_;
    std::vector<Band> batch_, running_, spare_;
    std::vector<std::vector<uint8_t>> encoded_;
    std::vector<uint8_t> joined_;
    Workers workers_;
    uint32_t next_ = 0;
    uint64_t position_ = 8;
    std::vector<int64_t> offsets_, byteCounts_;
    bool finished_ = false;
};

} // namespace hsimageio::codec
