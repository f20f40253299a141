#pragma once
// The headers of JPEG, PNG and BMP files, read without decoding a pixel:
// the size the picture declares, how the file stores its samples, and
// whether the file holds enough data for that size. The plug-in decodes
// these formats through the Windows Imaging Component, which allocates and
// fills the whole picture a header declares as soon as it is given the file;
// the plug-in reads the header here first and refuses what cannot be held.
// Plain C++, so the fuzz target runs the same code.
//
// Sizes are taken from the file's own fields:
//  - JPEG: the frame header (SOF) of the first frame, found by walking the
//    segments from the start of the image by their lengths, and the scans
//    after it, each a header and entropy-coded bytes up to the next marker;
//  - PNG: the IHDR chunk, which must come first; the chunks after it give
//    the palette (PLTE), transparency (tRNS) and the picture data (IDAT);
//  - BMP: the info header after the 14-byte file header: the core header
//    (12 bytes), the OS/2 headers (16 or 64) and every Windows header (40
//    bytes and longer).
// A picture whose data could not describe its size even at the best
// compression the format allows is refused: a Huffman-coded JPEG scan needs
// at least two bits for every 8 x 8 block it codes when sequential, one in a
// progressive scan of DC coefficients, and 15 for 32767 blocks in one of AC
// coefficients (its end-of-band runs), and its bytes are only those of its
// entropy-coded data; Deflate gives at most 1032 bytes for one; a BMP of
// stored rows must hold them all. A decoder walks every block of every
// scan, so each JPEG scan is held at its header to the frame's progression
// (a progressive frame codes each coefficient of each component in one
// first scan and then in refinements of a bit each; a frame of another
// process each component in one scan), which bounds the scans a frame may
// hold and the times a block is visited. Arithmetic-coded JPEGs, and BMP's
// run-length codings, can give any number of flat pixels from a few bytes,
// so their pictures are held to what a file can plausibly hold
// (codec/plausible_size.h), an arithmetic-coded JPEG counting the bytes of
// its scans' data other than zeros (which its decoder takes past the data's
// end anyway), a run-length BMP its codes (codec/bmp_runs.h), from where
// they begin to where they end; and since an arithmetic-coded scan of
// zeros takes a few bytes whatever its blocks, such a frame's scans may
// visit its blocks more than 100 times only for as many bytes of that data
// as the visits plausibly take. Components that share one id are named by
// a scan in turn, as libjpeg reads them. BMP codings the reader does not decode
// (JPEG or PNG inside, OS/2's Huffman and 24-bit runs) and pixels of bits
// the format does not have are refused from the header. Every fault throws
// CodecError with a text "jpeg : ...", "png : ..." or "bmp : ...".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hsimageio::codec {

// The colour space of a JPEG's samples, as libjpeg reads it from the
// markers before the first scan and then the component ids: three
// components are YCbCr under JFIF's marker (APP0 "JFIF"), under Adobe's
// (APP14 "Adobe") RGB for its transform 0 and YCbCr for any other, and
// without either RGB for the ids 'R', 'G', 'B' and YCbCr for any others;
// four are CMYK under Adobe's transform 0 or without the marker, YCCK
// under its other transforms; one is grey.
enum class JpegColours { grey, yCbCr, rgb, cmyk, ycck };

// A byte of the file that names a component to the decoder (in the frame
// header, or a scan's selector) and the id it must hold there.
struct JpegIdByte {
    size_t offset;
    uint8_t id;
};

struct JpegHeader {
    int64_t width = 0;
    int64_t height = 0;
    int components = 0;  // 1 grey, 3 colour, 4 CMYK
    int precision = 8;   // bits per sample
    JpegColours colours = JpegColours::grey;
    // Ids that name each component by its colour (1, 2, 3 YCbCr; 'R', 'G',
    // 'B'; 'C', 'M', 'Y', 'K'; 1, 2, 3, 4 YCCK; grey as it is), at the
    // frame header and every scan's selectors: a decoder that takes the
    // colour space from the ids before the markers, and each selector for
    // the component of that id, decodes from them the components libjpeg
    // decodes in the colour space it reads.
    std::vector<JpegIdByte> decoderIds;
    // Whether the file holds its end-of-image marker after the scans, and
    // whether its scans code every component (every coefficient of a
    // progressive frame's down to its last bit).
    bool endMarker = false;
    bool complete = false;
};

struct PngHeader {
    int64_t width = 0;
    int64_t height = 0;
    int bitDepth = 0;    // 1, 2, 4, 8 or 16
    int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool transparency = false;      // a tRNS chunk
    std::vector<uint32_t> palette;  // 0xAARRGGBB; alpha from tRNS, else 0xff
};

struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // positive whichever way the rows run
    bool topDown = false;  // rows stored from the top (a negative height)
    int bitCount = 0;
    uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, ...
    uint32_t dataOffset = 0;   // of the pixels, from the file header
    // The colour table: entries of 4 bytes (B, G, R, unused), of 3 in files
    // of the core header, from paletteOffset; paletteCount as the header
    // states it (0: as many as the bit count can index).
    size_t paletteOffset = 0;
    int paletteEntryBytes = 4;
    uint32_t paletteCount = 0;
    // Bit fields (compression 3, and 6 with alpha): the bits of red, green,
    // blue and alpha in a pixel, from the info header or the masks after
    // its first 40 bytes; alpha 0 when the file names none, all 0 when the
    // file ends before them.
    uint32_t masks[4] = {};

    bool runLength() const { return compression == 1 || compression == 2; }
    // Pixels of 16 bits with alpha among their fields (ImageMagick's
    // ARGB1555 and ARGB4444), which the Imaging Component cannot convert.
    bool alphaBitFields16() const {
        return bitCount == 16 && (compression == 3 || compression == 6) && (masks[3] & 0xffff) != 0;
    }
};

JpegHeader readJpegHeader(const uint8_t* data, size_t size);
// Sets the ids of header.decoderIds into the file's bytes.
void nameJpegComponents(uint8_t* data, size_t size, const JpegHeader& header);
PngHeader readPngHeader(const uint8_t* data, size_t size);
BmpHeader readBmpHeader(const uint8_t* data, size_t size);

// Walks the segments of a JPEG file from the start of the image to the
// start of the picture data: visit(code, payload, payload size) for each
// segment with a length, until visit returns true (then true) or the scan
// or the end of the image begins (false). CodecError when the file is no
// JPEG file or a segment is broken.
using JpegSegmentVisit = std::function<bool(uint8_t code, const uint8_t* payload, size_t size)>;
bool walkJpegSegments(const uint8_t* data, size_t size, const JpegSegmentVisit& visit);

} // namespace hsimageio::codec
