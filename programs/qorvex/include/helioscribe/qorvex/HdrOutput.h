#pragma once
// The merge program's own image files: the size of the first input, and the
// merged radiance map written as pfm, pic, hdr, exr or tif through the
// image-format plug-in, with an "image" directory that records the exposure
// sequence and the EXIF and GPS directories of the last input.
//
// The output goes to a new file beside the target and replaces the target
// only after a complete write and a checked close; a failed write leaves an
// existing target as it was.
//
// Threads: the main thread.

#include "helioscribe/qorvex/ExposureImage.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/SharedRef.h"

#include <string>
#include <vector>

namespace helioscribe::qorvex {

// A line-based file of the format the path's extension names. Throws
// hssdk::ImageIoException "image file factory not found: <ext>", "invalid
// factory", "image file type not supported" or the plug-in's text.
hssdk::SharedRef<hssdk::ImageFileProxy> openFormatFile(const std::string& path);

// size[0] = width, size[1] = height of the image file. Throws
// hssdk::ImageIoException.
void readImageSize(int size[2], const std::string& path);

// "Sequence: " and one "{name: TV=.., AV=.., Bias=..} " per record.
std::string sequenceText(const std::vector<ExposureImage>& records);

// Writes pixels (rows top to bottom, three floats per pixel, the records'
// size). 0 on success; -20 for another output type; -22 after an image
// I/O error, with its message on standard error.
int writeHdrImage(const float* pixels, const hssdk::ImageDirectoryEntry& iccProfile,
                  std::vector<ExposureImage>& records, const std::string& path, int float32Tiff);

} // namespace helioscribe::qorvex
