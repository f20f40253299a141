/*
 * Writes the merged float image to an HDR file and offers the helpers for opening a format by
 * extension and reading an image's size. writeHdrImage takes size, camera entries, EXIF and GPS
 * data from the last record's file, builds the output directory from them and then passes
 * everything to the plug-in chosen by the output's extension. EXIF values on which the inputs
 * disagree are removed first, while the description lists each input's own exposure data.
 */
#include "helioscribe/qorvex/HdrOutput.h"

#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/qorvex/InputImages.h"
#include "helioscribe/programs/ProgramFiles.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFile.h"
#include "hssdk/Exceptions.h"
#include "hssdk/FormatError.h"

#include <cmath>
#include <cstdio>

namespace helioscribe::qorvex {

namespace {

constexpr uint32_t tagImageWidth = 256, tagImageLength = 257, tagBitsPerSample = 258, tagCompression = 259,
                   tagPhotometric = 262, tagDescription = 270, tagMake = 271, tagModel = 272,
                   tagOrientation = 274, tagSamplesPerPixel = 277, tagXResolution = 282, tagYResolution = 283,
                   tagResolutionUnit = 296, tagDateTime = 306, tagSampleFormat = 339, tagIccProfile = 34675,
                   tagLogLuvDataFormat = 65560;
constexpr uint32_t tagExposureTime = 33434, tagFNumber = 33437, tagComponentsConfiguration = 37121,
                   tagShutterSpeed = 37377, tagAperture = 37378, tagExposureBias = 37380;

// Rounds to one decimal, 2.83 to 2.8 and 2.87 to 2.9, so that tiny differences between files don't
// count as different apertures.
float roundedFNumber(float fNumber) { return float(std::floor((fNumber + 0.05) * 10) * 0.1); }

// Compares each record with the last one using exact equality. An empty list gives true, because
// back() is reached only inside the loop.
template <typename Value>
bool sameForAll(const std::vector<ExposureImage>& records, Value value) {
    for (const ExposureImage& record : records)
        if (value(record) != value(records.back())) return false;
    return true;
}

// The EXIF data of the last input as it suits the merged image: values that
// differ between the inputs describe none of them.
void editExif(hssdk::ImageDirectory& exif, const std::vector<ExposureImage>& records) {
    // Removed before it is added, so that the input's own entry doesn't stay beside the new one.
    exif.remove(tagComponentsConfiguration);
    exif.addEntry(tagComponentsConfiguration, hssdk::entryUndefined, 4, 4, 5, 6, 0);
    // Aperture and f-number state the same setting in two forms, so both go together; the same
    // holds for shutter speed and exposure time below.
    if (!sameForAll(records, [](const ExposureImage& r) { return roundedFNumber(r.fNumber); })) {
        exif.remove(tagAperture);
        exif.remove(tagFNumber);
    }
    if (!sameForAll(records, [](const ExposureImage& r) { return r.exposureTime; })) {
        exif.remove(tagShutterSpeed);
        exif.remove(tagExposureTime);
    }
    if (!sameForAll(records, [](const ExposureImage& r) { return r.exposureBias; })) exif.remove(tagExposureBias);
}

} // namespace

// Creates the proxy for the path's extension but doesn't open the path; the caller does that with
// the mode it needs. An unknown extension, an invalid format or one without line access throws
// ImageIoException, so the result is never a proxy that can't be read or written by rows.
hssdk::SharedRef<hssdk::ImageFileProxy> openFormatFile(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    hssdk::FormatRecord* format = formatRegistry().findByExtension(extension.c_str());
    if (!format) throw hssdk::ImageIoException("image file factory not found: " + extension);
    if (!format->isValid()) throw hssdk::ImageIoException("invalid factory");
    hssdk::SharedRef<hssdk::ImageFileProxy> file = hssdk::createImageFileProxy(format);
    if (!dynamic_cast<hssdk::LineBasedImageFileProxy*>(file.get()))
        throw hssdk::ImageIoException("image file type not supported");
    return file;
}

// Stores the width in size[0] and the height in size[1]. Failures are reported by exception, and
// size[0] may already be set when the height is what fails.
void readImageSize(int size[2], const std::string& path) {
    const hssdk::SharedRef<hssdk::ImageFileProxy> file = openFormatFile(path);
    file->open(path.c_str(), "r");
    if (!file->fileServices->check(file->file))
        throw hssdk::ImageIoException(hssdk::formatErrorText("image file : check failed"));
    // The plug-in fills the directory from the header when the file is read.
    file->read(nullptr);
    const hssdk::ImageDirectory directory = file->getDirectory("image");
    size[0] = hssdk::requireDirectoryValue(directory, tagImageWidth);
    size[1] = hssdk::requireDirectoryValue(directory, tagImageLength);
}

std::string sequenceText(const std::vector<ExposureImage>& records) {
    std::string text = "Sequence: ";
    for (const ExposureImage& record : records) {
        // A longer entry is cut to 199 characters. A typical one reads "{a.tif: TV=0.004000,
        // AV=2.8, Bias=0.0} ", with the trailing blank separating it from the next.
        char entry[200];
        std::snprintf(entry, sizeof entry, "{%s: TV=%f, AV=%.1f, Bias=%.1f} ", system::fileName(record.name).c_str(),
                      double(record.exposureTime), double(roundedFNumber(record.fNumber)),
                      double(record.exposureBias));
        text += entry;
    }
    return text;
}

// Returns 0 on success, -20 for an extension that is no HDR type and -22 when an ImageIoException
// ends the save; other exceptions pass to the caller. records must not be empty. pixels holds
// three floats per pixel, top row first, in the size given by the last input's directory.
int writeHdrImage(const float* pixels, const hssdk::ImageDirectoryEntry& iccProfile,
                  std::vector<ExposureImage>& records, const std::string& path, int float32Tiff) {
    if (!isHdrFileType(path)) {
        std::fprintf(stderr, "output file type not supported\n");
        return -20;
    }
    try {
        // The directories come from the record's file object, which the in-memory kind has already
        // closed, so getDirectory has to work after close too.
        const ExposureImage& last = records.back();
        const hssdk::ImageDirectory input = last.file->getDirectory("image");
        hssdk::ImageDirectory exif = last.file->getDirectory("exif");
        const hssdk::ImageDirectory gps = last.file->getDirectory("gps");
        const std::string extension = lowerCaseExtension(path);

        hssdk::ImageDirectory output;
        for (const uint32_t tag : {tagModel, tagMake, tagDateTime})
            if (const hssdk::ImageDirectoryEntry entry = input.find(tag); entry.handle && entry.getCount() > 0)
                output.addEntry(tag, hssdk::entryAscii, 1, entry.getString(0).c_str());
        const std::string sequence = sequenceText(records);
        // The output directory starts empty, so a description in the input is not carried over;
        // this text takes its place.
        output.addEntry(tagDescription, hssdk::entryAscii, 1, sequence.c_str());
        const int width = hssdk::requireDirectoryValue(input, tagImageWidth);
        const int height = hssdk::requireDirectoryValue(input, tagImageLength);
        output.addEntry(tagImageWidth, hssdk::entryShort, 1, width);
        output.addEntry(tagImageLength, hssdk::entryShort, 1, height);
        output.addEntry(tagSamplesPerPixel, hssdk::entryShort, 1, 3);
        output.addEntry(tagXResolution, hssdk::entryRational, 1, 300.0);
        output.addEntry(tagYResolution, hssdk::entryRational, 1, 300.0);
        output.addEntry(tagResolutionUnit, hssdk::entryShort, 1, 2);
        // PFM gets a fixed orientation whatever the input says. Other formats take over the
        // input's entry, or 1 if it has none.
        if (extension == "pfm") {
            output.addEntry(tagOrientation, hssdk::entryShort, 1, 4);
        } else if (const hssdk::ImageDirectoryEntry orientation = input.find(tagOrientation); orientation.handle) {
            output.add(orientation);
        } else {
            output.addEntry(tagOrientation, hssdk::entryShort, 1, 1);
        }
        if (iccProfile.handle) output.add(iccProfile);
        // A "tif" output is LogLuv encoded unless float32Tiff is set; that case and the other
        // extensions use 32-bit float samples.
        if (extension == "tif" && !float32Tiff) {
            output.addEntry(tagBitsPerSample, hssdk::entryShort, 3, 16, 16, 16);
            output.addEntry(tagSampleFormat, hssdk::entryShort, 3, 2, 2, 2);
            output.addEntry(tagLogLuvDataFormat, hssdk::entryShort, 1, 2);
            output.addEntry(tagCompression, hssdk::entryShort, 1, 34676);
            output.addEntry(tagPhotometric, hssdk::entryShort, 1, 32845);
        } else {
            output.addEntry(tagBitsPerSample, hssdk::entryShort, 3, 32, 32, 32);
            output.addEntry(tagSampleFormat, hssdk::entryShort, 3, 3, 3, 3);
            output.addEntry(tagPhotometric, hssdk::entryShort, 1, 2);
        }
        // An earlier save of the output that ended while it wrote into it
        // is told on the error stream once this one has ended, as the
        // output then is; held meanwhile, so that no one else tells it.
        programs::TornSaveWarnings warnings(system::removeEndedSaves(path), "warning: ");
        {
            const hssdk::SharedRef<hssdk::ImageFileProxy> file = openFormatFile(path);
            // The plug-in writes beside the target and replaces it only
            // with the complete image.
            file->open(path.c_str(), "w");
            // The order is open, directories, write, rows, close. The EXIF entries are edited
            // before they are handed over, so the file gets the merged image's values.
            file->fileServices->setDirectory(file->file, "image", output.handle);
            if (exif.handle) {
                editExif(exif, records);
                file->fileServices->setDirectory(file->file, "exif", exif.handle);
            }
            if (gps.handle) file->fileServices->setDirectory(file->file, "gps", gps.handle);
            file->write(nullptr);
            // Row numbers count from the top of the image; the format stores
            // the rows in the order its Orientation entry asks for (PFM: the
            // bottom row first).
            const size_t rowFloats = size_t(width) * 3;
            for (int i = 0; i < height; ++i) file->writeLines(pixels + rowFloats * size_t(i), i);
            // Closed explicitly inside the try block, so that an ImageIoException from closing
            // gives -22 and outputWritten below isn't reached.
            file->close();
        }
        warnings.outputWritten();
        return 0;
    } catch (const hssdk::ImageIoException& failure) {
        std::fprintf(stderr, "HDRI: %s\n", failure.what());
        return -22;
    }
}

} // namespace helioscribe::qorvex
