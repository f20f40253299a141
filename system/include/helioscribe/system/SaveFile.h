#pragma once
// Saving a file without harming the one it replaces. SaveFile writes to a new
// file beside the target, created exclusively under a unique name
// ("<target>.~save<process id>-<n>"), so no other file of that name is
// overwritten or later removed, and parallel saves (other threads, other
// processes) never share one. commit() puts the data on the disk and only
// then moves the file over the target in one step (waiting a moment for a
// parallel save that holds the target); anything short of a
// commit removes it and leaves the target as it was.
//
// A process killed in the middle of a save leaves its new file behind. The
// next create() for the same target removes such files of ended processes;
// those of this process and of running ones are left to their saves, and a
// file that any process still holds open cannot be removed and stays.
//
// The target is resolved to a full path at create(), so a change of the
// current folder before commit() cannot send the file elsewhere; a link to
// an existing file is resolved to that file, which the save then replaces
// (in its folder) while the link stays as it is.
//
// The replace keeps what the old file was beyond its data, as the system's
// replace call does on Windows: a read-only target is refused, the new file
// takes the old one's attributes (hidden, system, archive, not indexed),
// and a target that has other names (hard links) or access rules that a
// new file in its place would not get takes the new data into itself
// (written through, then flushed), so that no name is left on the old data
// and nobody gains access to it.
//
// A writer that tells wrote() how much it has written gets the data put on
// the disk while it goes on writing (by a thread of the object's own, every
// few tens of megabytes), so that commit() waits only for the last part.
//
// Ownership: the object owns the new file's handle, or the C stream that
// stream() made of it, until commit() or abandon(). One thread's object.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class SaveFile {
public:
    // replaceInterrupted: the target was being written through and may be
    // incomplete; the new file stays, complete, under temporaryName().
    enum Result { saved, writeFailed, replaceFailed, replaceInterrupted };

    SaveFile();
    // An uncommitted file is abandoned.
    ~SaveFile();

    // Creates the new file beside the target (a UTF-8 path), after removing
    // what killed saves left there. False with the Win32 last error set
    // when no name could be created (temporaryName() then names the last
    // one tried); a file still open is abandoned first.
    bool create(const std::string& target);
    bool isOpen() const { return handle_ != invalidHandle() || stream_; }
    // The open file's Win32 handle (INVALID_HANDLE_VALUE when none); it stays
    // this object's.
    NativeHandle handle() const { return handle_; }
    // Hands the handle to a C stream opened with the given mode ("w" for text
    // with CR LF line ends, "wb" for bytes); the stream stays this object's.
    // Null on failure.
    std::FILE* stream(const char* mode);
    // Counts bytes written through handle(): past a few tens of megabytes
    // they start on their way to the disk in the background.
    void wrote(uint64_t bytes);
    // Flushes the data to the disk, closes the file and moves it over the
    // target. On failure the new file is removed and the Win32 last error
    // tells why.
    Result commit();
    // Closes and removes the new file; the target stays as it was.
    void abandon();

    // Full paths, UTF-16, for messages and for callers that need them.
    const std::wstring& target() const { return target_; }
    const std::wstring& temporaryName() const { return temporary_; }

    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

private:
    static NativeHandle invalidHandle() { return reinterpret_cast<NativeHandle>(intptr_t(-1)); }
    // Closes the handle or stream; false when that failed.
    bool closeFile();
    // Ends the background flushing (waits for a flush under way).
    void stopFlushing();

    class Flusher;
    std::unique_ptr<Flusher> flusher_;
    uint64_t unflushed_ = 0;
    NativeHandle handle_ = invalidHandle();
    std::FILE* stream_ = nullptr;
    std::wstring target_;
    std::wstring temporary_;
};

// Whether the file name is stem + "<process id>-<n>", the form of SaveFile's
// new files, of a process other than this one that has ended.
bool leftByEndedSave(const std::wstring& fileName, const std::wstring& stem);

// Removes the new files that saves of ended processes (not this one) left
// beside the target (a UTF-8 path), as create() does for its target.
void removeEndedSaves(const std::string& target);

// How a complete file took, or did not take, the target's place.
enum class ReplaceResult {
    replaced,     // the file is in the target's place (or its data in the target)
    refused,      // nothing changed: the target is as it was, the file where it was
    interrupted,  // writing through failed midway: the target may be incomplete,
                  // the file stays complete where it was
};

// Puts a complete file (UTF-8 paths) in the target's place, as SaveFile's
// commit does: moved over it in one step where that keeps everything of the
// old file, written through into it otherwise (beforeWritingThrough, when
// given, runs first); a read-only target is refused. A parallel save
// holding the target is waited for a moment. The Win32 last error tells
// why when the result is not replaced.
ReplaceResult replaceFile(const std::string& from, const std::string& to,
                          const std::function<void()>& beforeWritingThrough = nullptr);

// The file that a save of the path (UTF-8) replaces: its full path, or,
// where the path is a link to an existing file, that file's. Throws
// IoException when the path cannot be made full.
std::string saveTarget(const std::string& path);

// SaveFile for callers that write bytes and want failures thrown: the
// constructor creates the new file, write() adds bytes and commit() puts it
// in the target's place, each throwing IoException with the system's code;
// the destructor removes the new file unless it was committed. One thread.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& target);
    void write(const void* data, size_t size);
    void commit();

private:
    SaveFile save_;
};

} // namespace helioscribe::system
