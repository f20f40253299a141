// The record a save's mark holds: what a later program needs to settle the
// save once it has ended.
#include <windows.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"
#include "ScratchParts.h"

namespace helioscribe::system::scratch {

namespace {

// A mark is a few lines; more is not one of ours.
constexpr DWORD markLimit = 64 * 1024;

// A whole unsigned number of the base; none for anything else.
std::optional<uint64_t> number(const std::string& text, int base) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// This process, as no other process has been or will be, here or on another
// machine: its id, when it started and the machine's name.
const std::string& processIdentity() {
    static const std::string identity = [] {
        FILETIME created{}, exited{}, kernel{}, user{};
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(computer, &size)) computer[0] = 0;
        const uint64_t started = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        return std::to_string(GetCurrentProcessId()) + " " + std::to_string(started) + " " + wideToUtf8(computer);
    }();
    return identity;
}

bool processRuns(const std::string& identity) {
    const size_t first = identity.find(' '), second = identity.find(' ', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    const std::optional<uint64_t> id = number(identity.substr(0, first), 10);
    const std::optional<uint64_t> started = number(identity.substr(first + 1, second - first - 1), 10);
    if (!id || !started || *id > 0xffffffffu) return false;
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &size) || identity.substr(second + 1) != wideToUtf8(computer)) return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(*id));
    if (!process) return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    const bool runs = GetProcessTimes(process, &created, &exited, &kernel, &user) &&
                      ((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime) == *started &&
                      GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

void Record::namingCopy(std::wstring name) {
    old = std::move(name);
    state = MarkState::makingCopy;
}

void Record::copyMade() { state = MarkState::copying; }

void Record::writingInto(const TornSave::Recorded& recorded) {
    kept = recorded;
    state = MarkState::writing;
}

void Record::written() {
    kept.reset();
    state = MarkState::copying;
}

void Record::noCopy() {
    old.clear();
    kept.reset();
    state = MarkState::made;
}

void Record::tell() { state = MarkState::told; }

namespace {

std::string hex(const uint8_t* bytes, size_t size) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// The file of a "file <volume> <id>" line: a volume serial of up to 16 hex
// digits and an id of 32.
std::optional<TornSave::Recorded::File> fileOf(const std::string& value) {
    const size_t space = value.find(' ');
    if (space == std::string::npos || value.size() - space - 1 != 32) return std::nullopt;
    const std::optional<uint64_t> volume = number(value.substr(0, space), 16);
    if (!volume) return std::nullopt;
    TornSave::Recorded::File file;
    file.volume = *volume;
    for (size_t i = 0; i < sizeof file.id; ++i) {
        const std::optional<uint64_t> byte = number(value.substr(space + 1 + 2 * i, 2), 16);
        if (!byte) return std::nullopt;
        file.id[i] = uint8_t(*byte);
    }
    return file;
}

} // namespace

// One line a fact; the state by a word of its own ("making", "writing",
// "told"), as the earlier versions wrote it, copying by an old copy named
// alone.
std::string Record::text() const {
    std::string lines = "helioscribe save\nprocess " + process + "\ntarget " + wideToUtf8(target) + "\n";
    if (!scratch.empty()) lines += "scratch " + wideToUtf8(scratch) + "\n";
    if (!old.empty()) lines += "old " + wideToUtf8(old) + "\n";
    if (kept) {
        char check[17];
        std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(kept->oldCheck));
        lines += "old-size " + std::to_string(kept->oldSize) + "\nold-check " + check + "\nnew-size " +
                 std::to_string(kept->newSize) + "\n";
        if (kept->file) {
            char volume[17];
            std::snprintf(volume, sizeof volume, "%llx", static_cast<unsigned long long>(kept->file->volume));
            lines += "file " + std::string(volume) + " " + hex(kept->file->id, sizeof kept->file->id) + "\n";
        }
    }
    switch (state) {
    case MarkState::makingCopy: lines += "making\n"; break;
    case MarkState::writing: lines += "writing\n"; break;
    case MarkState::told: lines += "told\n"; break;
    default: break;
    }
    return lines;
}

std::optional<Record> Record::parse(const std::string& text) {
    Record record;
    size_t at = 0;
    bool first = true;
    bool making = false, writing = false, told = false;
    // What the save kept, known only when all of it is there and readable.
    std::optional<uint64_t> oldSize, oldCheck, newSize;
    std::optional<TornSave::Recorded::File> file;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != "helioscribe save") return std::nullopt;
            first = false;
            continue;
        }
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        try {
            if (key == "process") record.process = value;
            else if (key == "target") record.target = utf8ToWide(value);
            else if (key == "scratch") record.scratch = utf8ToWide(value);
            else if (key == "old") record.old = utf8ToWide(value);
            else if (key == "writing") writing = true;
            else if (key == "told") told = true;
            else if (key == "making") making = true;
            else if (key == "old-size") oldSize = number(value, 10);
            else if (key == "old-check") oldCheck = number(value, 16);
            else if (key == "new-size") newSize = number(value, 10);
            else if (key == "file") file = fileOf(value);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (first) return Record{};  // made, but killed before it was written
    if (oldSize && oldCheck && newSize) record.kept = TornSave::Recorded{*oldSize, *oldCheck, *newSize, file};
    record.state = told       ? MarkState::told
                   : writing  ? MarkState::writing
                   : making   ? MarkState::makingCopy
                   : !record.old.empty() ? MarkState::copying
                                         : MarkState::made;
    // A name with a folder in it is not one this file gives.
    for (const std::wstring* name : {&record.scratch, &record.old})
        if (name->find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
    return record;
}

std::string readAll(HANDLE file) {
    std::string text(std::min<uint64_t>(sizeOf(file), markLimit), '\0');
    DWORD got = 0;
    if (!text.empty() && (!ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr))) got = 0;
    text.resize(got);
    return text;
}

} // namespace helioscribe::system::scratch
