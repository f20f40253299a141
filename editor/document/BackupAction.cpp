#include "document/BackupAction.h"

#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "app/ResourceIds.h"
#include "document/DocActions.h"
#include "document/DocState.h"

#include "hssdk/App.h"
#include "hssdk/File.h"
#include "hssdk/MemoryFileHelper.h"

#include "helioscribe/image/BufferDescriptor.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t tagWidth = 256, tagLength = 257, tagBitsPerSample = 258, tagPhotometric = 262,
                   tagOrientation = 274, tagSamplesPerPixel = 277, tagRowsPerStrip = 278, tagSampleFormat = 339;
// Rows per progress step of a restore.
constexpr int32_t restoreStepRows = 32;

void copyEntry(hssdk::ImageDirectory& to, const hssdk::ImageDirectory& from, uint32_t tag) {
    to.add(from.find(tag));  // an absent entry adds nothing
}

// What failed and where when no scratch file could be made beside base (a
// path in the temporary folder): the system's reason comes from one more
// try at a file of that folder, which goes again at once.
std::string noScratchFileText(const std::string& base) {
    const size_t slash = base.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash);
    HANDLE probe = CreateFileW(helioscribe::system::utf8ToWide(base + "~probe").c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    std::string reason = "no free file name";
    if (probe == INVALID_HANDLE_VALUE)
        reason = helioscribe::system::lastErrorText();
    else
        CloseHandle(probe);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return "backup : no file can be made in the temporary folder '" + folder + "': " + reason;
}

// A locked band of a buffer's rows, unlocked by unlock or when it goes (on
// the thread that locked it, as locks are per thread). Not locked when the
// buffer refused the lock.
class LockedRows {
public:
    LockedRows(const hssdk::ImageBuffer& buffer, int32_t y, int32_t rows, uint32_t mode) : handle_(buffer.handle) {
        const hssdk::ImageBufferServices& pixels = *hssdk::imageBufferServices;
        region_ = pixels.lock(handle_, 0, y, pixels.getWidth(handle_), rows, mode);
        if (region_ && region_->data && region_->height == rows)
            stride_ = int64_t(region_->width) * int64_t(region_->descriptor->bytesPerPixel) + region_->rowSkip;
    }
    ~LockedRows() { unlock(); }
    LockedRows(const LockedRows&) = delete;
    LockedRows& operator=(const LockedRows&) = delete;

    bool locked() const { return stride_ != 0; }
    // False when the buffer could not take back the rows written into a
    // band it keeps elsewhere.
    bool unlock() {
        if (!region_) return true;
        region_ = nullptr;
        return hssdk::imageBufferServices->unlock(handle_);
    }
    // Row r of the band, 0 its first.
    unsigned char* row(int32_t r) const { return static_cast<unsigned char*>(region_->data) + r * stride_; }

private:
    void* handle_;
    helioscribe::image::LockedRegion* region_ = nullptr;
    int64_t stride_ = 0;
};

hssdk::LineBasedImageFileProxy* lineBased(const hssdk::SharedRef<hssdk::ImageFileProxy>& file) {
    return dynamic_cast<hssdk::LineBasedImageFileProxy*>(file.get());
}

} // namespace

std::string BackupAction::fileBase() {
    std::string folder;
    try {
        const hssdk::Properties system = hssdk::App::getSystemProperties();
        if (system.handle)
            if (const char* temp = system.getString("user.temp")) folder = temp;
    } catch (const std::exception&) {
    }
    if (folder.empty()) folder = hssdk::File::getTempPath();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + "b_action";
}

BackupAction::BackupAction(const hssdk::ImageDocState& state, const char* name, bool modified,
                           hssdk::Progress* progress)
    : state(state),
      fileName(hssdk::MemoryFileHelper::createTempFile(fileBase().c_str(), true)),
      progress(progress),
      name(name ? name : ""),
      modified(modified) {}

BackupAction::~BackupAction() {
    try {
        if (file) file->close();
    } catch (const hssdk::IoException& e) {
        try {
            hssdk::App::print(std::string(e.what()) + "\n");
        } catch (...) {
        }
    }
    file.reset();
    try {
        if (!fileName.empty()) hssdk::File::remove(fileName);
    } catch (const std::exception&) {
    }
}

bool BackupAction::isCancelled() {
    if (cancelled.load()) return true;
    return progress && progress->isCancelled();
}

void BackupAction::run() {
    if (fileName.empty()) throw hssdk::ImageIoException(noScratchFileText(fileBase()));
    hssdk::FormatRecord* tiff = imageFormats().findByExtension("tif");
    if (!tiff) throw hssdk::ImageIoException("backup: TIFF factory unavailable");

    const hssdk::ImageDirectory source = docstate::directory(state);
    const int32_t width = docstate::firstValue(source, tagWidth);
    const int32_t height = docstate::firstValue(source, tagLength);
    if (width <= 0 || height <= 0) throw hssdk::ImageIoException("backup error: image without pixels");
    const int32_t rowsPerStrip = std::min(height, 128);
    const float step = 1.0f / float(height / rowsPerStrip);

    hssdk::ImageDirectory directory;
    copyEntry(directory, source, tagWidth);
    copyEntry(directory, source, tagLength);
    copyEntry(directory, source, tagSampleFormat);
    copyEntry(directory, source, tagBitsPerSample);
    directory.addEntry(tagSamplesPerPixel, hssdk::entryShort, 1, int(docstate::valueCount(source, tagBitsPerSample)));
    copyEntry(directory, source, tagPhotometric);
    directory.addEntry(tagRowsPerStrip, hssdk::entryShort, 1, rowsPerStrip);
    directory.addEntry(tagOrientation, hssdk::entryShort, 1, 1);

    file.reset();
    file = hssdk::createImageFileProxy(tiff);
    hssdk::LineBasedImageFileProxy* out = lineBased(file);
    if (!out) throw hssdk::ImageIoException("backup error: unsupported image file ");
    out->open(fileName.c_str(), "rw");
    if (!out->fileServices->setDirectory(out->file, "image", directory.handle))
        throw hssdk::ImageIoException("backup error: adding image directory");
    out->write(nullptr);

    const hssdk::ImageBuffer buffer = docstate::firstBuffer(docstate::image(state));
    if (!buffer.handle) throw hssdk::ImageIoException("backup execute error: no image buffer");
    const hssdk::ImageBufferServices& pixels = *hssdk::imageBufferServices;
    // Rows of the directory's size must be the buffer's: no row is read or
    // written past the row memory.
    const auto readFailure = [&] {
        return hssdk::ImageIoException(std::string("backup execute error: ") + "reading from image buffer: " +
                                       pixels.getName(buffer.handle));
    };
    if (pixels.getWidth(buffer.handle) != width || pixels.getHeight(buffer.handle) < height) throw readFailure();
    // A strip's rows at a time, straight from the buffer's memory.
    bool stopped = false;
    for (int32_t first = 0; first < height && !stopped; first += rowsPerStrip) {
        const int32_t rows = std::min(rowsPerStrip, height - first);
        const LockedRows band(buffer, first, rows, helioscribe::image::lockModeRead);
        if (!band.locked()) throw readFailure();
        for (int32_t r = 0; r < rows; ++r) {
            if ((stopped = isCancelled())) break;
            out->writeLines(band.row(r), first + r);
            if (progress && r == 0) progress->addProgress(step);
        }
    }
    // A complete file is finished now rather than at its first restore: the
    // writer's rows go, and a waiting state keeps no memory of them.
    if (!stopped) out->read(nullptr);
    // The state keeps no pixels in memory: neither the image, now in the
    // file, nor the display buffer, which a state taken back never uses
    // (the view renders its own from the image).
    docstate::setImage(state, hssdk::Image(nullptr));
    docstate::setDisplayBuffer(state, hssdk::ImageBuffer(nullptr));
}

void BackupAction::restore(hssdk::Progress* progress) {
    hssdk::LineBasedImageFileProxy* in = lineBased(file);
    if (!in) throw hssdk::ImageIoException("backup undo error: the state was not written");
    in->read(nullptr);
    const hssdk::ImageDirectory directory = in->getDirectory("image");
    const int32_t width = docstate::firstValue(directory, tagWidth);
    const int32_t height = docstate::firstValue(directory, tagLength);
    if (width <= 0 || height <= 0) throw hssdk::ImageIoException("backup undo error: image without pixels");
    const float step = 1.0f / float(height / std::min(height, restoreStepRows));

    const hssdk::ImageBuffer buffer(width, height, docstate::valueCount(directory, tagSampleFormat),
                                    uint64_t(docstate::firstValue(directory, tagBitsPerSample)),
                                    uint32_t(docstate::firstValue(directory, tagSampleFormat)),
                                    uint32_t(docstate::firstValue(directory, tagPhotometric)), "", nullptr, 0);
    if (!buffer.handle) throw hssdk::ImageIoException(programText(IDS_UNDO_NO_MEMORY));

    const hssdk::ImageBufferServices& pixels = *hssdk::imageBufferServices;
    // Bands of rows read straight into the buffer's memory.
    const int32_t bandRows = std::max(restoreStepRows, docstate::firstValue(directory, tagRowsPerStrip));
    bool stopped = false;
    const auto writeFailure = [&] {
        return hssdk::ImageIoException(std::string("backup undo error: ") + "writing to image buffer: " +
                                       pixels.getName(buffer.handle));
    };
    for (int32_t first = 0; first < height && !stopped; first += bandRows) {
        const int32_t rows = std::min(bandRows, height - first);
        LockedRows band(buffer, first, rows, helioscribe::image::lockModeWrite);
        if (!band.locked()) throw writeFailure();
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t y = first + r;
            if ((stopped = progress && progress->isCancelled())) break;
            in->readLines(band.row(r), y);
            if (progress && y % restoreStepRows == 0) progress->addProgress(step);
        }
        if (!band.unlock() && !stopped) throw writeFailure();
    }
    if (progress && progress->isCancelled()) return;

    hssdk::ImageLayer layer;
    layer.addBuffer(buffer, "source");
    hssdk::Image image;
    image.addLayer(layer);
    docstate::setImage(state, image);
    docstate::setDirectory(state, directory);
}
