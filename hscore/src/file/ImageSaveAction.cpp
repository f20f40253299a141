#include "helioscribe/file/ImageActions.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/MemoryFileHelperServices.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "hssdk/Exceptions.h"
#include "hssdk/File.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageFormatRegistry.h"

#include <new>
#include <vector>

#include "ActionProgress.h"

namespace helioscribe::file {

namespace {

constexpr uint32_t tagOrientation = 274;
constexpr uint32_t tagSoftware = 305;

// A fresh empty file beside the path, created exclusively so that no other
// save can take the name.
std::string newTempFile(const std::string& path) {
    // What a save of this path killed midway left goes first.
    system::removeKilledScratchSaves(path);
    char* name = system::MemoryFileHelperServices::createTempFile(path.c_str(), 1);
    if (!name) throw hssdk::ImageIoException("can't create temp file");
    std::string result(name);
    system::AllocatorServices::free(name);
    return result;
}

void replace(const std::string& from, const std::string& to) {
    if (!system::replaceFile(from, to)) throw hssdk::ImageIoException(to);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The message with every mention of a file of the save's own (the plug-in
// and the curve writer name the file they were handed, by its full path, its
// native path, the path as given or its bare name) turned into the
// corresponding mention of the target the user chose.
std::string namingTarget(std::string message, const std::string& own, const std::string& target) {
    if (own.empty() || own == target) return message;
    try {
        replaceAll(message, system::fullPath(own), system::fullPath(target));
    } catch (const std::exception&) {
        // A path the system cannot resolve is named as given below.
    }
    replaceAll(message, own, target);
    replaceAll(message, system::nativePath(own), system::nativePath(target));
    replaceAll(message, system::fileName(own), system::fileName(target));
    return message;
}

void removeQuietly(const std::string& path) {
    try {
        if (!path.empty() && hssdk::File::exists(path)) hssdk::File::remove(path);
    } catch (const std::exception&) {
    }
}

// Width and height fit a SHORT up to 65535, beyond that they need a LONG.
void setDimension(hssdk::ImageDirectory& directory, uint32_t tag, int32_t value) {
    directory.remove(tag);
    directory.addEntry(tag, value > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, value);
}

hssdk::SharedRef<hssdk::ImageFileProxy> proxyOf(hssdk::FormatRecord& record, void* file) {
    if (record.lineBased && record.lineBased->isLineBased(file))
        return hssdk::SharedRef<hssdk::ImageFileProxy>(
            new hssdk::LineBasedImageFileProxy(record.file, file, record.lineBased));
    if (record.imageBased && record.imageBased->isImageBased(file))
        return hssdk::SharedRef<hssdk::ImageFileProxy>(
            new hssdk::ImageBasedImageFileProxy(record.file, file, record.imageBased));
    record.file->destroy(file);
    throw hssdk::ImageIoException("unknown image file type");
}

} // namespace

ImageSaveAction::ImageSaveAction(void* image, void* const* curves, void* file, const char* fileName,
                                 const char* fileType, void* options, void* context, void* context2, void* progress,
                                 const char* software)
    : image_(image), file_(file), fileName_(fileName ? fileName : ""), fileType_(fileType ? fileType : ""),
      software_(software ? software : ""), options_(options), progress_(progress), context_(context),
      context2_(context2) {
    if (curves)
        curves_.reset(new hssdk::Curve[3]{hssdk::Curve(curves[0]), hssdk::Curve(curves[1]), hssdk::Curve(curves[2])});
}

ImageSaveAction::~ImageSaveAction() {
    if (!file_) return;
    hssdk::ImageFormatRegistry registry;
    try {
        registry.scan();
        if (hssdk::FormatRecord* record = registry.findByExtension(fileType_.c_str()))
            if (record->file) record->file->destroy(file_);
    } catch (...) {
    }
}

void ImageSaveAction::execute() {
    ActionProgress progress(progress_);
    std::string tempName, crvWritten;
    try {
        save(tempName, crvWritten);
    } catch (const hssdk::ImageIoException& e) {
        errorMessage_ = e.what();
        if (errorCode_ == 0) errorCode_ = 1;
    } catch (const std::bad_alloc&) {
        errorMessage_ = "file save: memory exhausted!";
        errorCode_ = 1;
    } catch (const std::exception& e) {
        errorMessage_ = e.what();
        errorCode_ = 1;
    }
    if (errorCode_ != 0) {
        errorMessage_ = namingTarget(errorMessage_, tempName, fileName_);
        if (curves_) errorMessage_ = namingTarget(errorMessage_, crvWritten, sideFileName(fileName_));
    }
    // What save left behind is what this save made and did not put in
    // place: never a file that existed before.
    removeQuietly(tempName);
    removeQuietly(crvWritten);
    failed_ = errorCode_ != 0;
    cancelled_ = progress.cancelled();
}

// Names still set in tempName and crvWritten when this returns are files
// that were made here and not moved into place.
void ImageSaveAction::save(std::string& tempName, std::string& crvWritten) {
    ActionProgress progress(progress_);
    errorCode_ = 0;
    if (!image_.handle) throw hssdk::ImageIoException("save error: no image");
    hssdk::ImageBuffer buffer = image_.getLayer(0).getBuffer(0);
    if (!buffer.handle) throw hssdk::ImageIoException("save error: no image buffer");
    const hssdk::ImageBufferServices& buffers = *hssdk::imageBufferServices;
    const int32_t width = buffers.getWidth(buffer.handle);
    const int32_t height = buffers.getHeight(buffer.handle);
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    std::vector<uint8_t> line(buffers.getBytesPerRow(buffer.handle));

    hssdk::ImageDirectory directory = options_.getDirectory("image");
    hssdk::ImageDirectory exif = options_.getDirectory("exif");
    hssdk::ImageDirectory gps = options_.getDirectory("gps");
    if (!directory.handle) throw hssdk::ImageIoException("save error: adding image directory");
    directory.remove(tagSoftware);
    directory.addEntry(tagSoftware, hssdk::entryAscii, 1, software_.c_str());
    if (fileType_ == "jpg" && !directory.contains(tagOrientation))
        directory.addEntry(tagOrientation, hssdk::entryShort, 1, 1);
    setDimension(directory, 256, width);
    setDimension(directory, 257, height);

    hssdk::FormatRecord* record = registry.findByExtension(fileType_.c_str());
    if (!record) throw hssdk::ImageIoException("File factory not found!");
    if (!file_) {
        if (!record->isValid()) throw hssdk::ImageIoException("invalid factory");
        file_ = record->createFile();
    }
    void* const file = file_;
    file_ = nullptr;
    hssdk::SharedRef<hssdk::ImageFileProxy> proxy = proxyOf(*record, file);
    if (!dynamic_cast<hssdk::LineBasedImageFileProxy*>(proxy.get()))
        throw hssdk::ImageIoException("save error: unsupported image file type");

    const bool replacing = hssdk::File::exists(fileName_);
    tempName = replacing ? newTempFile(fileName_) : fileName_;
    const std::string mode = options_.getMode();
    proxy->open(tempName.c_str(), mode.empty() ? "w" : mode.c_str());
    if (!proxy->fileServices->setDirectory(file, "image", directory.handle))
        throw hssdk::ImageIoException("save error: adding image directory");
    if (exif.handle && exif.getCount() != 0) proxy->fileServices->setDirectory(file, "exif", exif.handle);
    if (gps.handle && gps.getCount() != 0) proxy->fileServices->setDirectory(file, "gps", gps.handle);
    std::vector<std::string> names;
    options_.getNames(names);
    for (const std::string& name : names) {
        if (name == "image" || name == "exif" || name == "gps") continue;
        hssdk::ImageDirectory further = options_.getDirectory(name.c_str());
        proxy->fileServices->setDirectory(file, name.c_str(), further.handle);
    }
    proxy->write(progress.forPlugIn());
    if (progress.cancelled()) return;

    const float step = progress.lineStep(height);
    const hssdk::ImageDirectoryEntry orientationEntry = directory.find(tagOrientation);
    const int32_t orientation =
        orientationEntry.handle && orientationEntry.getCount() != 0 ? orientationEntry.getInt(0) : 1;
    for (int32_t y = 0; y < height; ++y) {
        if (progress.cancelled()) return;
        const int32_t row = orientation == 4 ? height - 1 - y : y;
        if (!buffers.read(buffer.handle, 0, row, width, 1, line.data(), 0))
            throw hssdk::ImageIoException("error reading from image buffer");
        proxy->writeLines(line.data(), y);
        if ((y & 31) == 0) progress.add(step);
    }
    if (progress.cancelled()) return;
    // The format reports here whether everything reached the file.
    proxy->close();

    std::string crvName;
    if (curves_) {
        crvName = sideFileName(fileName_);
        crvWritten = hssdk::File::exists(crvName) ? newTempFile(crvName) : crvName;
        static const char* const names[3] = {"red", "green", "blue"};
        const char* mode = "w";
        for (int c = 0; c < 3; ++c) {
            if (!curves_[c].handle) continue;
            curves_[c].save(crvWritten.c_str(), names[c], mode);
            mode = "a";
        }
        if (progress.cancelled()) return;
    }

    if (tempName != fileName_) {
        errorCode_ = 2;
        replace(tempName, fileName_);
        errorCode_ = 0;
    }
    tempName.clear();
    if (!crvName.empty()) {
        if (crvWritten != crvName) replace(crvWritten, crvName);
        crvWritten.clear();
    }
}

} // namespace helioscribe::file
