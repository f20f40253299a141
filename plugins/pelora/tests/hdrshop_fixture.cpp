// A stand-in HDRShop plug-in executable for the tests, copied under several
// names into test plug-in folders.
//
// " --help": prints the side file beside the copy (its path with ".help" in
// place of ".exe") byte for byte and exits with 0. Lines at the top of the
// side file steer the run and are not printed: "@exit N" exits with N,
// "@hang" sleeps ten minutes first (long past any time limit of a test).
// A missing side file prints nothing.
//
// Any other run: "in.pfm out.pfm [/gain:g] [/exit:n] [/hang:1] [/delay:ms] [/helper:1] [/rewrite:k]
// [/release:name] [...]":
// prints each argument on a line of its own ("argument i: text"), reads the
// little-endian PFM in.pfm, writes its samples times g (default 1) as
// out.pfm and exits with n (default 0); a file it cannot read or write ends
// it with -3 and a line on standard error. "/hang:1" never ends after the
// arguments; "/delay:ms" waits that long before it reads; "/helper:1"
// starts a copy of itself first that holds its output and sleeps ten
// minutes ("--sleep"). "/rewrite:k" starts, once out.pfm is written, a copy
// of itself that holds its output too and, once this program ended and
// the event named by "/release:name" is set (a minute at most; at once
// without a name), writes out.pfm again with ten times its samples
// ("--rewrite"): by its name (k = 1), or (k = 2) through a handle open for
// writing, and sharing everything, since before this program ended.
//
// As the plug-in programs it stands for, it takes its arguments and opens
// its files in the ANSI code page: a path of characters the code page
// lacks, or one of MAX_PATH characters or more, cannot be opened.

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/StartProcess.h"

#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using helioscribe::system::wideToUtf8;
using helioscribe::testing::readFileBytes;

namespace {

int help() {
    wchar_t module[MAX_PATH];
    const std::string path = wideToUtf8(std::wstring(module, GetModuleFileNameW(nullptr, module, MAX_PATH)));
    std::string text = readFileBytes(path.substr(0, path.size() - 4) + ".help");
    int exitCode = 0;
    while (text.rfind("@", 0) == 0) {
        const size_t end = text.find('\n');
        const std::string directive = text.substr(0, end);
        if (directive.rfind("@exit ", 0) == 0) exitCode = std::atoi(directive.c_str() + 6);
        if (directive.rfind("@hang", 0) == 0) Sleep(600000);
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return exitCode;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "hdrshop fixture: %s\n", what.c_str());
    return -3;
}

// Scales the samples of a little-endian PFM; false when it is not one.
bool scalePfm(std::string& bytes, float gain) {
    // Header: "PF" or "Pf", width, height, scale, each ended by one blank or line end.
    size_t pos = 0;
    std::string fields[4];
    for (std::string& field : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) field += bytes[pos++];
        if (pos >= bytes.size()) return false;
    }
    ++pos;
    const int channels = fields[0] == "PF" ? 3 : fields[0] == "Pf" ? 1 : 0;
    const long long count = std::atoll(fields[1].c_str()) * std::atoll(fields[2].c_str()) * channels;
    if (channels == 0 || std::atof(fields[3].c_str()) >= 0 || count <= 0 ||
        bytes.size() - pos != static_cast<size_t>(count) * sizeof(float))
        return false;
    for (long long i = 0; i < count; ++i) {
        float sample;
        std::memcpy(&sample, bytes.data() + pos + i * sizeof(float), sizeof sample);
        sample *= gain;
        std::memcpy(bytes.data() + pos + i * sizeof(float), &sample, sizeof sample);
    }
    return true;
}

// The whole file, through the ANSI name; false when it cannot be read.
bool readAnsi(const std::string& path, std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return true;
}

bool writeAnsi(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The rewrite of "/rewrite:k": waits for the program given by the handle to
// end and for the release (a named event, "-" for none), then writes the
// file with ten times its samples, through the open handle given or,
// without one, by its name.
int rewrite(HANDLE program, HANDLE file, const std::string& release, const std::string& path) {
    WaitForSingleObject(program, 60000);
    if (release != "-")
        if (HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, release.c_str())) {
            WaitForSingleObject(event, 60000);
            CloseHandle(event);
        }
    std::string image;
    if (!file) {
        if (readAnsi(path, image) && scalePfm(image, 10.0f)) writeAnsi(path, image);
        return 0;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) image.append(buffer, got);
    if (!scalePfm(image, 10.0f)) return 0;
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, image.data(), DWORD(image.size()), &written, nullptr);
    return 0;
}

// Starts the rewrite of the output (the ANSI path) as a copy of this program
// that inherits its output handles, this program's handle and, for k = 2,
// a handle of the output open for writing; it waits for the release named
// (empty: none).
void startRewrite(int k, const std::string& release, const std::string& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);
    HANDLE file = k == 2 ? CreateFileA(output.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                                       0, nullptr)
                         : nullptr;
    if (file == INVALID_HANDLE_VALUE) file = nullptr;
    wchar_t module[MAX_PATH];
    const std::wstring program(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    std::wstring path(output.size() + 1, L'\0');
    path.resize(MultiByteToWideChar(CP_ACP, 0, output.c_str(), int(output.size()), path.data(), int(path.size())));
    const std::string releaseName = release.empty() ? "-" : release;
    helioscribe::testing::startSharingOutput(L"\"" + program + L"\" --rewrite " +
                                             std::to_wstring(reinterpret_cast<uintptr_t>(self)) + L" " +
                                             std::to_wstring(reinterpret_cast<uintptr_t>(file)) + L" \"" +
                                             std::wstring(releaseName.begin(), releaseName.end()) + L"\" \"" + path +
                                             L"\"");
}

int run(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) std::printf("argument %u: %s\n", unsigned(i), arguments[i].c_str());
    std::fflush(stdout);
    if (arguments.size() < 3) return fail("input and output files expected");
    float gain = 1.0f;
    int exitCode = 0;
    int rewriteKind = 0;
    std::string release;
    for (size_t i = 3; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("/gain:", 0) == 0) gain = float(std::atof(argument.c_str() + 6));
        if (argument.rfind("/exit:", 0) == 0) exitCode = std::atoi(argument.c_str() + 6);
        if (argument == "/hang:1") Sleep(INFINITE);
        if (argument.rfind("/delay:", 0) == 0) Sleep(DWORD(std::atoi(argument.c_str() + 7)));
        if (argument.rfind("/rewrite:", 0) == 0) rewriteKind = std::atoi(argument.c_str() + 9);
        if (argument.rfind("/release:", 0) == 0) release = argument.substr(9);
        if (argument == "/helper:1") {
            wchar_t module[MAX_PATH];
            const std::wstring self(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
            helioscribe::testing::startSharingOutput(L"\"" + self + L"\" --sleep");
        }
    }
    std::string image;
    if (!readAnsi(arguments[1], image) || !scalePfm(image, gain))
        return fail("cannot read a little-endian PFM from " + arguments[1]);
    if (!writeAnsi(arguments[2], image)) return fail("cannot write " + arguments[2]);
    if (rewriteKind) startRewrite(rewriteKind, release, arguments[2]);
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv, argv + argc);
        if (arguments.size() == 2 && arguments[1] == "--help") return help();
        if (arguments.size() == 2 && arguments[1] == "--sleep") {
            Sleep(600000);
            return 0;
        }
        if (arguments.size() == 6 && arguments[1] == "--rewrite")
            return rewrite(reinterpret_cast<HANDLE>(std::strtoull(arguments[2].c_str(), nullptr, 10)),
                           reinterpret_cast<HANDLE>(std::strtoull(arguments[3].c_str(), nullptr, 10)), arguments[4],
                           arguments[5]);
        return run(arguments);
    } catch (const std::exception& failure) {
        return fail(failure.what());
    } catch (...) {
        return fail("failed with an exception of an unknown kind");
    }
}
