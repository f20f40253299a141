/*
 * Moves images between files and memory one scan line at a time. Loading picks the format by the
 * path's extension, checks the directory's size and sample layout, and only then allocates and
 * converts each line to three floats per pixel. Writing builds a directory, derives the line
 * buffer from that same directory, lets a callback fill each line and puts the finished scratch
 * file in the target's place. The main output adds quantisation and histogram counting inside that
 * callback.
 */
#include "helioscribe/kesra/HdrIo.h"

#include "helioscribe/programs/FileTypes.h"
#include "helioscribe/programs/ProgramFiles.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/Exceptions.h"
#include "hssdk/FormatError.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace helioscribe::kesra {

namespace {

constexpr uint32_t tagWidth = 256, tagHeight = 257, tagBitsPerSample = 258, tagPhotometric = 262,
                   tagSamplesPerPixel = 277, tagSampleFormat = 339;

// The pattern must hold exactly one %s. The result is cut to 79 characters, so a long extension
// shortens the message instead of overrunning the buffer.
std::string formatted(const char* pattern, const std::string& value) {
    char text[80];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// The text is fetched at the moment of the call, so this belongs directly behind the check that
// failed.
[[noreturn]] void throwFormatError() { throw hssdk::ImageIoException(hssdk::FormatError::getMessage()); }

// A line-based file of the extension's format, not yet opened.
hssdk::SharedRef<hssdk::ImageFileProxy> createLineBasedFile(const hssdk::ImageFormatRegistry& formats,
                                                            const std::string& extension) {
    hssdk::FormatRecord* record = formats.findByExtension(extension.c_str());
    if (!record) throw hssdk::ImageIoException("image file factory not found: " + extension);
    hssdk::SharedRef<hssdk::ImageFileProxy> proxy = hssdk::createImageFileProxy(record);
    // The cast is only a test; the proxy is returned as its base type. Testing here, before
    // anything is opened, means that a format without line access fails before an output file is
    // created.
    if (!dynamic_cast<hssdk::LineBasedImageFileProxy*>(proxy.get()))
        throw hssdk::ImageIoException("image file type not supported");
    return proxy;
}

// One value per sample of the file's line as a float: 32-bit floats as
// they are, 8- and 16-bit unsigned integers scaled to [0, 1].
float readSample(const uint8_t* at, uint64_t size, int32_t format) {
    // Relies on isReadableLayout having passed: format 3 then means four bytes, and any other
    // format means one or two. Copying with memcpy avoids assuming that the sample is aligned.
    if (format == 3) {
        float value;
        std::memcpy(&value, at, 4);
        return value;
    }
    // 255 becomes 1 and 51 becomes 0.2; in the 16-bit case 65535 becomes 1.
    if (size == 1) return float(*at * (1.0 / 255.0));
    uint16_t value;
    std::memcpy(&value, at, 2);
    return float(value * (1.0 / 65535.0));
}

// Each filled pixel of `count` keeps the layout of 3 floats.
void toRgb(const programs::ScanLineBuffer& line, int32_t channels, const hssdk::ImageDirectoryEntry& formatEntry,
           float* rgb) {
    // A missing or empty format entry means unsigned integers. The first value can speak for all
    // channels because isReadableLayout refuses mixed formats.
    const int32_t format = formatEntry.handle && formatEntry.getCount() ? formatEntry.getInt(0) : 1;
    const std::vector<uint64_t>& sizes = *line.sampleSizes;
    const std::vector<uint64_t>& offsets = *line.sampleOffsets;
    for (int32_t x = 0; x < line.width; ++x) {
        // The step covers every channel of the file, also those not read: with four 16-bit
        // channels a pixel is 8 bytes, so pixel 10 starts at byte 80.
        const uint8_t* pixel = line.data + uint64_t(x) * line.pixelSize;
        for (int k = 0; k < 3; ++k) {
            // With one or two channels all three outputs come from channel 0; a second channel is
            // never read.
            const int32_t channel = channels >= 3 ? k : 0;
            rgb[size_t(x) * 3 + k] = readSample(pixel + offsets[channel], sizes[channel], format);
        }
    }
}

// LogL and LogLuv data (photometric 32844 and 32845) arrive decoded from
// the image-format plug-in as 32-bit floats, one luminance or red, green and
// blue, whatever the directory says of the file's coded samples. The
// channel count is the one those rows have.
int32_t logLuminanceChannels(int32_t photometric) {
    // 0 stands for every other photometric value and lets loadImage use the result directly as its
    // condition.
    return photometric == 32844 ? 1 : photometric == 32845 ? 3 : 0;
}

// An entry of `count` equal values, outside any directory.
hssdk::ImageDirectoryEntry uniformEntry(uint32_t tag, uint64_t count, int32_t value) {
    hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, count);
    for (uint64_t i = 0; i < count; ++i) entry.setInt(i, value);
    return entry;
}

// Samples kesra reads: all 32-bit floats, or all 8- or 16-bit unsigned.
bool isReadableLayout(const hssdk::ImageDirectoryEntry& bits, const hssdk::ImageDirectoryEntry& format,
                      int32_t channels) {
    // toRgb indexes the line's sizes and offsets by channel, so there must be one bit depth per
    // channel. As the caller has refused channel counts below 1, this also makes value 0 exist.
    if (!bits.handle || bits.getCount() != uint64_t(channels)) return false;
    const int32_t sampleFormat = format.handle && format.getCount() ? format.getInt(0) : 1;
    // A null handle must not be asked for its count. A single value passes as the format of all
    // channels, since the loop starts at 1.
    if (format.handle)
        for (uint64_t i = 1; i < format.getCount(); ++i)
            if (format.getInt(i) != sampleFormat) return false;
    const int32_t first = bits.getInt(0);
    for (uint64_t i = 1; i < bits.getCount(); ++i)
        if (bits.getInt(i) != first) return false;
    // 16-bit floats are refused here, although the line buffer has a layout for them. Bits 16, 16,
    // 16 with format 1 pass; 8, 16, 32 fail above.
    if (sampleFormat == 3) return first == 32;
    return sampleFormat == 1 && (first == 8 || first == 16);
}

// SHORT is an unsigned 16-bit type: 65535 still fits, 65536 needs LONG.
void addShortOrLong(hssdk::ImageDirectory& directory, uint32_t tag, int32_t value) {
    directory.addEntry(tag, value > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, value);
}

} // namespace

// Only the name is checked here, before any file is touched; loadImage does the rest.
HdrImage loadHdrImage(const hssdk::ImageFormatRegistry& formats, const std::string& path) {
    if (!programs::isHdrFileType(path))
        throw hssdk::ImageIoException(
            formatted("HDRI file type '%s' not supported", programs::lowerCaseExtension(path)));
    return loadImage(formats, path);
}

HdrImage loadImage(const hssdk::ImageFormatRegistry& formats, const std::string& path) {
    const std::string extension = programs::lowerCaseExtension(path);
    hssdk::SharedRef<hssdk::ImageFileProxy> file = createLineBasedFile(formats, extension);
    file->open(path.c_str(), "r");
    // A failed open shows in this check, so it has to come before the read.
    if (!file->fileServices->check(file->file)) throwFormatError();
    file->read(nullptr);

    HdrImage result;
    result.image = file->getDirectory("image");
    result.exif = file->getDirectory("exif");
    // Only the image directory is mandatory; a null EXIF directory is passed on as it is.
    if (!result.image.handle) throw hssdk::ImageIoException("Mandatory directory entry missing!\n");
    const int32_t photometric = hssdk::requireDirectoryValue(result.image, tagPhotometric);
    const int32_t channels = hssdk::requireDirectoryValue(result.image, tagSamplesPerPixel);
    const int32_t width = hssdk::requireDirectoryValue(result.image, tagWidth);
    const int32_t height = hssdk::requireDirectoryValue(result.image, tagHeight);
    // Must come before the casts to uint64_t below, which would turn a negative size into a huge
    // one.
    if (channels <= 0 || width <= 0 || height <= 0) throw hssdk::ImageIoException("invalid image size");
    // Counts bytes of the result, 12 per pixel, up to a limit of 2^40. 100000 x 100000 pixels give
    // 1.2 x 10^11 and pass; two sides near 2^31 would overflow 64 bits in the second
    // multiplication.
    uint64_t samples = 0;
    if (__builtin_mul_overflow(uint64_t(width), uint64_t(height), &samples) ||
        __builtin_mul_overflow(samples, uint64_t(3 * sizeof(float)), &samples) || samples > (uint64_t(1) << 40))
        throw hssdk::ImageIoException("image too large");

    hssdk::ImageDirectoryEntry bits = result.image.find(tagBitsPerSample);
    hssdk::ImageDirectoryEntry format = result.image.find(tagSampleFormat);
    // The directory describes the coded samples, while the rows arrive as floats. Both entries are
    // therefore replaced before the layout check, and the line buffer and toRgb must both use the
    // replacements.
    if (const int32_t decoded = logLuminanceChannels(photometric)) {
        if (channels != decoded) throw hssdk::ImageIoException("unsupported sample layout");
        bits = uniformEntry(tagBitsPerSample, uint64_t(channels), 32);
        format = uniformEntry(tagSampleFormat, uint64_t(channels), 3);
    }
    if (!isReadableLayout(bits, format, channels)) throw hssdk::ImageIoException("unsupported sample layout");
    hssdk::SharedRef<programs::ScanLineBuffer> line = programs::createScanLineBuffer(width, bits, format);

    result.pixels.resize(size_t(width) * size_t(height) * 3);
    // One line buffer serves all rows, so each is converted before the next read overwrites it.
    // Row y starts at float y x width x 3: 600 for row 2 of a 100-pixel-wide image.
    for (int32_t y = 0; y < height; ++y) {
        file->readLines(line->data, y);
        toRgb(*line, channels, format, result.pixels.data() + size_t(y) * size_t(width) * 3);
    }
    result.width = width;
    result.height = height;
    // Keeps the file's own count, which can't be told from the pixels, as they always have three
    // channels.
    result.fileChannels = channels;
    return result;
}

hssdk::ImageDirectory makeLdrDirectory(const hssdk::ImageDirectory& input, int32_t width, int32_t height,
                                       int32_t bitsPerSample, int32_t quality) {
    hssdk::ImageDirectory directory;
    // None of these seven tags is set again below. The input's size, depth and photometric tags
    // are left behind because the output has its own.
    if (input.handle)
        for (uint32_t tag : {272u, 271u, 306u, 305u, 270u, 34675u, 274u}) directory.add(input.find(tag));
    addShortOrLong(directory, tagWidth, width);
    addShortOrLong(directory, tagHeight, height);
    // Depth and format get one value per channel. writeLdrImageFile reads both entries back for
    // its line layout: 16 bits give 6 bytes a pixel.
    directory.addEntry(tagBitsPerSample, hssdk::entryShort, 3, bitsPerSample, bitsPerSample, bitsPerSample);
    directory.addEntry(tagSampleFormat, hssdk::entryShort, 3, 1, 1, 1);
    directory.addEntry(tagSamplesPerPixel, hssdk::entryShort, 1, 3);
    directory.addEntry(282, hssdk::entryRational, 1, 300.0);
    directory.addEntry(283, hssdk::entryRational, 1, 300.0);
    directory.addEntry(296, hssdk::entryShort, 1, 2);
    directory.addEntry(tagPhotometric, hssdk::entryShort, 1, 2);
    // This number lies above the 16-bit range of TIFF tags, so it can't be stored as a tag in a
    // TIFF file.
    directory.addEntry(65537, hssdk::entryShort, 1, quality);
    return directory;
}

hssdk::SharedRef<hssdk::ImageFileProxy> createLdrImageFile(const hssdk::ImageFormatRegistry& formats,
                                                           const std::string& path,
                                                           const hssdk::ImageDirectory& directory,
                                                           const std::string& written) {
    // Taken from path even when written names another file, so the scratch file's name has no say
    // in the format. Only the two spellings below pass; "tiff" and "jpeg" are refused.
    const std::string extension = programs::lowerCaseExtension(path);
    if (extension != "tif" && extension != "jpg")
        throw hssdk::ImageIoException(formatted("LDRI file type '%s' not supported", extension));
    hssdk::SharedRef<hssdk::ImageFileProxy> file = createLineBasedFile(formats, extension);
    // "s": written is this save's scratch file, put in place by the caller.
    file->open(written.empty() ? path.c_str() : written.c_str(), written.empty() ? "wb" : "wbs");
    file->fileServices->setDirectory(file->file, "image", directory.handle);
    return file;
}

// Starts at the line's first pixel. The buffer is held by reference and must outlive the row.
ScanLineRow::ScanLineRow(const programs::ScanLineBuffer& buffer) : buffer_(buffer), pixel_(buffer.data) {}

// The channel is not checked and must be below the buffer's channel count. Any sample size other
// than 1 is written as two bytes, and bits of the value above the sample's width are dropped.
void ScanLineRow::setSample(uint32_t value, int32_t channel) {
    uint8_t* at = pixel_ + (*buffer_.sampleOffsets)[size_t(channel)];
    if ((*buffer_.sampleSizes)[size_t(channel)] == 1) {
        *at = uint8_t(value);
    } else {
        const uint16_t sample = uint16_t(value);
        std::memcpy(at, &sample, 2);
    }
}

// height must agree with the directory's height tag; it alone sets the number of lines written.
void writeLdrImageFile(const hssdk::ImageFormatRegistry& formats, const std::string& path,
                       const hssdk::ImageDirectory& directory, const hssdk::ImageDirectory& exif, int32_t height,
                       const std::function<void(int32_t y, ScanLineRow& row)>& fill) {
    // Written into a scratch file beside the target (through a link, the
    // file it leads to), put in its place once complete. An earlier save of
    // the target that ended while writing into it is told once this one
    // has ended, as the target then is (however it ends: a scratch file not
    // made, a failure or a torn place throws).
    system::ScratchFile scratch(path);
    programs::TornSaveWarnings warnings(std::move(scratch.tornSaves()), "\nwarning: ");
    if (!scratch.made()) throw hssdk::ImageIoException(scratch.failure());
    // The scratch file is opened again by its path in createLdrImageFile, so the handle held here
    // is given up first.
    scratch.closeFile();
    {
        // The block ends the proxy's life before the file is put in place. An exception inside it
        // skips the placing, so the target is not replaced by a partial file.
        hssdk::SharedRef<hssdk::ImageFileProxy> file = createLdrImageFile(formats, path, directory, scratch.path());
        const int32_t width = hssdk::requireDirectoryValue(directory, tagWidth);
        hssdk::SharedRef<programs::ScanLineBuffer> line =
            programs::createScanLineBuffer(width, directory.find(tagBitsPerSample), directory.find(tagSampleFormat));
        if (exif.handle) file->fileServices->setDirectory(file->file, "exif", exif.handle);
        // Both directories are handed over before this call, and the lines follow it.
        file->write(nullptr);
        for (int32_t y = 0; y < height; ++y) {
            // A new row per line returns to the first pixel. The buffer is not cleared in between,
            // so fill must set every sample or the previous line's values are written again.
            ScanLineRow row(*line);
            fill(y, row);
            file->writeLines(line->data, y);
        }
        file->close();
    }
    switch (scratch.place()) {
    case system::ReplaceResult::replaced:
        warnings.outputWritten();
        return;
    case system::ReplaceResult::refused:
        throw hssdk::ImageIoException("can't replace '" + path + "': " + system::lastErrorReason());
    case system::ReplaceResult::torn: {
        // The program prints the failure: that tells the torn save.
        const std::string reason = system::lastErrorReason();
        // The reason is read first because later calls may change the last system error. The
        // message is likewise built from the torn save's facts before it is settled.
        system::TornSave torn = scratch.takeTorn();
        const std::string text = "can't write '" + path + "' completely: " + reason +
                                 "; it may be incomplete: " + hssdk::tornSaveCopies(torn.facts());
        torn.settle(system::TornSaveAnswer::keep);
        throw hssdk::ImageIoException(text);
    }
    }
}

int32_t OutputHistograms::countDistinct() const {
    // Counts the values that occur, not how often: entries 5, 0, 2 give 2.
    int32_t count = 0;
    for (int32_t value : values) count += value != 0;
    return count;
}

uint32_t toOutputSample(float sample, int32_t bitsPerSample) {
    double value = sample;
    // The negated comparison catches NaN as well as negative values, as every comparison with NaN
    // is false.
    if (!(value >= 0.0)) value = 0.0;
    if (value > 1.0) value = 1.0;
    // Adding 0.5 before the cut rounds to nearest: 0.5 gives 128 at 8 bits and 32768 at 16. After
    // the clamp the largest result is 65535, so the mask changes nothing.
    return uint32_t(value * (bitsPerSample == 8 ? 255.0 : 65535.0) + 0.5) & 0xFFFFu;
}

// The histograms must have been made for the same bitsPerSample, since a 16-bit value would index
// past a table of 256. Counts are added to what is already there, and they stay when the write
// fails later.
void writeLdrImage(const hssdk::ImageFormatRegistry& formats, const std::string& path, const HdrImage& input,
                   const float* pixels, int32_t width, int32_t height, int32_t bitsPerSample, int32_t quality,
                   OutputHistograms& histograms) {
    const hssdk::ImageDirectory directory = makeLdrDirectory(input.image, width, height, bitsPerSample, quality);
    // Each pixel adds its share of the image, so the 256 bins of a channel filled by one call sum
    // to 1, apart from rounding.
    const double increment = 1.0 / (double(width) * double(height));
    writeLdrImageFile(formats, path, directory, input.exif, height, [&](int32_t y, ScanLineRow& row) {
        const float* sample = pixels + size_t(y) * size_t(width) * 3;
        // The sample pointer runs on through the row's packed floats while nextPixel moves the
        // output by one pixel.
        for (int32_t x = 0; x < width; ++x, row.nextPixel()) {
            for (int32_t k = 0; k < 3; ++k, ++sample) {
                const uint32_t value = toOutputSample(*sample, bitsPerSample);
                row.setSample(value, k);
                // All three channels share this table, so countDistinct tells the distinct values
                // over the whole image.
                ++histograms.values[value];
                // Division by 257 maps 16-bit values evenly onto the bins: 0 to 256 go to bin 0,
                // and 65535 goes to 255.
                histograms.channels[size_t(k)][bitsPerSample == 8 ? value : value / 257] += increment;
            }
        }
    });
}

} // namespace helioscribe::kesra
