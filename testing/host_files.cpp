/*
 * Makes symbolic links, temporary drive letters and alternative file names for tests, both under
 * Wine and on Windows itself. hostPath picks the way: a non-empty result sends the work to host
 * programs, an empty one to Windows calls. A host program is started with startOnHost, and
 * waitUntil then polls for the link or marker file that shows its outcome. DriveLetter remembers
 * which way it was made, so that its destructor undoes it the same way.
 */
#include "helioscribe/testing/HostFiles.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace helioscribe::testing {

namespace {

std::wstring wide(const std::string& text) {
    // The first call only measures. With an explicit size no terminator is counted, and empty text
    // gives length 0 and so an empty result.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

// The argument quoted for a Windows command line.
std::string quoted(const std::string& argument) {
    // Backslashes alone need no quoting, since they are special only before a quote; an empty
    // argument needs quotes or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string result = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is written once the character after it is known. Before a quote it
        // is doubled and one more escapes the quote: one backslash and a quote become three
        // backslashes and a quote.
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    // These would stand before the closing quote and escape it, so they are doubled.
    result.append(backslashes * 2, '\\');
    return result + "\"";
}

bool present(const std::string& path) {
    WIN32_FIND_DATAW found;
    // Lists the entry instead of opening it. '*' and '?' would act as patterns, so paths must not
    // contain them.
    HANDLE search = FindFirstFileW(wide(path).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return search != INVALID_HANDLE_VALUE;
}

} // namespace

std::string hostPath(const std::string& path) {
    using ToHost = char*(CDECL*)(const wchar_t*);
    // Wine exports this function and Windows does not, so it is looked up at run time; linking to
    // it would keep the program from loading on Windows.
    const auto toHost =
        reinterpret_cast<ToHost>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    char* host = toHost ? toHost(wide(path).c_str()) : nullptr;
    if (!host) return {};
    std::string name = host;
    // The name was allocated on the process heap and belongs to the caller, so it is released once
    // copied.
    HeapFree(GetProcessHeap(), 0, host);
    return name;
}

bool startOnHost(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + quoted(argument);
    // CreateProcessW may write to its command line, so it gets a modifiable buffer. With no
    // application name given, the program is taken from the first argument.
    std::wstring command = wide(line);
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool waitUntil(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 60000; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    // Catches a condition that came true during the last sleep.
    return condition();
}

bool makeSymbolicLink(const std::string& target, const std::string& link, bool folder) {
    const size_t slash = link.find_last_of("\\/");
    const std::string hostFolder = hostPath(link.substr(0, slash));
    if (!hostFolder.empty())
        return startOnHost({"Z:\\bin\\ln", "-s", hostPath(target), hostFolder + "/" + link.substr(slash + 1)}) &&
               waitUntil([&] { return present(link); });
    // Windows fixes at creation whether a link is for a file or a folder, so the caller has to say
    // which.
    CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(),
                        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return present(link);
}

bool makeLinkTo(const std::string& text, const std::string& link) {
    const size_t slash = link.find_last_of("\\/");
    const std::string folder = link.substr(0, slash), name = link.substr(slash + 1);
    const std::string hostFolder = hostPath(folder);
    if (!hostFolder.empty()) {
        // Wine lists no link that leads nowhere: the shell says when it is made.
        const std::string made = folder + "\\" + name + ".made";
        // The marker is written only if ln succeeded; otherwise the wait runs out and the result
        // is false. The names stand in single quotes, so they must not contain one.
        const bool started = startOnHost({"Z:\\bin\\sh", "-c",
                                          "cd '" + hostFolder + "' && ln -sfn '" + text + "' '" + name +
                                              "' && : > '" + name + ".made'"});
        return started && waitUntil([&] { return present(made); }) && DeleteFileW(wide(made).c_str());
    }
    std::string target = text;
    for (char& c : target)
        if (c == '/') c = '\\';
    return CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

DriveLetter::DriveLetter(const std::string& folder) {
    const std::string hostFolder = hostPath(folder);
    wchar_t prefix[MAX_PATH] = L"";
    const DWORD prefixLength = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    const DWORD used = GetLogicalDrives();
    for (char letter = 'Y'; letter >= 'D' && name_.empty(); --letter) {
        // Bit 0 stands for A, so 'Y' tests bit 24.
        if (used & (1u << (letter - 'A'))) continue;
        const std::string name{letter, ':'};
        // A length of 0 means the variable is unset or empty, and MAX_PATH or more that it did not
        // fit the buffer.
        if (hostFolder.empty() || prefixLength == 0 || prefixLength >= MAX_PATH) {
            if (DefineDosDeviceW(0, wide(name).c_str(), wide(folder).c_str())) name_ = name;
            continue;
        }
        // Under Wine a drive letter is a link in the prefix's "dosdevices"
        // folder: the system's own definition reaches no file. A letter
        // that another process took meanwhile is refused by ln.
        std::string host(prefixLength, '\0');
        WideCharToMultiByte(CP_UTF8, 0, prefix, int(prefixLength), host.data(), int(prefixLength), nullptr, nullptr);
        host.resize(std::strlen(host.c_str()));
        const std::string link = host + "/dosdevices/" + char(letter - 'A' + 'a') + ":";
        const std::string made = folder + "\\" + letter + ".made", taken = folder + "\\" + letter + ".taken";
        const std::string answer = hostFolder + "/" + letter;
        // Both outcomes leave a marker, so a refused letter ends the wait early and the next one
        // is tried.
        if (!startOnHost({"Z:\\bin\\sh", "-c",
                          "if ln -s '" + hostFolder + "' '" + link + "'; then : > '" + answer + ".made'; else : > '" +
                              answer + ".taken'; fi"}) ||
            !waitUntil([&] { return present(made) || present(taken); }))
            continue;
        if (present(made)) {
            name_ = name;
            hostLink_ = link;
        }
        DeleteFileW(wide(made).c_str());
        DeleteFileW(wide(taken).c_str());
    }
}

DriveLetter::~DriveLetter() {
    if (name_.empty()) return;
    if (hostLink_.empty()) {
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, wide(name_).c_str(), nullptr);
        return;
    }
    // The trailing backslash names the drive's root; "Y:" alone would mean the current folder on
    // that drive.
    const std::wstring root = wide(name_ + "\\");
    if (startOnHost({"Z:\\bin\\rm", "-f", hostLink_}))
        waitUntil([&] { return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

std::vector<OtherName> otherNamesOf(const std::string& folder, const std::string& name, const DriveLetter& drive) {
    const std::string path = folder + "\\" + name;
    const size_t dot = name.find_last_of('.');
    const std::string linked = folder + "\\linked" + (dot == std::string::npos ? "" : name.substr(dot));
    wchar_t shortForm[MAX_PATH]{};
    const DWORD shortLength = GetShortPathNameW(wide(path).c_str(), shortForm, MAX_PATH);
    // Fails if "sub" or the link exists already, so a folder serves for one call only.
    if (!CreateDirectoryW(wide(folder + "\\sub").c_str(), nullptr) ||
        !CreateHardLinkW(wide(linked).c_str(), wide(path).c_str(), nullptr) || shortLength == 0 ||
        shortLength >= MAX_PATH)
        return {};
    // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair four for its two
    // units, so this size always suffices.
    std::string capitals = path, slashes = path, shortName(size_t(shortLength) * 3, '\0');
    // Only ASCII letters change, which leaves the bytes of longer UTF-8 characters intact.
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (char& c : slashes)
        if (c == '\\') c = '/';
    shortName.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, shortForm, int(shortLength), shortName.data(),
                                                 int(shortName.size()), nullptr, nullptr)));
    std::vector<OtherName> names{
        {"in capitals", capitals},
        {"through a folder and back", folder + "\\sub\\..\\" + name},
        {"with forward slashes", slashes},
        {"by its short form", shortName},
        {"by a second link", linked},
    };
    // The drive is taken to name this same folder; that is not checked here.
    if (!drive.name().empty()) names.push_back({"through another drive letter", drive.name() + "\\" + name});
    return names;
}

} // namespace helioscribe::testing
