/*
 * Carries one picture between a file and its caller row by row: reading passes the file's bytes to
 * a format's decode() and hands rows back singly, while writing gathers rows into bands that the
 * format codes from the top down. Reading runs open, validate or read, readLine, close; writing
 * runs open, setDirectory, write, writeLine, close. The "image" directory carries the layout in
 * both directions. The tables at the end expose these methods as callbacks that answer 0 or null
 * through guarded() on a failure, and each WholeImageFormat publishes them under names built from
 * its key.
 */
#include "WholeImageFile.h"

#include "Directory.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/ImageDirectory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

// Row numbers reach readLine and writeLine as int32_t, so a larger side could not be addressed.
constexpr int64_t sideLimit = std::numeric_limits<int32_t>::max();
} // namespace

namespace {

// Adds a new entry of the tag, filled by fill(entry), to the directory.
template <typename Fill>
void addFilled(void* directoryHandle, uint32_t tag, uint32_t type, uint64_t count, Fill&& fill) {
    // This reference holds the entry while it is filled and added. It is dropped on both paths, so
    // whatever the directory keeps must rest on a reference of its own. Filling comes first: a
    // failing fill leaves the directory unchanged.
    void* entry = addRefCountedHandle(newEntryHandle(tag, type, count));
    try {
        fill(entryOf(entry));
        directoryOf(directoryHandle).add(entry);
    } catch (...) {
        releaseCountedHandle(entry);
        throw;
    }
    releaseCountedHandle(entry);
}

} // namespace

void addIntegers(void* directory, uint32_t tag, uint32_t type, const std::vector<int64_t>& values) {
    addFilled(directory, tag, type, values.size(), [&](DirectoryEntry& entry) {
        for (size_t i = 0; i < values.size(); ++i) entry.setInteger(i, values[i]);
    });
}

void addReal(void* directory, uint32_t tag, double value) {
    addFilled(directory, tag, hssdk::entryDouble, 1, [&](DirectoryEntry& entry) { entry.setReal(0, value); });
}

// The text is stored as one ASCII value, count 1, and ends at the first zero character because
// only c_str() is passed on.
void addText(void* directory, uint32_t tag, const std::string& text) {
    addFilled(directory, tag, hssdk::entryAscii, 1, [&](DirectoryEntry& entry) { entry.setText(0, text.c_str()); });
}

// A null directory, an absent tag and an entry without values all give the fallback.
int64_t firstInteger(void* directory, uint32_t tag, int64_t fallback) {
    if (!directory) return fallback;
    void* entry = directoryOf(directory).find(tag);
    if (!entry || entryOf(entry).count() == 0) return fallback;
    return entryOf(entry).getInteger(0);
}

// Only a reference to the format is kept, so the format must outlive each file created from it.
WholeImageFile::WholeImageFile(const WholeImageFormat& format) : format_(format), file_(format.key) {}

const char* WholeImageFile::area() const { return format_.key; }

WholeImageFile::~WholeImageFile() {
    for (auto& [name, handle] : directories_) releaseCountedHandle(handle);
}

RowLayout WholeImageFile::layoutOf(void* imageDirectory, const char* area, bool sized) {
    auto fail = [&](const std::string& fault) { return FormatFailure(std::string(area) + " : " + fault); };
    if (!imageDirectory) throw fail("no image directory");
    Directory& directory = directoryOf(imageDirectory);
    RowLayout layout;
    auto side = [&](uint32_t tag, const char* name) {
        void* entry = directory.find(tag);
        // An entry without values is treated like a missing one: it counts as 1 when unsized and
        // fails otherwise.
        if ((!entry || entryOf(entry).count() == 0) && !sized) return int64_t(1);
        if (!entry || entryOf(entry).count() == 0)
            throw fail(std::string("the image directory has no ") + name + " (tag " + std::to_string(tag) + ")");
        const int64_t value = entryOf(entry).getInteger(0);
        if (value <= 0 || value > sideLimit) throw fail(std::string("bad ") + name + " " + std::to_string(value));
        return value;
    };
    void* bits = directory.find(tagBitsPerSample);
    if (!bits || entryOf(bits).count() == 0) throw fail("the image directory has no bits per sample (tag 258)");
    const DirectoryEntry& bitsEntry = entryOf(bits);
    if (bitsEntry.count() > 4) throw fail(std::to_string(bitsEntry.count()) + " channels");
    layout.channels = int(bitsEntry.count());
    layout.bits = bitsEntry.getInteger(0);
    void* formats = directory.find(tagSampleFormat);
    // A missing sample format means 1, unsigned integer.
    layout.sampleFormat = formats && entryOf(formats).count() ? entryOf(formats).getInteger(0) : 1;
    for (int c = 0; c < layout.channels; ++c) {
        // A format list shorter than the channel count is filled up with 1, not with its first
        // value. Three channels with formats {1} pass, but with formats {3} channel 1 reads as 1,
        // differs from 3 and fails.
        const int format = formats && entryOf(formats).count() > uint64_t(c) ? entryOf(formats).getInteger(c) : 1;
        if (bitsEntry.getInteger(c) != layout.bits || format != layout.sampleFormat)
            throw fail("channels of different sample types");
    }
    const bool known = (layout.sampleFormat == 1 && (layout.bits == 8 || layout.bits == 16)) ||
                       (layout.sampleFormat == 3 && layout.bits == 32);
    if (!known)
        throw fail(std::to_string(layout.bits) + "-bit samples of format " + std::to_string(layout.sampleFormat));
    layout.width = side(tagWidth, "width");
    layout.height = side(tagHeight, "height");
    return layout;
}

// Arguments are checked before the file is touched. A 'w' anywhere in the mode means writing; any
// other mode must satisfy isReadMode.
void WholeImageFile::open(const char* name, const char* mode) {
    if (!name || !*name) throw failure("no file name");
    if (!mode) throw failure("no open mode");
    const std::string modeText = mode;
    const bool writing = modeText.find('w') != std::string::npos;
    if (!writing && !isReadMode(modeText)) throw failure("unsupported open mode '" + modeText + "'");
    if (writing)
        file_.openForWriting(name, isOwnScratchMode(modeText));
    else
        file_.openForReading(name);
    decoded_ = false;
    headerWritten_ = false;
    rowsLeft_ = 0;
    if (writing) return;
    const uint64_t size = file_.size();
    fileSize_ = size;
    if (!readsWholeFile()) return;
    if (size > std::numeric_limits<size_t>::max()) throw failure("'" + path() + "' is too large");
    bytes_.resize(size_t(size));
    // The second resize cuts the buffer to the bytes actually read: if 1000 were expected and 900
    // arrived, decode() sees 900 and no zero padding.
    bytes_.resize(size_t(file_.readAt(0, bytes_.data(), size)));
}

// A written file replaces the target only once the format coded every
// row; otherwise it is removed and the target stays as it was.
void WholeImageFile::close() {
    // Taken before the flag is cleared, since it decides between saving and discarding. A file
    // opened for writing without a successful write(), or whose band failed to code, is discarded.
    const bool headerWritten = file_.isWriting() && headerWritten_;
    headerWritten_ = false;
    bytes_ = {};
    if (!file_.isOpen() || !headerWritten) {
        // A format may still be reading ahead on its threads: their reads
        // end before the file does, and fail after it.
        std::lock_guard<std::mutex> lock(readMutex_);
        file_.close(false);
        return;
    }
    // Rows still waiting here belong to bands that never filled, so rowsLeft_ is not 0 and the
    // save fails below.
    ahead_.clear();
    // The bands go back only once the format stopped coding them.
    struct GiveBack {
        // Its destructor runs on return and on throw alike, after the file was closed either way.
        // abandonEncoding() therefore has to cope with a finished save too.
        WholeImageFile& file;
        ~GiveBack() {
            file.abandonEncoding();
            for (codec::KeptBuffer& band : file.bands_) band.release();
        }
    } giveBack{*this};
    try {
        if (rowsLeft_ != 0)
            throw failure("'" + path() + "' was not saved: " + std::to_string(rowsLeft_) + " rows were not written");
        finishEncoding();
        // The flush must follow finishEncoding(), which may still put bytes into the buffer, and
        // precede the closing that replaces the target. FileOutput's destructor does not flush.
        output_->flush();
    } catch (...) {
        file_.close(false);
        throw;
    }
    file_.close(true);
}

// The lock is taken before the open check, so a read on another thread either completes before
// close() shuts the file or finds it closed and throws. The length is clipped to the file: with
// 1000 bytes, asking for 500 at 900 reads at most 100. The early return at the end keeps that
// subtraction from wrapping.
uint64_t WholeImageFile::readFileAt(uint64_t offset, void* data, uint64_t length) {
    std::lock_guard<std::mutex> lock(readMutex_);
    requireOpen(false);
    if (offset >= fileSize_) return 0;
    return file_.readAt(offset, data, std::min(length, fileSize_ - offset));
}

// Repeated calls do nothing, which matters because the bytes are gone after the first. If decode()
// throws, decoded_ stays false and readLine keeps refusing.
void WholeImageFile::validate() {
    requireOpen(false);
    if (decoded_) return;
    layout_ = decode(bytes_);
    decoded_ = true;
    // The format keeps what it decoded.
    bytes_.clear();
    bytes_.shrink_to_fit();
}

void WholeImageFile::read(const ReadProgress& progress) {
    validate();
    // Replaces any "image" directory already kept, so entries from an earlier read do not linger.
    void* image = keepNewDirectory("image");
    const std::vector<int64_t> bits(size_t(layout_.channels), layout_.bits),
        formats(size_t(layout_.channels), layout_.sampleFormat);
    addIntegers(image, tagWidth, hssdk::entryLong, {layout_.width});
    addIntegers(image, tagHeight, hssdk::entryLong, {layout_.height});
    addIntegers(image, tagBitsPerSample, hssdk::entryShort, bits);
    // One or two channels give 1 (grey, black is zero), three or four give 2 (RGB); an alpha
    // channel does not change the choice.
    addIntegers(image, tagPhotometric, hssdk::entryShort, {layout_.channels >= 3 ? 2 : 1});
    addIntegers(image, tagSamplesPerPixel, hssdk::entryShort, {layout_.channels});
    addIntegers(image, tagSampleFormat, hssdk::entryShort, formats);
    if (layout_.channels == 2 || layout_.channels == 4)
        addIntegers(image, 338, hssdk::entryShort, {2}); // ExtraSamples: unassociated alpha
    describe(image);
    if (progress) decodeAhead(progress);
}

void WholeImageFile::write() {
    requireOpen(true);
    // Rows of an earlier header must not be written against the layout a
    // failed write left behind.
    headerWritten_ = false;
    void* image = findDirectory("image");
    if (!image) throw failure("no image directory was set");
    const RowLayout layout = layoutOf(image, format_.key);
    // The format refuses a layout before startEncoding() runs, so nothing has been started for it.
    format_.checkWritable(layout);
    // Dividing avoids overflow in the product. rowBytes() cannot overflow itself: at most (2^31 -
    // 1) x 4 channels x 4 bytes, below 2^35. As bandRows_ never exceeds the height, the band sizes
    // below fit size_t too.
    if (uint64_t(layout.height) > std::numeric_limits<size_t>::max() / std::max<uint64_t>(layout.rowBytes(), 1))
        throw failure(std::to_string(layout.width) + " x " + std::to_string(layout.height) + " is too large");
    ahead_.clear();
    // Bytes still buffered by the output of an earlier write() are dropped, not written.
    output_ = std::make_unique<FileOutput>(file_);
    // The layout is a local of write(), so a format must copy what it needs later. The output
    // stays valid until the next write().
    startEncoding(layout, *output_);
    bandRows_ = std::min(bandRows(layout), layout.height);
    if (bandRows_ <= 0) throw failure("the format codes no rows");
    // Two bands: one is filled while the format may still code the other.
    filling_ = 0;
    // One band is enough when it holds the whole picture: with a height of 10 and 16 rows offered,
    // bandRows_ becomes 10. A height of 100 needs both.
    for (int band = 0; band < (layout.height > bandRows_ ? 2 : 1); ++band)
        bands_[band].fit(size_t(layout.rowBytes() * uint64_t(bandRows_)));
    bandFirst_ = 0;
    bandLeft_ = bandRows_;
    rowWritten_.assign(size_t(layout.height), false);
    layout_ = layout;
    rowsLeft_ = layout.height;
    // Set last, so a throw in any step above leaves writeLine() refusing rows.
    headerWritten_ = true;
}

// The band is complete: the format codes it, and the next band takes the
// rows written ahead for it.
void WholeImageFile::bandDone() {
    // The last band may be shorter: 10 rows in bands of 4 are coded as 4, 4 and 2.
    const int64_t rows = std::min(bandRows_, layout_.height - bandFirst_);
    try {
        encodeBand(bandFirst_, rows, bands_[filling_].data());
    } catch (...) {
        // Later rows are refused, and close() discards the file instead of finishing it.
        headerWritten_ = false;
        throw;
    }
    filling_ = 1 - filling_;
    bandFirst_ += rows;
    // Becomes 0 after the last band, when bandFirst_ equals the height; writeLine's loop tests the
    // height as well so that it stops there.
    bandLeft_ = std::min(bandRows_, layout_.height - bandFirst_);
    const size_t rowBytes = size_t(layout_.rowBytes());
    // The map is sorted by row, so the rows of this band come first and the loop ends at the first
    // row beyond it. None lies before bandFirst_, since writeLine() only stores rows past the
    // current band.
    for (auto at = ahead_.begin(); at != ahead_.end() && at->first < bandFirst_ + bandRows_;) {
        uint8_t* to = bands_[filling_].data() + size_t(at->first - bandFirst_) * rowBytes;
        std::memcpy(to, at->second.data(), rowBytes);
        --bandLeft_;
        at = ahead_.erase(at);
    }
}

// Does not decode on its own: validate() or read() must have succeeded since open().
void WholeImageFile::readLine(void* row, int32_t line) {
    requireOpen(false);
    if (!decoded_) throw failure("the file was not read");
    checkLine(row, line, layout_);
    decodeRow(line, row);
}

// Rows may come in any order, but those past the current band are copied to the heap until their
// turn. One row can complete several bands: with 4 rows in bands of 2, written 2, 3, 1, 0, row 0
// completes the first band, bandDone() moves rows 2 and 3 into the next, and the loop codes that
// one at once.
void WholeImageFile::writeLine(const void* row, int32_t line) {
    requireOpen(true);
    if (!headerWritten_) throw failure("the header was not written");
    checkLine(row, line, layout_);
    const size_t rowBytes = size_t(layout_.rowBytes());
    // A repeated row replaces its earlier samples but must not lower bandLeft_ or rowsLeft_ again,
    // or a band would be coded with rows missing.
    const bool again = rowWritten_[size_t(line)];
    if (line < bandFirst_)
        throw failure("row " + std::to_string(line) + " was written again after its rows were saved");
    const auto* bytes = static_cast<const uint8_t*>(row);
    if (line < bandFirst_ + bandRows_) {
        std::memcpy(bands_[filling_].data() + size_t(line - bandFirst_) * rowBytes, row, rowBytes);
        if (!again) --bandLeft_;
    } else {
        ahead_[line].assign(bytes, bytes + rowBytes);
    }
    if (!again) {
        rowWritten_[size_t(line)] = true;
        --rowsLeft_;
    }
    while (bandLeft_ == 0 && bandFirst_ < layout_.height) bandDone();
}

// A piece that continues the buffer and fits is appended, whatever its length. Otherwise the
// buffer is flushed first, which keeps writes in call order, so a header patched later lands over
// the earlier bytes. With 200000 bytes buffered, a following 70000 would exceed 262144: the buffer
// is flushed and the piece, below 131072, starts a new one.
void FileOutput::write(uint64_t offset, const void* data, uint64_t size) {
    constexpr size_t capacity = size_t(1) << 18;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!buffer_.empty() && offset == bufferOffset_ + buffer_.size() && buffer_.size() + size <= capacity) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return;
    }
    flush();
    if (size >= capacity / 2) {
        file_.writeAt(offset, data, size);
        return;
    }
    buffer_.reserve(capacity);
    bufferOffset_ = offset;
    buffer_.assign(bytes, bytes + size);
}

void FileOutput::flush() {
    if (buffer_.empty()) return;
    file_.writeAt(bufferOffset_, buffer_.data(), buffer_.size());
    // Reached only when the write succeeded; clear() keeps the reserved room for the next pieces.
    buffer_.clear();
}

void WholeImageFile::setDirectory(const char* name, void* directory) {
    if (!name || !*name) throw failure("no directory name");
    directoryOf(directory);
    keepDirectory(name, directory);
}

void* WholeImageFile::getDirectory(const char* name) const {
    void* found = name ? findDirectory(name) : nullptr;
    if (!found) throw failure(std::string("no directory '") + (name ? name : "") + "'");
    return found;
}

void* WholeImageFile::findDirectory(const std::string& name) const {
    auto found = directories_.find(name);
    return found == directories_.end() ? nullptr : found->second;
}

void* WholeImageFile::keepNewDirectory(const std::string& name) { return keepNewDirectory(name, newDirectoryHandle()); }

void* WholeImageFile::keepNewDirectory(const std::string& name, void* handle) {
    // The handle arrives with count 0. This reference makes it 1, keepDirectory() 2, and the
    // release below leaves 1, owned by directories_. If keeping fails, the release drops the last
    // reference.
    addRefCountedHandle(handle);
    try {
        keepDirectory(name, handle);
    } catch (...) {
        releaseCountedHandle(handle);
        throw;
    }
    releaseCountedHandle(handle);
    return handle;
}

void WholeImageFile::requireOpen(bool forWriting) const {
    if (!file_.isOpen()) throw failure("the file is not open");
    if (file_.isWriting() != forWriting)
        throw failure("'" + path() + "' is not open for " + (forWriting ? "writing" : "reading"));
}

void WholeImageFile::checkLine(const void* row, int32_t line, const RowLayout& layout) const {
    if (!row) throw failure("no row buffer");
    if (line < 0 || line >= layout.height)
        throw failure("row " + std::to_string(line) + " out of range (height " + std::to_string(layout.height) + ")");
}

// Takes a reference of its own, only once the slot exists: a failed
// insertion would leave a reference nobody releases.
void WholeImageFile::keepDirectory(const std::string& name, void* handle) {
    auto [at, added] = directories_.emplace(name, nullptr);
    // The new reference is taken before the old one is released, so setting the same handle again
    // cannot drop its count to 0 in between.
    addRefCountedHandle(handle);
    if (!added) releaseCountedHandle(at->second);
    at->second = handle;
}

// --- Tables shared by every format of this frame ------------------------------------

namespace {

// The cast is valid only for a pointer that became void* as a WholeImageFile*, not as a derived
// class, whose address may differ. The factory's create callback converts exactly that type.
WholeImageFile& fileOf(void* file) {
    if (!file) throw FormatFailure("hsimageio : no file object");
    return *static_cast<WholeImageFile*>(file);
}

const WholeImageFormat& formatOf(void* factory) {
    if (!factory) throw FormatFailure("hsimageio : no factory object");
    return *static_cast<const WholeImageFormat*>(factory);
}

// Gives 1 when the body returns normally; 0 is the answer handed to guarded() for a failure.
template <typename Body>
int32_t succeeds(Body&& body) {
    return guarded<int32_t>(0, [&] {
        body();
        return 1;
    });
}

// The callbacks are matched to the struct's members by position, here and in the two tables below,
// so their order must follow the declarations.
const hssdk::ImageFileFactoryServices factoryTable = {
    [](void* factory, hssdk::FormatRecord*) -> void* {
        return guarded<void*>(nullptr, [&] { return static_cast<void*>(formatOf(factory).create(formatOf(factory))); });
    },
    [](void* factory) -> const char* { return factory ? formatOf(factory).name : nullptr; },
    [](void* factory) -> const hssdk::FormatDescription* {
        return factory ? formatOf(factory).descriptions : nullptr;
    },
    [](void* factory, void* directory) -> int32_t {
        return succeeds([&] {
            const WholeImageFormat& format = formatOf(factory);
            // Unsized, so a caller can ask whether a sample type is storable before width and
            // height are set.
            format.checkWritable(WholeImageFile::layoutOf(directory, format.key, false));
        });
    },
};

const hssdk::ImageFileServices fileTable = {
    [](void* file, const char* name, const char* mode) -> int32_t {
        return succeeds([&] { fileOf(file).open(name, mode); });
    },
    [](void* file) -> int32_t { return succeeds([&] { fileOf(file).close(); }); },
    [](void* file) -> int32_t { return succeeds([&] { fileOf(file).validate(); }); },
    [](void* file) -> int32_t { return guarded<int32_t>(0, [&] { return fileOf(file).isOpen() ? 1 : 0; }); },
    [](void* file, const char* name, void* directory) -> int32_t {
        return succeeds([&] { fileOf(file).setDirectory(name, directory); });
    },
    [](void* file, const char* name) -> void* {
        return guarded<void*>(nullptr, [&] { return fileOf(file).getDirectory(name); });
    },
    // destroy: a save that was not closed is abandoned, its target untouched.
    [](void* file) { delete static_cast<WholeImageFile*>(file); },
};

const hssdk::LineBasedImageFileServices lineTable = {
    [](void* file, void* progress, const hssdk::ProgressCallbacks* callbacks) -> int32_t {
        return succeeds([&] { fileOf(file).read(ReadProgress(progress, callbacks)); });
    },
    [](void* file, void*, const hssdk::ProgressCallbacks*) -> int32_t {
        // Progress is ignored on writing: write() only starts the format's file, and the pixels
        // come later through writeLine().
        return succeeds([&] { fileOf(file).write(); });
    },
    [](void* file, void* row, int32_t line) -> int32_t {
        return succeeds([&] { fileOf(file).readLine(row, line); });
    },
    [](void* file, const void* row, int32_t line) -> int32_t {
        return succeeds([&] { fileOf(file).writeLine(row, line); });
    },
    [](void*) -> int32_t { return 1; },
};

} // namespace

// The three name strings are declared before the services, so they exist when their c_str() is
// passed on and are destroyed after them. Copying is deleted, which keeps these pointers and the
// published this valid. A key "abc" gives "helioscribe::format::file::abc" for the file table.
WholeImageFormat::WholeImageFormat(const char* key, const char* name, const hssdk::FormatDescription* descriptions,
                                   Create create, CheckWritable checkWritable)
    : key(key),
      name(name),
      descriptions(descriptions),
      create(create),
      checkWritable(checkWritable),
      factoryName_(std::string("helioscribe::format::factory::") + key),
      fileName_(std::string("helioscribe::format::file::") + key),
      lineName_(std::string("helioscribe::format::linebasedfile::") + key),
      factory_(factoryName_.c_str(), &factoryTable, this),
      file_(fileName_.c_str(), &fileTable),
      lines_(lineName_.c_str(), &lineTable) {}

} // namespace hsimageio
