#include "helioscribe/file/ImageActions.h"

#include <windows.h>

#include "helioscribe/image/DisplayCurves.h"
#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/Luminance.h"
#include "helioscribe/image/PageWarmer.h"
#include "helioscribe/image/RegionCopy.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/system/ScratchFile.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/Exceptions.h"
#include "hssdk/File.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageFormatRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "ActionProgress.h"

namespace helioscribe::file {

namespace {

constexpr uint32_t tagBitsPerSample = 258;
constexpr uint32_t tagPhotometric = 262;
constexpr uint32_t tagOrientation = 274;
constexpr uint32_t tagExtraSamples = 338;
constexpr uint32_t tagSampleFormat = 339;

// Where the display exposure is sampled, as fractions of width and height.
constexpr double samplePoints[13][2] = {{0.1, 0.1},  {0.5, 0.1},  {0.9, 0.1}, {0.35, 0.3}, {0.65, 0.3},
                                        {0.1, 0.5},  {0.5, 0.5},  {0.9, 0.5}, {0.35, 0.7}, {0.65, 0.7},
                                        {0.1, 0.9},  {0.5, 0.9},  {0.9, 0.9}};

void refill(hssdk::ImageDirectoryEntry& entry, uint64_t channels, int32_t value) {
    entry.clear();
    for (uint64_t c = 0; c < channels; ++c) entry.append(value);
}

// The text of a load whose buffer for the picture it claims could not be
// made: the file, the picture's size and the buffer, so that a refusal
// never comes back as the file's name alone.
std::string noBufferText(const std::string& file, int32_t width, int32_t height, const std::string& buffer,
                         uint64_t bytes) {
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    const std::string size =
        bytes >= mebibyte ? std::to_string((bytes + mebibyte - 1) / mebibyte) + " MiB" : std::to_string(bytes) + " bytes";
    return "'" + file + "': " + std::to_string(width) + " x " + std::to_string(height) + " pixels: " + buffer + " (" +
           size + ") could not be made";
}

double brightness(const float* pixel, uint64_t channels) {
    if (channels < 3) return pixel[0];
    return (double(pixel[1]) * 0.67023428 + double(pixel[0]) * 0.265068) + double(pixel[2]) * 0.06409157;
}

} // namespace

std::string sideFileName(const std::string& imagePath) {
    const size_t nameStart = imagePath.find_last_of("/\\") + 1;
    const size_t dot = imagePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return imagePath + ".crv";
    return imagePath.substr(0, dot) + ".crv";
}

namespace {

// How long a load waits for a save that has its file open, or for another
// program that holds it a moment, and how often it looks (ms).
constexpr ULONGLONG heldWait = 10000;
constexpr DWORD heldPoll = 100;

// The file opened as the format readers open it, so that no program writes
// into it while it is read; invalid where it cannot be.
HANDLE openForReading(const std::string& path) {
    try {
        return CreateFileW(system::utf8ToWide(system::nativePath(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    } catch (const std::exception&) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
}

bool heldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

} // namespace

ImageLoadAction::ImageLoadAction(const char* fileName, void* context, void* progress)
    : fileName_(fileName ? fileName : ""), progress_(progress), context_(context) {}

void ImageLoadAction::execute() {
    ActionProgress progress(progress_);
    // A save of this file that ended while writing into it is told instead
    // of reading the file: what the file holds once the user has answered
    // (its old picture put back, or kept as it is) is read by the next load.
    // Of several, the latest alone: it tore what the earlier ones left, and
    // they are told by the load that follows the answer, as the file is then.
    // A save that has the file open now (copying its old data, writing the
    // new) is waited for a while, and so is another program that holds the
    // file against readers for a moment; one that another program is
    // telling leaves the file unread. The file is held against writers
    // from here until it is read.
    system::HeldSave held = system::HeldSave::none;
    std::vector<system::TornSave> torn;
    HANDLE reading = INVALID_HANDLE_VALUE;
    DWORD openError = ERROR_SUCCESS;
    for (const ULONGLONG began = GetTickCount64();;) {
        torn = system::removeEndedSaves(fileName_, &held);
        if (!torn.empty() || held == system::HeldSave::beingTold || held == system::HeldSave::heldElsewhere) break;
        if (held == system::HeldSave::none) {
            reading = openForReading(fileName_);
            openError = reading == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            if (!heldByAnother(openError)) break;
        }
        if (GetTickCount64() - began >= heldWait || progress.cancelled()) break;
        Sleep(heldPoll);
    }
    struct Reading {
        HANDLE handle;
        ~Reading() {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
    } holding{reading};
    if (!torn.empty()) {
        torn.resize(1);
        tell(std::move(torn));
        progress.cancel();
        cancelled_ = true;
        return;
    }
    if (progress.cancelled()) {
        cancelled_ = true;
        return;
    }
    if (held != system::HeldSave::none || heldByAnother(openError)) {
        const char* why =
            held == system::HeldSave::saving ? "another program is saving into it. Open it again once that save has ended."
            : held == system::HeldSave::beingTold
                ? "a save of it stopped midway, and a warning about what it left is waiting for an answer. Open it "
                  "again once that warning is answered."
            : held == system::HeldSave::heldElsewhere
                ? "a save of it stopped midway, and another program holds the files that save left. Open it again "
                  "once that program has let them go."
                : "another program holds it. Open it again once that program has let it go.";
        errorMessage_ = "'" + fileName_ + "' is not opened now: " + why;
        error_ = hssdk::LoadError::failed;
        failed_ = true;
        progress.cancel();
        return;
    }
    try {
        fileStamp_ = system::fileStamp(fileName_);
        load();
    } catch (const hssdk::ImageIoException& e) {
        errorMessage_ = e.what();
        if (error_ == hssdk::LoadError::none) error_ = hssdk::LoadError::failed;
        progress.cancel();
    } catch (const std::bad_alloc&) {
        errorMessage_ = fileName_;
        error_ = hssdk::LoadError::noMemory;
        progress.cancel();
    } catch (const std::exception& e) {
        errorMessage_ = e.what();
        if (error_ == hssdk::LoadError::none) error_ = hssdk::LoadError::failed;
        progress.cancel();
    }
    failed_ = error_ != hssdk::LoadError::none;
    cancelled_ = progress.cancelled();
}

void ImageLoadAction::load() {
    ActionProgress progress(progress_);
    error_ = hssdk::LoadError::none;
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    const std::string extension = hssdk::File::getExtension(fileName_);
    hssdk::FormatRecord* record = extension.empty() ? nullptr : registry.findByExtension(extension.c_str());
    if (!record) {
        error_ = hssdk::LoadError::noFormat;
        throw hssdk::ImageIoException(extension);
    }
    hssdk::SharedRef<hssdk::ImageFileProxy> proxy = hssdk::createImageFileProxy(record);
    if (!dynamic_cast<hssdk::LineBasedImageFileProxy*>(proxy.get()))
        throw hssdk::ImageIoException("image file type not supported");
    proxy->open(fileName_.c_str(), "r");
    if (!proxy->fileServices->check(proxy->file))
        throw hssdk::ImageIoException(hssdk::formatErrorText("image file check failed"));
    proxy->read(progress.forPlugIn());
    if (progress.cancelled()) return;

    hssdk::ImageDirectory directory = proxy->getDirectory("image");
    if (!directory.handle) {
        error_ = hssdk::LoadError::noImageDirectory;
        throw hssdk::ImageIoException(fileName_);
    }
    // The rows as the format delivers them (LogL and LogLuv as floats,
    // palettes as 16-bit RGB, short floats as 32-bit ones), which the
    // directory says from here on.
    const hssdk::DeliveredSamples delivered = hssdk::deliveredSamples(directory);
    hssdk::ImageDirectoryEntry bits = hssdk::requireDirectoryEntry(directory, tagBitsPerSample);
    hssdk::ImageDirectoryEntry format = hssdk::requireDirectoryEntry(directory, tagSampleFormat);
    const uint64_t fileChannels = bits.getCount();
    directory.remove(tagBitsPerSample);
    directory.remove(tagSampleFormat);
    const int32_t width = hssdk::requireDirectoryValue(directory, 256);
    const int32_t height = hssdk::requireDirectoryValue(directory, 257);
    const int32_t orientation = hssdk::requireDirectoryValue(directory, tagOrientation);
    const uint64_t channels = delivered.channels;

    const float step = progress.lineStep(height);

    if (delivered.mixed) {
        error_ = hssdk::LoadError::mixedChannels;
        throw hssdk::ImageIoException(fileName_);
    }
    // A palette's extra samples follow its colours: the first is alpha.
    if (channels > fileChannels && fileChannels > 1 && !directory.contains(tagExtraSamples))
        directory.addEntry(tagExtraSamples, hssdk::entryShort, 1, 1);
    const int32_t photometric = delivered.photometric;
    directory.remove(tagPhotometric);
    directory.addEntry(tagPhotometric, hssdk::entryShort, 1, photometric);
    refill(bits, channels, delivered.bitsPerSample);
    refill(format, channels, delivered.sampleFormat);
    const int32_t bitsPerSample = delivered.bitsPerSample;
    const uint32_t sampleFormat = delivered.sampleFormat == 3 ? 3 : 1;
    const bool isFloat = sampleFormat == 3;

    void* const state = docState_.handle;
    const hssdk::ImageDocStateServices& stateTable = *hssdk::imageDocStateServices;
    hssdk::ImageDirectory exif = proxy->getDirectory("exif");
    if (exif.handle && exif.getCount() != 0) stateTable.setExif(state, exif.handle);
    hssdk::ImageDirectory gps = proxy->getDirectory("gps");
    if (gps.handle && gps.getCount() != 0) stateTable.setGps(state, gps.handle);

    hssdk::ImageBuffer display(hssdk::requireService(hssdk::displayBufferUtilServices, "hssdk::DisplayBufferUtil")
                                   .create(width, height));
    const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    if (!display.handle) {
        error_ = hssdk::LoadError::noDisplayBuffer;
        throw hssdk::ImageIoException(noBufferText(fileName_, width, height, "the display buffer", pixels * 4));
    }
    hssdk::ImageBuffer source(width, height, channels, uint64_t(bitsPerSample), sampleFormat, uint32_t(photometric),
                              "source", nullptr, 0);
    const std::string samples =
        "the buffer of " + std::to_string(channels) + " x " + std::to_string(bitsPerSample) + "-bit samples";
    if (!source.handle) {
        display = hssdk::ImageBuffer(nullptr);
        error_ = hssdk::LoadError::noBuffers;
        throw hssdk::ImageIoException(
            noBufferText(fileName_, width, height, samples, pixels * channels * uint64_t(bitsPerSample) / 8));
    }
    const hssdk::ImageBufferServices& buffers = *hssdk::imageBufferServices;
    const bool memoryMapped = std::string(buffers.getTypeName(source.handle)) == "memmapped";
    // A spill-file source maps and unmaps its tiles for every write, so rows
    // go to it in bands of its block height, one write a band; other
    // sources take each row as it comes.
    int32_t blockSize[2] = {1, 1};
    if (memoryMapped) buffers.getBlockSize(source.handle, blockSize);
    const int32_t band = std::clamp(blockSize[1], 1, std::max(height, 1));
    const uint64_t rowBytes = buffers.getBytesPerRow(source.handle);
    std::vector<uint8_t> lines;
    try {
        lines.resize(rowBytes * uint64_t(band));
    } catch (const std::bad_alloc&) {
        error_ = hssdk::LoadError::noBuffers;
        throw hssdk::ImageIoException(
            noBufferText(fileName_, width, height, "a band of rows", rowBytes * uint64_t(band)));
    }
    directory.add(bits);
    directory.add(format);

    // The source's pages are written ahead of its rows while they load,
    // and then the display buffer's, on a thread beside this one. Only plain
    // blocks in memory whose rows follow each other unpadded are warmed.
    auto pixelsOf = [](void* handle, uint64_t rowBytes, uint64_t& bytes) -> uint8_t* {
        auto* standard = dynamic_cast<image::StandardImageBuffer*>(image::bufferOfHandle(handle));
        if (!standard || !standard->getPixels() || standard->getDescriptor().bytesPerRow != rowBytes) return nullptr;
        bytes = rowBytes * uint64_t(standard->getHeight());
        return static_cast<uint8_t*>(standard->getPixels());
    };
    uint64_t sourceBytes = 0, displayBytes = 0;
    uint8_t* const sourcePixels = memoryMapped ? nullptr : pixelsOf(source.handle, rowBytes, sourceBytes);
    uint8_t* const displayPixels = pixelsOf(display.handle, buffers.getBytesPerRow(display.handle), displayBytes);
    image::PageWarmer warmer(sourcePixels, sourceBytes, uint64_t(1) << 20, orientation == 4,
                             displayPixels, displayBytes);

    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double sum = 0;
    size_t point = 0;
    auto pointX = [&](size_t i) { return int32_t(width * samplePoints[i][0]); };
    auto pointY = [&](size_t i) { return int32_t(height * samplePoints[i][1]); };
    // Rows go straight into a source in plain memory. Other sources take
    // them in bands through the buffer's table: lines of the band so far,
    // with Orientation 4 filling the band from its end, so the band lies in
    // the buffer's order either way.
    int32_t bandStart = 0, pending = 0;
    auto writeBand = [&] {
        if (pending == 0) return;
        const int32_t firstRow = orientation == 4 ? height - bandStart - pending : bandStart;
        const uint8_t* first = lines.data() + (orientation == 4 ? uint64_t(band - pending) * rowBytes : 0);
        if (!buffers.write(source.handle, 0, firstRow, width, pending, first, 0)) throw std::bad_alloc();
        bandStart += pending;
        pending = 0;
    };
    for (int32_t y = 0; y < height; ++y) {
        if (progress.cancelled()) break;
        uint8_t* line;
        if (sourcePixels) {
            // Straight into the source's row.
            const uint64_t at = uint64_t(orientation == 4 ? height - 1 - y : y) * rowBytes;
            warmer.Take(at, rowBytes);
            line = sourcePixels + at;
            proxy->readLines(line, y);
        } else {
            line = lines.data() + uint64_t(orientation == 4 ? band - 1 - pending : pending) * rowBytes;
            proxy->readLines(line, y);
            if (++pending == band) writeBand();
        }
        if (isFloat) {
            const float* pixels = reinterpret_cast<const float*>(line);
            if (memoryMapped) {
                double lineMinimum, lineMaximum;
                image::getPixelLuminanceRange(pixels, 0, width, 1, channels, lineMinimum, lineMaximum);
                minimum = std::min(minimum, lineMinimum);
                maximum = std::max(maximum, lineMaximum);
            }
            while (point < 13 && pointY(point) == y) {
                sum += brightness(pixels + uint64_t(pointX(point)) * channels, channels);
                ++point;
            }
        }
        if ((y & 31) == 0) progress.add(step);
    }
    writeBand();

    // The display buffer is drawn below: its pages warmed first, this
    // thread helping.
    if (progress.cancelled())
        warmer.Stop();
    else
        warmer.Complete();

    double dynamicStops = 0, exposure = 0, gamma = 1.0;
    hssdk::Curve curves[3] = {hssdk::Curve(nullptr), hssdk::Curve(nullptr), hssdk::Curve(nullptr)};
    // A load cancelled while reading keeps the rows read so far, without
    // curves, display values or a rendered display.
    if (!progress.cancelled()) {
        if (orientation == 4) {
            directory.remove(tagOrientation);
            directory.addEntry(tagOrientation, hssdk::entryShort, 1, 1);
        }
        image::ImageBuffer& sourceBuffer = *image::bufferOfHandle(source.handle);
        if (isFloat) {
            const double dynamicRange = memoryMapped ? maximum / minimum : image::getDynamicRange(sourceBuffer);
            gamma = dynamicRange > 400 ? 2.2 : 1.0;
            const double mean = sum / 13;
            exposure = mean >= 0.8 ? -std::log2(mean * 1.1764705882352942) : 0;
            // An image without a positive luminance has no range to show.
            dynamicStops = std::isfinite(dynamicRange) && dynamicRange > 0 ? std::log2(dynamicRange) : 0;
        }

        const std::string crvName = sideFileName(fileName_);
        if (hssdk::File::exists(crvName)) {
            static const char* const names[3] = {"red", "green", "blue"};
            try {
                for (int c = 0; c < 3; ++c) curves[c] = hssdk::Curve(crvName.c_str(), names[c]);
            } catch (const hssdk::CurveException&) {
                // A damaged or partial side file keeps the curves read so far.
            }
        }
        image::DisplayCurveSet* displayCurves = gamma > 1.0 ? image::createDisplayCurves(gamma) : nullptr;
        const bool copied = image::copyRegion(sourceBuffer, nullptr, *image::bufferOfHandle(display.handle), nullptr,
                                              displayCurves, float(exposure), 0);
        image::destroyDisplayCurves(displayCurves);
        if (!copied) throw hssdk::ImageIoException("display rendering failed");
    }

    hssdk::Image image;
    hssdk::ImageLayer layer;
    layer.addBuffer(source, "RGB");
    image.addLayer(layer);
    stateTable.setImage(state, image.handle);
    stateTable.setDisplayBuffer(state, display.handle);
    for (int c = 0; c < 3; ++c) stateTable.setCurve(state, c, curves[c].handle);
    stateTable.setDirectory(state, directory.handle);
    stateTable.setParam3(state, gamma);
    stateTable.setParam2(state, exposure);
    stateTable.setParam1(state, dynamicStops);
}

} // namespace helioscribe::file
