#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <vector>

namespace helioscribe::testing {
namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void removeTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(full);
            } else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

std::atomic<int> counter{0};

} // namespace

TempFolder::TempFolder() {
    wchar_t tmp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    if (n == 0) throw std::runtime_error("TempFolder: no temporary directory");
    std::wstring base(tmp, n);
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    // A name of eight letters ("H" and seven hex digits of the process and a
    // count) is its own short name. A longer one is given a short name made
    // from its first letters and a hash, which Wine does not keep unique:
    // with the folders of every test running side by side in the temporary
    // directory two of them can take one short name, and the short form of
    // a path through the other one then names no file.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[16];
        swprintf(name, 16, L"\\H%07X",
                 unsigned(((GetCurrentProcessId() & 0xFFFF) << 12) | (unsigned(counter.fetch_add(1)) & 0xFFF)));
        std::wstring candidate = base + name;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = narrow(candidate);
            return;
        }
    }
    throw std::runtime_error("TempFolder: cannot create a folder");
}

TempFolder::~TempFolder() {
    if (!path_.empty()) removeTree(widen(path_));
}

std::string TempFolder::file(const std::string& name) const { return path_ + "\\" + name; }

void TempFolder::write(const std::string& name, const std::string& bytes) const {
    FILE* f = _wfopen(widen(file(name)).c_str(), L"wb");
    if (!f) throw std::runtime_error("TempFolder: cannot write " + name);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string TempFolder::read(const std::string& name) const {
    FILE* f = _wfopen(widen(file(name)).c_str(), L"rb");
    if (!f) throw std::runtime_error("TempFolder: cannot read " + name);
    std::string out;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    fclose(f);
    return out;
}

std::string executableDirectory() {
    std::vector<wchar_t> buf(32768);
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    std::wstring p(buf.data(), n);
    auto cut = p.find_last_of(L"\\/");
    return narrow(cut == std::wstring::npos ? std::wstring() : p.substr(0, cut));
}

} // namespace helioscribe::testing
