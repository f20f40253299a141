#pragma once
// The TIFF save options: the choices of the TIFF dialog, their defaults from
// the save options' "image" directory, and the write-back after OK into
// that directory and the mode text.
//
// Defaults: SampleFormat (339, first value; 1 when absent) tells float
// (3) from integer samples; BitsPerSample (258, which must be there) gives
// the channel count (its number of values) and the sample size (its first
// value). Every image is offered ZIP and Pack Bits, never LZW; 32-bit float
// grey or RGB images also LogL(uv), which is then preselected, all others
// "none". Strips, 32-bit float depth and the machine's byte order start
// checked.
//
// Write-back: "i" or "m" is appended to the mode text by the byte order;
// tiles add TileWidth 322 = 0 and TileLength 323 = 0 (strips keep what the
// directory holds); the compression replaces 259 and 278 (ZIP: 32946 with
// RowsPerStrip 64; Pack Bits: 32773; LogL(uv): 34676 with the photometric,
// data format, bits and sample format of SGI LogL or LogLuv; else 1); a
// float image not written as LogL(uv) gets the chosen sample size for every
// channel; the cleared metadata goes; then "image" is replaced by a new
// directory holding only the tags of tiffDirectoryOrder that exist, plus
// Predictor 317 (3 for float samples, else 2) with ZIP.
//
// Failures: a directory entry the plug-in refuses throws
// hssdk::ImageDirectoryException; a missing "image" directory or
// BitsPerSample throws hssdk::ImageIoException.

#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"

#include <cstdint>

namespace helioscribe::hsimageiodlg {

enum TiffCompression : int32_t {
    tiffNone = 1,
    tiffLzw = 2,
    tiffZip = 4,
    tiffLogLuv = 8,
    tiffPackBits = 16,
};

enum TiffByteOrder : int32_t {
    tiffIntel = 32,
    tiffMotorola = 64,
};

enum TiffSegmentation : int32_t {
    tiffStrips = 256,
    tiffTiles = 512,
};

enum TiffBitDepth : int32_t {
    tiffHalf = 1024,
    tiff24Bit = 2048,
    tiff32Bit = 4096,
};

struct TiffSaveSettings : MetadataChoices {
    int32_t compression = tiffNone;
    int32_t byteOrder = tiffIntel;
    int32_t segmentation = tiffStrips;
    int32_t bitDepth = tiff32Bit;
    uint64_t offered = tiffZip | tiffPackBits;  // compression codes with an enabled radio button
    bool isFloat = false;
};

// The tags the rebuilt "image" directory keeps, in the order they are copied.
inline constexpr uint32_t tiffDirectoryOrder[] = {272, 271, 306,  305,   270, 34675, 258, 339, 277, 278, 322,
                                                  323, 65560, 315, 274, 282,   283, 296, 262, 65537, 338, 259};

// The defaults of the image the options hold; keep flags cleared (the
// dialog sets them from presentMetadata).
TiffSaveSettings readTiffDefaults(const hssdk::ImageSaveOptions& options);
// Bits per sample of a floating-point depth: 16, 24 or 32.
int32_t tiffSampleSize(int32_t bitDepth);
// The write-back after OK.
void writeTiffSettings(hssdk::ImageSaveOptions& options, const TiffSaveSettings& settings);

} // namespace helioscribe::hsimageiodlg
