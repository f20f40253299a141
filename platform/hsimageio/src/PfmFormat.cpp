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
// A file opened for writing is saved through FormatFile: it takes the name's
// place at close, once the header and every row were written and are on the
// disk; an existing file of that name stays untouched until then, and a save
// that fails, stops early or is destroyed without close leaves it as it was.
//
// Threads: one file object is used by one thread at a time.

#include "Directory.h"
#include "FormatFile.h"
#include "NamedDirectories.h"
#include "Services.h"
#include "codec/codec_error.h"
#include "codec/pfm.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

constexpr uint32_t tagByteOrder = 1;  // in the "pfm" directory
constexpr int32_t bigEndianMark = 0x4D4D;
constexpr int32_t littleEndianMark = 0x4949;

constexpr int64_t sizeLimit = std::numeric_limits<int32_t>::max();

FormatFailure failure(const std::string& fault) { return FormatFailure("pfm : " + fault); }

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
    ~PfmFile() = default;
    PfmFile(const PfmFile&) = delete;
    PfmFile& operator=(const PfmFile&) = delete;

    void open(const char* name, const char* mode) {
        if (!name || !*name) throw failure("no file name");
        if (!mode) throw failure("no open mode");
        if (file_.isOpen()) throw failure("'" + file_.path() + "' is still open");
        const std::string modeText = mode;
        if (modeText.find('w') != std::string::npos)
            file_.openForWriting(name, isOwnScratchMode(modeText));
        else if (isReadMode(modeText))
            file_.openForReading(name);
        else
            throw failure("unsupported open mode '" + modeText + "'");
        headerDone_ = false;
        rowsLeft_ = 0;
    }

    // A written file replaces the target only when its header and every row
    // were written and reached the disk; otherwise it is removed and the
    // target stays as it was.
    void close() {
        const bool headerWritten = file_.isWriting() && headerDone_;
        headerDone_ = false;
        file_.close(headerWritten && rowsLeft_ == 0);
        if (headerWritten && rowsLeft_ != 0)
            throw failure("'" + file_.path() + "' was not saved: " + std::to_string(rowsLeft_) + " rows were not written");
    }

    bool isOpen() const { return file_.isOpen(); }

    // Reads and checks the header, and that the file holds every row.
    void validate() {
        file_.require(false);
        if (headerDone_) return;
        char header[codec::pfmHeaderLimit];
        const size_t length = size_t(file_.readAt(0, header, sizeof header));
        try {
            header_ = codec::parsePfmHeader(header, length, file_.path());
            codec::checkPfmSize(header_, file_.size(), file_.path());
        } catch (const codec::CodecError& error) {
            throw failure(error.what());
        }
        headerDone_ = true;
    }

    // Describes the file in the "image" and "pfm" directories.
    void read() {
        validate();
        const int64_t channels = header_.channels;
        void* image = directories_.keepNew("image");
        const std::vector<int64_t> bits(size_t(channels), 32), formats(size_t(channels), 3);
        addEntry(image, tagWidth, hssdk::entryLong, {header_.width});
        addEntry(image, tagHeight, hssdk::entryLong, {header_.height});
        addEntry(image, tagBitsPerSample, hssdk::entryShort, bits);
        addEntry(image, tagPhotometric, hssdk::entryShort, {channels == 3 ? 2 : 1});
        addEntry(image, tagSamplesPerPixel, hssdk::entryShort, {channels});
        addEntry(image, tagSampleFormat, hssdk::entryShort, formats);
        void* pfm = directories_.keepNew("pfm");
        addEntry(pfm, tagByteOrder, hssdk::entryShort, {header_.bigEndian ? bigEndianMark : littleEndianMark});
    }

    // Writes the header the "image" directory asks for and sizes the file
    // for every row.
    void write() {
        file_.require(true);
        // Rows of an earlier header must not be written against the layout a failed write left behind.
        headerDone_ = false;
        void* image = directories_.find("image");
        if (!image) throw failure("no image directory was set");
        Layout layout = writableLayout(image);
        layout.width = dimension(directoryOf(image), tagWidth, "width");
        layout.height = dimension(directoryOf(image), tagHeight, "height");
        bool bigEndian = false;
        if (void* pfm = directories_.find("pfm")) {
            void* order = directoryOf(pfm).find(tagByteOrder);
            bigEndian = order && entryOf(order).count() && entryOf(order).getInteger(0) == bigEndianMark;
        }
        const std::string header = std::string(layout.channels == 3 ? "PF" : "Pf") + "\n" +
                                   std::to_string(layout.width) + " " + std::to_string(layout.height) + "\n" +
                                   (bigEndian ? "1.0" : "-1.0") + "\n";
        header_.width = layout.width;
        header_.height = layout.height;
        header_.channels = layout.channels;
        header_.bigEndian = bigEndian;
        header_.dataOffset = header.size();
        header_.rowBytes = uint64_t(header_.width) * uint64_t(header_.channels) * 4;
        // A wrapped size would give a short file whose rows land outside it.
        if (uint64_t(header_.height) >
            (uint64_t(std::numeric_limits<int64_t>::max()) - header_.dataOffset) / header_.rowBytes)
            throw failure(std::to_string(header_.width) + " x " + std::to_string(header_.height) +
                          " is too large for a file");
        file_.writeAt(0, header.data(), header.size());
        file_.resize(header_.dataOffset + header_.rowBytes * uint64_t(header_.height));
        rowWritten_.assign(size_t(header_.height), false);
        rowsLeft_ = header_.height;
        headerDone_ = true;
    }

    void readLine(void* row, int32_t line) {
        file_.require(false);
        if (!headerDone_) throw failure("the file was not read");
        checkLine(row, line);
        const uint64_t offset = header_.dataOffset + uint64_t(header_.height - 1 - line) * header_.rowBytes;
        if (file_.readAt(offset, row, header_.rowBytes) != header_.rowBytes)
            throw failure("'" + file_.path() + "' ends inside row " + std::to_string(line));
        if (header_.bigEndian) swapSamples(row, size_t(header_.rowBytes / 4));
    }

    void writeLine(const void* row, int32_t line) {
        file_.require(true);
        if (!headerDone_) throw failure("the header was not written");
        checkLine(row, line);
        const uint64_t offset = header_.dataOffset + uint64_t(header_.height - 1 - line) * header_.rowBytes;
        if (!header_.bigEndian) {
            file_.writeAt(offset, row, header_.rowBytes);
        } else {
            std::vector<unsigned char> swapped(static_cast<const unsigned char*>(row),
                                               static_cast<const unsigned char*>(row) + header_.rowBytes);
            swapSamples(swapped.data(), size_t(header_.rowBytes / 4));
            file_.writeAt(offset, swapped.data(), header_.rowBytes);
        }
        if (!rowWritten_[size_t(line)]) {
            rowWritten_[size_t(line)] = true;
            --rowsLeft_;
        }
    }

    void setDirectory(const char* name, void* directory) { directories_.set(name, directory); }

    void* getDirectory(const char* name) const { return directories_.get(name); }

private:
    void checkLine(const void* row, int32_t line) const {
        if (!row) throw failure("no row buffer");
        if (line < 0 || line >= header_.height)
            throw failure("row " + std::to_string(line) + " out of range (height " + std::to_string(header_.height) + ")");
    }

    FormatFile file_{"pfm"};
    bool headerDone_ = false;
    codec::PfmHeader header_;
    std::vector<bool> rowWritten_;
    int64_t rowsLeft_ = 0;
    NamedDirectories directories_{"pfm"};
};

PfmFile& fileOf(void* file) {
    if (!file) throw failure("no file object");
    return *static_cast<PfmFile*>(file);
}

// --- Tables ---------------------------------------------------------------------

const hssdk::FormatDescription description = {0, "Portable Float Map", "pfm", "pfm", nullptr};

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
