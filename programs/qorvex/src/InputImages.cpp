// Input loading of the merge: format lookup and open mode, size and sample
// layout checks, the three sources of exposure values, the records and
// their order.

#include "helioscribe/qorvex/InputImages.h"

#include "helioscribe/programs/NumberText.h"
#include "helioscribe/programs/ScanLineBuffer.h"
#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/Exceptions.h"
#include "hssdk/FormatError.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace helioscribe::qorvex {

namespace {

// Turns a list of file paths into exposure records for the merge, ordered from the smallest
// exposure to the largest. For each path loadInputImages picks a format by extension, opens the
// file, holds its size and sample layout against those of the first image, and obtains F-number,
// time and bias from the argument table, the EXIF directory or standard input. These numbers
// become one exposure value, which must pass checkExposure before a record is added. Size errors
// and unusable or missing numbers end the load with a negative code, while format and layout
// errors leave as ImageIoException.
constexpr uint32_t tagImageWidth = 256, tagImageLength = 257, tagBitsPerSample = 258,
                   tagSampleFormat = 339, tagExposureTime = 33434, tagFNumber = 33437;
// TIFF files up to this size are opened with the format's "M" mode letter.
constexpr int64_t mappedTiffLimit = 41943040;

// Windows file names: separators of either kind, letters of any case.
bool samePath(const std::string& a, const std::string& b) {
    // Both names go through nativePath before the comparison, which by itself ignores only letter
    // case.
    const std::string na = system::nativePath(a), nb = system::nativePath(b);
    return std::equal(na.begin(), na.end(), nb.begin(), nb.end(), [](char x, char y) {
        // std::tolower is undefined for negative values, which a plain char holds for non-ASCII
        // bytes where it is signed; hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The numbers given for a file: its exact text first; the expansion may have
// changed separators or letter case of the argument.
const InputExposure* givenNumbers(const InputTable& given, const std::string& path) {
    const auto exact = given.find(path);
    if (exact != given.end()) return &exact->second;
    // Reached only when the exact text is no key. The first name in table order that samePath
    // accepts wins, so shots/a.jpg finds the numbers given for Shots/A.JPG.
    for (const auto& [name, numbers] : given)
        if (samePath(name, path)) return &numbers;
    // Null is no error: it sends the caller on to the EXIF data of the file.
    return nullptr;
}

// Thrown when standard input ends before an answer.
struct NoAnswer {};

// The answer is the next line that is not blank, read whole: an answer
// that is not one number of the form is named, and the question asked
// again; never is the number it starts with taken, nor 0 in its place.
double ask(const char* prompt, programs::NumberForm form) {
    constexpr const char* blanks = " \t\r\f\v";
    std::printf("%s", prompt);
    // The prompt ends without a newline, so a buffered stdout could hold it back while the program
    // already waits for input.
    std::fflush(stdout);
    for (;;) {
        std::string answer;
        // An int, because EOF must stay distinct from every character, and because the value is
        // tested again after the line has been handled.
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') answer += char(c);
        if (const size_t first = answer.find_first_not_of(blanks); first != std::string::npos) {
            if (const std::optional<double> number = programs::readWholeNumber(answer, form)) return *number;
            // Cuts the blanks off both ends for the message only. For "  abc " first is 2 and the
            // last other character is at 4, so the length is 4 + 1 - 2 = 3.
            const std::string shown = answer.substr(first, answer.find_last_not_of(blanks) + 1 - first);
            std::printf("can't read '%s' as a number (such as %s)\n%s", shown.c_str(),
                        form == programs::NumberForm::fraction ? "0.004 or 1/250" : "2.8 or -1.5", prompt);
            std::fflush(stdout);
            continue;
        }
        // Tested after the text, so a last line without a newline still counts as an answer. If
        // that line can't be read, the question is printed once more and the next round, now
        // empty, throws. A blank line before the end just reads on without repeating the prompt.
        if (c == EOF) throw NoAnswer{};
    }
}

// The layout the merge decodes: three or more channels of one bit depth,
// 8 or 16, unsigned integers.
struct SampleLayout {
    // The number of values in the bits-per-sample entry, which holds one for each channel.
    uint64_t channels;
    int32_t bits;
    bool operator==(const SampleLayout&) const = default;
};

// Reduces the two directory entries to a layout that can be compared between images, or throws
// naming the file. Bits of 8, 8, 8 give {3, 8}; 8, 8, 16 is refused because the depths differ, and
// 8 alone because there are too few channels.
SampleLayout sampleLayout(const std::string& path, const hssdk::ImageDirectoryEntry& bits,
                          const hssdk::ImageDirectoryEntry& format) {
    // An entry without values must not be read at index 0; it gives 0 bits and 0 channels, which
    // the next line refuses.
    const SampleLayout layout{bits.getCount(), bits.getCount() ? bits.getInt(0) : 0};
    bool mergeable = layout.channels >= 3 && (layout.bits == 8 || layout.bits == 16);
    for (uint64_t c = 0; mergeable && c < layout.channels; ++c) mergeable = bits.getInt(c) == layout.bits;
    for (uint64_t c = 0; mergeable && c < format.getCount(); ++c) mergeable = format.getInt(c) == 1;
    if (!mergeable)
        throw hssdk::ImageIoException("image '" + path +
                                      "' can't be merged: 3 or more channels of 8- or 16-bit integer samples needed");
    return layout;
}

// -9 after its message when a value cannot make a usable exposure.
int checkExposure(double fNumber, double time, double bias, double exposure) {
    // The loop reports only the first failing row, so the inputs stand ahead of the exposure
    // computed from them. An F-number of 0 spoils the exposure too, but is reported as the
    // F-number the user can correct.
    const struct {
        bool valid;
        const char* message;
        double value;
    } checks[] = {
        {std::isfinite(fNumber) && fNumber > 0, "error: invalid F-number %le\n", fNumber},
        {std::isfinite(time) && time > 0, "error: invalid exposure time %le\n", time},
        {std::isfinite(bias), "error: invalid exposure bias %le\n", bias},
        {std::isfinite(exposure) && exposure > 0, "error: invalid exposure %le\n", exposure},
    };
    for (const auto& check : checks) {
        if (check.valid) continue;
        std::fprintf(stderr, check.message, check.value);
        return -9;
    }
    return 0;
}

} // namespace

// Returns 0 with images sorted, or a negative code at the first file that fails. Records are
// appended and not taken back, so after a failure images can hold the files read before it, still
// unsorted. An fNumberOverride above 0 replaces an F-number from EXIF or a question, but not one
// given with the file name.
int loadInputImages(const std::vector<std::string>& paths, const InputTable& given, int32_t verbose,
                    int32_t askBias, int32_t dontAsk, double fNumberOverride, int32_t linear,
                    std::vector<ExposureImage>& images) {
    int32_t firstWidth = 0, firstHeight = 0;
    SampleLayout firstLayout{};
    for (size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        const std::string extension = lowerCaseExtension(path);
        hssdk::FormatRecord* format = formatRegistry().findByExtension(extension.c_str());
        if (!format) throw hssdk::ImageIoException("image file factory not found: " + extension);

        std::string mode = "r";
        // The extension is tested first, so the size is looked up for TIFF files alone. A file of
        // exactly the limit still gets "rM".
        if ((extension == "tif" || extension == "tiff") && system::fileSize(path) <= mappedTiffLimit) mode = "rM";
        if (!format->isValid()) throw hssdk::ImageIoException("invalid factory");

        hssdk::SharedRef<hssdk::ImageFileProxy> file = hssdk::createImageFileProxy(format);
        // Asked before the file is opened, so a format whose proxy is not line based is refused
        // without touching the file.
        if (!dynamic_cast<hssdk::LineBasedImageFileProxy*>(file.get()))
            throw hssdk::ImageIoException("image file type not supported");
        const int32_t kind = int32_t(format->getDescriptions()->kind);
        // Appended rather than assigned, so an 'M' set above stays in the mode.
        if (linear && kind == inMemoryFormatKind) mode += 'L';

        file->open(path.c_str(), mode.c_str());
        if (!file->fileServices->check(file->file))
            throw hssdk::ImageIoException(hssdk::formatErrorText("image file : check failed"));
        file->read(nullptr);

        const hssdk::ImageDirectory directory = file->getDirectory("image");
        const hssdk::ImageDirectoryEntry bits = hssdk::requireDirectoryEntry(directory, tagBitsPerSample);
        const hssdk::ImageDirectoryEntry sampleFormat = hssdk::requireDirectoryEntry(directory, tagSampleFormat);
        const int32_t width = hssdk::requireDirectoryValue(directory, tagImageWidth);
        const int32_t height = hssdk::requireDirectoryValue(directory, tagImageLength);
        if (verbose)
            std::printf("file '%s' (%d-BIT %dx%d) opened\n", path.c_str(), bits.getCount() ? bits.getInt(0) : 0,
                        width, height);

        // Only the first image needs the test for sizes below 1: later ones must equal it, and so
        // are at least 1 x 1 as well.
        if (index == 0) {
            if (width < 1 || height < 1) {
                std::fprintf(stderr, "error: the image width or height must not be 0\n");
                return -8;
            }
            firstWidth = width;
            firstHeight = height;
        } else if (width != firstWidth || height != firstHeight) {
            std::fprintf(stderr, "error: image has a different size or width\n");
            return -7;
        }
        const SampleLayout layout = sampleLayout(path, bits, sampleFormat);
        if (index == 0)
            firstLayout = layout;
        else if (layout != firstLayout)
            throw hssdk::ImageIoException("image '" + path + "' has another sample layout than the first image");

        double fNumber = 0, time = 0, bias = 0;
        float recordedF = 0, recordedTime = 0;
        // Numbers given with the argument win outright: neither EXIF nor a question is consulted
        // for this file. The try belongs to the else branch, the only one that can ask.
        if (const InputExposure* numbers = givenNumbers(given, path)) {
            fNumber = recordedF = numbers->fNumber;
            time = recordedTime = numbers->exposureTime;
            bias = numbers->exposureBias;
        } else try {
            const hssdk::ImageDirectory exif = file->getDirectory("exif");
            // A missing directory and an empty one are treated alike, and both lead to the
            // questions below.
            if (exif.handle && exif.getCount() != 0) {
                bool asked = false;
                if (const hssdk::ImageDirectoryEntry entry = exif.find(tagExposureTime); entry.handle) {
                    time = entry.getDouble(0);
                } else {
                    std::printf("\nimage '%s' does not contain a shutter speed information\n", path.c_str());
                    time = ask("please enter the shutter speed = ", programs::NumberForm::fraction);
                    asked = true;
                }
                if (fNumberOverride > 0) {
                    fNumber = fNumberOverride;
                } else if (const hssdk::ImageDirectoryEntry entry = exif.find(tagFNumber); entry.handle) {
                    fNumber = entry.getDouble(0);
                } else {
                    std::printf("\nimage '%s' does not contain a F-Number information\n", path.c_str());
                    fNumber = ask("please enter the F-number = ", programs::NumberForm::real);
                    asked = true;
                }
                if (askBias) bias = ask("please enter the exposure bias = ", programs::NumberForm::real);
                if (asked) std::printf("\n\n");
                // Recorded here for values read or typed beside existing EXIF data. For a file
                // without EXIF both stay 0, though its exposure is computed from the typed
                // numbers.
                recordedF = float(fNumber);
                recordedTime = float(time);
            } else {
                if (verbose) std::printf("\nimage '%s' does not contain EXIF information\n", path.c_str());
                if (dontAsk) {
                    std::fprintf(stderr,
                                 "error: exposure values of image '%s' missing: it has no EXIF information and "
                                 "-da asks not to ask for them\n",
                                 path.c_str());
                    return -130;
                }
                time = ask("please enter the shutter speed = ", programs::NumberForm::fraction);
                fNumber = fNumberOverride > 0 ? fNumberOverride
                                              : ask("please enter the F-number      = ", programs::NumberForm::real);
                if (askBias) bias = ask("please enter the exposure bias = ", programs::NumberForm::real);
                std::printf("\n\n");
            }
        } catch (const NoAnswer&) {
            std::fprintf(stderr, "\nerror: exposure values of image '%s' missing: standard input has ended\n",
                         path.c_str());
            // One handler serves the questions of both branches, with the same code that -da gives
            // for missing values.
            return -130;
        }
        // t 2^bias / N^2 on every way; the bias scales the time.
        const double exposure = time * std::exp2(bias) / (fNumber * fNumber);
        // With 1/250 s, bias 1 and F-number 2 the exposure is 0.004 * 2 / 4 = 0.002. Finite inputs
        // can still overflow, as a bias of 5000 does in exp2, so the result is tested along with
        // them.
        if (const int code = checkExposure(fNumber, time, bias, exposure)) return code;

        const hssdk::SharedRef<ScanLineBuffer> line = programs::createScanLineBuffer(width, bits, sampleFormat);
        // The three exposure entries start out equal; the sort below reads the first.
        images.emplace_back(path, file, kind, line, width, height, recordedF, recordedTime, float(bias),
                            std::vector<double>(3, exposure));
    }
    // Stable, so images of equal exposure keep the order of paths. checkExposure has kept NaN out
    // of the new records, which the comparison needs for a consistent order.
    std::stable_sort(images.begin(), images.end(), [](const ExposureImage& a, const ExposureImage& b) {
        return a.exposure[0] < b.exposure[0];
    });
    return 0;
}

} // namespace helioscribe::qorvex
