// Our OpenEXR codec on its side of the OpenEXR cross checks
// (exr_cross_checks.sh), opposite exr_reference and OpenEXR's C++ library:
//
//   exr_tool ours DIR
//       writes our files, coded as a save codes them (bands of rows, the
//       chunks on several threads), in every compression and sample type
//       the save options offer, of 1 to 4 channels, odd sizes, one row and one
//       pixel: NAME.exr beside NAME.raw, its source, listed in DIR/ours.txt
//   exr_tool check-theirs DIR
//       decodes the files of DIR/theirs.txt (exr_reference corpus), whole
//       and in bands of chunks on several threads, and compares them with
//       the C++ library's decoding (NAME.raw); prints the differences by
//       compression. DWA may differ by one half-ulp, nothing else at all.
//   exr_tool check-bands DIR
//       decodes the one-colour files of DIR/bands.txt (exr_reference dwa),
//       too large to decode whole, band by band into the same rows: the
//       first 256 rows against the C++ library's decoding of them
//       (NAME.raw), every other row against the first row
//   exr_tool read IN.exr OUT.raw
//       decodes a file on several threads into interleaved floats
//   exr_tool threads
//       codes and decodes files of every compression our writer makes, of
//       halves and floats, on several threads at once (for the ThreadSanitizer build)
//
// Exit code 0 on success, 1 on a failed comparison, 2 on an error.

#include "codec/exr.h"
#include "exr_check.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

using namespace exrcheck;
namespace exr = hsimageio::codec::exr;

namespace {

std::vector<uint8_t> loadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void saveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("can't write " + path);
}

// Runs the jobs on four threads of their own; the first exception of a
// job reaches the caller.
void onThreads(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            try {
                for (size_t i = next++; i < count; i = next++) job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
            }
        });
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// The picture coded as a save codes it: bands of rows as they come (of 64
// rows, two or more bands for the taller pictures), each band's chunks on
// several threads.
std::vector<uint8_t> encodeOnThreads(const exr::Picture& picture) {
    std::vector<uint8_t> bytes;
    exr::Writer writer(picture, [&bytes](uint64_t offset, const void* data, uint64_t size) {
        if (bytes.size() < offset + size) bytes.resize(size_t(offset + size));
        std::memcpy(bytes.data() + offset, data, size_t(size));
    });
    const size_t rowStride = size_t(picture.width) * size_t(picture.channels);
    for (int64_t first = 0; first < picture.height; first += 64)
        writer.encodeRows(first, std::min<int64_t>(64, picture.height - first), picture.samples.data() + size_t(first) * rowStride,
                          rowStride, onThreads);
    writer.finish();
    return bytes;
}

// The picture decoded on several threads; also band by band (a chunk's
// rows at a time, as the plug-in decodes large pictures) on this thread,
// which must give the same samples.
std::vector<float> decode(const std::vector<uint8_t>& file, bool bands) {
    exr::Reader reader(exr::readMemory(file.data(), file.size()), file.size());
    const exr::Picture& header = reader.header();
    const size_t stride = size_t(header.width) * size_t(header.channels);
    std::vector<float> samples(stride * size_t(header.height));
    reader.decode(samples.data(), stride, onThreads);
    if (bands) {
        std::vector<float> banded(samples.size());
        const int64_t step = reader.chunkRows();
        for (int64_t y = 0; y < header.height; y += step)
            reader.decodeRows(y, std::min(step, header.height - y), banded.data() + size_t(y) * stride, stride);
        if (std::memcmp(banded.data(), samples.data(), samples.size() * sizeof(float)) != 0)
            throw std::runtime_error("the bands differ from the whole picture");
    }
    return samples;
}

const char* const writtenCompressions[] = {"NONE", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A"};

exr::Picture picture(int width, int height, int channels, bool half, int compression, uint32_t seed) {
    exr::Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.half = half;
    p.compression = compression;
    p.samples = halfSamples(width, height, channels, seed);
    if (!half) // floats of all their bits too, now and then
        for (size_t i = 5; i < p.samples.size(); i += 9) p.samples[i] = p.samples[i] * 1.0001f + 1e-9f;
    return p;
}

void ours(const std::string& dir) {
    const std::pair<int, int> sizes[] = {{37, 21}, {1, 1}, {53, 1}, {19, 33}, {67, 70}};
    std::vector<Entry> entries;
    uint32_t seed = 1;
    for (int compression = exr::none; compression <= exr::b44a; ++compression)
        for (bool half : {true, false})
            for (int channels = 1; channels <= 4; ++channels)
                for (const auto& [width, height] : sizes) {
                    const Entry e{std::string(writtenCompressions[compression]) + (half ? "-half-" : "-float-") +
                                      std::to_string(channels) + "-" + std::to_string(width) + "x" +
                                      std::to_string(height),
                                  writtenCompressions[compression], width, height, channels, half};
                    const exr::Picture p = picture(width, height, channels, half, compression, seed++);
                    saveBytes(dir + "/" + e.name + ".exr", encodeOnThreads(p));
                    saveFloats(dir + "/" + e.name + ".raw", p.samples);
                    entries.push_back(e);
                }
    saveList(dir + "/ours.txt", entries);
    std::printf("%zu files\n", entries.size());
}

int checkTheirs(const std::string& dir) {
    std::map<std::string, Tally> tallies;
    int failed = 0;
    for (const Entry& e : loadList(dir + "/theirs.txt")) {
        Tally& tally = tallies[e.compression];
        const std::vector<float> want = loadFloats(dir + "/" + e.name + ".raw");
        try {
            const std::vector<float> got = decode(loadBytes(dir + "/" + e.name + ".exr"), true);
            const uint64_t differ = tally.differ;
            if (!compare(got, want, e.compression == "DWAA" || e.compression == "DWAB", tally) && ++failed <= 20)
                std::printf("%s: %llu of %zu samples differ\n", e.name.c_str(),
                            (unsigned long long)(tally.differ - differ), want.size());
        } catch (const std::exception& error) {
            refused(want.size(), tally);
            if (++failed <= 20) std::printf("%s: %s\n", e.name.c_str(), error.what());
        }
    }
    printTallies("OpenEXR's C++ library's files decoded by us, against its own decoding:", tallies);
    return failed ? 1 : 0;
}

int checkBands(const std::string& dir) {
    std::map<std::string, Tally> tallies;
    int failed = 0;
    for (const Entry& e : loadList(dir + "/bands.txt")) {
        Tally& tally = tallies[e.compression + " one colour"];
        const std::vector<float> want = loadFloats(dir + "/" + e.name + ".raw");
        try {
            const std::vector<uint8_t> file = loadBytes(dir + "/" + e.name + ".exr");
            exr::Reader reader(exr::readMemory(file.data(), file.size()), file.size());
            const exr::Picture& header = reader.header();
            const size_t stride = size_t(header.width) * size_t(header.channels);
            if (header.width != e.width || header.height != e.height || want.size() != stride * 256)
                throw std::runtime_error("not the picture listed");
            std::vector<float> rows(stride * 256), first;
            uint64_t differ = 0;
            for (int64_t y = 0; y < header.height; y += 256) {
                const int64_t count = std::min<int64_t>(256, header.height - y);
                reader.decodeRows(y, count, rows.data(), stride, onThreads);
                if (y == 0) {
                    first.assign(rows.begin(), rows.begin() + std::ptrdiff_t(stride));
                    if (!compare(rows, want, true, tally)) ++differ;
                    continue;
                }
                for (int64_t r = 0; r < count; ++r)
                    differ += std::memcmp(rows.data() + size_t(r) * stride, first.data(), stride * sizeof(float)) != 0;
            }
            if (differ && ++failed <= 20) std::printf("%s: %llu rows differ\n", e.name.c_str(), (unsigned long long)differ);
        } catch (const std::exception& error) {
            refused(want.size(), tally);
            if (++failed <= 20) std::printf("%s: %s\n", e.name.c_str(), error.what());
        }
    }
    printTallies("OpenEXR's C++ library's large one-colour files decoded by us, band by band:", tallies);
    return failed ? 1 : 0;
}

void threads() {
    for (int compression = exr::none; compression <= exr::b44a; ++compression)
        for (bool half : {true, false}) {
            const exr::Picture p = picture(61, 97, 3, half, compression, uint32_t(compression));
            decode(encodeOnThreads(p), false);
        }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "ours") {
            ours(args[1]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "check-theirs") return checkTheirs(args[1]);
        if (args.size() == 2 && args[0] == "check-bands") return checkBands(args[1]);
        if (args.size() == 3 && args[0] == "read") {
            saveFloats(args[2], decode(loadBytes(args[1]), false));
            return 0;
        }
        if (args.size() == 1 && args[0] == "threads") {
            threads();
            return 0;
        }
        std::fprintf(stderr, "usage: see the comment at the top of exr_tool.cpp\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exr_tool: %s\n", error.what());
        return 2;
    }
}
