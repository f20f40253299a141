#pragma once
// A torn save made as a save leaves one when it stops while it writes into
// its file, for the tests that tell of torn saves and put them back. Header
// only: the tests that include it link the system library.

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

namespace helioscribe::testing {

// The files a torn save keeps: its scratch file (the whole new data) and
// its old copy (the whole old data).
struct TornSaveFiles {
    std::string scratch, old;
};

namespace torn {
inline uint64_t room = 0;
} // namespace torn

// Makes the mark name a process that has ended, as the mark of a save
// whose program was killed does.
inline void endedProcessOfMark(const std::string& mark) {
    const std::wstring path = system::utf8ToWide(mark);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text(65536, '\0');
    DWORD got = 0;
    if (ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr)) {
        text.resize(got);
        // "process <id> <start> <machine>": an id no process has, on this machine.
        const size_t at = text.find("\nprocess ");
        const size_t machine = at == std::string::npos ? at : text.find(' ', text.find(' ', at + 9) + 1);
        if (machine != std::string::npos) {
            text.replace(at + 9, machine - at - 9, "4294967292 1");
            LARGE_INTEGER start{};
            DWORD put = 0;
            if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
                WriteFile(file, text.data(), DWORD(text.size()), &put, nullptr) && SetEndOfFile(file);
        }
    }
    CloseHandle(file);
}

// Saves newData into target, which must exist with a second name (a hard
// link), so that the save writes into it, and stops it part bytes into the
// new data as a full disk would, the old data not put back: the target is
// left torn, the save's mark beside it and its note in the temporary folder,
// its warning untold, as after a save killed while it wrote (its mark names
// a process that has ended). The kept files; both empty when the save did
// not end torn.
inline TornSaveFiles tearSave(const std::string& target, const std::string& newData, uint64_t part) {
    torn::room = part;
    system::setCopyWrite([](system::CopyStep step, system::NativeHandle file, const void* data, uint32_t size,
                            uint32_t& written) {
        if (step == system::CopyStep::flushNew) return true;
        const uint32_t take = step == system::CopyStep::keepOld ? size
                              : step == system::CopyStep::writeNew ? uint32_t(std::min<uint64_t>(size, torn::room))
                                                                   : 0;
        DWORD put = 0;
        if (take == 0) SetLastError(ERROR_DISK_FULL);
        if (take == 0 || !WriteFile(file, data, take, &put, nullptr)) return false;
        written = put;
        if (step == system::CopyStep::writeNew) torn::room -= put;
        return true;
    });
    TornSaveFiles files;
    {
        system::ScratchFile scratch(target);
        DWORD written = 0;
        if (scratch.made() && WriteFile(scratch.handle(), newData.data(), DWORD(newData.size()), &written, nullptr) &&
            scratch.place() == system::ReplaceResult::torn) {
            const system::TornSave left = scratch.takeTorn();
            files = {left.scratch(), left.old()};
        }
    }
    system::setCopyWrite(nullptr);
    if (!files.scratch.empty()) endedProcessOfMark(files.scratch + ".lock");
    return files;
}

// A save of this process writing bytes into a file that has a second name
// (so that the save writes into it), on a thread of its own, stopped at its
// first copy of the file's old data until let go (go, or the object's end):
// as another editor's save caught while it copies. copying is set once it
// stopped there. One at a time.
class SaveHeldWhileCopying {
public:
    SaveHeldWhileCopying(const std::string& path, const std::string& bytes) {
        held() = this;
        system::setCopyWrite([](system::CopyStep step, system::NativeHandle file, const void* data, uint32_t size,
                                uint32_t& written) {
            if (step == system::CopyStep::flushNew) return true;
            if (step == system::CopyStep::keepOld) {
                SetEvent(held()->copying);
                WaitForSingleObject(held()->go, 60000);
            }
            DWORD put = 0;
            if (!WriteFile(file, data, size, &put, nullptr)) return false;
            written = put;
            return true;
        });
        thread_ = std::thread([this, path, bytes] {
            system::SaveFile save;
            DWORD written = 0;
            if (!save.create(path)) {
                ended = "not made: " + save.failure();
                return;
            }
            if (!WriteFile(save.handle(), bytes.data(), DWORD(bytes.size()), &written, nullptr)) {
                ended = "not written: " + std::to_string(GetLastError());
                return;
            }
            const system::SaveFile::Result result = save.commit();
            ended = result == system::SaveFile::saved ? "saved" : "not saved: " + std::to_string(GetLastError());
        });
    }
    ~SaveHeldWhileCopying() {
        finish();
        system::setCopyWrite(nullptr);
        CloseHandle(copying);
        CloseHandle(go);
    }
    SaveHeldWhileCopying(const SaveHeldWhileCopying&) = delete;
    SaveHeldWhileCopying& operator=(const SaveHeldWhileCopying&) = delete;

    // Whether the save stopped at its copy within a minute.
    bool stopped() const { return WaitForSingleObject(copying, 60000) == WAIT_OBJECT_0; }
    // Lets the save go on, and returns once it has ended.
    void finish() {
        SetEvent(go);
        if (thread_.joinable()) thread_.join();
    }

    HANDLE copying = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string ended;  // once the save ended: "saved", or why it failed

private:
    static SaveHeldWhileCopying*& held() {
        static SaveHeldWhileCopying* save = nullptr;
        return save;
    }
    std::thread thread_;
};

} // namespace helioscribe::testing
