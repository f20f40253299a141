// Writing and restoring saved document states: a BackupAction writes an RGB
// image of 8, 16 or 32 bits per sample into its scratch TIFF file and reads
// it back, next to a plain fwrite of the same bytes, row by row, into a file
// of the same folder and one fread of that file into new memory. Each line
// gives the best and the worst of the rounds in MB/s (10^6 bytes of pixels
// per second). The last backup file of each
// layout is copied to <folder>\backup-<bits>.tif for run.sh, which times
// tiffcp on it.
//
//   backup_bench.exe folder [megapixels [rounds]]

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/App.h"
#include "hssdk/File.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ServiceBinding.h"

#include "app/AppServices.h"
#include "app/Program.h"
#include "helioscribe/system/NamingService.h"
#include "document/BackupAction.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

hssdk::ImageDocState makeState(int32_t width, int32_t height, int bits) {
    const uint32_t format = bits == 32 ? 3 : 1;
    hssdk::ImageBuffer buffer(width, height, 3, uint64_t(bits), format, 2, "source", nullptr, 0);
    if (!buffer.handle) return hssdk::ImageDocState(nullptr);
    std::vector<unsigned char> row(hssdk::imageBufferServices->getBytesPerRow(buffer.handle));
    for (int32_t y = 0; y < height; ++y) {
        for (size_t k = 0; k < row.size(); ++k) row[k] = static_cast<unsigned char>((k * 7 + size_t(y) * 13) & 0x3F);
        hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    }
    hssdk::ImageLayer layer;
    layer.addBuffer(buffer);
    hssdk::Image image;
    image.addLayer(layer);
    hssdk::ImageDirectory directory;
    directory.addEntry(256, width > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, width);
    directory.addEntry(257, height > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, height);
    directory.addEntry(258, hssdk::entryShort, 3, bits, bits, bits);
    directory.addEntry(339, hssdk::entryShort, 3, int(format), int(format), int(format));
    directory.addEntry(262, hssdk::entryShort, 1, 2);
    hssdk::ImageDocState state;
    hssdk::imageDocStateServices->setImage(state.handle, image.handle);
    hssdk::imageDocStateServices->setDirectory(state.handle, directory.handle);
    return state;
}

// The same bytes with fwrite, one row at a time, as the backup reads them,
// then read back with one fread into new memory of their size, as a restore
// fills a new buffer: the seconds of each.
struct PlainTimes {
    double write = 0, read = 0;
};

PlainTimes plainCopy(const hssdk::ImageDocState& state, const std::string& path) {
    void* image = hssdk::imageDocStateServices->getImage(state.handle);
    const hssdk::Image client(image);
    const hssdk::ImageBuffer buffer = client.getLayer(0).getBuffer(0);
    const hssdk::ImageBufferServices& s = *hssdk::imageBufferServices;
    const int32_t width = s.getWidth(buffer.handle), height = s.getHeight(buffer.handle);
    std::vector<unsigned char> row(s.getBytesPerRow(buffer.handle));
    PlainTimes times;
    auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return times;
    for (int32_t y = 0; y < height; ++y) {
        s.read(buffer.handle, 0, y, width, 1, row.data(), 0);
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
    times.write = seconds(start);
    start = std::chrono::steady_clock::now();
    file = std::fopen(path.c_str(), "rb");
    if (file) {
        const size_t bytes = row.size() * size_t(height);
        std::unique_ptr<unsigned char[]> memory(new unsigned char[bytes]);
        const size_t got = std::fread(memory.get(), 1, bytes, file);
        std::fclose(file);
        if (got == bytes) times.read = seconds(start);
    }
    hssdk::File::remove(path);
    return times;
}

struct Range {
    double best = 0, worst = 1e300;
    void add(double rate) {
        best = std::max(best, rate);
        worst = std::min(worst, rate);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: backup_bench folder [megapixels [rounds]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double megapixels = argc > 2 ? std::atof(argv[2]) : 24.0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // As the editor starts: its application table gives way to the core's
    // and takes its entries.
    helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
    names->remove("hssdk::App");
    names->remove("hssdk::ImageUtil");
    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    mergeAppServices(editorAppServices, *static_cast<hssdk::AppServices*>(names->lookup("hssdk::App")));
    hssdk::bindServices();
    hssdk::bindThreadServices();
    imageFormats().scan();
    hssdk::App::getSystemProperties().setString("user.temp", folder.c_str());

    // A 3:2 frame of the size asked for.
    const int32_t width = int32_t(std::sqrt(megapixels * 1e6 * 1.5));
    const int32_t height = int32_t(megapixels * 1e6 / width);
    std::printf("%d x %d RGB (%.1f MP), %d rounds, MB/s best / worst\n", width, height, width * double(height) / 1e6,
                rounds);
    std::printf("%-6s %-17s %-17s %-17s %-17s\n", "bits", "backup write", "backup restore", "fwrite", "fread");
    for (const int bits : {8, 16, 32}) {
        const hssdk::ImageDocState state = makeState(width, height, bits);
        if (!state.handle) {
            std::printf("%-6d no memory for the image\n", bits);
            continue;
        }
        const double megabytes = double(width) * height * 3 * (bits / 8) / 1e6;
        Range write, restore, plain, plainRead;
        for (int r = 0; r < rounds; ++r) {
            BackupAction backup(state, "", false, nullptr);
            auto start = std::chrono::steady_clock::now();
            backup.run();
            write.add(megabytes / seconds(start));
            start = std::chrono::steady_clock::now();
            backup.restore(nullptr);
            restore.add(megabytes / seconds(start));
            const PlainTimes times = plainCopy(state, folder + "\\plain.raw");
            plain.add(megabytes / times.write);
            if (times.read > 0) plainRead.add(megabytes / times.read);
            if (r == rounds - 1) CopyFileA(backup.fileName.c_str(), (folder + "\\backup-" + std::to_string(bits) + ".tif").c_str(), FALSE);
        }
        std::printf("%-6d %7.0f / %-7.0f %7.0f / %-7.0f %7.0f / %-7.0f %7.0f / %-7.0f\n", bits, write.best, write.worst,
                    restore.best, restore.worst, plain.best, plain.worst, plainRead.best, plainRead.worst);
    }
    registry.unloadAll();
    return 0;
}
