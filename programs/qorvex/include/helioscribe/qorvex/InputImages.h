#pragma once
// Opening the inputs of a merge: every file is opened through the program's
// format registry as a line-based image, its size and sample layout read
// from its "image" directory (which the format fills from the file's header:
// no input's rows are read here, so every input is checked before any is
// decoded), its exposure taken from the command line, else
// from its EXIF data (ExposureTime 33434, FNumber 33437), else asked on the
// console, and one ExposureImage is made for it. The records end sorted by
// exposure (t * 2^bias / N^2), the darkest first.
//
// Inputs must have at least three channels of 8- or 16-bit unsigned integer
// samples, all of one layout (channel count and bits as the first input);
// the merge decodes nothing else. Exposure values from every source must be
// finite, the F-number and the exposure time above 0.
//
// Console: progress on standard output when verbose, prompts on standard
// output without a line end, answers read from standard input whole, one
// line each, with '.' as the decimal point (an answer that is no number is
// named and the question asked again), errors on standard error. Threads:
// the main thread.

#include "helioscribe/qorvex/ExposureImage.h"
#include "helioscribe/qorvex/InputList.h"
#include "hssdk/ImageDirectory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::qorvex {

// Appends one record per path to images and sorts them. fNumberOverride
// above 0 replaces the F-number of images without command-line values.
// Returns 0, or after its message: -7 (a size other than the first
// image's), -8 (width or height 0), -9 (an invalid F-number, exposure time,
// bias or exposure), -130 (no EXIF data and dontAsk). Throws
// hssdk::ImageIoException for files that cannot be opened or read or whose
// samples cannot be merged, helioscribe::system::IoException when a TIFF
// file's size cannot be taken.
int loadInputImages(const std::vector<std::string>& paths, const InputTable& given, int32_t verbose,
                    int32_t askBias, int32_t dontAsk, double fNumberOverride, int32_t linear,
                    std::vector<ExposureImage>& images);

} // namespace helioscribe::qorvex
