// The TIFF format (key "tif", extensions "tif" and "tiff") over the codec
// library's TIFF reader and writer.
//
// Reading: validate parses the header and the first image's directory;
// read publishes the "image" directory (the file's tags, 258 and 339 with one
// value per channel, 262 as the rows are delivered) and, when the file has
// them, "exif" and "gps"; readLine delivers rows as the codec describes
// (float, LogL and LogLuv data as 32-bit floats, palettes as 16-bit RGB).
//
// Writing: the "image" directory set on the file decides the layout: 258
// and 339 the samples (float rows are 32-bit floats; 258 = 16 stores them
// as halves), 262, 259 the compression (1, 5 LZW, 8 or 32946 Deflate, 32773
// PackBits, 34676 LogL or LogLuv), 317 the predictor, 322 and 323 tiles
// instead of strips, 278 the rows per strip. The open mode picks the byte
// order: an "m" after the "w" big-endian (Motorola), else little-endian.
// The "exif" and "gps" directories, when set and not empty, are written as
// the image's EXIF and GPS directories. Rows go in from the top, in order;
// the file takes the target's place at close once every row was written
// (FormatFile).
//
// Threads: one file object is used by one thread at a time.

#include "Directory.h"
#include "DirectoryFields.h"
#include "FormatFile.h"
#include "Services.h"
#include "codec/tiff_reader.h"
#include "codec/tiff_writer.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/ImageFormatRegistry.h"

#include <map>
#include <memory>
#include <string>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

FormatFailure failure(const std::string& fault) { return FormatFailure("tif : " + fault); }

// Runs a codec call, giving its failure the format's prefix.
template <typename Body>
auto codecCall(Body&& body) {
    try {
        return body();
    } catch (const codec::CodecError& error) {
        throw failure(error.what());
    }
}

bool isEmpty(void* directory) { return directoryOf(directory).count() == 0; }

class TiffFile {
public:
    TiffFile() = default;
    ~TiffFile() {
        for (auto& [name, handle] : directories_) releaseCountedHandle(handle);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    void open(const char* name, const char* mode) {
        if (!name || !*name) throw failure("no file name");
        if (!mode) throw failure("no open mode");
        if (file_.isOpen()) throw failure("'" + file_.path() + "' is still open");
        const std::string modeText = mode;
        const size_t w = modeText.find('w');
        if (w != std::string::npos) {
            order_ = modeText.find('m', w) != std::string::npos ? codec::ByteOrder::big : codec::ByteOrder::little;
            file_.openForWriting(name);
        } else if (isReadMode(modeText)) {
            file_.openForReading(name);
        } else {
            throw failure("unsupported open mode '" + modeText + "'");
        }
        reader_.reset();
        writer_.reset();
    }

    void close() {
        const bool writing = file_.isWriting() && writer_;
        const uint32_t missing = writing ? height_ - writer_->rowsWritten() : 0;
        if (writing && missing == 0) {
            try {
                codecCall([&] { writer_->finish(); });
            } catch (...) {
                file_.close(false);
                throw;
            }
        }
        reader_.reset();
        writer_.reset();
        source_.reset();
        sink_.reset();
        file_.close(writing && missing == 0);
        if (missing)
            throw failure("'" + file_.path() + "' was not saved: " + std::to_string(missing) + " rows were not written");
    }

    bool isOpen() const { return file_.isOpen(); }

    void validate() {
        requireOpen(false);
        if (reader_) return;
        source_ = std::make_unique<FormatFileSource>(file_);
        reader_ = codecCall([&] { return std::make_unique<codec::TiffReader>(*source_); });
    }

    void read() {
        validate();
        keepNew("image", directoryFromFields(reader_->imageFields()));
        const codec::Metadata& metadata = reader_->metadata();
        if (metadata.hasExif) keepNew("exif", directoryFromFields(metadata.exif));
        if (metadata.hasGps) keepNew("gps", directoryFromFields(metadata.gps));
    }

    void readLine(void* row, int32_t line) {
        requireOpen(false);
        if (!reader_) throw failure("the file was not read");
        if (!row) throw failure("no row buffer");
        if (line < 0) throw failure("row " + std::to_string(line) + " out of range");
        codecCall([&] { reader_->readRow(uint32_t(line), row); });
    }

    void write() {
        requireOpen(true);
        writer_.reset();
        auto image = directories_.find("image");
        if (image == directories_.end()) throw failure("no image directory was set");
        const codec::FieldList fields = fieldsOfDirectory(image->second);
        codec::FieldList exif, gps;
        const bool hasExif = present("exif", exif), hasGps = present("gps", gps);
        const codec::TiffWriteOptions options = codecCall([&] { return codec::writeOptionsFor(fields, order_); });
        height_ = options.height;
        sink_ = std::make_unique<FormatFileSink>(file_);
        writer_ = codecCall([&] {
            return std::make_unique<codec::TiffWriter>(*sink_, options, fields, hasExif ? &exif : nullptr,
                                                       hasGps ? &gps : nullptr);
        });
    }

    void writeLine(const void* row, int32_t line) {
        requireOpen(true);
        if (!writer_) throw failure("the header was not written");
        if (!row) throw failure("no row buffer");
        if (line < 0 || uint32_t(line) >= height_)
            throw failure("row " + std::to_string(line) + " out of range (height " + std::to_string(height_) + ")");
        codecCall([&] { writer_->writeRow(uint32_t(line), row); });
    }

    void setDirectory(const char* name, void* directory) {
        if (!name || !*name) throw failure("no directory name");
        directoryOf(directory);
        keep(name, directory);
    }

    void* getDirectory(const char* name) const {
        auto found = name ? directories_.find(name) : directories_.end();
        if (found == directories_.end()) throw failure(std::string("no directory '") + (name ? name : "") + "'");
        return found->second;
    }

private:
    void requireOpen(bool forWriting) const {
        if (!file_.isOpen()) throw failure("the file is not open");
        if (file_.isWriting() != forWriting)
            throw failure("'" + file_.path() + "' is not open for " + (forWriting ? "writing" : "reading"));
    }

    bool present(const char* name, codec::FieldList& fields) const {
        auto found = directories_.find(name);
        if (found == directories_.end() || isEmpty(found->second)) return false;
        fields = fieldsOfDirectory(found->second);
        return true;
    }

    // Takes a reference of its own, only once the slot exists.
    void keep(const std::string& name, void* handle) {
        auto [at, added] = directories_.emplace(name, nullptr);
        addRefCountedHandle(handle);
        if (!added) releaseCountedHandle(at->second);
        at->second = handle;
    }

    // A new directory (count 0) kept under the name, or destroyed when it
    // cannot be kept.
    void keepNew(const std::string& name, void* handle) {
        addRefCountedHandle(handle);
        try {
            keep(name, handle);
        } catch (...) {
            releaseCountedHandle(handle);
            throw;
        }
        releaseCountedHandle(handle);
    }

    FormatFile file_{"tif"};
    codec::ByteOrder order_ = codec::ByteOrder::little;
    std::unique_ptr<FormatFileSource> source_;
    std::unique_ptr<FormatFileSink> sink_;
    std::unique_ptr<codec::TiffReader> reader_;
    std::unique_ptr<codec::TiffWriter> writer_;
    uint32_t height_ = 0;
    std::map<std::string, void*> directories_;
};

TiffFile& fileOf(void* file) {
    if (!file) throw failure("no file object");
    return *static_cast<TiffFile*>(file);
}

// --- Tables ---------------------------------------------------------------------

const hssdk::FormatDescription description = {0, "Tagged Image File Format", "tif;tiff", nullptr, nullptr};

struct TiffFactory {
} factoryObject;

template <typename Body>
int32_t status(Body&& body) {
    return guarded<int32_t>(0, [&] {
        body();
        return 1;
    });
}

const hssdk::ImageFileFactoryServices factoryTable = {
    [](void*, hssdk::FormatRecord*) -> void* {
        return guarded<void*>(nullptr, [] { return static_cast<void*>(new TiffFile); });
    },
    [](void*) { return "tif"; },
    [](void*) { return &description; },
    [](void*, void* directory) -> int32_t {
        return status([&] {
            if (!directory) throw failure("no image directory");
            const codec::FieldList fields = fieldsOfDirectory(directory);
            codecCall([&] { return codec::writeOptionsFor(fields, codec::ByteOrder::little); });
        });
    },
};

const hssdk::ImageFileServices fileTable = {
    [](void* file, const char* name, const char* mode) -> int32_t { return status([&] { fileOf(file).open(name, mode); }); },
    [](void* file) -> int32_t { return status([&] { fileOf(file).close(); }); },
    [](void* file) -> int32_t { return status([&] { fileOf(file).validate(); }); },
    [](void* file) -> int32_t { return guarded<int32_t>(0, [&] { return fileOf(file).isOpen() ? 1 : 0; }); },
    [](void* file, const char* name, void* directory) -> int32_t {
        return status([&] { fileOf(file).setDirectory(name, directory); });
    },
    [](void* file, const char* name) -> void* {
        return guarded<void*>(nullptr, [&] { return fileOf(file).getDirectory(name); });
    },
    [](void* file) { delete static_cast<TiffFile*>(file); },
};

const hssdk::LineBasedImageFileServices lineTable = {
    [](void* file, void*, const hssdk::ProgressCallbacks*) -> int32_t { return status([&] { fileOf(file).read(); }); },
    [](void* file, void*, const hssdk::ProgressCallbacks*) -> int32_t { return status([&] { fileOf(file).write(); }); },
    [](void* file, void* row, int32_t line) -> int32_t { return status([&] { fileOf(file).readLine(row, line); }); },
    [](void* file, const void* row, int32_t line) -> int32_t {
        return status([&] { fileOf(file).writeLine(row, line); });
    },
    [](void*) -> int32_t { return 1; },
};

PublishedService publishedFactory("helioscribe::format::factory::tif", &factoryTable, &factoryObject);
PublishedService publishedFile("helioscribe::format::file::tif", &fileTable);
PublishedService publishedLines("helioscribe::format::linebasedfile::tif", &lineTable);

} // namespace
} // namespace hsimageio
