#pragma once
// The OpenEXR save options: the choices of the OpenEXR dialog, read from the
// save options' "image" directory, and the write-back after OK, which
// changes that directory in place.
//
// The compression is chosen from a list of eight; its index maps to the
// Compression tag (259) the image-format plug-in's OpenEXR writer reads, and
// a tag value maps back to its index (anything else to "none"). The owner
// and the comment travel as Artist (315) and ImageDescription (270): an
// unchecked box or an empty text removes the tag. EXIF follows the
// metadata rule of SaveDialogPlugIn.h; GPS and the ICC profile are left
// alone.
//
// Failures: a directory entry the plug-in refuses throws
// hssdk::ImageDirectoryException; a missing "image" directory throws
// hssdk::ImageIoException.

#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"

#include <cstdint>
#include <string>

namespace helioscribe::hsimageiodlg {

struct ExrCompression {
    const char* text;  // the list entry; the first comes from string 33010 of the plug-in
    int32_t tagValue;  // Compression (259)
};

inline constexpr ExrCompression exrCompressions[] = {
    {"none", 1},
    {"RLE (Run Length Encoding)", 32773},
    {"Zip (per scanline)", 32950},
    {"Zip (16 scanline blocks)", 32946},
    {"PIZ (wavelet)", 32951},
    {"PXR24", 32952},
    {"B44", 32953},
    {"B44A", 32954},
};

struct ExrSaveSettings {
    int32_t compression = 0;  // index into exrCompressions
    std::string owner;
    std::string comment;
    bool keepExif = false;
    bool ownerOn = false;
    bool commentOn = false;
};

// The list index of a Compression tag value; 0 for any other value.
int32_t exrCompressionIndex(int32_t tagValue);
// The Compression tag value of a list index; 1 outside 1 to 7.
int32_t exrCompressionTag(int32_t index);

// The choices the dialog starts with: the compression of tag 259, the
// owner and comment of the tags 315 and 270 (their boxes checked when the
// tag is there) and the EXIF box.
ExrSaveSettings readExrSettings(const hssdk::ImageSaveOptions& options);
// The write-back after OK.
void writeExrSettings(hssdk::ImageSaveOptions& options, const ExrSaveSettings& settings);

} // namespace helioscribe::hsimageiodlg
