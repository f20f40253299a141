#include "helioscribe/hsimageiodlg/ExrDlg.h"

#include <iterator>

namespace helioscribe::hsimageiodlg {

namespace {

constexpr uint32_t tagCompression = 259;
constexpr uint32_t tagArtist = 315;

// The text of an ASCII tag, and whether the tag is there at all; a tag of
// another type or without a value reads as an empty text.
bool readText(const hssdk::ImageDirectory& image, uint32_t tag, std::string& text) {
    const hssdk::ImageDirectoryEntry entry = image.find(tag);
    if (!entry.handle) return false;
    text = entry.getType() == hssdk::entryAscii && entry.getCount() != 0 ? entry.getString(0) : std::string();
    return true;
}

// The tag with the text, or no tag when the box is cleared or the text empty.
void writeText(hssdk::ImageDirectory& image, uint32_t tag, bool on, const std::string& text) {
    if (on && !text.empty())
        image.addEntry(tag, hssdk::entryAscii, 1, text.c_str());
    else
        image.remove(tag);
}

} // namespace

int32_t exrCompressionIndex(int32_t tagValue) {
    for (size_t i = 1; i < std::size(exrCompressions); ++i)
        if (exrCompressions[i].tagValue == tagValue) return int32_t(i);
    return 0;
}

int32_t exrCompressionTag(int32_t index) {
    return index >= 1 && size_t(index) < std::size(exrCompressions) ? exrCompressions[index].tagValue : 1;
}

ExrSaveSettings readExrSettings(const hssdk::ImageSaveOptions& options) {
    const hssdk::ImageDirectory image = imageDirectory(options);
    ExrSaveSettings settings;
    settings.compression = exrCompressionIndex(firstValue(image, tagCompression, 0));
    settings.keepExif = presentMetadata(options).keepExif;
    settings.ownerOn = readText(image, tagArtist, settings.owner);
    settings.commentOn = readText(image, tagImageDescription, settings.comment);
    return settings;
}

void writeExrSettings(hssdk::ImageSaveOptions& options, const ExrSaveSettings& settings) {
    hssdk::ImageDirectory image = imageDirectory(options);
    image.addEntry(tagCompression, hssdk::entryShort, 1, exrCompressionTag(settings.compression));
    writeText(image, tagArtist, settings.ownerOn, settings.owner);
    writeText(image, tagImageDescription, settings.commentOn, settings.comment);
    if (!settings.keepExif) options.removeDirectory("exif");
}

} // namespace helioscribe::hsimageiodlg
