#pragma once
// Save options as the editor hands them to a save-option dialog, made to
// order for the dialogs' tests on the image-format plug-in's own tables.

#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageSaveOptions.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace saveoptions {

using Values = std::vector<int32_t>;
using Tags = std::map<uint32_t, Values>;

// Save options as the editor hands them to a dialog: mode "w", an "image"
// directory with one BitsPerSample and SampleFormat value per channel and
// the further tags, and "exif" and "gps" directories when asked for (with
// one entry, or empty).
struct Image {
    int channels = 3;
    int bits = 8;
    int sampleFormat = 1;
    Tags tags;
    int exifEntries = -1;  // -1: no directory
    int gpsEntries = -1;
    std::map<uint32_t, std::string> texts;  // ASCII tags
};

inline hssdk::ImageDirectory directoryOf(int entries) {
    hssdk::ImageDirectory directory;
    for (int i = 0; i < entries; ++i) directory.addEntry(33434 + i, hssdk::entryShort, 1, 1);
    return directory;
}

inline hssdk::ImageSaveOptions makeOptions(const Image& spec) {
    hssdk::ImageSaveOptions options;
    hssdk::ImageDirectory image;
    hssdk::ImageDirectoryEntry bits(258, hssdk::entryShort, 0), formats(339, hssdk::entryShort, 0);
    for (int c = 0; c < spec.channels; ++c) {
        bits.append(spec.bits);
        formats.append(spec.sampleFormat);
    }
    image.add(bits);
    image.add(formats);
    image.addEntry(277, hssdk::entryShort, 1, spec.channels);
    image.addEntry(262, hssdk::entryShort, 1, spec.channels >= 3 ? 2 : 1);
    for (const auto& [tag, values] : spec.tags) {
        hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, 0);
        for (int32_t v : values) entry.append(v);
        image.add(entry);
    }
    for (const auto& [tag, text] : spec.texts) image.addEntry(tag, hssdk::entryAscii, 1, text.c_str());
    options.setDirectory("image", image);
    if (spec.exifEntries >= 0) options.setDirectory("exif", directoryOf(spec.exifEntries));
    if (spec.gpsEntries >= 0) options.setDirectory("gps", directoryOf(spec.gpsEntries));
    return options;
}

} // namespace saveoptions
