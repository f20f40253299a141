// Loading a large float TIFF through the core's load action, next to a plain
// read of the same file's bytes. The image is written once through the save
// action (a float grey image of the given size, 50 megapixels by default),
// then each round times: the plain read (through one reused 1 MiB block),
// the same read into a fresh block of the file's size (what filling new
// memory of the image's size costs on this machine), the load into an
// in-memory source buffer, and the load with HELIO_MAX_BUFFER_MEM_USAGE=0 (a
// spill-file source, whose dynamic range is gathered during the read).
//
//   load_bench.exe [width height [rounds [format [channels]]]]
//   load_bench.exe --file FILE [rounds]
//   load_bench.exe --write FILE width height format channels
//
// format: tif (uncompressed, the default), tif-lzw, tif-deflate, exr-none,
// exr-zips, exr-zip, exr-piz, exr-pxr24 or hdr (Radiance, run-length
// coded); channels: 1 (grey, the default) or 3 (RGB). The compressed ones
// hold the benchmarks' smooth picture with noise, so that they compress as
// a photograph does. --file loads a file other writers made (a JPEG, an
// OpenEXR file in DWAB), the same way; --write only writes the picture, for
// another writer to code it again.

#include "SmoothPicture.h"

#include "ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Environment.h"
#include "hssdk/File.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file formats, by the extension and the compression tag (259) saved.
struct Format {
    const char* name;
    const char* extension;
    int compression; // 0: the format's default
};
const Format formats[] = {
    {"tif", "tif", 1},         {"tif-lzw", "tif", 5},     {"tif-deflate", "tif", 8},   {"exr-none", "exr", 1},
    {"exr-zips", "exr", 32950}, {"exr-zip", "exr", 32946}, {"exr-piz", "exr", 32951}, {"exr-pxr24", "exr", 32952},
    {"hdr", "hdr", 0},
};

bool writeImage(const hssdk::ImageSaveActionServices& save, const std::string& path, int32_t width, int32_t height,
                const Format& format, int channels) {
    hssdk::ImageBuffer buffer(width, height, uint32_t(channels), 32, 3, channels == 1 ? 1 : 2, "source", nullptr, 0);
    if (!buffer.handle) {
        std::fprintf(stderr, "no memory for a %d x %d image\n", width, height);
        return false;
    }
    const bool smooth = format.compression != 1;
    bench::SmoothRows smoothRows(width, height, size_t(channels), 32);
    std::vector<float> row(size_t(width) * size_t(channels), 0.0f);
    for (int32_t y = 0; y < height; ++y) {
        if (smooth)
            std::memcpy(row.data(), smoothRows.row(y), row.size() * sizeof(float));
        else
            for (size_t i = 0; i < row.size(); ++i) row[i] = 0.001f + float((int32_t(i) * 7 + y * 13) % 1000);
        hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    }
    hssdk::ImageLayer layer;
    layer.addBuffer(buffer, "RGB");
    hssdk::Image image;
    image.addLayer(layer);
    hssdk::ImageSaveOptions options;
    hssdk::ImageDirectory directory;
    if (channels == 1) {
        directory.addEntry(258, hssdk::entryShort, 1, 32);
        directory.addEntry(339, hssdk::entryShort, 1, 3);
    } else {
        directory.addEntry(258, hssdk::entryShort, 3, 32, 32, 32);
        directory.addEntry(339, hssdk::entryShort, 3, 3, 3, 3);
    }
    directory.addEntry(262, hssdk::entryShort, 1, channels == 1 ? 1 : 2);
    directory.addEntry(259, hssdk::entryShort, 1, format.compression);
    options.setDirectory("image", directory);
    void* action = save.addRef(save.create(image.handle, nullptr, nullptr, path.c_str(), format.extension,
                                           options.handle, nullptr, nullptr, nullptr, nullptr));
    save.execute(action);
    const bool ok = !save.isFailed(action);
    if (!ok) std::fprintf(stderr, "save failed: %s\n", save.getErrorMessage(action));
    save.release(action);
    return ok;
}

// Reads the whole file in 1 MiB steps, into one reused block or, with
// `fresh`, one after the other into a new block of the file's size.
double plainRead(const std::string& path, bool fresh) {
    const auto start = std::chrono::steady_clock::now();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    const size_t step = size_t(1) << 20;
    std::vector<char> chunk(step);
    char* block = fresh ? static_cast<char*>(VirtualAlloc(nullptr, size_t(size.QuadPart) + step,
                                                          MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
                        : nullptr;
    char* to = block ? block : chunk.data();
    DWORD got = 0;
    volatile char sink = 0;
    while (ReadFile(file, to, DWORD(step), &got, nullptr) && got) {
        sink = sink + to[got - 1];
        if (block) to += got;
    }
    CloseHandle(file);
    const double elapsed = seconds(start);
    if (block) VirtualFree(block, 0, MEM_RELEASE);
    return elapsed;
}

// The seconds of one load; `failed`, when given, says whether it failed.
double load(const hssdk::ImageLoadActionServices& table, const std::string& path, bool* failed = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    void* action = table.addRef(table.create(path.c_str(), nullptr, nullptr));
    table.execute(action);
    const double elapsed = seconds(start);
    const bool refused = table.isFailed(action);
    if (refused) std::fprintf(stderr, "load failed: %s\n", table.getErrorMessage(action));
    if (failed) *failed = refused;
    table.release(action);
    return elapsed;
}

// Loads a file the rounds' times, the plain read of its bytes beside.
int loadFile(const std::string& path, int rounds) {
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* loadTable =
        registeredTable<hssdk::ImageLoadActionServices>("hssdk::ImageLoadAction");
    if (!loadTable) return 1;
    for (int round = 0; round < rounds; ++round) {
        const double plain = plainRead(path, false);
        bool failed = false;
        const double standard = load(*loadTable, path, &failed);
        // A load that failed has no time: the file was not loaded.
        if (failed) {
            std::printf("round %d: plain read %.3f s; standard load failed\n", round + 1, plain);
            continue;
        }
        std::printf("round %d: plain read %.3f s; standard load %.3f s (%.2fx plain)\n", round + 1, plain, standard,
                    standard / plain);
    }
    registry.unloadAll();
    return 0;
}

// The format of that name with a channel count it can write; null, and said
// on stderr, when either is not one of them.
const Format* chosenFormat(const char* name, int channels) {
    const Format* format = nullptr;
    for (const Format& each : formats)
        if (std::strcmp(each.name, name) == 0) format = &each;
    if (!format) std::fprintf(stderr, "unknown format %s\n", name);
    else if (channels != 1 && channels != 3) std::fprintf(stderr, "1 or 3 channels, not %d\n", channels);
    else return format;
    return nullptr;
}

// Writes the picture alone.
int writeFile(const std::string& path, int32_t width, int32_t height, const char* name, int channels) {
    const Format* format = chosenFormat(name, channels);
    if (!format) return 1;
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* saveTable =
        registeredTable<hssdk::ImageSaveActionServices>("hssdk::ImageSaveAction");
    const bool written = saveTable && writeImage(*saveTable, path, width, height, *format, channels);
    registry.unloadAll();
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--file") == 0) return loadFile(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
    if (argc == 7 && std::strcmp(argv[1], "--write") == 0)
        return writeFile(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atoi(argv[6]));
    const int32_t width = argc > 2 ? std::atoi(argv[1]) : 8660;
    const int32_t height = argc > 2 ? std::atoi(argv[2]) : 5774;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int channels = argc > 5 ? std::atoi(argv[5]) : 1;
    const Format* format = chosenFormat(argc > 4 ? argv[4] : formats[0].name, channels);
    if (!format) return 1;
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* loadTable =
        registeredTable<hssdk::ImageLoadActionServices>("hssdk::ImageLoadAction");
    const auto* saveTable =
        registeredTable<hssdk::ImageSaveActionServices>("hssdk::ImageSaveAction");
    const std::string path =
        hssdk::File::join(hssdk::File::getTempPath(), std::string("helio_load_bench.") + format->extension);
    if (!loadTable || !saveTable || !writeImage(*saveTable, path, width, height, *format, channels)) return 1;
    WIN32_FILE_ATTRIBUTE_DATA written{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &written);
    std::printf("%d x %d float %s %s (%.1f megapixels, %.1f MB)\n", width, height, channels == 1 ? "grey" : "RGB",
                format->name, double(width) * height / 1e6,
                double(uint64_t(written.nFileSizeHigh) << 32 | written.nFileSizeLow) / 1e6);
    for (int round = 0; round < rounds; ++round) {
        // The core reads the setting from the C runtime's environment,
        // which SetEnvironmentVariable does not reach.
        const double plain = plainRead(path, false);
        const double fresh = plainRead(path, true);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
        const double standard = load(*loadTable, path);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=0");
        const double mapped = load(*loadTable, path);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
        std::printf("round %d: plain read %.3f s, into fresh memory %.3f s; standard load %.3f s (%.2fx plain, "
                    "%.2fx fresh), memory-mapped load %.3f s (%.2fx plain)\n",
                    round + 1, plain, fresh, standard, standard / plain, standard / fresh, mapped, mapped / plain);
    }
    hssdk::File::remove(path);
    registry.unloadAll();
    return 0;
}
