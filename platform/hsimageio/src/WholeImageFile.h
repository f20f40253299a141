#pragma once
// The frame of every format whose codec reads a picture as a whole and
// writes it band by band (Radiance, OpenEXR, JPEG, PNG, BMP): the file, its
// named directories, the row-by-row transfer the line-based table offers,
// and a save that replaces its target only when complete.
//
// Reading: open() reads the whole file; validate() hands its bytes to the
// format's decode(), which returns the layout of the rows it delivers (a
// format may read only the header there and decode the pixels when the
// first row is asked for); read() describes that layout in the "image"
// directory and lets the format add its own entries, and when the caller
// hands it a progress object, lets such a format decode its pixels there,
// reporting to it and stopping when the caller cancels; readLine() asks
// the format for one row.
//
// Writing: write() takes the layout from the "image" directory set on the
// file, lets the format refuse what it cannot store and start its file;
// writeLine() gathers the rows in bands that the format codes and writes
// as each is complete, through a buffered output; close() lets the format
// end its file and goes through the shared safe save (FormatFile.h): the
// file beside the target replaces it only then. A save that fails, lacks
// rows or is destroyed without close leaves the target as it was.
//
// Every failure throws FormatFailure with a text "area : fault", area being
// the format's key.
//
// Threads: one file object is used by one thread at a time.

#include "FormatFile.h"
#include "Services.h"
#include "codec/kept_blocks.h"

#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Progress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hsimageio {

// Rows as the "image" directory describes them: width x channels samples of
// bits (8, 16 or 32) and sampleFormat (1 unsigned integer, 3 IEEE float).
struct RowLayout {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0;
    int bits = 0;
    int sampleFormat = 1;

    uint64_t rowBytes() const { return uint64_t(width) * uint64_t(channels) * uint64_t(bits / 8); }
};

class WholeImageFormat;

// The progress object a caller hands read(), driven through the caller's
// callbacks; without one nothing is reported and nothing is cancelled. The
// object is the caller's and lives for the read only.
class ReadProgress {
public:
    ReadProgress() = default;
    ReadProgress(void* progress, const hssdk::ProgressCallbacks* callbacks)
        : progress_(callbacks ? progress : nullptr), callbacks_(callbacks) {}

    explicit operator bool() const { return progress_ != nullptr; }
    bool cancelled() const { return progress_ && callbacks_->isCancelled(progress_) != 0; }
    // Adds this share of the whole task.
    void add(float fraction) const {
        if (progress_) callbacks_->addProgress(progress_, fraction);
    }

private:
    void* progress_ = nullptr;
    const hssdk::ProgressCallbacks* callbacks_ = nullptr;
};

// Bytes a format writes to its file at offsets, mostly one after the
// other: short pieces gather in a buffer written in one call when full, or
// when a piece goes elsewhere; long ones go straight to the file.
class FileOutput {
public:
    // The buffer's room is kept from save to save.
    explicit FileOutput(FormatFile& file) : file_(file), buffer_(codec::takeVector()) {}
    ~FileOutput() { codec::giveVector(std::move(buffer_)); }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    void write(uint64_t offset, const void* data, uint64_t size);
    void flush();

private:
    FormatFile& file_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferOffset_ = 0;
};

class WholeImageFile {
public:
    explicit WholeImageFile(const WholeImageFormat& format);
    virtual ~WholeImageFile();
    WholeImageFile(const WholeImageFile&) = delete;
    WholeImageFile& operator=(const WholeImageFile&) = delete;

    // --- what each format provides ------------------------------------------
    // Decodes the file's bytes, which are dropped afterwards, and returns
    // the layout of the rows it delivers. A format that decodes its rows
    // later may take the bytes (move them out).
    virtual RowLayout decode(std::vector<uint8_t>& bytes) = 0;
    // False: open() reads no bytes, decode() gets none and the format reads
    // the file through readFileAt.
    virtual bool readsWholeFile() const { return true; }
    // Adds the format's own entries to the "image" directory, and
    // directories of its own, after read() described the layout.
    virtual void describe(void* image) {}
    // Given a progress object, read() calls this last: a format that would
    // decode its pixels at the first row may decode them here, reporting
    // its work and stopping once the progress is cancelled (then returning
    // without a failure; rows asked for later are decoded then).
    virtual void decodeAhead(const ReadProgress&) {}
    // One decoded row in the layout decode() returned.
    virtual void decodeRow(int64_t row, void* samples) = 0;
    // Coding the rows as they come: the format gets startEncoding at
    // write(), which tells the rows of a band for the layout (bandRows,
    // asked after startEncoding), then encodeBand with the bands from the
    // top, in order, each complete (the last may be shorter), and
    // finishEncoding once all rows are in; it writes its bytes through out.
    // A row written again once its band was coded fails. A band's samples
    // stay as they are until the next encodeBand or finishEncoding returns:
    // the format may go on coding them after encodeBand returned.
    // abandonEncoding: the save is given up (at close, whether finished or
    // not); the format waits for the coding it started.
    virtual void startEncoding(const RowLayout&, FileOutput& out) = 0;
    virtual int64_t bandRows(const RowLayout&) const = 0;
    virtual void encodeBand(int64_t first, int64_t rows, const uint8_t* samples) = 0;
    virtual void finishEncoding() = 0;
    virtual void abandonEncoding() {}

    // --- the file table --------------------------------------------------------
    void open(const char* name, const char* mode);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    void validate();
    void read(const ReadProgress& progress = {});
    void write();
    void readLine(void* row, int32_t line);
    void writeLine(const void* row, int32_t line);
    void setDirectory(const char* name, void* directory);
    // Borrowed; throws when the file holds no directory of the name.
    void* getDirectory(const char* name) const;
    // Borrowed, null when absent.
    void* findDirectory(const std::string& name) const;

    FormatFailure failure(const std::string& fault) const { return file_.failure(fault); }
    // The area of the failures' texts: the format's key.
    const char* area() const;
    const std::string& path() const { return file_.path(); }

    // The layout an "image" directory asks for: width, height, bits per
    // sample and sample format, the same for every channel. Unless sized,
    // a missing width or height counts as 1: whether the samples can be
    // stored does not depend on the size.
    static RowLayout layoutOf(void* imageDirectory, const char* area, bool sized = true);

protected:
    // Reads up to length bytes at offset of the file being read; returns
    // the count read. Any thread may call it.
    uint64_t readFileAt(uint64_t offset, void* data, uint64_t length);
    uint64_t fileSize() const { return fileSize_; }
    // A new, empty directory kept under the name; borrowed.
    void* keepNewDirectory(const std::string& name);
    // Keeps a new directory handle (count 0) under the name; borrowed.
    void* keepNewDirectory(const std::string& name, void* handle);

private:
    void requireOpen(bool forWriting) const;
    void checkLine(const void* row, int32_t line, const RowLayout& layout) const;
    void keepDirectory(const std::string& name, void* handle);

    const WholeImageFormat& format_;
    FormatFile file_;
    bool decoded_ = false;
    bool headerWritten_ = false;
    std::vector<uint8_t> bytes_;
    std::mutex readMutex_;
    uint64_t fileSize_ = 0;
    RowLayout layout_;
    std::vector<bool> rowWritten_;
    int64_t rowsLeft_ = 0;
    // Coding as rows come: the band being filled (of two, the other one
    // the format may still be coding), rows written ahead of it by number,
    // and the file's buffered output.
    void bandDone();
    int64_t bandRows_ = 0;
    int64_t bandFirst_ = 0;
    int64_t bandLeft_ = 0;
    std::map<int64_t, std::vector<uint8_t>> ahead_;
    codec::KeptBuffer bands_[2];
    int filling_ = 0;
    std::unique_ptr<FileOutput> output_;
    std::map<std::string, void*> directories_;
};

// Adds an entry of integers, one DOUBLE or one ASCII text to a directory.
void addIntegers(void* directory, uint32_t tag, uint32_t type, const std::vector<int64_t>& values);
void addReal(void* directory, uint32_t tag, double value);
void addText(void* directory, uint32_t tag, const std::string& text);
// The first integer of a tag, or fallback when the directory (may be null)
// lacks it.
int64_t firstInteger(void* directory, uint32_t tag, int64_t fallback);

// A format of this frame, published under one key: the factory object all
// its tables share. Declared at namespace scope, it lists the factory, file
// and line-based tables under "helioscribe::format::" + key; name is what
// the factory's getName answers (the editor finds the save dialog by it).
class WholeImageFormat {
public:
    using Create = WholeImageFile* (*)(const WholeImageFormat&);
    // Throws when the format cannot store rows of this layout.
    using CheckWritable = void (*)(const RowLayout&);
    WholeImageFormat(const char* key, const char* name, const hssdk::FormatDescription* descriptions,
                     Create create, CheckWritable checkWritable);
    WholeImageFormat(const WholeImageFormat&) = delete;
    WholeImageFormat& operator=(const WholeImageFormat&) = delete;

    const char* key;
    const char* name;
    const hssdk::FormatDescription* descriptions;
    Create create;
    CheckWritable checkWritable;

private:
    std::string factoryName_, fileName_, lineName_;
    PublishedService factory_, file_, lines_;
};

} // namespace hsimageio
