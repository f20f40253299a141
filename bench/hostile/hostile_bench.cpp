// What refusing a hostile file costs when a program loads it: the files of
// hostile_files.h's boundFiles() (under 1 MiB each, their chunks, strips or
// tiles junk sized at their coding's largest ratio, or DWA chunks whose own
// sizes do not fit them, each claiming a gigabyte and more), its
// jpegScanFiles() (junk at a bit a block), soundFirstChunkFiles() (OpenEXR
// junk after a sound first chunk), implausibleFiles() (Radiance and BMP
// files claiming more than they could plausibly hold or lacking their data),
// soundThenJunkFiles() (a TIFF Deflate strip sound and then junk),
// unboundedCodingFiles() (JPEG scans that break JPEG's progression,
// arithmetic coding past what it plausibly holds, whatever lies around its
// scans or among their zeros, BMP codings the reader does not decode or
// padded before or after their codes) and plausibleFiles() (tiny ones
// claiming as much as passes, which load), loaded one by one through the
// core's load action, the editor's and the programs' loader. Each load runs in a process of its own (this program again), so
// that its peak is its own: the time from the action's start to its end,
// and the peak working set and peak commit above the process's own before
// the load.
//
//   hostile_bench.exe FOLDER [TIMEOUT [NAMES]]
//       writes the files into FOLDER and loads each, a process at a time,
//       ended after TIMEOUT seconds (600 by default); with NAMES, only the
//       files whose names hold one of its comma-separated parts
//   hostile_bench.exe --load FILE
//       loads FILE in this process
//
// One line a file:
//   refuse <file> <bytes> seconds <s> peak-MB <n> commit-MB <n> <refused: text | loaded>

#include "hostile_files.h"

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

PROCESS_MEMORY_COUNTERS counters() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory;
}

double megabytes(size_t peak, size_t before) { return peak > before ? double(peak - before) / 1e6 : 0.0; }

int load(const std::string& path) {
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* table =
        registeredTable<hssdk::ImageLoadActionServices>("hssdk::ImageLoadAction");
    if (!table) return 1;
    const PROCESS_MEMORY_COUNTERS before = counters();
    const auto start = std::chrono::steady_clock::now();
    void* action = table->addRef(table->create(path.c_str(), nullptr, nullptr));
    table->execute(action);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const PROCESS_MEMORY_COUNTERS after = counters();
    const std::string outcome =
        table->isFailed(action) ? std::string("refused: ") + table->getErrorMessage(action) : "loaded";
    table->release(action);
    WIN32_FILE_ATTRIBUTE_DATA file{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &file);
    const size_t slash = path.find_last_of("\\/");
    std::printf("refuse %s %lu seconds %.3f peak-MB %.1f commit-MB %.1f %s\n",
                path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), file.nFileSizeLow, seconds,
                megabytes(after.PeakWorkingSetSize, before.WorkingSetSize),
                megabytes(after.PeakPagefileUsage, before.PagefileUsage), outcome.c_str());
    std::fflush(stdout);
    registry.unloadAll();
    return 0;
}

// Runs this program on one file and waits for it.
bool loadApart(const std::string& path, DWORD timeoutSeconds) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = "\"" + std::string(self) + "\" --load \"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return false;
    const bool ended = WaitForSingleObject(process.hProcess, timeoutSeconds * 1000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load") return load(argv[2]);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: hostile_bench FOLDER [TIMEOUT [NAMES]] | --load FILE\n");
        return 2;
    }
    const DWORD timeout = argc >= 3 ? DWORD(std::atoi(argv[2])) : 600;
    const std::string names = argc == 4 ? argv[3] : "";
    auto chosen = [&names](const std::string& name) {
        if (names.empty()) return true;
        for (size_t at = 0; at <= names.size();) {
            const size_t comma = std::min(names.find(',', at), names.size());
            const std::string part = names.substr(at, comma - at);
            if (!part.empty() && name.find(part) != std::string::npos) return true;
            at = comma + 1;
        }
        return false;
    };
    std::vector<hostile::File> files = hostile::boundFiles();
    for (auto* more : {hostile::jpegScanFiles, hostile::soundFirstChunkFiles, hostile::implausibleFiles,
                       hostile::soundThenJunkFiles,
                       hostile::unboundedCodingFiles, hostile::plausibleFiles})
        for (hostile::File& file : more()) files.push_back(std::move(file));
    for (const hostile::File& file : files) {
        if (!chosen(file.name)) continue;
        const std::string path = std::string(argv[1]) + "\\" + file.name;
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "can't write %s\n", path.c_str());
                return 1;
            }
        }
        if (!loadApart(path, timeout)) {
            std::printf("refuse %s %zu seconds over %lu (ended)\n", file.name.c_str(), file.bytes.size(), timeout);
            std::fflush(stdout);
        }
        DeleteFileA(path.c_str());
    }
    return 0;
}
