/*
 * Turns the image's directory into the TIFF dialog's defaults, and the choices back into tags. The
 * write-back first edits the existing "image" directory, then drops unwanted metadata, and last
 * copies the listed tags into a new directory that replaces it. That order matters, because the
 * copy and the predictor both depend on what the earlier steps left behind.
 */
#include "helioscribe/hsimageiodlg/TiffDlg.h"

#include "hssdk/Exceptions.h"

#include <bit>
#include <string>

namespace helioscribe::hsimageiodlg {

namespace {

constexpr uint32_t tagBitsPerSample = 258;
constexpr uint32_t tagCompression = 259;
constexpr uint32_t tagPhotometric = 262;
constexpr uint32_t tagRowsPerStrip = 278;
constexpr uint32_t tagPredictor = 317;
constexpr uint32_t tagTileWidth = 322;
constexpr uint32_t tagTileLength = 323;
constexpr uint32_t tagSampleFormat = 339;
// Above 65535, the largest tag number a TIFF file can store.
constexpr uint32_t tagLogDataFormat = 65560;

constexpr int32_t sampleFormatFloat = 3;

// BitsPerSample, which the editor always supplies.
hssdk::ImageDirectoryEntry bitsPerSample(const hssdk::ImageDirectory& image) {
    hssdk::ImageDirectoryEntry bits = image.find(tagBitsPerSample);
    if (!bits.handle || bits.getCount() == 0)
        throw hssdk::ImageIoException("TIFF save options : the image has no bits per sample (tag 258)");
    return bits;
}

// One SHORT value per channel.
void addPerChannel(hssdk::ImageDirectory& image, uint32_t tag, uint64_t channels, int32_t value) {
    // The entry starts without values and grows by one per channel: three channels with value 16
    // give 16, 16, 16.
    hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, 0);
    for (uint64_t c = 0; c < channels; ++c) entry.append(value);
    image.add(entry);
}

// SGI LogL (one channel) or LogLuv (three) in place of the image's sample
// layout.
void addLogLuv(hssdk::ImageDirectory& image, uint64_t channels) {
    // The old sample layout must go first, so that no integer or float description remains beside
    // the new one. Compression is not in the list because writeTiffSettings has already removed
    // it.
    for (uint32_t tag : {tagPhotometric, tagLogDataFormat, tagBitsPerSample, tagSampleFormat}) image.remove(tag);
    image.addEntry(tagPhotometric, hssdk::entryShort, 1, channels == 1 ? 32844 : 32845);
    image.addEntry(tagCompression, hssdk::entryShort, 1, 34676);
    image.addEntry(tagLogDataFormat, hssdk::entryShort, 1, channels == 1 ? 0 : 2);
    addPerChannel(image, tagBitsPerSample, channels, 16);
    addPerChannel(image, tagSampleFormat, channels, 2);
}

} // namespace

TiffSaveSettings readTiffDefaults(const hssdk::ImageSaveOptions& options) {
    const hssdk::ImageDirectory image = imageDirectory(options);
    const hssdk::ImageDirectoryEntry bits = bitsPerSample(image);
    const uint64_t channels = bits.getCount();
    TiffSaveSettings settings;
    settings.isFloat = firstValue(image, tagSampleFormat, 1) == sampleFormatFloat;
    // 32, 32, 32 with SampleFormat 3 preselects LogL(uv); four such channels, or 16-bit float,
    // stay at none.
    if (bits.getInt(0) == 32 && settings.isFloat && (channels == 1 || channels == 3)) {
        settings.offered |= tiffLogLuv;
        settings.compression = tiffLogLuv;
    }
    settings.byteOrder = std::endian::native == std::endian::little ? tiffIntel : tiffMotorola;
    return settings;
}

int32_t tiffSampleSize(int32_t bitDepth) {
    switch (bitDepth) {
    case tiffHalf: return 16;
    case tiff24Bit: return 24;
    default: return 32;
    }
}

void writeTiffSettings(hssdk::ImageSaveOptions& options, const TiffSaveSettings& settings) {
    hssdk::ImageDirectory image = imageDirectory(options);
    // Counted before the steps below replace BitsPerSample.
    const uint64_t channels = bitsPerSample(image).getCount();

    // The letter is appended to the mode text, so "w" becomes "wi" or "wm"; any other byte order
    // value leaves it unchanged.
    if (settings.byteOrder == tiffIntel || settings.byteOrder == tiffMotorola)
        options.setMode((options.getMode() + (settings.byteOrder == tiffIntel ? "i" : "m")).c_str());

    if (settings.segmentation == tiffTiles) {
        image.remove(tagTileWidth);
        image.remove(tagTileLength);
        image.addEntry(tagTileWidth, hssdk::entryShort, 1, 0);
        image.addEntry(tagTileLength, hssdk::entryShort, 1, 0);
    }

    // Both go for every choice, so a RowsPerStrip that came with the image does not outlive a
    // change away from ZIP.
    image.remove(tagCompression);
    image.remove(tagRowsPerStrip);
    // The channel count is tested again because addLogLuv only distinguishes one channel from the
    // rest, which it describes as LogLuv.
    const bool logLuv = settings.compression == tiffLogLuv && (channels == 1 || channels == 3);
    if (logLuv) {
        addLogLuv(image, channels);
    } else if (settings.compression == tiffZip) {
        image.addEntry(tagCompression, hssdk::entryShort, 1, 32946);
        image.addEntry(tagRowsPerStrip, hssdk::entryShort, 1, 64);
    } else if (settings.compression == tiffPackBits) {
        image.addEntry(tagCompression, hssdk::entryShort, 1, 32773);
    } else {
        image.addEntry(tagCompression, hssdk::entryShort, 1, 1);
    }

    // A new entry rather than the old one changed: the old may be shared
    // with the document's own directory.
    if (settings.isFloat && settings.compression != tiffLogLuv)
        addPerChannel(image, tagBitsPerSample, channels, tiffSampleSize(settings.bitDepth));

    // Must come before the copy below, which would otherwise carry tags 270 and 34675 into the new
    // directory.
    removeDroppedMetadata(options, settings);

    hssdk::ImageDirectory rebuilt;
    image = imageDirectory(options);
    // Tags not listed are left behind, among them any Predictor the image brought along.
    for (uint32_t tag : tiffDirectoryOrder) {
        const hssdk::ImageDirectoryEntry entry = image.find(tag);
        if (entry.handle) rebuilt.add(entry);
    }
    // Tested on the rebuilt directory, so it sees the final tags: ZIP with float samples gets 3,
    // with integer samples 2, and the other compressions get no Predictor.
    if (firstValue(rebuilt, tagCompression, 0) == 32946)
        rebuilt.addEntry(tagPredictor, hssdk::entryShort, 1,
                         firstValue(rebuilt, tagSampleFormat, 1) == sampleFormatFloat ? 3 : 2);
    options.setDirectory("image", rebuilt);
}

} // namespace helioscribe::hsimageiodlg
