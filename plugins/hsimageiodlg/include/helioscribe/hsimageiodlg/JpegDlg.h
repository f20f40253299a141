#pragma once
// The JPEG save options: the quality of the JPEG dialog, coupled between a
// slider and a numeric edit over 0 to 100, its default from the save
// options' "image" directory, and the write-back after OK.
//
// The quality travels as the pseudo-tag 65537 of "image". The dialog starts
// with the tag's value, or 70 when the tag is absent or out of range (the
// slider cannot show such a value, so OK would write something other than
// what the dialog showed). A typed number outside the range is refused and
// the last valid quality kept. The metadata boxes follow the rule of
// SaveDialogPlugIn.h.
//
// Failures: a directory entry the plug-in refuses throws
// hssdk::ImageDirectoryException; a missing "image" directory throws
// hssdk::ImageIoException.

#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"

#include <cstdint>

namespace helioscribe::hsimageiodlg {

inline constexpr uint32_t tagJpegQuality = 65537;
inline constexpr int32_t defaultJpegQuality = 70;
inline constexpr int32_t minimumJpegQuality = 0;
inline constexpr int32_t maximumJpegQuality = 100;

struct JpegSaveSettings : MetadataChoices {
    int32_t quality = defaultJpegQuality;
};

// The quality the dialog starts with; keep flags cleared (the dialog sets
// them from presentMetadata).
JpegSaveSettings readJpegSettings(const hssdk::ImageSaveOptions& options);
// A number from the edit or the slider: inside the range it becomes the
// quality (truncated) and true is returned; outside, false, and the quality
// stays.
bool takeJpegQuality(JpegSaveSettings& settings, double number);
// The write-back after OK.
void writeJpegSettings(hssdk::ImageSaveOptions& options, const JpegSaveSettings& settings);

} // namespace helioscribe::hsimageiodlg
