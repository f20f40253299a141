#pragma once
// File-type helpers of the merge program and its one image-format registry.
//
// The registry is made empty when the program starts, filled by one scan
// after the plug-ins are loaded and used by every format lookup; it lives
// until the process exits, and its teardown frees only the program's own
// memory (the descriptions belong to the image-format plug-in).
//
// Threads: the main thread.

#include "helioscribe/programs/FileTypes.h"
#include "hssdk/ImageFormatRegistry.h"

#include <string>

namespace helioscribe::qorvex {

// The extension in lower case and the HDR types, shared with kesra.
using programs::isHdrFileType;
using programs::lowerCaseExtension;

// The program's format registry.
hssdk::ImageFormatRegistry& formatRegistry();

} // namespace helioscribe::qorvex
