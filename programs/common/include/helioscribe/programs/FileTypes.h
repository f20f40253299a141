#pragma once
// File types by name, as both console programs test them.
//
// Threads: no shared state; any thread.

#include <string>

namespace helioscribe::programs {

// The extension of the path's last component (after its last '.'), lower
// case; empty when there is none.
std::string lowerCaseExtension(const std::string& path);

// True for the HDR types pfm, pic, hdr, tif and exr, in any case.
bool isHdrFileType(const std::string& path);

} // namespace helioscribe::programs
