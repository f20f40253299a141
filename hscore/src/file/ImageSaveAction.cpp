#include "helioscribe/file/ImageActions.h"

#include <windows.h>

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/Exceptions.h"
#include "hssdk/File.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageFormatRegistry.h"

#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "ActionProgress.h"

namespace helioscribe::file {

namespace {

constexpr uint32_t tagOrientation = 274;
constexpr uint32_t tagSoftware = 305;

// A save's scratch file beside the target (through a link, the file it
// names), made exclusively so that no other save can take the name, after
// what ended saves of the target left; left closed for the writer that
// fills it. Torn saves of the target found on the way go to found.
std::unique_ptr<system::ScratchFile> newScratch(const std::string& path, std::vector<system::TornSave>& found) {
    auto scratch = std::make_unique<system::ScratchFile>(path);
    for (system::TornSave& torn : scratch->tornSaves()) found.push_back(std::move(torn));
    if (!scratch->made()) throw hssdk::ImageIoException(scratch->failure());
    scratch->closeFile();
    return scratch;
}

// Whether the system refused for a reason that another program holding the
// file gives, or a read-only file: the error box then says which.
bool heldOrReadOnly(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Puts the complete scratch file in the target's place, waiting a few
// seconds for a program that holds the target a moment (a reader) unless
// cancelled; false when the wait was cancelled. A target refused as held or
// read-only is refused (the target named); one that could not be written
// failed with the reason; one left torn is leftTorn, the error naming where
// its new and old pictures are kept, its warning held in torn until settled.
bool place(system::ScratchFile& scratch, const std::string& shown, hssdk::SaveError& error,
           std::vector<system::TornSave>& torn, const std::function<bool()>& cancelled) {
    switch (scratch.place(cancelled)) {
    case system::ReplaceResult::replaced: return true;
    case system::ReplaceResult::refused: {
        const DWORD reason = GetLastError();
        if (reason == ERROR_CANCELLED) return false;
        if (heldOrReadOnly(reason)) {
            error = hssdk::SaveError::refused;
            throw hssdk::ImageIoException(shown);
        }
        throw hssdk::ImageIoException("save error: can't save '" + shown + "': " + system::errorReason(reason));
    }
    case system::ReplaceResult::torn: {
        const std::string reason = system::lastErrorReason();
        error = hssdk::SaveError::leftTorn;
        torn.push_back(scratch.takeTorn());
        const system::TornSave& kept = torn.back();
        throw hssdk::ImageIoException("save error: '" + shown + "' could not be written completely (" + reason +
                                      ") and may be incomplete; " + hssdk::tornSaveCopies(kept.facts()));
    }
    }
    return false;
}

// A read-only target is refused before anything is written, as the system
// refuses to replace it: refused with the name the user gave.
void refuseReadOnly(const std::string& target, const std::string& shown, hssdk::SaveError& error) {
    const DWORD attributes = GetFileAttributesW(system::utf8ToWide(system::nativePath(target)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    error = hssdk::SaveError::refused;
    throw hssdk::ImageIoException(shown);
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
    // The scratch files this save writes, removed when the save ends unless
    // they were put in place (or one is the only complete copy of a target
    // left incomplete); after the plug-in's file, which holds one open.
    std::unique_ptr<system::ScratchFile> image, sideFile;
    std::vector<system::TornSave> found;
    try {
        save(image, sideFile, found);
    } catch (const hssdk::ImageIoException& e) {
        errorMessage_ = e.what();
        if (error_ == hssdk::SaveError::none) error_ = hssdk::SaveError::failed;
    } catch (const std::bad_alloc&) {
        errorMessage_ = "file save: memory exhausted!";
        error_ = hssdk::SaveError::failed;
    } catch (const std::exception& e) {
        errorMessage_ = e.what();
        error_ = hssdk::SaveError::failed;
    }
    // A target left torn is as the tear left it; one written into and put
    // back holds what it held, written anew.
    if ((error_ == hssdk::SaveError::leftTorn && image && image->kept()) || (image && image->restored()))
        fileStamp_ = system::fileStamp(fileName_);
    if (error_ != hssdk::SaveError::none) {
        if (image && !image->kept()) errorMessage_ = namingTarget(errorMessage_, image->path(), fileName_);
        if (sideFile && !sideFile->kept())
            errorMessage_ = namingTarget(errorMessage_, sideFile->path(), sideFileName(fileName_));
    }
    // What is removed is what this save made and did not put in place:
    // never the target's name, which another program may have taken meanwhile.
    image.reset();
    sideFile.reset();
    // Earlier saves of the targets that were torn are told as the targets
    // now are: those this save did not write whole are looked at again.
    try {
        for (system::TornSave& torn : found)
            if (torn.state() != system::TornState::writtenSince) torn.examine();
        tell(std::move(found));
    } catch (const std::exception&) {
        // Untold, they are told by the next program that meets the files.
    }
    failed_ = error_ != hssdk::SaveError::none;
    cancelled_ = progress.cancelled();
}

// Writes the picture (and its curves) into scratch files beside the targets,
// then puts them in the targets' places; image and sideFile hold the
// scratch files once made.
void ImageSaveAction::save(std::unique_ptr<system::ScratchFile>& image,
                           std::unique_ptr<system::ScratchFile>& sideFile, std::vector<system::TornSave>& found) {
    ActionProgress progress(progress_);
    error_ = hssdk::SaveError::none;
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

    image = newScratch(fileName_, found);
    const size_t foundForImage = found.size();
    refuseReadOnly(image->target(), fileName_, error_);
    // "s": the format is handed this save's scratch file, which it writes
    // into; putting it in place is this action's part.
    const std::string mode = options_.getMode();
    proxy->open(image->path().c_str(), ((mode.empty() ? "w" : mode) + "s").c_str());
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

    if (curves_) {
        sideFile = newScratch(sideFileName(fileName_), found);
        refuseReadOnly(sideFile->target(), sideFileName(fileName_), error_);
        static const char* const names[3] = {"red", "green", "blue"};
        const char* mode = "ws";
        for (int c = 0; c < 3; ++c) {
            if (!curves_[c].handle) continue;
            curves_[c].save(sideFile->path().c_str(), names[c], mode);
            mode = "as";
        }
        if (progress.cancelled()) return;
    }

    // A target this save wrote whole is no longer what an earlier tear left.
    const std::function<bool()> cancelled = [&progress] { return progress.cancelled(); };
    if (!place(*image, fileName_, error_, torn_, cancelled)) return;
    fileStamp_ = system::fileStamp(fileName_);
    for (size_t i = 0; i < foundForImage; ++i) found[i].overwritten();
    if (sideFile && !place(*sideFile, sideFileName(fileName_), error_, torn_, cancelled)) return;
    for (size_t i = foundForImage; i < found.size(); ++i) found[i].overwritten();
}

} // namespace helioscribe::file
