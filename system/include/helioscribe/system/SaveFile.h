#pragma once
// Saving a file without harming the one it replaces. SaveFile writes the new
// data into a ScratchFile beside the target (its name, its mark and what
// becomes of it after a kill are that type's: ScratchFile.h), and commit()
// puts the data on the disk and only then puts the file in the target's
// place: in one step where that keeps everything of the old file, by
// writing into the target otherwise, with the old data kept beside it until
// the new data is whole on the disk. Anything short of a successful commit
// leaves the target as it was and removes what the save made, except where
// writing into the target failed midway and the old data could not be put
// back: then the target is torn, and the new data and the old stay whole
// beside it, named by tornSave().
//
// A caller that holds the scratch file of a save under way (the core's save
// action hands its formats such files, saying so in the open mode) creates
// with ownScratch: the file is written into directly, putting it in place
// stays its owner's part, and commit() only puts the data on the disk. A
// path that is not a scratch file of this process's running save
// (isOwnScratch) is saved beside as any target, whatever the caller says.
//
// A writer that tells wrote() how much it has written gets the data put on
// the disk while it goes on writing (by a thread of the object's own, every
// few tens of megabytes), so that commit() waits only for the last part.
//
// Ownership: the object owns the new file's handle, or the C stream that
// stream() made of it, and its scratch file, until commit() or abandon().
// One thread's object.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class SaveFile {
public:
    // torn: writing into the target failed midway and its old data could not
    // be put back; tornSave() names where the new data and the old stay whole.
    enum Result { saved, writeFailed, replaceFailed, torn };
    // What create() is handed: the target, or the scratch file of a save of
    // the caller's own (made by a ScratchFile it holds and will place).
    enum Destination { besideTarget, ownScratch };

    SaveFile();
    // An uncommitted file is abandoned.
    ~SaveFile();

    // Makes the new file beside the target (a UTF-8 path), after removing
    // what ended saves left there; with ownScratch, opens the given scratch
    // file (one of this process's running save) emptied instead. False
    // with the Win32 last error set when none could be made (failure() says
    // why); a file still open is abandoned first.
    bool create(const std::string& target, Destination destination = besideTarget);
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
    // Flushes the data to the disk, closes the file and puts it in the
    // target's place. On failure the Win32 last error tells why; the target
    // is as it was except after torn.
    Result commit();
    // Closes and removes the new file; the target stays as it was.
    void abandon();

    // Full paths, UTF-16, for messages and for callers that need them.
    const std::wstring& target() const { return target_; }
    const std::wstring& temporaryName() const { return temporary_; }
    // After torn: the torn save with the kept files' paths, holding its mark
    // until told.
    TornSave& tornSave() { return torn_; }
    // Saves of the target that ended while writing into it, found by
    // create(); left untold, the next program that meets the target (or its
    // note) tells them.
    std::vector<TornSave>& tornSaves() { return found_; }
    // Why create() failed, for messages.
    const std::string& failure() const { return failure_; }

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
    std::unique_ptr<ScratchFile> scratch_;  // null while writing into a save's own scratch file
    uint64_t unflushed_ = 0;
    NativeHandle handle_ = invalidHandle();
    std::FILE* stream_ = nullptr;
    std::wstring target_;
    std::wstring temporary_;
    std::string failure_;
    TornSave torn_;
    std::vector<TornSave> found_;
};

// SaveFile for callers that write bytes and want failures thrown: the
// constructor creates the new file, write() adds bytes and commit() puts it
// in the target's place, each throwing IoException with the system's code;
// the destructor removes the new file unless it was committed. One thread.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& target,
                             SaveFile::Destination destination = SaveFile::besideTarget);
    void write(const void* data, size_t size);
    void commit();
    // As SaveFile's: after a commit that threw for a torn target, and the
    // torn saves the constructor found.
    TornSave& tornSave() { return save_.tornSave(); }
    std::vector<TornSave>& tornSaves() { return save_.tornSaves(); }

private:
    SaveFile save_;
};

} // namespace helioscribe::system
