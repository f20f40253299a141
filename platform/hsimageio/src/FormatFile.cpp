/*
 * Positioned reads and writes over one Win32 handle, with failed opens, seeks, reads and writes
 * thrown as FormatFailure. The open methods share one handle, path and pair of mode flags, but the
 * handle comes either from CreateFileW or from save_, and close asks save_ which of the two has to
 * be ended. readAt and writeAt seek before they transfer, so calls may come in any order of
 * offsets. They do not check the mode; callers do that through require.
 */
#include "FormatFile.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Utf.h"

#include <algorithm>

namespace hsimageio {
namespace {

std::string lastError() { return helioscribe::system::lastErrorText(); }

// Writes go to the system in pieces of this size. Measured under Wine on
// the build machines: a 275 MB scratch file written in calls of 4 MB and
// more took two to three times as long as in calls of 256 KB to 1 MB once
// the system's file cache held a few such files.
constexpr uint64_t writePiece = uint64_t(256) << 10;

} // namespace

FormatFile::~FormatFile() {
    // An exception that left a destructor would end the program.
    try {
        close(false);
    } catch (...) {
    }
}

FormatFailure FormatFile::failure(const std::string& fault) const { return FormatFailure(area_ + " : " + fault); }

void FormatFile::openForReading(const std::string& path) { openHandle(path, false); }

void FormatFile::openForUpdate(const std::string& path) { openHandle(path, true); }

void FormatFile::openHandle(const std::string& path, bool update) {
    if (isOpen()) throw failure("'" + path_ + "' is still open");
    // Set before the open so that the failure text can name the file. Path and flags keep these
    // values after a failed open; only handle_ tells whether a file is open.
    path_ = path;
    writing_ = update;
    updating_ = update;
    const std::wstring wide = helioscribe::system::utf8ToWide(path_);
    // Others may read the file meanwhile but not open it for writing. OPEN_ALWAYS makes a missing
    // file and keeps the content of an existing one.
    handle_ = CreateFileW(wide.c_str(), update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                          nullptr, update ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw failure("can't open '" + path_ + "': " + lastError());
}

void FormatFile::openForWriting(const std::string& path, bool ownScratch) {
    if (isOpen()) throw failure("'" + path_ + "' is still open");
    path_ = path;
    writing_ = true;
    updating_ = false;
    // The new file beside the target is ours alone: messages name the target.
    using helioscribe::system::SaveFile;
    if (!save_.create(path_, ownScratch ? SaveFile::ownScratch : SaveFile::besideTarget)) throw failure("can't open '" + path_ + "': " + lastError());
    handle_ = save_.handle();
}

void FormatFile::close(bool complete) {
    const bool saving = save_.isOpen();
    if (!saving && isOpen()) CloseHandle(handle_);
    // Cleared before the commit, so the file counts as closed even when a case below throws.
    handle_ = INVALID_HANDLE_VALUE;  // the save's own from here on
    if (!saving) return;
    if (!complete) {
        save_.abandon();
        return;
    }
    switch (save_.commit()) {
    case helioscribe::system::SaveFile::saved: return;
    case helioscribe::system::SaveFile::writeFailed: throw failure("can't write '" + path_ + "': " + lastError());
    case helioscribe::system::SaveFile::replaceFailed: throw failure("can't replace '" + path_ + "': " + lastError());
    case helioscribe::system::SaveFile::torn: {
        // Taken first, because later system calls can replace the last error.
        const std::string reason = helioscribe::system::lastErrorReason();
        helioscribe::system::TornSave& torn = save_.tornSave();
        const std::string text = "can't write '" + path_ + "' in place: " + reason +
                                 "; it may be incomplete: " + hssdk::tornSaveCopies(torn.facts());
        // The failure names the kept files: it tells the torn save.
        torn.settle(helioscribe::system::TornSaveAnswer::keep);
        throw failure(text);
    }
    }
}

void FormatFile::require(bool forWriting) const {
    if (!isOpen()) throw failure("the file is not open");
    if (writing_ != forWriting && !updating_) throw failure("'" + path_ + "' is not open for " + (forWriting ? "writing" : "reading"));
}

uint64_t FormatFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw failure("can't read '" + path_ + "': " + lastError());
    return uint64_t(size.QuadPart);
}

void FormatFile::seek(uint64_t offset) {
    LARGE_INTEGER at;
    // An offset above the int64_t maximum turns negative here, and the system refuses it.
    at.QuadPart = int64_t(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) throw failure("can't seek in '" + path_ + "': " + lastError());
}

uint64_t FormatFile::readAt(uint64_t offset, void* data, uint64_t length) {
    seek(offset);
    uint64_t done = 0;
    while (done < length) {
        // ReadFile takes a 32-bit count, so a long read goes in pieces of at most 1 GiB: 2.5 GiB
        // is read as 1, 1 and 0.5.
        const DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(data) + done, chunk, &got, nullptr))
            throw failure("can't read '" + path_ + "': " + lastError());
        // Success with no bytes means the end of the file. The short count goes back to the
        // caller, who decides whether it is a fault.
        if (got == 0) break;
        done += got;
    }
    return done;
}

void FormatFile::writeAt(uint64_t offset, const void* data, uint64_t length) {
    seek(offset);
    uint64_t done = 0;
    while (done < length) {
        const DWORD chunk = DWORD(std::min<uint64_t>(length - done, writePiece));
        DWORD put = 0;
        // Success with no bytes written counts as a failure too, or the loop would never end.
        if (!WriteFile(handle_, static_cast<const char*>(data) + done, chunk, &put, nullptr) || put == 0)
            throw failure("can't write '" + path_ + "': " + lastError());
        done += put;
    }
    // Reached only when all pieces were written. An updated file has no save to tell.
    if (save_.isOpen()) save_.wrote(length);
}

void FormatFile::resize(uint64_t size) {
    // SetEndOfFile cuts or extends the file at the current position, so the seek chooses the new
    // size.
    seek(size);
    if (!SetEndOfFile(handle_)) throw failure("can't write '" + path_ + "': " + lastError());
}

void FormatFileSource::read(uint64_t offset, void* data, size_t length) {
    if (file_.readAt(offset, data, length) != length) throw file_.failure("'" + file_.path() + "' ends early");
}

} // namespace hsimageio
