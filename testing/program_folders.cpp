/*
 * Points environment variables at folders of a test's own and puts the old values back afterwards.
 * Each change first stores the variable's earlier value in a list, which the destructor walks
 * backwards. Names and values are converted from UTF-8 for the wide Windows calls.
 */
#include "helioscribe/testing/ProgramFolders.h"

#include <windows.h>

namespace helioscribe::testing {
namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::optional<std::wstring> variable(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    // The size from the first call counts the terminating null, the result of the second does not:
    // for "C:\T" they are 5 and 4, so the resize drops the null.
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

} // namespace

ScopedVariables::ScopedVariables(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) set(name, value);
}

ScopedVariables::~ScopedVariables() {
    // A name set twice has two entries; going backwards, its oldest value is written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}

void ScopedVariables::set(const char* name, const std::string& value) {
    const std::wstring wide = widen(name);
    saved_.emplace_back(wide, variable(wide));
    SetEnvironmentVariableW(wide.c_str(), widen(value).c_str());
}

ProgramFolders::ProgramFolders(const TempFolder& folder, std::string temporary)
    : user(folder.file("user")), temp(std::move(temporary)) {
    CreateDirectoryW(widen(user).c_str(), nullptr);
    CreateDirectoryW(widen(temp).c_str(), nullptr);
    for (const char* name : {"APPDATA", "HELIO_USER_DIR"}) variables_.set(name, user);
    for (const char* name : {"TMP", "TEMP"}) variables_.set(name, temp);
}

} // namespace helioscribe::testing
