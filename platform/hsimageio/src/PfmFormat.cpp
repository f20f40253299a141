// The Portable Float Map format (key "pfm", extension "pfm"): a text header
// "PF" (RGB) or "Pf" (grey), width, height and a scale whose sign gives the
// byte order (negative: little-endian), each followed by white space, then
// 32-bit float samples, channel-interleaved, rows from the bottom of the
// image to its top. Callers see rows top to bottom: row 0 of readLines and
// writeLines is the last row in the file.
//
// The scale's magnitude is not applied: samples come back bit for bit as
// stored, which is what a load followed by a save must keep.
//
// Byte order of a written file: little-endian, unless a directory "pfm" set
// on the file holds tag 1 with the value 0x4D4D ("MM", as TIFF marks
// big-endian). A read file reports its order the same way in its "pfm"
// directory.
//
// A file opened for writing is written as a file of its own beside it, named
// name + ".~save" + process id + "-" + a number, and takes the name's place
// at close, once the header and every row were written and are on the disk;
// an existing file of that name stays untouched until then, and a save that
// fails, stops early or is destroyed without close leaves it as it was.
//
// Threads: one file object is used by one thread at a time.

#include "Directory.h"
#include "Services.h"

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

constexpr uint32_t tagWidth = 256;
constexpr uint32_t tagHeight = 257;
constexpr uint32_t tagBitsPerSample = 258;
constexpr uint32_t tagPhotometric = 262;
constexpr uint32_t tagSamplesPerPixel = 277;
constexpr uint32_t tagSampleFormat = 339;
constexpr uint32_t tagByteOrder = 1;  // in the "pfm" directory
constexpr int32_t bigEndianMark = 0x4D4D;
constexpr int32_t littleEndianMark = 0x4949;

// Longer headers are not PFM files: three short numbers fit easily.
constexpr size_t headerLimit = 256;
constexpr int64_t sizeLimit = std::numeric_limits<int32_t>::max();

FormatFailure failure(const std::string& fault) { return FormatFailure("pfm : " + fault); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The image layout a directory asks for, or why PFM cannot store it.
struct Layout {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0;
};

Layout writableLayout(void* directoryHandle) {
    if (!directoryHandle) throw failure("no image directory");
    Directory& directory = directoryOf(directoryHandle);
    void* bits = directory.find(tagBitsPerSample);
    if (!bits) throw failure("the image directory has no bits per sample (tag 258)");
    const DirectoryEntry& bitsEntry = entryOf(bits);
    const uint64_t channels = bitsEntry.count();
    if (channels != 1 && channels != 3)
        throw failure("can store 1 or 3 channels, not " + std::to_string(channels));
    void* formats = directory.find(tagSampleFormat);
    for (uint64_t i = 0; i < channels; ++i) {
        if (bitsEntry.getInteger(i) != 32 || !formats || entryOf(formats).count() <= i ||
            entryOf(formats).getInteger(i) != 3)
            throw failure("can store only 32-bit float samples");
    }
    Layout layout;
    layout.channels = int(channels);
    return layout;
}

int64_t dimension(Directory& directory, uint32_t tag, const char* name) {
    void* entry = directory.find(tag);
    if (!entry || entryOf(entry).count() == 0)
        throw failure(std::string("the image directory has no ") + name + " (tag " + std::to_string(tag) + ")");
    const int64_t value = entryOf(entry).getInteger(0);
    if (value <= 0 || value > sizeLimit) throw failure(std::string("bad ") + name + " " + std::to_string(value));
    return value;
}

void addEntry(void* directoryHandle, uint32_t tag, uint32_t type, const std::vector<int64_t>& values) {
    void* entry = newEntryHandle(tag, type, values.size());
    addRefCountedHandle(entry);
    try {
        for (size_t i = 0; i < values.size(); ++i) entryOf(entry).setInteger(i, values[i]);
        directoryOf(directoryHandle).add(entry);
    } catch (...) {
        releaseCountedHandle(entry);
        throw;
    }
    releaseCountedHandle(entry);
}

void swapSamples(void* data, size_t count) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < count; ++i, bytes += 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
}

class PfmFile {
public:
    PfmFile() = default;
    // A save that was not closed is abandoned: nobody is left to hear
    // whether replacing the target worked.
    ~PfmFile() {
        try {
            if (writing_) headerDone_ = false;
            close();
        } catch (...) {
        }
        for (auto& [name, handle] : directories_) releaseCountedHandle(handle);
    }
    PfmFile(const PfmFile&) = delete;
    PfmFile& operator=(const PfmFile&) = delete;

    void open(const char* name, const char* mode) {
        if (!name || !*name) throw failure("no file name");
        if (!mode) throw failure("no open mode");
        if (handle_ != INVALID_HANDLE_VALUE) throw failure("'" + path_ + "' is still open");
        const std::string modeText = mode;
        if (modeText.find('w') != std::string::npos)
            writing_ = true;
        else if (modeText == "r" || modeText == "rb")
            writing_ = false;
        else
            throw failure("unsupported open mode '" + modeText + "'");
        path_ = name;
        if (writing_) {
            // Saving over an existing file must not harm it before the new
            // one is complete: the data goes to a file beside it, which takes
            // its place at close.
            if (!save_.create(path_)) {
                const std::string tried = save_.temporaryName().empty()
                                              ? path_
                                              : helioscribe::system::wideToUtf8(save_.temporaryName());
                throw failure("can't open '" + tried + "': " + helioscribe::system::lastErrorText());
            }
            handle_ = save_.handle();
        } else {
            const std::wstring wide = helioscribe::system::utf8ToWide(path_);
            handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE)
                throw failure("can't open '" + path_ + "': " + helioscribe::system::lastErrorText());
        }
        headerDone_ = false;
        rowsLeft_ = 0;
    }

    // A written file replaces the target only when its header and every row
    // were written and reached the disk; otherwise it is removed and the
    // target stays as it was.
    void close() {
        const bool headerWritten = writing_ && headerDone_;
        const bool complete = headerWritten && rowsLeft_ == 0;
        if (!save_.isOpen()) {
            if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            headerDone_ = false;
            return;
        }
        handle_ = INVALID_HANDLE_VALUE;
        headerDone_ = false;
        if (complete) {
            const auto result = save_.commit();
            if (result == helioscribe::system::SaveFile::writeFailed)
                throw failure("can't write '" + path_ + "': " + helioscribe::system::lastErrorText());
            if (result == helioscribe::system::SaveFile::replaceFailed)
                throw failure("can't replace '" + path_ + "': " + helioscribe::system::lastErrorText());
            return;
        }
        save_.abandon();
        if (headerWritten)
            throw failure("'" + path_ + "' was not saved: " + std::to_string(rowsLeft_) + " rows were not written");
    }

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Reads and checks the header, and that the file holds every row.
    void validate() {
        requireOpen(false);
        if (headerDone_) return;
        char header[headerLimit];
        const size_t length = readAt(0, header, sizeof header);
        size_t at = 0;
        if (length < 3 || header[0] != 'P' || (header[1] != 'F' && header[1] != 'f') || !isBlank(header[2]))
            throw failure("'" + path_ + "' is not a PFM file");
        const int channels = header[1] == 'F' ? 3 : 1;
        at = 2;
        const int64_t width = sizeToken(header, length, at, "width");
        const int64_t height = sizeToken(header, length, at, "height");
        const std::string scaleText = token(header, length, at, "scale");
        double scale = 0;
        auto [end, error] = std::from_chars(scaleText.data(), scaleText.data() + scaleText.size(), scale);
        if (error != std::errc() || end != scaleText.data() + scaleText.size() || !std::isfinite(scale) || scale == 0)
            throw failure("bad scale '" + scaleText + "'");
        // Exactly one blank ends the header; token() stopped on it. A CR LF
        // there (a file written with Windows line ends) is two bytes only
        // when the file size proves it: the LF may as well be the first
        // byte of the samples.
        if (at >= length) throw failure("the header of '" + path_ + "' is truncated");
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_, &size)) throw failure("can't read '" + path_ + "': " + helioscribe::system::lastErrorText());
        const uint64_t rowBytes = uint64_t(width) * uint64_t(channels) * 4;
        if (header[at] == '\r' && at + 1 < length && header[at + 1] == '\n') {
            const uint64_t dataBytes = rowBytes * uint64_t(height);
            if (uint64_t(size.QuadPart) == at + 2 + dataBytes)
                ++at;
            else if (uint64_t(size.QuadPart) != at + 1 + dataBytes)
                throw failure("the header of '" + path_ + "' ends in CR LF, and the file size does not tell "
                              "whether the LF belongs to it");
        }
        ++at;
        const uint64_t available = uint64_t(size.QuadPart) - at;
        const uint64_t rows = available / rowBytes;
        if (rows < uint64_t(height))
            throw failure("'" + path_ + "' is truncated: it holds " + std::to_string(rows) + " of " +
                          std::to_string(height) + " rows");
        width_ = width;
        height_ = height;
        channels_ = channels;
        bigEndian_ = scale > 0;
        dataOffset_ = at;
        rowBytes_ = rowBytes;
        headerDone_ = true;
    }

    // Describes the file in the "image" and "pfm" directories.
    void read() {
        validate();
        void* image = keepNewDirectory("image");
        const std::vector<int64_t> bits(size_t(channels_), 32), formats(size_t(channels_), 3);
        addEntry(image, tagWidth, hssdk::entryLong, {width_});
        addEntry(image, tagHeight, hssdk::entryLong, {height_});
        addEntry(image, tagBitsPerSample, hssdk::entryShort, bits);
        addEntry(image, tagPhotometric, hssdk::entryShort, {channels_ == 3 ? 2 : 1});
        addEntry(image, tagSamplesPerPixel, hssdk::entryShort, {channels_});
        addEntry(image, tagSampleFormat, hssdk::entryShort, formats);
        void* pfm = keepNewDirectory("pfm");
        addEntry(pfm, tagByteOrder, hssdk::entryShort, {bigEndian_ ? bigEndianMark : littleEndianMark});
    }

    // Writes the header the "image" directory asks for and sizes the file
    // for every row.
    void write() {
        requireOpen(true);
        // Rows of an earlier header must not be written against the layout a failed write left behind.
        headerDone_ = false;
        auto image = directories_.find("image");
        if (image == directories_.end()) throw failure("no image directory was set");
        Layout layout = writableLayout(image->second);
        layout.width = dimension(directoryOf(image->second), tagWidth, "width");
        layout.height = dimension(directoryOf(image->second), tagHeight, "height");
        bool bigEndian = false;
        auto pfm = directories_.find("pfm");
        if (pfm != directories_.end()) {
            void* order = directoryOf(pfm->second).find(tagByteOrder);
            bigEndian = order && entryOf(order).count() && entryOf(order).getInteger(0) == bigEndianMark;
        }
        const std::string header = std::string(layout.channels == 3 ? "PF" : "Pf") + "\n" +
                                   std::to_string(layout.width) + " " + std::to_string(layout.height) + "\n" +
                                   (bigEndian ? "1.0" : "-1.0") + "\n";
        width_ = layout.width;
        height_ = layout.height;
        channels_ = layout.channels;
        bigEndian_ = bigEndian;
        dataOffset_ = header.size();
        rowBytes_ = uint64_t(width_) * uint64_t(channels_) * 4;
        // A wrapped size would give a short file whose rows land outside it.
        if (uint64_t(height_) > (uint64_t(std::numeric_limits<int64_t>::max()) - dataOffset_) / rowBytes_)
            throw failure(std::to_string(width_) + " x " + std::to_string(height_) + " is too large for a file");
        writeAt(0, header.data(), header.size());
        LARGE_INTEGER end;
        end.QuadPart = int64_t(dataOffset_ + rowBytes_ * uint64_t(height_));
        if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
            throw failure("can't write '" + path_ + "': " + helioscribe::system::lastErrorText());
        rowWritten_.assign(size_t(height_), false);
        rowsLeft_ = height_;
        headerDone_ = true;
    }

    void readLine(void* row, int32_t line) {
        requireOpen(false);
        if (!headerDone_) throw failure("the file was not read");
        checkLine(row, line);
        const uint64_t offset = dataOffset_ + uint64_t(height_ - 1 - line) * rowBytes_;
        if (readAt(offset, row, rowBytes_) != rowBytes_)
            throw failure("'" + path_ + "' ends inside row " + std::to_string(line));
        if (bigEndian_) swapSamples(row, size_t(rowBytes_ / 4));
    }

    void writeLine(const void* row, int32_t line) {
        requireOpen(true);
        if (!headerDone_) throw failure("the header was not written");
        checkLine(row, line);
        const uint64_t offset = dataOffset_ + uint64_t(height_ - 1 - line) * rowBytes_;
        if (!bigEndian_) {
            writeAt(offset, row, rowBytes_);
        } else {
            std::vector<unsigned char> swapped(static_cast<const unsigned char*>(row),
                                               static_cast<const unsigned char*>(row) + rowBytes_);
            swapSamples(swapped.data(), size_t(rowBytes_ / 4));
            writeAt(offset, swapped.data(), rowBytes_);
        }
        if (!rowWritten_[size_t(line)]) {
            rowWritten_[size_t(line)] = true;
            --rowsLeft_;
        }
    }

    void setDirectory(const char* name, void* directory) {
        if (!name || !*name) throw failure("no directory name");
        directoryOf(directory);
        keepDirectory(name, directory);
    }

    void* getDirectory(const char* name) const {
        auto found = name ? directories_.find(name) : directories_.end();
        if (found == directories_.end()) throw failure(std::string("no directory '") + (name ? name : "") + "'");
        return found->second;
    }

private:
    void requireOpen(bool forWriting) const {
        if (handle_ == INVALID_HANDLE_VALUE) throw failure("the file is not open");
        if (writing_ != forWriting)
            throw failure("'" + path_ + "' is not open for " + (forWriting ? "writing" : "reading"));
    }

    void checkLine(const void* row, int32_t line) const {
        if (!row) throw failure("no row buffer");
        if (line < 0 || line >= height_)
            throw failure("row " + std::to_string(line) + " out of range (height " + std::to_string(height_) + ")");
    }

    // Takes a reference of its own, only once the slot exists: a failed
    // insertion would leave a reference nobody releases.
    void keepDirectory(const std::string& name, void* handle) {
        auto [at, added] = directories_.emplace(name, nullptr);
        addRefCountedHandle(handle);
        if (!added) releaseCountedHandle(at->second);
        at->second = handle;
    }

    // A new, empty directory kept under the name.
    void* keepNewDirectory(const std::string& name) {
        void* handle = addRefCountedHandle(newDirectoryHandle());
        try {
            keepDirectory(name, handle);
        } catch (...) {
            releaseCountedHandle(handle);
            throw;
        }
        releaseCountedHandle(handle);
        return handle;
    }

    void seek(uint64_t offset) {
        LARGE_INTEGER at;
        at.QuadPart = int64_t(offset);
        if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN))
            throw failure("can't seek in '" + path_ + "': " + helioscribe::system::lastErrorText());
    }

    // Bytes read, fewer at the end of the file.
    uint64_t readAt(uint64_t offset, void* data, uint64_t length) {
        seek(offset);
        uint64_t done = 0;
        while (done < length) {
            const DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(handle_, static_cast<char*>(data) + done, chunk, &got, nullptr))
                throw failure("can't read '" + path_ + "': " + helioscribe::system::lastErrorText());
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    void writeAt(uint64_t offset, const void* data, uint64_t length) {
        seek(offset);
        uint64_t done = 0;
        while (done < length) {
            const DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
            DWORD put = 0;
            if (!WriteFile(handle_, static_cast<const char*>(data) + done, chunk, &put, nullptr) || put == 0)
                throw failure("can't write '" + path_ + "': " + helioscribe::system::lastErrorText());
            done += put;
        }
    }

    // The next blank-delimited token; at is left on the blank that ends it.
    std::string token(const char* header, size_t length, size_t& at, const char* what) const {
        while (at < length && isBlank(header[at])) ++at;
        const size_t start = at;
        while (at < length && !isBlank(header[at])) ++at;
        if (at >= length) {
            if (length == headerLimit) throw failure("the header of '" + path_ + "' is too long");
            throw failure("the header of '" + path_ + "' is truncated");
        }
        return std::string(header + start, at - start);
    }

    int64_t sizeToken(const char* header, size_t length, size_t& at, const char* what) const {
        const std::string text = token(header, length, at, what);
        if (!text.empty() && text[0] == '-') throw failure(std::string("negative ") + what + " " + text);
        int64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') throw failure(std::string("bad ") + what + " '" + text + "'");
            value = value * 10 + (c - '0');
            if (value > sizeLimit) throw failure(std::string(what) + " " + text + " is too large");
        }
        if (value == 0) throw failure(std::string("zero ") + what);
        return value;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    bool writing_ = false;
    bool headerDone_ = false;
    bool bigEndian_ = false;
    int64_t width_ = 0;
    int64_t height_ = 0;
    int channels_ = 0;
    uint64_t dataOffset_ = 0;
    uint64_t rowBytes_ = 0;
    std::vector<bool> rowWritten_;
    int64_t rowsLeft_ = 0;
    helioscribe::system::SaveFile save_;  // open while a written file awaits close
    std::map<std::string, void*> directories_;
};

PfmFile& fileOf(void* file) {
    if (!file) throw failure("no file object");
    return *static_cast<PfmFile*>(file);
}

// --- Tables ---------------------------------------------------------------------

const hssdk::FormatDescription description = {0, "Portable Float Map", "pfm", nullptr, nullptr};

struct PfmFactory {
} factoryObject;

const hssdk::ImageFileFactoryServices factoryTable = {
    [](void* factory, hssdk::FormatRecord*) -> void* {
        return guarded<void*>(nullptr, [] { return static_cast<void*>(new PfmFile); });
    },
    [](void*) { return "pfm"; },
    [](void*) { return &description; },
    [](void*, void* directory) -> int32_t {
        return guarded<int32_t>(0, [&] {
            writableLayout(directory);
            return 1;
        });
    },
};

const hssdk::ImageFileServices fileTable = {
    // open
    [](void* file, const char* name, const char* mode) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).open(name, mode);
            return 1;
        });
    },
    // close
    [](void* file) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).close();
            return 1;
        });
    },
    // validate
    [](void* file) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).validate();
            return 1;
        });
    },
    // isUsable
    [](void* file) -> int32_t { return guarded<int32_t>(0, [&] { return fileOf(file).isOpen() ? 1 : 0; }); },
    // setDirectory
    [](void* file, const char* name, void* directory) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).setDirectory(name, directory);
            return 1;
        });
    },
    // getDirectory
    [](void* file, const char* name) -> void* {
        return guarded<void*>(nullptr, [&] { return fileOf(file).getDirectory(name); });
    },
    // destroy
    [](void* file) { delete static_cast<PfmFile*>(file); },
};

const hssdk::LineBasedImageFileServices lineTable = {
    // read
    [](void* file, void*, const hssdk::ProgressCallbacks*) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).read();
            return 1;
        });
    },
    // write
    [](void* file, void*, const hssdk::ProgressCallbacks*) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).write();
            return 1;
        });
    },
    // readLine
    [](void* file, void* row, int32_t line) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).readLine(row, line);
            return 1;
        });
    },
    // writeLine
    [](void* file, const void* row, int32_t line) -> int32_t {
        return guarded<int32_t>(0, [&] {
            fileOf(file).writeLine(row, line);
            return 1;
        });
    },
    // isLineBased
    [](void*) -> int32_t { return 1; },
};

PublishedService publishedFactory("helioscribe::format::factory::pfm", &factoryTable, &factoryObject);
PublishedService publishedFile("helioscribe::format::file::pfm", &fileTable);
PublishedService publishedLines("helioscribe::format::linebasedfile::pfm", &lineTable);

} // namespace
} // namespace hsimageio
