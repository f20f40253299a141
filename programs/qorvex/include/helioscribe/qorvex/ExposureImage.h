#pragma once
// One record per input photograph of a merge: the open input file, the
// input's name and exposure data, the relative per-channel exposure the merge
// turns levels into radiance with, the alignment shift, and a one-line pixel
// buffer into which every row of the photograph is read when a step needs it.
//
// The records of a run live in one std::vector<ExposureImage>, sorted
// ascending by exposure[0] (loadInputImages): index 0 is the darkest
// exposure, the last record the brightest and the reference of the alignment
// and of the exposure normalisation; records i and i + 1 are neighbours.
//
// Pixels: the scan-line buffer holds width pixels of scanLine->pixelSize
// bytes; channel c of pixel x lies at x * pixelSize + sampleOffsets[c], an
// unsigned 8-bit value when its size is 1, else an unsigned 16-bit value
// (loadInputImages admits only such inputs, with at least three channels:
// 0 red, 1 green, 2 blue; further channels are skipped). sample() decodes one.
//
// Reading rows: a pass over the records reads each record's rows in
// increasing order, each row once:
//     beginShiftedPass(records);
//     for y in 0 .. height - 1: record.readShiftedLine(y) for each record used
//     endShiftedPass(records);
// readShiftedLine gives row y of the aligned image: the aligned pixel (x, y)
// is the file's pixel (x - shiftX, y - shiftY); pixels from outside the file
// are 0. A shift whose size reaches the width or height leaves every aligned
// row 0 and still reads each file row once. Every pass starts again at row 0;
// the line-based file delivers any row asked for.
//
// Ownership: a record owns its name, its exposure vector and its image
// client; file and scanLine are shared references. Copies (the vector and its
// sort make them) share the file, the scan-line buffer and the image buffer:
// a row read through one copy is seen by the other.
//
// Failures: hssdk::ImageIoException, with the format plug-in's text for a
// row that cannot be read, or "invalid source image buffer".
// Threads: a record is used by one thread at a time.

#include "helioscribe/programs/ScanLineBuffer.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/SharedRef.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace helioscribe::qorvex {

using programs::ScanLineBuffer;

// The format kind whose files are read whole into memory when the record is
// made, and closed.
constexpr int32_t inMemoryFormatKind = 3;

class ExposureImage {
public:
    // Takes one more reference to file and scanLine. For formatKind 3 reads
    // the whole image into `image` now and closes the file.
    ExposureImage(std::string name, const hssdk::SharedRef<hssdk::ImageFileProxy>& file, int32_t formatKind,
                  const hssdk::SharedRef<ScanLineBuffer>& scanLine, int32_t width, int32_t height, float fNumber,
                  float exposureTime, float exposureBias, std::vector<double> exposure);

    // Reads file row y (0 is the top) into the destination, unshifted.
    void readLine(void* destination, int32_t y);
    // Fills the scan-line buffer with row y of the aligned image; see above.
    void readShiftedLine(int32_t y);

    // The scan-line buffer's first pixel.
    uint8_t* lineData() const { return scanLine->data; }
    // Bits of one sample, 8 or 16.
    int32_t bitsPerSample() const { return scanLine->bitsPerSample.getInt(0); }
    // Channel c of pixel x of the scan-line buffer.
    uint32_t sample(int32_t x, int c) const {
        const uint8_t* at = scanLine->data + uint64_t(x) * scanLine->pixelSize + (*scanLine->sampleOffsets)[c];
        if ((*scanLine->sampleSizes)[c] == 1) return *at;
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }

    hssdk::SharedRef<hssdk::ImageFileProxy> file;
    // The same proxy as a line-based file, or null; not owning.
    hssdk::LineBasedImageFileProxy* lineFile = nullptr;
    // The input's file name as it was given.
    std::string name;
    // The whole image, for files of format kind 3 only; empty otherwise.
    hssdk::ImageBuffer image{nullptr};
    hssdk::SharedRef<ScanLineBuffer> scanLine;
    // Reported only (the output's sequence text); `exposure` is computed with.
    float fNumber = 0;
    float exposureTime = 0;
    float exposureBias = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Relative exposure of red, green and blue.
    std::vector<double> exposure;
    // Alignment: the content moves by (+shiftX, +shiftY) onto the reference.
    int32_t shiftX = 0;
    int32_t shiftY = 0;
};

// Reads the rows a negative shiftY skips at the top of each record.
void beginShiftedPass(std::vector<ExposureImage>& records);
// Reads the rows a positive shiftY leaves over at the bottom of each record.
void endShiftedPass(std::vector<ExposureImage>& records);

} // namespace helioscribe::qorvex
