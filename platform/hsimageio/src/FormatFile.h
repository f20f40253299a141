#pragma once
// The file under a format's file object. Reading opens the file itself.
// Writing goes through the system's SaveFile: the data goes to a scratch
// file of its own beside the target, created exclusively, and takes the
// target's place at a close that reports the data complete, once it is on
// the disk; a target with other names or access rules of its own takes the
// data into itself, its old data kept beside it until the new is whole on
// the disk. A close that reports the data incomplete, and the destructor of
// a file still open, remove the scratch file and leave the target as it
// was. Where writing into the target fails midway and the old data cannot
// be put back, the close fails naming the two files that hold the new and
// the old data whole. A target that is the scratch file of a save under way
// in this process (the core's save action hands over such files) is
// written into directly, and its owner puts it in place. Names are resolved
// to full paths at open, so a change of the current directory before close
// cannot send the file elsewhere.
//
// Updating ("rw") is for working files the caller owns, such as backups:
// the named file itself is opened for reading and writing (made when
// missing), written in place and read back through the same handle; close
// just closes it, whatever it holds.
//
// Failures throw FormatFailure with texts "<area> : fault", the area being
// the format key given at construction.
//
// Threads: one file is used by one thread at a time.

#include "Services.h"
#include "codec/byte_io.h"

#include "helioscribe/system/SaveFile.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace hsimageio {

class FormatFile {
public:
    explicit FormatFile(std::string area) : area_(std::move(area)) {}
    // Abandons a save that was not closed.
    ~FormatFile();
    FormatFile(const FormatFile&) = delete;
    FormatFile& operator=(const FormatFile&) = delete;

    void openForReading(const std::string& path);
    // With ownScratch the path is the caller's scratch file (see
    // isOwnScratchMode): written into, and left in place at close.
    void openForWriting(const std::string& path, bool ownScratch);
    void openForUpdate(const std::string& path);
    // Ends the file. A written file replaces the target when complete is
    // true and its data reached the disk; otherwise it is removed. An
    // updated file is closed as it is.
    void close(bool complete);

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // FormatFailure unless the file is open for writing (true) or reading;
    // an updated file is open for both.
    void require(bool forWriting) const;
    bool isWriting() const { return writing_; }
    bool isUpdating() const { return updating_; }
    const std::string& path() const { return path_; }

    uint64_t size() const;
    // Bytes read, fewer at the end of the file.
    uint64_t readAt(uint64_t offset, void* data, uint64_t length);
    void writeAt(uint64_t offset, const void* data, uint64_t length);
    void resize(uint64_t size);

    // "<area> : fault" as the exception of this file's failures.
    FormatFailure failure(const std::string& fault) const;

private:
    void openHandle(const std::string& path, bool update);
    void seek(uint64_t offset);

    std::string area_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
    bool writing_ = false;
    bool updating_ = false;
    helioscribe::system::SaveFile save_;  // the new file of a save until close
};

// The codec library's view of an open file.
class FormatFileSource : public codec::ByteSource {
public:
    explicit FormatFileSource(FormatFile& file) : file_(file), size_(file.size()) {}
    uint64_t size() const override { return size_; }
    void read(uint64_t offset, void* data, size_t length) override;

private:
    FormatFile& file_;
    uint64_t size_;
};

class FormatFileSink : public codec::ByteSink {
public:
    explicit FormatFileSink(FormatFile& file) : file_(file) {}
    void write(uint64_t offset, const void* data, size_t length) override { file_.writeAt(offset, data, length); }

private:
    FormatFile& file_;
};

} // namespace hsimageio
