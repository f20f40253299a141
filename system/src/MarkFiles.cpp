// The files that keep a save findable after it ended: its mark beside the
// target and its note in the temporary folder (ScratchParts.h).
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ProcessIdentity.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"
#include "ScratchParts.h"

namespace helioscribe::system {

using namespace scratch;

namespace {

// How many note names are tried before a save goes without one.
constexpr int noteAttempts = 1000;

} // namespace

bool isOwnScratch(const std::string& path) {
    try {
        std::wstring full;
        if (!fullNativePath(utf8ToWide(nativePath(path)), full)) return false;
        const std::wstring folder = folderOf(full);
        if (!isScratchName(full.substr(folder.size()))) return false;
        const std::wstring markPath = full + markSuffix;
        OwnedHandle mark(CreateFileW(markPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
        if (!mark.valid()) return false;
        const std::optional<Record> record = Record::parse(readAll(mark.get()));
        if (!record || record->process != processIdentity() || record->scratch.empty() || record->state == MarkState::writing ||
            record->state == MarkState::written ||
            !samePath(folder + record->scratch, full))
            return false;
        // Held, with delete access, by the save that made it: a mark of this
        // process left behind (its scratch name a second name of the target)
        // opens without delete sharing.
        OwnedHandle held(CreateFileW(markPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        return !held.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
    } catch (const std::exception&) {
        return false;
    }
}

ScratchFile::Mark::Mark(const std::wstring& path)
    : path_(path), handle_(createNew(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ)) {
    record_.process = processIdentity();
}

namespace scratch {

// The text goes over the earlier one in one write, then the file ends after
// it: stopped in between, the file holds the new text whole with the end of
// the earlier one behind its end line, which counts for nothing.
bool writeRecord(HANDLE mark, const Record& record, bool flush) {
    const std::string text = record.text();
    DWORD written = 0;
    return rewind(mark) && WriteFile(mark, text.data(), DWORD(text.size()), &written, nullptr) &&
           written == text.size() && SetEndOfFile(mark) && (!flush || FlushFileBuffers(mark));
}

} // namespace scratch

bool ScratchFile::Mark::write(bool flush) { return writeRecord(handle_, record_, flush); }

void ScratchFile::Mark::remove() {
    if (!valid()) return;
    deleteThrough(handle_);
    close();
}

void ScratchFile::Mark::close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

ScratchFile::Note::Note() {
    try {
        std::wstring folder = utf8ToWide(nativePath(tempPath()));
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        // Beside a program's session folder, not in it: a session that
        // ends removes its folder, and the note of a torn save made in
        // it (the settings saved at the end) must stay for the next start.
        const std::wstring session = std::wstring(scratchPrefix) + L"session~";
        const std::wstring last = folder.substr(folderOf(folder).size());
        if (last.compare(0, session.size(), session) == 0) folder = folderOf(folder);
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        for (int n = 1; n <= noteAttempts; ++n) {
            handle_.reset(createNew(folder + notePrefix + std::to_wstring(n), GENERIC_WRITE | DELETE, FILE_SHARE_READ));
            if (handle_.valid() || !taken(GetLastError())) return;
        }
    } catch (const std::exception&) {
    }
}

ScratchFile::Note::~Note() {
    if (handle_.valid()) deleteThrough(handle_.get());
}

void ScratchFile::Note::name(const std::wstring& markPath) {
    if (!handle_.valid()) return;
    const std::string text = wideToUtf8(markPath);
    DWORD written = 0;
    if (rewind(handle_.get()) && WriteFile(handle_.get(), text.data(), DWORD(text.size()), &written, nullptr) &&
        written == text.size() && SetEndOfFile(handle_.get()))
        return;
    deleteThrough(handle_.get());
    handle_.close();
}

void ScratchFile::Note::flush() {
    if (handle_.valid()) FlushFileBuffers(handle_.get());
}

} // namespace helioscribe::system
