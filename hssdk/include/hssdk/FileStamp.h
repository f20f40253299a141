#pragma once
// A file as a name led to it at one moment: which file it was (its volume's
// serial number and its id there) and how it was (its size and last-write
// time). Compared with what the name leads to later, it tells whether the
// file was written, replaced or made anew meanwhile, by whichever program.
// A plain value, passed through the image actions' tables.

#include <cstdint>

namespace hssdk {

struct FileStamp {
    uint64_t volume = 0;
    uint8_t id[16] = {};
    uint64_t size = 0;
    uint64_t written = 0;  // last-write time, FILETIME units
    int32_t known = 0;     // 0: no file could be looked at
};

} // namespace hssdk
