/*
 * Reads, checks and writes the JPEG quality without touching any control: the dialog changes only
 * the settings struct, and the directory follows in the write-back.
 */
#include "helioscribe/hsimageiodlg/JpegDlg.h"

namespace helioscribe::hsimageiodlg {

JpegSaveSettings readJpegSettings(const hssdk::ImageSaveOptions& options) {
    JpegSaveSettings settings;
    const int32_t quality = firstValue(imageDirectory(options), tagJpegQuality, defaultJpegQuality);
    settings.quality = quality >= minimumJpegQuality && quality <= maximumJpegQuality ? quality : defaultJpegQuality;
    return settings;
}

bool takeJpegQuality(JpegSaveSettings& settings, double number) {
    // The negated test also refuses NaN, which fails both comparisons; 79.9 becomes 79, while
    // 100.4 is refused, not cut to 100.
    if (!(number >= minimumJpegQuality && number <= maximumJpegQuality)) return false;
    settings.quality = int32_t(number);
    return true;
}

void writeJpegSettings(hssdk::ImageSaveOptions& options, const JpegSaveSettings& settings) {
    imageDirectory(options).addEntry(tagJpegQuality, hssdk::entryShort, 1, settings.quality);
    removeDroppedMetadata(options, settings);
}

} // namespace helioscribe::hsimageiodlg
