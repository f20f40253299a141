// Opening framework resource files (".rb") whose group table claims the
// whole file for every group: size / 16 groups, each naming a directory as
// large as the file. Prints the time to open each size.
//
//     resource_file_bench.exe

#include "tyx/TyxFileResource.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void put(std::vector<char>& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(uint32_t(value) >> (8 * i));
}

// "TRC" little-endian, no types, then groups that each claim offset 0 and
// the file's size until the file is full.
std::vector<char> overlappingGroups(size_t size) {
    std::vector<char> bytes(size, 0);
    bytes[0] = 'T';
    bytes[1] = 'R';
    bytes[2] = 'C';
    bytes[3] = 1;
    put(bytes, 4, 0);
    int32_t groups = int32_t((size - 12) / 16);
    put(bytes, 8, groups);
    for (int32_t g = 0; g < groups; ++g) {
        size_t at = 12 + size_t(g) * 16;
        put(bytes, at, 1000);
        put(bytes, at + 4, 0);
        put(bytes, at + 8, 0);
        put(bytes, at + 12, int32_t(size));
    }
    return bytes;
}

} // namespace

int main() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"resource_file_bench_" + std::to_wstring(GetCurrentProcessId()) + L".rb";
    std::string narrow(path.begin(), path.end());
    std::printf("%10s %10s %12s\n", "file (KB)", "groups", "open (s)");
    for (size_t kilobytes : {128, 256, 512, 1024}) {
        std::vector<char> bytes = overlappingGroups(kilobytes * 1024);
        std::FILE* file = _wfopen(path.c_str(), L"wb");
        if (!file) {
            std::fprintf(stderr, "can't write %s\n", narrow.c_str());
            return 1;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        auto start = std::chrono::steady_clock::now();
        {
            tyx::TyxFileResource resource(narrow.c_str());
            std::printf("%10zu %10zu %12.3f %s\n", kilobytes, (bytes.size() - 12) / 16,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                        resource.GetFile() ? "opened" : "refused");
        }
        std::fflush(stdout);
    }
    DeleteFileW(path.c_str());
    return 0;
}
