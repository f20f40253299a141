/*
 * Turns a process into a text of its id, start time and computer name, split by spaces, and tells
 * from such a text whether that process still runs. The start time tells it from a later process
 * given the same id. Malformed text counts as not running, but a process on another computer, or
 * one that refuses to be opened, counts as running.
 */
#include "helioscribe/system/ProcessIdentity.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "helioscribe/system/Utf.h"

namespace helioscribe::system {

namespace {

// The whole text must be digits: "12x", "-1", an empty text or a number past 64 bits gives
// nothing.
std::optional<uint64_t> decimal(const std::string& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string computerName() {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(computer, &size) ? wideToUtf8(computer) : std::string();
}

std::optional<uint64_t> startOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace

const std::string& processIdentity() {
    static const std::string identity = processIdentity(GetCurrentProcess());
    return identity;
}

std::string processIdentity(HANDLE process) {
    const DWORD id = GetProcessId(process);
    const std::optional<uint64_t> started = startOf(process);
    if (id == 0 || !started) return {};
    return std::to_string(id) + " " + std::to_string(*started) + " " + computerName();
}

bool processRuns(const std::string& identity) {
    const size_t first = identity.find(' ');
    const size_t second = first == std::string::npos ? first : identity.find(' ', first + 1);
    if (second == std::string::npos) return false;
    const std::optional<uint64_t> id = decimal(identity.substr(0, first));
    // In "12 345 PC" the spaces are at 2 and 6, so this takes three characters from 3.
    const std::optional<uint64_t> started = decimal(identity.substr(first + 1, second - first - 1));
    // A larger id would be cut to 32 bits below and could name another process.
    if (!id || !started || *id > 0xffffffffu) return false;
    if (identity.substr(second + 1) != computerName()) return true;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(*id));
    // Refused: a process runs under that id that this one may not look at.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    // An unreadable start time rules nothing out; the wait alone then decides.
    const std::optional<uint64_t> start = startOf(process);
    // Its handle is signalled once it has ended, whatever its exit code.
    const bool runs = (!start || *start == *started) && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

} // namespace helioscribe::system
