// The TIFF format (key "tif", name "TIFF", extensions "tif" and "tiff") over
// the codec library's TIFF reader and writer. The name is what the editor
// finds the format's save-option dialog by ("helioscribe::format::TIFF::
// SaveDialog").
//
// Reading: validate parses the header and the first image's directory and
// decodes the first strip or tile; read publishes the "image" directory
// (the file's tags, 258 and 339 with one value per channel, 262 as the rows
// are delivered) and, when the file has them, "exif" and "gps"; readLine
// delivers rows as the codec describes (float, LogL and LogLuv data as
// 32-bit floats, palettes as 16-bit RGB).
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
// Reading back ("rw"): the named file itself is opened for both (made when
// missing). write truncates it and writes as above, in place; once every row
// is in, read completes the file and reads it back through the same handle,
// as often as asked: the "image" directory the file holds and its rows. A
// read before all rows were written fails; close leaves the file as it is,
// complete or not, for its owner to delete (a scratch file, never a user's
// image: nothing guards the old content while it is rewritten).
//
// Threads: one file object is used by one thread at a time.

#include "Directory.h"
#include "DirectoryFields.h"
#include "FormatFile.h"
#include "NamedDirectories.h"
#include "Services.h"
#include "codec/tiff_reader.h"
#include "codec/tiff_writer.h"

#include "hssdk/ImageFormatRegistry.h"

#include <memory>
#include <string>

namespace hsimageio {
namespace {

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

class TiffFile {
public:
    TiffFile() = default;
    ~TiffFile() = default;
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
            if (modeText.rfind("rw", 0) == 0)
                file_.openForUpdate(name);
            else
                file_.openForWriting(name, isOwnScratchMode(modeText));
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
        const uint32_t missing = writing && !file_.isUpdating() ? height_ - writer_->rowsWritten() : 0;
        if (writing && missing == 0 && writer_->rowsWritten() == height_) {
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
        file_.require(false);
        if (reader_) return;
        if (writer_) completeWrittenFile();
        source_ = std::make_unique<FormatFileSource>(file_);
        // The first strip or tile is decoded with the header: a file whose
        // strips are junk is refused here, before the caller makes anything
        // of the picture's size.
        std::unique_ptr<codec::TiffReader> reader =
            codecCall([&] { return std::make_unique<codec::TiffReader>(*source_); });
        codecCall([&] { reader->decodeFirstSegment(); });
        reader_ = std::move(reader);
    }

    void read() {
        validate();
        directories_.keepNew("image", directoryFromFields(reader_->imageFields()));
        const codec::Metadata& metadata = reader_->metadata();
        if (metadata.hasExif) directories_.keepNew("exif", directoryFromFields(metadata.exif));
        if (metadata.hasGps) directories_.keepNew("gps", directoryFromFields(metadata.gps));
    }

    void readLine(void* row, int32_t line) {
        file_.require(false);
        if (!reader_) throw failure("the file was not read");
        if (!row) throw failure("no row buffer");
        if (line < 0) throw failure("row " + std::to_string(line) + " out of range");
        codecCall([&] { reader_->readRow(uint32_t(line), row); });
    }

    void write() {
        file_.require(true);
        writer_.reset();
        if (file_.isUpdating()) {
            reader_.reset();
            source_.reset();
            file_.resize(0);
        }
        void* image = directories_.find("image");
        if (!image) throw failure("no image directory was set");
        const codec::FieldList fields = fieldsOfDirectory(image);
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
        file_.require(true);
        if (!writer_) throw failure("the header was not written");
        if (!row) throw failure("no row buffer");
        if (line < 0 || uint32_t(line) >= height_)
            throw failure("row " + std::to_string(line) + " out of range (height " + std::to_string(height_) + ")");
        codecCall([&] { writer_->writeRow(uint32_t(line), row); });
    }

    void setDirectory(const char* name, void* directory) { directories_.set(name, directory); }

    void* getDirectory(const char* name) const { return directories_.get(name); }

private:
    // An updated file whose rows are all written gets its directories, and
    // is read from here on; one with rows missing cannot be read.
    void completeWrittenFile() {
        const uint32_t missing = height_ - writer_->rowsWritten();
        if (missing)
            throw failure("'" + file_.path() + "' cannot be read: " + std::to_string(missing) +
                          " rows were not written");
        codecCall([&] { writer_->finish(); });
        writer_.reset();
        sink_.reset();
    }

    // The fields of a directory set under the name that holds entries.
    bool present(const char* name, codec::FieldList& fields) const {
        void* found = directories_.find(name);
        if (!found || directoryOf(found).count() == 0) return false;
        fields = fieldsOfDirectory(found);
        return true;
    }

    FormatFile file_{"tif"};
    codec::ByteOrder order_ = codec::ByteOrder::little;
    std::unique_ptr<FormatFileSource> source_;
    std::unique_ptr<FormatFileSink> sink_;
    std::unique_ptr<codec::TiffReader> reader_;
    std::unique_ptr<codec::TiffWriter> writer_;
    uint32_t height_ = 0;
    NamedDirectories directories_{"tif"};
};

TiffFile& fileOf(void* file) {
    if (!file) throw failure("no file object");
    return *static_cast<TiffFile*>(file);
}

// --- Tables ---------------------------------------------------------------------

const hssdk::FormatDescription description = {0, "Tagged Image File Format", "tif;tiff", "tif;tiff", nullptr};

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
    [](void*) { return "TIFF"; },
    [](void*) { return &description; },
    [](void*, void* directory) -> int32_t {
        return status([&] {
            if (!directory) throw failure("no image directory");
            // Whether the samples can be stored does not depend on the size.
            codec::FieldList fields = fieldsOfDirectory(directory);
            for (const uint16_t tag : {uint16_t(256), uint16_t(257)})
                if (!codec::findField(fields, tag))
                    codec::putField(fields, codec::Field::integers(tag, codec::typeLong, {1}));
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
