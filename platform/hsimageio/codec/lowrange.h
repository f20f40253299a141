#pragma once
// Writers of the integer formats, plain C++ without system calls: PNG over
// zlib, BMP, and baseline JPEG (jpeg_writer.cpp). Large pictures are coded
// on threads of their own (workers.h). The plug-in reads these
// formats through the Windows Imaging Component; it writes them here
// because Wine's encoders ignore the JPEG quality and store 16-bit PNG
// samples in the wrong byte order.
//
// Pixels: `height` rows from the top, each `width` x `channels` samples,
// channel-interleaved in the order grey, grey + alpha, RGB or RGBA; 8-bit
// samples as bytes, 16-bit ones as native uint16_t. Every fault throws
// CodecError.

#include "codec_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hsimageio::codec {

struct IntegerPicture {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0; // 1 to 4
    int bits = 8;     // 8 or 16
    const uint8_t* pixels = nullptr;
};

// Where a writer puts its file: size bytes at offset.
using WriteAt = std::function<void(uint64_t offset, const void* data, uint64_t size)>;

// A file written from its start, piece after piece.
class Appender {
public:
    explicit Appender(WriteAt write) : write_(std::move(write)) {}
    void put(const void* data, size_t size) {
        write_(offset_, data, size);
        offset_ += size;
    }

private:
    WriteAt write_;
    uint64_t offset_ = 0;
};

// A picture coded as its rows come: bands of bandRows() rows from the top,
// in order, each complete (the last may be shorter), row after row at
// `rows`; then finish(). A band is coded on the writer's threads while the
// caller gathers the next: its rows must stay as they are until the next
// encodeRows or finish returns, and its bytes are written then. The file
// goes to the writer's WriteAt, at increasing offsets but for BMP, whose
// rows are stored from the bottom. A writer keeps its threads and buffers
// from band to band; one destroyed before finish waits for the band it
// codes.
class BandWriter {
public:
    virtual ~BandWriter() = default;
    virtual int64_t bandRows() const = 0;
    virtual void encodeRows(int64_t first, int64_t count, const uint8_t* rows) = 0;
    virtual void finish() = 0;
};

// Writers of the picture's shape (its pixels are not looked at); each
// writes its header at once.
//
// PNG of any channel count at 8 or 16 bits: runs of rows of about a
// megabyte deflated apart (on threads when large) and joined into one zlib
// stream, each run's coding chosen from a trial of its first bytes: every
// row's filter chosen as libpng chooses it and zlib's run-length strategy
// at its fastest level (photographs), or zlib's search at its default level
// over those rows or the rows unfiltered (drawn pictures and patterns).
// A band is `piecesPerBand` runs (at most 16), or with 0 a few for each
// processor; the file is the same whatever the split.
std::unique_ptr<BandWriter> pngWriter(const IntegerPicture& shape, WriteAt write, size_t piecesPerBand = 0);
// BMP of 8-bit grey (a palette of greys), RGB (24-bit) or RGBA (32-bit
// with an alpha mask); 8-bit samples only.
std::unique_ptr<BandWriter> bmpWriter(const IntegerPicture& shape, WriteAt write);
// The longest side a JPEG is written with: the header could name 65535,
// but the common readers refuse more than this.
inline constexpr int64_t jpegMaximumSide = 65500;
// Baseline JPEG of 8-bit grey or RGB (both as Y'CbCr), quality 1 to 100
// (the standard's example tables scaled as the common encoders scale them;
// chroma halved both ways up to 90), in restart intervals that depend on
// the picture's size alone; bands of a bounded size are coded on threads
// in `runsPerBand` runs of MCUs (with 0 a few for each processor; none
// crosses an interval's end) and joined, the file the same whatever the
// split; app1, when not empty, is the payload of an APP1 segment put
// right after the start of the image (an EXIF block).
std::unique_ptr<BandWriter> jpegWriter(const IntegerPicture& shape, int quality, const std::vector<uint8_t>& app1,
                                       WriteAt write, size_t runsPerBand = 0);

// The whole file of a picture, through the writers above; area names the
// format in the text of a fault.
std::vector<uint8_t> encodeWhole(const IntegerPicture& picture, const char* area,
                                 const std::function<std::unique_ptr<BandWriter>(WriteAt)>& writerOf);
std::vector<uint8_t> encodePng(const IntegerPicture& picture, size_t piecesPerBand = 0);
std::vector<uint8_t> encodeBmp(const IntegerPicture& picture);
std::vector<uint8_t> encodeJpeg(const IntegerPicture& picture, int quality, const std::vector<uint8_t>& app1,
                                size_t runsPerBand = 0);

} // namespace hsimageio::codec
