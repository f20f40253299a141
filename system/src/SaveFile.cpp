#include "helioscribe/system/SaveFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

namespace helioscribe::system {

namespace {

// Bytes written between two background flushes: big enough that a flush
// is worth its call, small enough that the last one is short.
constexpr uint64_t flushStep = 32ull << 20;

} // namespace

// Puts what was written so far on the disk each time it is asked, on its own
// thread, while the writer goes on. A request during a flush runs once that
// one ends.
class SaveFile::Flusher {
public:
    explicit Flusher(HANDLE file) : file_(file), thread_([this] { run(); }) {}
    ~Flusher() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void request() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            wanted_ = true;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return wanted_ || stopping_; });
            if (stopping_) return;
            wanted_ = false;
            guard.unlock();
            // A failure shows again in the final flush, which commit() checks.
            FlushFileBuffers(file_);
            guard.lock();
        }
    }

    HANDLE file_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

SaveFile::SaveFile() = default;

SaveFile::~SaveFile() { abandon(); }

void SaveFile::wrote(uint64_t bytes) {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    unflushed_ += bytes;
    if (unflushed_ < flushStep) return;
    unflushed_ = 0;
    try {
        if (!flusher_) flusher_ = std::make_unique<Flusher>(handle_);
        flusher_->request();
    } catch (const std::exception&) {
        // No thread: commit() flushes everything at once.
    }
}

void SaveFile::stopFlushing() {
    flusher_.reset();
    unflushed_ = 0;
}

bool SaveFile::create(const std::string& target, Destination destination) {
    abandon();
    failure_.clear();
    found_.clear();
    torn_ = TornSave();
    try {
        // Only a scratch file of this process's own save is written into as
        // it stands: any other path handed so is saved as any target is.
        if (destination == ownScratch && isOwnScratch(target)) {
            target_ = temporary_ = utf8ToWide(nativePath(target));
            handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) return true;
            const DWORD error = GetLastError();
            failure_ = "can't open '" + target + "': " + errorReason(error);
            temporary_.clear();
            SetLastError(error);
            return false;
        }
    } catch (const std::exception&) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    auto scratch = std::make_unique<ScratchFile>(target);
    if (!scratch->made()) {
        failure_ = scratch->failure();
        SetLastError(scratch->error());
        return false;
    }
    target_ = utf8ToWide(scratch->target());
    temporary_ = utf8ToWide(scratch->path());
    found_ = std::move(scratch->tornSaves());
    handle_ = scratch->takeHandle();
    scratch_ = std::move(scratch);
    return true;
}

std::FILE* SaveFile::stream(const char* mode) {
    if (stream_) return stream_;
    if (handle_ == INVALID_HANDLE_VALUE || !mode) return nullptr;
    const bool binary = std::string(mode).find('b') != std::string::npos;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle_), binary ? _O_BINARY : _O_TEXT);
    if (fd == -1) return nullptr;
    stream_ = _fdopen(fd, mode);
    if (!stream_) {
        _close(fd);  // closes the handle too
        handle_ = INVALID_HANDLE_VALUE;
        abandon();
        return nullptr;
    }
    handle_ = INVALID_HANDLE_VALUE;
    return stream_;
}

bool SaveFile::closeFile() {
    stopFlushing();
    bool closed = true;
    if (stream_) {
        closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
    }
    return closed;
}

SaveFile::Result SaveFile::commit() {
    if (!isOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return writeFailed;
    }
    // Put in place before its data is on the disk, a power loss could leave
    // the name on an empty or partial file with the old one gone.
    stopFlushing();
    bool flushed = stream_ ? std::fflush(stream_) == 0 && !std::ferror(stream_) && _commit(_fileno(stream_)) == 0
                           : FlushFileBuffers(handle_) != 0;
    DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
    if (!flushed && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    if (!closeFile() && flushed) {
        flushed = false;
        error = GetLastError();
    }
    Result result = flushed ? saved : writeFailed;
    if (flushed && scratch_) {
        switch (scratch_->place()) {
        case ReplaceResult::replaced: break;
        case ReplaceResult::refused: result = replaceFailed; break;
        case ReplaceResult::torn: result = torn; break;
        }
        if (result != saved) error = GetLastError();
        if (result == torn) torn_ = scratch_->takeTorn();
    }
    // What a failed save made goes, but for the only whole copies of a torn
    // target, which the scratch file keeps.
    scratch_.reset();
    if (result != torn) temporary_.clear();
    SetLastError(error);
    return result;
}

void SaveFile::abandon() {
    if (isOpen()) closeFile();
    // A save's own scratch file stays its owner's to remove.
    scratch_.reset();
    temporary_.clear();
}

FileReplacement::FileReplacement(const std::string& target, SaveFile::Destination destination) {
    if (!save_.create(target, destination)) throw IoException(GetLastError());
}

void FileReplacement::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(save_.handle(), bytes, chunk, &written, nullptr)) throw IoException(GetLastError());
        if (written == 0) throw IoException(ERROR_DISK_FULL);
        bytes += written;
        size -= written;
        save_.wrote(written);
    }
}

void FileReplacement::commit() {
    if (save_.commit() != SaveFile::saved) throw IoException(GetLastError());
}

} // namespace helioscribe::system
