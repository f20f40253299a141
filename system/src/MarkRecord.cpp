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

std::string Record::text() const {
    std::string lines = "helioscribe save\nprocess " + process + "\ntarget " + wideToUtf8(target) + "\n";
    if (!scratch.empty()) lines += "scratch " + wideToUtf8(scratch) + "\n";
    if (!old.empty()) lines += "old " + wideToUtf8(old) + "\n";
    if (kept.known) {
        char check[17];
        std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(kept.oldCheck));
        lines += "old-size " + std::to_string(kept.oldSize) + "\nold-check " + check + "\nnew-size " +
                 std::to_string(kept.newSize) + "\n";
    }
    if (writing) lines += "writing\n";
    if (told) lines += "told\n";
    if (making) lines += "making\n";
    return lines;
}

std::optional<Record> Record::parse(const std::string& text) {
    Record record;
    size_t at = 0;
    bool first = true;
    // What the save kept, known only when all of it is there and readable.
    std::optional<uint64_t> oldSize, oldCheck, newSize;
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
            else if (key == "writing") record.writing = true;
            else if (key == "told") record.told = true;
            else if (key == "making") record.making = true;
            else if (key == "old-size") oldSize = number(value, 10);
            else if (key == "old-check") oldCheck = number(value, 16);
            else if (key == "new-size") newSize = number(value, 10);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (first) return Record{};  // made, but killed before it was written
    if (oldSize && oldCheck && newSize) record.kept = {true, *oldSize, *oldCheck, *newSize};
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
