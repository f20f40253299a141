// The names of a save's scratch files, their marks and notes.
#include "helioscribe/system/ScratchNames.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"
#include "ScratchParts.h"

namespace helioscribe::system {

std::string numberedScratchName(const std::string& kind, int n) {
    const bool digits = !kind.empty() && kind.find_first_not_of("0123456789") == std::string::npos;
    const bool reserved = digits || kind == "save" || kind == "session";
    return std::string(system::scratchPrefix) + (reserved ? "#" : "") + kind + "~" + std::to_string(n);
}

namespace scratch {

namespace {

// What a file name may hold: 255 UTF-16 units on Windows, 255 bytes of the
// UTF-8 name that Wine hands to Linux.
constexpr size_t nameLimit = 255;
// Room in a mark's name beside the target's name: "~~helio~", "~", up to
// five digits and ".lock".
constexpr size_t nameOverhead = 8 + 1 + 5 + 5;

size_t utf8Length(const std::wstring& text) {
    size_t bytes = 0;
    for (wchar_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
    return bytes;
}

} // namespace

// The folder part of a path, its separator included.
std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The target's name as it ends its scratch files' names: whole where they
// still fit what a file name holds, else its last characters, which keep its
// extension, so that a kept scratch file opens as the target does.
std::wstring nameInScratch(const std::wstring& name) {
    const size_t room = nameLimit - nameOverhead;
    if (name.size() <= room && utf8Length(name) <= room) return name;
    size_t from = name.size(), units = 0, bytes = 0;
    while (from > 0) {
        const size_t take = (from >= 2 && name[from - 1] >= 0xDC00 && name[from - 1] < 0xE000 &&
                             name[from - 2] >= 0xD800 && name[from - 2] < 0xDC00)
                                ? 2
                                : 1;
        const size_t more = utf8Length(name.substr(from - take, take));
        if (units + take > room || bytes + more > room) break;
        from -= take;
        units += take;
        bytes += more;
    }
    return name.substr(from);
}

bool digitsOnly(const std::wstring& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

bool isScratchName(const std::wstring& file, bool mark) {
    const size_t prefix = std::size(scratchPrefix) - 1, suffix = mark ? std::size(markSuffix) - 1 : 0;
    if (file.size() <= prefix + suffix || file.compare(0, prefix, scratchPrefix) != 0) return false;
    if (mark && file.compare(file.size() - suffix, suffix, markSuffix) != 0) return false;
    const size_t tilde = file.find(L'~', prefix);
    return tilde != std::wstring::npos && tilde + 1 < file.size() - suffix &&
           digitsOnly(file.substr(prefix, tilde - prefix));
}

std::wstring ScratchNames::scratch(int n) const { return folder + scratchPrefix + std::to_wstring(n) + L"~" + name; }

bool ScratchNames::isMark(const std::wstring& file) const {
    const size_t prefix = std::size(scratchPrefix) - 1, suffix = std::size(markSuffix) - 1;
    const size_t tail = name.size() + 1 + suffix;
    return file.size() > prefix + tail && file.compare(0, prefix, scratchPrefix) == 0 &&
           file.compare(file.size() - tail, tail, L"~" + name + markSuffix) == 0 &&
           digitsOnly(file.substr(prefix, file.size() - prefix - tail));
}

std::wstring ScratchNames::markPattern() const { return folder + scratchPrefix + L"*~" + name + markSuffix; }

} // namespace scratch

} // namespace helioscribe::system
