#pragma once
// kesra's side of the image-format plug-in: which names are HDR inputs, the
// loading of an HDR file into interleaved RGB floats with its image and EXIF
// directories, and the writing of 8- or 16-bit TIFF and JPEG files line by
// line through the line-based tables, for the main output and the plots.
//
// Failures: hssdk::ImageIoException with the texts at the members or the
// plug-in's format error text; directory clients throw
// hssdk::ImageDirectoryException and allocation std::bad_alloc.
// Threads: the program's main thread.

#include "helioscribe/programs/ScanLineBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/SharedRef.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace helioscribe::kesra {

// A loaded HDR image: always three channels, red, green, blue (one- and
// two-channel images are spread to grey RGB, further channels dropped).
struct HdrImage {
    hssdk::ImageDirectory image{nullptr};
    hssdk::ImageDirectory exif{nullptr};  // null when the file has none
    std::vector<float> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fileChannels = 0;
};

// Reads 32-bit float samples as they are and 8- or 16-bit unsigned ones
// scaled to [0, 1]; LogLuv and LogL TIFFs as the float rows the plug-in
// decodes them to. Throws "HDRI file type '%s' not supported", "image file
// factory not found: %s", "invalid factory", "unknown image file type",
// "image file type not supported" (not line-based), "Mandatory directory
// entry missing!\n" (no 256, 257, 262 or 277), "directory entry has no
// values", "image too large", "unsupported sample layout" or the format
// error text.
HdrImage loadHdrImage(const hssdk::ImageFormatRegistry& formats, const std::string& path);
// The same for a file of any line-based format, whatever its name.
HdrImage loadImage(const hssdk::ImageFormatRegistry& formats, const std::string& path);

// The directory of an RGB output of unsigned samples: the input's tags 272,
// 271, 306, 305, 270, 34675 and 274 when it has them (input may be null),
// then size, layout, 300 dpi, RGB and the quality tag 65537. Sizes above
// 65535 are written as LONG.
hssdk::ImageDirectory makeLdrDirectory(const hssdk::ImageDirectory& input, int32_t width, int32_t height,
                                       int32_t bitsPerSample, int32_t quality);

// A "tif" or "jpg" file opened for writing with the directory set as its
// "image" directory: path names the type, written (when not empty) is the
// caller's scratch file of the save, written into as it stands (the caller
// puts it in place); else path is written. Throws "LDRI file type '%s' not supported" for other
// names, then as loadHdrImage.
hssdk::SharedRef<hssdk::ImageFileProxy> createLdrImageFile(const hssdk::ImageFormatRegistry& formats,
                                                           const std::string& path,
                                                           const hssdk::ImageDirectory& directory,
                                                           const std::string& written = "");

// One output line: the current pixel moves on by the pixel size.
class ScanLineRow {
public:
    explicit ScanLineRow(const programs::ScanLineBuffer& buffer);
    // Writes one byte or one 16-bit value at the channel's offset.
    void setSample(uint32_t value, int32_t channel);
    void nextPixel() { pixel_ += buffer_.pixelSize; }

private:
    const programs::ScanLineBuffer& buffer_;
    uint8_t* pixel_;
};

// Writes the file line by line: fill(y, row) fills line y, into a scratch
// file beside it (system::ScratchFile) that takes the place of an existing
// one only once every line is written and the file is closed; a failed
// write leaves the existing file as it was. The one exception, a file that
// had to take the data into itself and failed midway without its old data
// put back, fails naming the files that keep the new and the old data.
void writeLdrImageFile(const hssdk::ImageFormatRegistry& formats, const std::string& path,
                       const hssdk::ImageDirectory& directory, const hssdk::ImageDirectory& exif, int32_t height,
                       const std::function<void(int32_t y, ScanLineRow& row)>& fill);

// The distinct values written and the per-channel histograms of 256 bins.
struct OutputHistograms {
    explicit OutputHistograms(int32_t bitsPerSample) : values(bitsPerSample == 8 ? 256 : 65536, 0) {}
    std::vector<int32_t> values;
    std::array<std::array<double, 256>, 3> channels{};
    // Entries of `values` that are not 0.
    int32_t countDistinct() const;
};

// The sample as an integer of the depth: clamped to [0, 1] (NaN as 0), then
// trunc(v x 255 + 0.5) or trunc(v x 65535 + 0.5).
uint32_t toOutputSample(float sample, int32_t bitsPerSample);

// Writes width x height RGB pixels as the main output and counts every
// written value into the histograms.
void writeLdrImage(const hssdk::ImageFormatRegistry& formats, const std::string& path, const HdrImage& input,
                   const float* pixels, int32_t width, int32_t height, int32_t bitsPerSample, int32_t quality,
                   OutputHistograms& histograms);

} // namespace helioscribe::kesra
