#include "FormatFile.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Utf.h"

#include <algorithm>

namespace hsimageio {
namespace {

// Names a save may try beside its target; past these something other than
// leftovers of crashed saves holds them.
constexpr int saveNameAttempts = 100;

std::string lastError() { return helioscribe::system::lastErrorText(); }

} // namespace

FormatFile::~FormatFile() {
    try {
        close(false);
    } catch (...) {
    }
}

FormatFailure FormatFile::failure(const std::string& fault) const { return FormatFailure(area_ + " : " + fault); }

void FormatFile::openForReading(const std::string& path) {
    if (isOpen()) throw failure("'" + path_ + "' is still open");
    path_ = path;
    writing_ = false;
    const std::wstring wide = helioscribe::system::utf8ToWide(path_);
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw failure("can't open '" + path_ + "': " + lastError());
}

void FormatFile::openForWriting(const std::string& path) {
    if (isOpen()) throw failure("'" + path_ + "' is still open");
    path_ = path;
    writing_ = true;
    target_ = fullPath(helioscribe::system::utf8ToWide(path_));
    const std::wstring stem = target_ + L".~save" + std::to_wstring(GetCurrentProcessId()) + L"-";
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < saveNameAttempts && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = stem + std::to_wstring(attempt);
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        error = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
        const std::string tried = helioscribe::system::wideToUtf8(temporary_);
        temporary_.clear();
        SetLastError(error);
        throw failure("can't open '" + tried + "': " + lastError());
    }
}

void FormatFile::close(bool complete) {
    complete = complete && writing_;
    std::string fault;  // why a complete file does not replace the target
    // Renamed before its data is on the disk, a power loss could leave the
    // name on an empty or partial file with the old one gone.
    if (complete && isOpen() && !FlushFileBuffers(handle_)) fault = "can't write '" + path_ + "': " + lastError();
    if (isOpen() && !CloseHandle(handle_) && fault.empty()) fault = "can't write '" + path_ + "': " + lastError();
    handle_ = INVALID_HANDLE_VALUE;
    if (temporary_.empty()) return;
    const std::wstring temporary = std::move(temporary_);
    temporary_.clear();
    if (complete && fault.empty()) {
        if (MoveFileExW(temporary.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
        fault = "can't replace '" + path_ + "': " + lastError();
    }
    DeleteFileW(temporary.c_str());
    if (!fault.empty()) throw failure(fault);
}

std::wstring FormatFile::fullPath(const std::wstring& name) const {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0) throw failure("can't open '" + path_ + "': " + lastError());
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

uint64_t FormatFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw failure("can't read '" + path_ + "': " + lastError());
    return uint64_t(size.QuadPart);
}

void FormatFile::seek(uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = int64_t(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) throw failure("can't seek in '" + path_ + "': " + lastError());
}

uint64_t FormatFile::readAt(uint64_t offset, void* data, uint64_t length) {
    seek(offset);
    uint64_t done = 0;
    while (done < length) {
        const DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, static_cast<char*>(data) + done, chunk, &got, nullptr))
            throw failure("can't read '" + path_ + "': " + lastError());
        if (got == 0) break;
        done += got;
    }
    return done;
}

void FormatFile::writeAt(uint64_t offset, const void* data, uint64_t length) {
    seek(offset);
    uint64_t done = 0;
    while (done < length) {
        const DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(handle_, static_cast<const char*>(data) + done, chunk, &put, nullptr) || put == 0)
            throw failure("can't write '" + path_ + "': " + lastError());
        done += put;
    }
}

void FormatFile::resize(uint64_t size) {
    seek(size);
    if (!SetEndOfFile(handle_)) throw failure("can't write '" + path_ + "': " + lastError());
}

void FormatFileSource::read(uint64_t offset, void* data, size_t length) {
    if (file_.readAt(offset, data, length) != length) throw file_.failure("'" + file_.path() + "' ends early");
}

} // namespace hsimageio
