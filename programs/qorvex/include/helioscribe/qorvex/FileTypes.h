#pragma once
// File-type helpers of the merge program and its one image-format registry.
//
// The registry is made empty when the program starts, filled by one scan
// after the plug-ins are loaded and used by every format lookup; it lives
// until the process exits, and its teardown frees only the program's own
// memory (the descriptions belong to the image-format plug-in).
//
// Threads: the main thread.

#include "hssdk/ImageFormatRegistry.h"

#include <string>

namespace helioscribe::qorvex {

// The extension of the path's last component (after its last '.'), lower
// case; empty when there is none.
std::string lowerCaseExtension(const std::string& path);

// True for the HDR output types pfm, pic, hdr, tif and exr, in any case.
bool isHdrFileType(const std::string& path);

// The program's format registry.
hssdk::ImageFormatRegistry& formatRegistry();

} // namespace helioscribe::qorvex
