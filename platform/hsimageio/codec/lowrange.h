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
#include <vector>

namespace hsimageio::codec {

struct IntegerPicture {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0; // 1 to 4
    int bits = 8;     // 8 or 16
    const uint8_t* pixels = nullptr;
};

// PNG of any channel count at 8 or 16 bits, every row Sub-filtered and
// deflated with zlib's run-length strategy, runs of rows apart (on threads
// when large) and joined into one zlib stream.
std::vector<uint8_t> encodePng(const IntegerPicture& picture);
// BMP of 8-bit grey (a palette of greys), RGB (24-bit) or RGBA (32-bit
// with an alpha mask); 8-bit samples only.
std::vector<uint8_t> encodeBmp(const IntegerPicture& picture);
// Baseline JPEG of 8-bit grey or RGB (both as Y'CbCr), quality 1 to 100
// (the standard's example tables scaled as the common encoders scale them;
// chroma halved both ways up to 90), coded in restart intervals of bands of
// MCU rows; app1, when not empty, is the payload of an APP1 segment put
// right after the start of the image (an EXIF block).
std::vector<uint8_t> encodeJpeg(const IntegerPicture& picture, int quality, const std::vector<uint8_t>& app1);

} // namespace hsimageio::codec
