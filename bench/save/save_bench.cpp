// Saving through the core's save action as the editor does: every format,
// sample type and compression its save dialogs offer, written over an
// existing file (a scratch file beside it that replaces it at the end),
// timing only the action's execute. The images are made once per size and
// sample type: a smooth picture with some noise, 6000 x 4000 and
// 1224 x 816 pixels of three channels, and 64 x 48 ("0.003"), where the
// time is a save's own work around the coding. Their samples are also written raw
// (row after row, channels interleaved, native byte order) for run.sh's
// reference writers, which so write the very same samples.
//
//   save_bench.exe FOLDER [runs] [sizes] [filter]
//
// runs: saves of each case, the best counted (3); sizes: "24", "1",
// "0.003" or several with commas ("24,1", the default), or alone "bands"
// or "jpeg" (below); filter: only cases whose "format compression bits"
// text contains it. One line a case:
//   ours <mp> <format> <compression> <bits> <best seconds> <file bytes> cpu <seconds>
// the last the processor time of the best save on all its threads.
// and a line "samples <mp> <bits> <width> <height> <raw file>" for each
// image made.
//
// PNG is also saved from other pictures at 24 and 1 MP, 8 and 16 bits, as
// cases "png <picture> <bits>": "gradient" (red across, green down, blue
// 0), "sawtooth" (the gradient, blue x modulo 256 in 8-bit steps) and
// "photo", a photograph whose samples run.sh leaves in the folder as
// photo-<mp>-<bits>.raw (skipped when it did not). The synthetic ones are
// written raw as gradient-<mp>-<bits>.raw and sawtooth-<mp>-<bits>.raw;
// a line "picture <mp> <picture> <bits> <width> <height> <raw file>" for
// each.
//
// Size "bands": one JPEG save (quality 90) of a 30000 x 15000 RGB picture,
// the memory the save took above what the process held before it, sampled
// every 5 ms:
//   bands jpg <width> <height> threads <n> seconds <s> peak-MB <mb> picture-MB <mb>
// threads: the coding threads' count (HELIO_CODING_THREADS or the
// processors', at most 16).
//
// Size "jpeg": the pictures that FOLDER\jpeg-pictures.txt names (lines
// "<name> <width> <height>", 8-bit RGB samples in jpeg-<name>.raw) saved
// as JPEG at each quality of jpegCurve, once, into jpeg-<name>-<quality>.jpg
// for run.sh's comparison with cjpeg:
//   jpeg <name> <quality> <file bytes>

#include "SmoothPicture.h"

#include "helioscribe/hsimageiodlg/ExrDlg.h"
#include "helioscribe/hsimageiodlg/JpegDlg.h"
#include "helioscribe/hsimageiodlg/TiffDlg.h"
#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dlg = helioscribe::hsimageiodlg;

namespace {

struct Case {
    const char* format;      // extension
    const char* compression; // as the reference side names it
    int bits;                // the stored samples: 8, 16 (EXR: half) or 32
    std::function<void(hssdk::ImageSaveOptions&)> choose; // the save dialog's choice
};

int sourceBits(const Case& c) { return std::strcmp(c.format, "exr") == 0 ? 32 : c.bits; }

// The save options the editor starts from (its MakeSaveOptions): the
// document's layout; the dialog's choices go on top.
hssdk::ImageSaveOptions baseOptions(int bits) {
    hssdk::ImageSaveOptions options;
    hssdk::ImageDirectory directory;
    const int format = bits == 32 ? 3 : 1;
    directory.addEntry(277, hssdk::entryShort, 1, 3);
    directory.addEntry(258, hssdk::entryShort, 3, bits, bits, bits);
    directory.addEntry(339, hssdk::entryShort, 3, format, format, format);
    directory.addEntry(262, hssdk::entryShort, 1, 2);
    options.setDirectory("image", directory);
    options.setMode("w");
    return options;
}

std::vector<Case> cases(int jpegQuality) {
    std::vector<Case> all;
    const std::pair<const char*, int> exr[] = {{"none", 1},   {"rle", 2},   {"zips", 3}, {"zip", 4},
                                               {"piz", 5},    {"pxr24", 6}, {"b44", 7},  {"b44a", 8}};
    for (int bits : {16, 32})
        for (auto [name, index] : exr)
            all.push_back({"exr", name, bits, [index, bits](hssdk::ImageSaveOptions& options) {
                               dlg::ExrSaveSettings settings;
                               settings.compression = index - 1;
                               dlg::writeExrSettings(options, settings);
                               // The sample type a document keeps from the file it was opened from.
                               hssdk::ImageDirectory exr;
                               exr.addEntry(1, hssdk::entryShort, 1, bits == 16 ? 1 : 2);
                               options.setDirectory("exr", exr);
                           }});
    const std::pair<const char*, int32_t> tiff[] = {{"none", dlg::tiffNone}, {"zip", dlg::tiffZip},
                                                    {"packbits", dlg::tiffPackBits}};
    for (int bits : {8, 16, 32})
        for (auto [name, compression] : tiff)
            all.push_back({"tif", name, bits, [compression](hssdk::ImageSaveOptions& options) {
                               dlg::TiffSaveSettings settings = dlg::readTiffDefaults(options);
                               settings.compression = compression;
                               dlg::writeTiffSettings(options, settings);
                           }});
    all.push_back({"tif", "logluv", 32, [](hssdk::ImageSaveOptions& options) {
                       dlg::TiffSaveSettings settings = dlg::readTiffDefaults(options);
                       settings.compression = dlg::tiffLogLuv;
                       dlg::writeTiffSettings(options, settings);
                   }});
    for (int bits : {8, 16}) all.push_back({"png", "deflate", bits, nullptr});
    all.push_back({"jpg", "quality", 8, [jpegQuality](hssdk::ImageSaveOptions& options) {
                       dlg::JpegSaveSettings settings = dlg::readJpegSettings(options);
                       settings.quality = jpegQuality;
                       dlg::writeJpegSettings(options, settings);
                   }});
    all.push_back({"hdr", "rle", 32, nullptr});
    all.push_back({"pfm", "none", 32, nullptr});
    all.push_back({"bmp", "none", 8, nullptr});
    return all;
}

// The picture of a photograph (SmoothPicture.h); its samples go to the raw
// file too.
bool makeImage(hssdk::ImageBuffer& buffer, int32_t width, int32_t height, int bits, const std::string& raw) {
    FILE* out = std::fopen(raw.c_str(), "wb");
    if (!out) return false;
    bench::SmoothRows rows(width, height, 3, bits);
    const size_t samples = rows.samples();
    bool ok = true;
    for (int32_t y = 0; y < height && ok; ++y) {
        const void* row = rows.row(y);
        ok = hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row, 0) &&
             std::fwrite(row, size_t(bits / 8), samples, out) == samples;
    }
    return std::fclose(out) == 0 && ok;
}

// The processor time of the process so far: user and system.
double processorSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

// Seconds of the save action's execute (-1 when it failed), and the
// processor seconds it took on all threads in cpu.
double saveOnce(const hssdk::ImageSaveActionServices& save, hssdk::Image& image, const Case& c,
                const std::string& path, double& cpu) {
    hssdk::ImageSaveOptions options = baseOptions(sourceBits(c));
    if (c.choose) c.choose(options);
    void* action = save.addRef(save.create(image.handle, nullptr, nullptr, path.c_str(), c.format, options.handle,
                                           nullptr, nullptr, nullptr, nullptr));
    const double cpuBefore = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    save.execute(action);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = processorSeconds() - cpuBefore;
    const bool failed = save.isFailed(action);
    if (failed) std::fprintf(stderr, "save %s %s %d failed: %s\n", c.format, c.compression, c.bits,
                             save.getErrorMessage(action));
    save.release(action);
    return failed ? -1 : seconds;
}

// Makes a picture of another kind for PNG's cases, writing its samples raw
// too, or reads the photograph's raw samples; false when there are none.
bool makePicture(hssdk::ImageBuffer& buffer, const std::string& kind, int32_t width, int32_t height, int bits,
                 const std::string& raw) {
    const size_t samples = size_t(width) * 3;
    std::vector<uint16_t> words(samples);
    std::vector<uint8_t> bytes(samples);
    void* row = bits == 16 ? static_cast<void*>(words.data()) : static_cast<void*>(bytes.data());
    const bool photo = kind == "photo";
    FILE* file = std::fopen(raw.c_str(), photo ? "rb" : "wb");
    if (!file) return false;
    bool ok = true;
    const uint32_t top = bits == 16 ? 65535 : 255;
    for (int32_t y = 0; y < height && ok; ++y) {
        if (photo) {
            ok = std::fread(row, size_t(bits / 8), samples, file) == samples;
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t values[3] = {uint32_t(x) * top / uint32_t(width - 1),
                                            uint32_t(y) * top / uint32_t(height - 1),
                                            kind == "sawtooth" ? uint32_t(x % 256) * (top / 255) : 0};
                for (int c = 0; c < 3; ++c) {
                    if (bits == 16) words[size_t(x) * 3 + size_t(c)] = uint16_t(values[c]);
                    else bytes[size_t(x) * 3 + size_t(c)] = uint8_t(values[c]);
                }
            }
            ok = std::fwrite(row, size_t(bits / 8), samples, file) == samples;
        }
        ok = ok && hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row, 0);
    }
    return std::fclose(file) == 0 && ok;
}

// The process's working set in bytes.
uint64_t workingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// The working set's peak while it runs, sampled every 5 ms.
class PeakMemory {
public:
    PeakMemory()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), workingSet());
                  Sleep(5);
              }
          }) {}
    uint64_t stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return std::max(peak_.load(), workingSet());
    }
    ~PeakMemory() { stop(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> peak_{0};
    std::thread thread_;
};

// Size "bands": a large JPEG save's memory above the process's before it.
int bandsCase(const hssdk::ImageSaveActionServices& save, const std::string& folder, const Case& jpeg) {
    const int32_t width = 30000, height = 15000;
    hssdk::ImageBuffer buffer(width, height, 3, 8, 1, 1, "source", nullptr, 0);
    if (!buffer.handle) {
        std::fprintf(stderr, "no memory for a %d x %d image\n", width, height);
        return 1;
    }
    // A smooth picture with a little noise, made fast.
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t noise = 1;
    for (int32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            row[i] = uint8_t((i / 3 / 120 + size_t(y) / 60 + i % 3 * 50) % 200 + (noise >> 29));
        }
        hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    }
    hssdk::ImageLayer layer;
    layer.addBuffer(buffer, "RGB");
    hssdk::Image image;
    image.addLayer(layer);
    const std::string path = folder + "\\ours-bands.jpg";
    if (FILE* old = std::fopen(path.c_str(), "wb")) std::fclose(old);
    const char* forced = std::getenv("HELIO_CODING_THREADS");
    const unsigned threads =
        std::clamp(forced && std::atoi(forced) > 0 ? unsigned(std::atoi(forced)) : std::thread::hardware_concurrency(),
                   1u, 16u);
    const uint64_t before = workingSet();
    PeakMemory peak;
    double cpu = 0;
    const double seconds = saveOnce(save, image, jpeg, path, cpu);
    const uint64_t most = peak.stop();
    std::printf("bands jpg %d %d threads %u seconds %.3f peak-MB %.0f picture-MB %.0f\n", width, height, threads, seconds,
                double(most > before ? most - before : 0) / 1048576.0, double(width) * height * 3 / 1048576.0);
    std::remove(path.c_str());
    return seconds < 0 ? 1 : 0;
}

uint64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The qualities of size "jpeg": the range people save photographs at, the
// subsampled ones up to 90 and the full-resolution ones above.
constexpr int jpegCurve[] = {50, 60, 70, 75, 80, 85, 90, 92, 95, 98, 100};

// Size "jpeg": each picture of the list saved at every quality of jpegCurve.
int jpegCase(const hssdk::ImageSaveActionServices& save, const std::string& folder) {
    FILE* list = std::fopen((folder + "\\jpeg-pictures.txt").c_str(), "r");
    if (!list) {
        std::fprintf(stderr, "no jpeg-pictures.txt in %s\n", folder.c_str());
        return 1;
    }
    char name[256];
    int32_t width = 0, height = 0;
    int result = 0;
    while (std::fscanf(list, "%255s %d %d", name, &width, &height) == 3) {
        hssdk::ImageBuffer buffer(width, height, 3, 8, 1, 1, "source", nullptr, 0);
        const std::string raw = folder + "\\jpeg-" + name + ".raw";
        FILE* in = std::fopen(raw.c_str(), "rb");
        std::vector<uint8_t> row(size_t(width) * 3);
        bool ok = buffer.handle && in;
        for (int32_t y = 0; y < height && ok; ++y)
            ok = std::fread(row.data(), 1, row.size(), in) == row.size() &&
                 hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
        if (in) std::fclose(in);
        if (!ok) {
            std::fprintf(stderr, "can't read %s\n", raw.c_str());
            result = 1;
            continue;
        }
        hssdk::ImageLayer layer;
        layer.addBuffer(buffer, "RGB");
        hssdk::Image image;
        image.addLayer(layer);
        for (int quality : jpegCurve) {
            const Case c{"jpg", "quality", 8, [quality](hssdk::ImageSaveOptions& options) {
                             dlg::JpegSaveSettings settings = dlg::readJpegSettings(options);
                             settings.quality = quality;
                             dlg::writeJpegSettings(options, settings);
                         }};
            const std::string path = folder + "\\jpeg-" + name + "-" + std::to_string(quality) + ".jpg";
            double cpu = 0;
            if (saveOnce(save, image, c, path, cpu) < 0) {
                result = 1;
                continue;
            }
            std::printf("jpeg %s %d %llu\n", name, quality, (unsigned long long)fileSize(path));
            std::fflush(stdout);
        }
    }
    std::fclose(list);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_bench FOLDER [runs] [sizes] [filter]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string sizes = argc > 3 ? argv[3] : "24,1";
    const std::string filter = argc > 4 ? argv[4] : "";
    const int jpegQuality = 90;

    helioscribe::plugin::Registry registry;
    if (!loadImagePlugIns(registry)) return 1;
    const auto* save =
        registeredTable<hssdk::ImageSaveActionServices>("hssdk::ImageSaveAction");
    if (!save) return 1;
    std::printf("jpeg-quality %d\n", jpegQuality);
    const std::vector<Case> all = cases(jpegQuality);
    if (sizes == "jpeg") {
        const int result = jpegCase(*save, folder);
        registry.unloadAll();
        return result;
    }
    if (sizes == "bands") {
        const Case* jpeg = nullptr;
        for (const Case& c : all)
            if (std::strcmp(c.format, "jpg") == 0) jpeg = &c;
        const int result = bandsCase(*save, folder, *jpeg);
        registry.unloadAll();
        return result;
    }
    struct Size {
        const char* name;
        int32_t width, height;
    };
    for (const Size size : {Size{"24", 6000, 4000}, Size{"1", 1224, 816}, Size{"0.003", 64, 48}}) {
        if (("," + sizes + ",").find("," + std::string(size.name) + ",") == std::string::npos) continue;
        for (int bits : {8, 16, 32}) {
            std::vector<const Case*> chosen;
            for (const Case& c : all) {
                const std::string name = std::string(c.format) + " " + c.compression + " " + std::to_string(c.bits);
                if (sourceBits(c) == bits && name.find(filter) != std::string::npos) chosen.push_back(&c);
            }
            if (chosen.empty()) continue;
            bool ok = true;
            {
                hssdk::ImageBuffer buffer(size.width, size.height, 3, uint64_t(bits), bits == 32 ? 3 : 1, 1, "source",
                                          nullptr, 0);
                if (!buffer.handle) {
                    std::fprintf(stderr, "no memory for a %d x %d image\n", size.width, size.height);
                    return 1;
                }
                const std::string raw = folder + "\\samples-" + size.name + "-" + std::to_string(bits) + ".raw";
                if (!makeImage(buffer, size.width, size.height, bits, raw)) {
                    std::fprintf(stderr, "can't write %s\n", raw.c_str());
                    return 1;
                }
                std::printf("samples %s %d %d %d %s\n", size.name, bits, size.width, size.height, raw.c_str());
                std::fflush(stdout);
                hssdk::ImageLayer layer;
                layer.addBuffer(buffer, "RGB");
                hssdk::Image image;
                image.addLayer(layer);
                for (const Case* c : chosen) {
                    const std::string path = folder + "\\ours-" + c->compression + "-" + std::to_string(c->bits) + "." +
                                             c->format;
                    // A file to replace, as a save over an existing one does.
                    if (FILE* old = std::fopen(path.c_str(), "wb")) std::fclose(old);
                    double best = -1, bestCpu = 0;
                    for (int run = 0; run < runs; ++run) {
                        double cpu = 0;
                        const double seconds = saveOnce(*save, image, *c, path, cpu);
                        if (seconds < 0) {
                            best = -1;
                            ok = false;
                            break;
                        }
                        if (best < 0 || seconds < best) {
                            best = seconds;
                            bestCpu = cpu;
                        }
                    }
                    std::printf("ours %s %s %s %d %.4f %llu cpu %.3f\n", size.name, c->format, c->compression, c->bits,
                                best, (unsigned long long)fileSize(path), bestCpu);
                    std::fflush(stdout);
                }
            }
            if (!ok) std::fprintf(stderr, "some saves failed\n");
        }
        // PNG of the other pictures.
        if (std::string(size.name) == "0.003") continue;
        for (const char* kind : {"photo", "gradient", "sawtooth"})
            for (int bits : {8, 16}) {
                const std::string name = std::string("png ") + kind + " " + std::to_string(bits);
                if (name.find(filter) == std::string::npos) continue;
                hssdk::ImageBuffer buffer(size.width, size.height, 3, uint64_t(bits), 1, 1, "source", nullptr, 0);
                if (!buffer.handle) {
                    std::fprintf(stderr, "no memory for a %d x %d image\n", size.width, size.height);
                    return 1;
                }
                const std::string raw = folder + "\\" + kind + "-" + size.name + "-" + std::to_string(bits) + ".raw";
                if (!makePicture(buffer, kind, size.width, size.height, bits, raw)) continue;
                std::printf("picture %s %s %d %d %d %s\n", size.name, kind, bits, size.width, size.height, raw.c_str());
                hssdk::ImageLayer layer;
                layer.addBuffer(buffer, "RGB");
                hssdk::Image image;
                image.addLayer(layer);
                const Case c{"png", kind, bits, nullptr};
                const std::string path = folder + "\\ours-" + kind + "-" + std::to_string(bits) + ".png";
                if (FILE* old = std::fopen(path.c_str(), "wb")) std::fclose(old);
                double best = -1, bestCpu = 0;
                for (int run = 0; run < runs; ++run) {
                    double cpu = 0;
                    const double seconds = saveOnce(*save, image, c, path, cpu);
                    if (seconds < 0) {
                        best = -1;
                        break;
                    }
                    if (best < 0 || seconds < best) {
                        best = seconds;
                        bestCpu = cpu;
                    }
                }
                std::printf("ours %s png %s %d %.4f %llu cpu %.3f\n", size.name, kind, bits, best,
                            (unsigned long long)fileSize(path), bestCpu);
                std::fflush(stdout);
            }
    }
    registry.unloadAll();
    return 0;
}
