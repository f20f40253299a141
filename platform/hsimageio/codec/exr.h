#pragma once
// OpenEXR pictures through OpenEXR's C core library, plain C++ without
// system calls, so the same code runs in the plug-in and in the fuzz target.
//
// Reading: single-part scan-line and tiled files (the full-resolution
// level), compressed NONE, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A, DWAA or
// DWAB, with half, float or unsigned channels. The channels R, G, B (with A
// when present) give RGB or RGBA, else Y (with A) gives grey, else a file's
// only channel is grey. Sizes are checked against the file before the
// picture is allocated.
//
// A Reader reads the header first and decodes the pixels later, chunk by
// chunk straight into the caller's rows, the chunks on as many threads as
// the caller's ForEach runs.
//
// Writing: one part of scan lines, channels named B, G, R (A) or Y (A),
// stored as half or float with any compression read.
//
// Every fault throws CodecError with a text "exr : fault".

#include "codec_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hsimageio::codec::exr {

// Compression codes as the file stores them.
enum Compression { none = 0, rle = 1, zips = 2, zip = 3, piz = 4, pxr24 = 5, b44 = 6, b44a = 7, dwaa = 8, dwab = 9 };

struct Picture {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0;           // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<float> samples; // channel-interleaved, rows from the top
    int compression = zip;
    bool half = false;          // the file's first channel is half
    std::string owner;          // the "owner" and "comments" attributes
    std::string comments;
};

// Reads `size` bytes at `offset` of the file into `into`; returns the count
// read, or -1. Called from several threads at once while a Reader decodes.
using ReadAt = std::function<int64_t(uint64_t offset, void* into, uint64_t size)>;
// The reads of a file held in memory, `size` bytes at `data`, which outlive
// every read; a read past their end gives what is there.
ReadAt readMemory(const uint8_t* data, size_t size);
// Runs job(0) .. job(count - 1), on any threads, and returns when all ran;
// a job's exception reaches the caller. The job refers to nothing of the
// call that hands it over but the Reader and the rows: a forEach may also
// keep it and run it later, while both live.
using ForEach = std::function<void(size_t count, const std::function<void(size_t)>& job)>;
// Called on a decoding thread before a chunk's samples are written into the
// rows, with the floats they fall in (`count` from `first`, the rows'
// strides between): rows whose memory is only reserved are committed here,
// chunk by chunk, so that a chunk found broken before its samples are
// written commits nothing. `decoded`: the chunk's data are decoded and its
// samples follow at once; false when its decompressor writes into the rows
// as it goes, and may fail part way. Returns false when the room cannot be
// had (the chunk then fails as out of memory); never throws.
using Prepare = std::function<bool(float* first, size_t count, bool decoded)>;

class Reader {
public:
    // Reads and checks the header of a file of `size` bytes. The Picture's
    // samples stay empty.
    Reader(ReadAt read, uint64_t size);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const Picture& header() const { return header_; }
    // Decodes every chunk into rows of header().width * channels floats,
    // row r at samples + r * rowStride. Without forEach the chunks run one
    // after the other on the calling thread.
    void decode(float* samples, size_t rowStride, const ForEach& forEach = {}) const;
    // The rows one chunk (or one row of tiles) holds.
    int64_t chunkRows() const;
    // Whether a step of chunkRows() is a row of tiles, not one chunk.
    bool tiled() const;
    // Decodes rows first .. first + count - 1 alone, row first at samples;
    // first is a multiple of chunkRows(), and count too unless the rows end
    // the picture. prepare, when given, is called for each chunk's room.
    void decodeRows(int64_t first, int64_t count, float* samples, size_t rowStride, const ForEach& forEach = {},
                    const Prepare& prepare = {}) const;
    // Gives back the decoding's buffers, which a later decodeRows makes
    // again; not while rows are being decoded.
    void release();

    struct State;

private:
    std::unique_ptr<State> state_;
    Picture header_;
};

// Takes size bytes of the file at offset; throws when it cannot.
using Write = std::function<void(uint64_t offset, const void* data, uint64_t size)>;

// Writes a picture of scan-line chunks band by band as its rows come: the
// header at construction (from the Picture's fields; its samples are not
// used), then the rows from the top, each band's chunks coded by jobs that
// forEach may run side by side, and written in order. Bytes go out through
// write, mostly one after the other; the chunk table, at the start of the
// file, is written by finish().
class Writer {
public:
    Writer(const Picture& picture, Write write);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The rows of one chunk.
    int64_t chunkRows() const;
    // Rows first .. first + count - 1 of channel-interleaved floats, row
    // first at rows, the next rowStride floats further; first is where the
    // rows written so far end, count a multiple of chunkRows() unless the
    // rows end the picture.
    void encodeRows(int64_t first, int64_t count, const float* rows, size_t rowStride,
                    const ForEach& forEach = {});
    // Completes the file once every row is written.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

Picture decode(const uint8_t* data, size_t size);
std::vector<uint8_t> encode(const Picture& picture);

// "NONE", "RLE", ..., "DWAB" for a file's compression code.
std::string compressionName(int code);

} // namespace hsimageio::codec::exr
