// A stand-in HDRShop plug-in executable for the tests, copied under several
// names into test plug-in folders.
//
// " --help": prints the side file beside the copy (its path with ".help" in
// place of ".exe") byte for byte and exits with 0. Lines at the top of the
// side file steer the run and are not printed: "@exit N" exits with N,
// "@hang" sleeps ten minutes first (long past any time limit of a test).
// A missing side file prints nothing.
//
// Any other run: "in.pfm out.pfm [/gain:g] [/exit:n] [...]": prints each
// argument on a line of its own ("argument i: text"), reads the little-endian
// PFM in.pfm, writes its samples times g (default 1) as out.pfm and exits
// with n (default 0); a file it cannot read or write ends it with -3 and a
// line on standard error.

#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string readAll(const std::wstring& path, bool& found) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    found = file != nullptr;
    if (!file) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

int help() {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring side(module, length);
    side = side.substr(0, side.size() - 4) + L".help";
    bool found = false;
    std::string text = readAll(side, found);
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

int run(const std::vector<std::wstring>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) std::printf("argument %u: %s\n", unsigned(i), utf8(arguments[i].c_str()).c_str());
    std::fflush(stdout);
    if (arguments.size() < 3) return fail("input and output files expected");
    float gain = 1.0f;
    int exitCode = 0;
    for (size_t i = 3; i < arguments.size(); ++i) {
        const std::string argument = utf8(arguments[i].c_str());
        if (argument.rfind("/gain:", 0) == 0) gain = float(std::atof(argument.c_str() + 6));
        if (argument.rfind("/exit:", 0) == 0) exitCode = std::atoi(argument.c_str() + 6);
    }
    bool found = false;
    std::string image = readAll(arguments[1], found);
    if (!found) return fail("cannot read " + utf8(arguments[1].c_str()));
    if (!scalePfm(image, gain)) return fail("not a little-endian PFM: " + utf8(arguments[1].c_str()));
    FILE* out = _wfopen(arguments[2].c_str(), L"wb");
    if (!out) return fail("cannot write " + utf8(arguments[2].c_str()));
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) return fail("cannot write " + utf8(arguments[2].c_str()));
    return exitCode;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(list, list + count);
    LocalFree(list);
    if (arguments.size() == 2 && arguments[1] == L"--help") return help();
    return run(arguments);
}
