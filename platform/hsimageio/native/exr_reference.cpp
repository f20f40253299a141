// OpenEXR's C++ library (Debian's libopenexr-dev) on the other side of the
// OpenEXR cross checks: it writes the files our reader must decode as it
// does, decodes the files our writer made, and writes the B44 fixtures of
// the core library's tests.
//
//   exr_reference corpus DIR
//       writes files in every compression, of half, float, unsigned and
//       mixed channels, scan lines and tiles, both line orders and random
//       tiles, odd sizes, one row, one pixel; each NAME.exr beside NAME.raw,
//       the library's decoding, listed in DIR/theirs.txt
//   exr_reference check-ours DIR
//       decodes the files of DIR/ours.txt (exr_tool ours) and compares them
//       with their sources (NAME.raw), or, where the coding loses
//       (B44 on halves, PXR24 on floats), with the library's own coding of
//       the same samples decoded; prints the differences by compression
//   exr_reference decode IN.exr OUT.raw
//       the picture as our reader delivers it: R, G, B (A) or Y (A) floats
//   exr_reference fixtures DIR
//       small B44 and B44A files of every sample type, scan lines and tiles,
//       with their decodings (NAME_decoded.exr, the same channels in ZIP)
//   exr_reference dwa DIR
//       DWAA and DWAB files of R, G, B halves, one colour (flat) and smooth
//       ramps (gradient), as the library codes them far past other codings'
//       ratios: 1920 x 1080 and 3840 x 2160 of both kinds, each NAME.exr
//       beside NAME.raw (the library's decoding) listed in DIR/theirs.txt,
//       and flat ones of 7680 x 4320, each NAME.raw the library's decoding
//       of their first 256 rows, listed in DIR/bands.txt
//   exr_reference rgb flat|gradient DWAA|DWAB WIDTH HEIGHT OUT.exr
//       one such file, of any size (20000 x 20000 takes about a minute)
//
// Exit code 0 on success, 1 on a failed comparison, 2 on an error.

#include "exr_check.h"

#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfLineOrder.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputFile.h>
#include <half.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using namespace exrcheck;

namespace {

const char* const compressionNames[] = {"NONE", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};

Imf::Compression compressionNamed(const std::string& name) {
    for (int c = 0; c < 10; ++c)
        if (name == compressionNames[c]) return Imf::Compression(c);
    throw std::runtime_error("unknown compression " + name);
}

int sampleSize(Imf::PixelType type) { return type == Imf::HALF ? 2 : 4; }

// One channel's samples in its own type, rows from the top of the window.
struct Plane {
    std::string name;
    Imf::PixelType type;
    std::vector<char> bytes;
};

struct Layout {
    const char* name;
    bool tiled;
    int tileWidth, tileHeight;
    Imf::LineOrder order;
    int minX, minY; // the data window's corner
};

// Rows and tiles as a picture of the given window is stored; the slices
// address the planes from the window's corner.
Imf::FrameBuffer frameOf(std::vector<Plane>& planes, int width, const Imath::Box2i& window) {
    Imf::FrameBuffer frame;
    for (Plane& plane : planes) {
        const size_t size = size_t(sampleSize(plane.type));
        char* base = plane.bytes.data() - (ptrdiff_t(window.min.x) + ptrdiff_t(window.min.y) * width) * ptrdiff_t(size);
        frame.insert(plane.name, Imf::Slice(plane.type, base, size, size * size_t(width)));
    }
    return frame;
}

void write(const std::string& path, std::vector<Plane>& planes, int width, int height, Imf::Compression compression,
           const Layout& layout) {
    const Imath::Box2i window({layout.minX, layout.minY}, {layout.minX + width - 1, layout.minY + height - 1});
    Imf::Header header(window, window);
    header.compression() = compression;
    header.lineOrder() = layout.order;
    for (const Plane& plane : planes) header.channels().insert(plane.name, Imf::Channel(plane.type));
    const Imf::FrameBuffer frame = frameOf(planes, width, window);
    if (layout.tiled) {
        header.setTileDescription(Imf::TileDescription(unsigned(layout.tileWidth), unsigned(layout.tileHeight)));
        Imf::TiledOutputFile out(path.c_str(), header);
        out.setFrameBuffer(frame);
        out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
    } else {
        Imf::OutputFile out(path.c_str(), header);
        out.setFrameBuffer(frame);
        out.writePixels(height);
    }
}

// The channels our reader delivers, in its order: R, G, B (A), else Y (A),
// else a file's only channel.
std::vector<std::string> delivered(const Imf::ChannelList& channels) {
    auto has = [&](const char* name) { return channels.findChannel(name) != nullptr; };
    std::vector<std::string> names;
    if (has("R") && has("G") && has("B"))
        names = {"R", "G", "B"};
    else if (has("Y"))
        names = {"Y"};
    else if (channels.begin() != channels.end() && ++channels.begin() == channels.end())
        names = {channels.begin().name()};
    else
        throw std::runtime_error("no R, G, B or Y channels");
    if (has("A")) names.push_back("A");
    return names;
}

// The library's decoding as interleaved floats (it turns halves and
// unsigned samples into floats itself).
std::vector<float> decode(const std::string& path, int* widthOut = nullptr, int* heightOut = nullptr) {
    Imf::InputFile in(path.c_str());
    const Imath::Box2i window = in.header().dataWindow();
    const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
    const std::vector<std::string> names = delivered(in.header().channels());
    const size_t n = names.size();
    std::vector<float> samples(size_t(width) * size_t(height) * n);
    Imf::FrameBuffer frame;
    for (size_t k = 0; k < n; ++k) {
        char* base = reinterpret_cast<char*>(samples.data() + k) -
                     (ptrdiff_t(window.min.x) * ptrdiff_t(n) + ptrdiff_t(window.min.y) * width * ptrdiff_t(n)) *
                         ptrdiff_t(sizeof(float));
        frame.insert(names[k], Imf::Slice(Imf::FLOAT, base, sizeof(float) * n, sizeof(float) * n * size_t(width)));
    }
    in.setFrameBuffer(frame);
    in.readPixels(window.min.y, window.max.y);
    if (widthOut) *widthOut = width;
    if (heightOut) *heightOut = height;
    return samples;
}

// Rows first .. first + count - 1 as decode() gives them.
std::vector<float> decodeRows(const std::string& path, int first, int count) {
    Imf::InputFile in(path.c_str());
    const Imath::Box2i window = in.header().dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const std::vector<std::string> names = delivered(in.header().channels());
    const size_t n = names.size();
    std::vector<float> samples(size_t(width) * size_t(count) * n);
    Imf::FrameBuffer frame;
    for (size_t k = 0; k < n; ++k) {
        char* base = reinterpret_cast<char*>(samples.data() + k) -
                     (ptrdiff_t(window.min.x) * ptrdiff_t(n) + ptrdiff_t(window.min.y + first) * width * ptrdiff_t(n)) *
                         ptrdiff_t(sizeof(float));
        frame.insert(names[k], Imf::Slice(Imf::FLOAT, base, sizeof(float) * n, sizeof(float) * n * size_t(width)));
    }
    in.setFrameBuffer(frame);
    in.readPixels(window.min.y + first, window.min.y + first + count - 1);
    return samples;
}

// A picture of R, G, B halves, one colour or smooth ramps across and down,
// given to the library in bands of 256 rows (a picture of 20000 x 20000
// never whole in memory).
void writeRgb(const std::string& path, bool gradient, Imf::Compression compression, int width, int height) {
    Imf::Header header(width, height);
    header.compression() = compression;
    const char* const names[] = {"R", "G", "B"};
    for (const char* name : names) header.channels().insert(name, Imf::Channel(Imf::HALF));
    Imf::OutputFile out(path.c_str(), header);
    constexpr int band = 256;
    std::vector<half> rows(size_t(width) * band * 3);
    for (int first = 0; first < height; first += band) {
        const int count = std::min(band, height - first);
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < width; ++x) {
                half* pixel = rows.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
                if (!gradient) {
                    pixel[0] = 0.75f, pixel[1] = 0.5f, pixel[2] = 0.25f;
                    continue;
                }
                const float across = float(x) / float(width), down = float(first + y) / float(height);
                pixel[0] = 0.05f + 4.0f * across;
                pixel[1] = 0.1f + 2.0f * down;
                pixel[2] = 0.02f + 0.5f * (across + down);
            }
        Imf::FrameBuffer frame;
        for (int c = 0; c < 3; ++c) {
            char* base = reinterpret_cast<char*>(rows.data() + c) -
                         ptrdiff_t(first) * ptrdiff_t(width) * 3 * ptrdiff_t(sizeof(half));
            frame.insert(names[c], Imf::Slice(Imf::HALF, base, 3 * sizeof(half), 3 * sizeof(half) * size_t(width)));
        }
        out.setFrameBuffer(frame);
        out.writePixels(count);
    }
}

void dwa(const std::string& dir) {
    std::vector<Entry> whole, bands;
    for (const char* compression : {"DWAA", "DWAB"}) {
        for (const auto& [width, height] : {std::pair<int, int>{1920, 1080}, {3840, 2160}})
            for (bool gradient : {false, true}) {
                const std::string name = std::string(compression) + (gradient ? "-gradient-" : "-flat-") +
                                         std::to_string(width) + "x" + std::to_string(height);
                writeRgb(dir + "/" + name + ".exr", gradient, compressionNamed(compression), width, height);
                saveFloats(dir + "/" + name + ".raw", decode(dir + "/" + name + ".exr"));
                whole.push_back({name, compression, width, height, 3, true});
            }
        const std::string name = std::string(compression) + "-flat-7680x4320";
        writeRgb(dir + "/" + name + ".exr", false, compressionNamed(compression), 7680, 4320);
        saveFloats(dir + "/" + name + ".raw", decodeRows(dir + "/" + name + ".exr", 0, 256));
        bands.push_back({name, compression, 7680, 4320, 3, true});
    }
    saveList(dir + "/theirs.txt", whole);
    saveList(dir + "/bands.txt", bands);
    std::printf("%zu files\n", whole.size() + bands.size());
}

// The samples of one channel: halves from the shared pattern, floats of
// every magnitude and both signs, unsigned ramps and noise.
Plane plane(const std::string& name, Imf::PixelType type, int width, int height, uint32_t seed) {
    Plane p{name, type, std::vector<char>(size_t(width) * size_t(height) * size_t(sampleSize(type)))};
    const std::vector<float> halves = halfSamples(width, height, 1, seed);
    Noise noise(seed + 7);
    for (size_t i = 0; i < halves.size(); ++i) {
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        const uint32_t r = noise.next();
        char* at = p.bytes.data() + i * size_t(sampleSize(type));
        if (type == Imf::HALF) {
            const half h(halves[i]);
            const uint16_t bits = h.bits();
            std::memcpy(at, &bits, 2);
        } else if (type == Imf::FLOAT) {
            float value = 0.125f + float(x) * 0.0137f + float(y) * 0.0071f + float(seed % 5);
            if ((x + 2 * y) % 5 == 1) {
                const uint32_t bits = (r & 0x80000000u) | (((r >> 8) % 80 + 87) << 23) | (r & 0x7fffffu);
                std::memcpy(&value, &bits, 4); // 2^-40 .. 2^40
            }
            std::memcpy(at, &value, 4);
        } else {
            const uint32_t value = (x + y) % 3 == 0 ? r : uint32_t(x * 1000 + y * 7 + int(seed));
            std::memcpy(at, &value, 4);
        }
    }
    return p;
}

struct Channels {
    const char* name;
    std::vector<std::pair<const char*, Imf::PixelType>> list;
};

void corpus(const std::string& dir) {
    const Channels sets[] = {
        {"yh", {{"Y", Imf::HALF}}},
        {"yah", {{"Y", Imf::HALF}, {"A", Imf::HALF}}},
        {"rgbh", {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}},
        {"rgbah", {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}, {"A", Imf::HALF}}},
        {"yf", {{"Y", Imf::FLOAT}}},
        {"rgbf", {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}}},
        {"rgbaf", {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}, {"A", Imf::FLOAT}}},
        {"yu", {{"Y", Imf::UINT}}},
        {"rgbu", {{"R", Imf::UINT}, {"G", Imf::UINT}, {"B", Imf::UINT}}},
        {"mixed", {{"R", Imf::HALF}, {"G", Imf::FLOAT}, {"B", Imf::UINT}, {"A", Imf::HALF}}},
    };
    const Layout layouts[] = {
        {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0},
        {"scandec", false, 0, 0, Imf::DECREASING_Y, -3, 5},
        {"tile16x8", true, 16, 8, Imf::INCREASING_Y, 0, 0},
        {"tile7x5dec", true, 7, 5, Imf::DECREASING_Y, 2, -4},
        {"tile32rand", true, 32, 32, Imf::RANDOM_Y, -1, -1},
    };
    // Odd sizes; one pixel; one row; 33 rows (a last chunk of one row in
    // chunks of 16 and 32); several chunks of every kind.
    const std::pair<int, int> sizes[] = {{37, 21}, {1, 1}, {53, 1}, {19, 33}, {67, 70}};
    std::vector<Entry> entries;
    uint32_t seed = 1;
    for (int compression = 0; compression < 10; ++compression)
        for (const Channels& set : sets)
            for (const Layout& layout : layouts)
                for (const auto& [width, height] : sizes) {
                    const std::string name = std::string(compressionNames[compression]) + "-" + set.name + "-" +
                                             layout.name + "-" + std::to_string(width) + "x" + std::to_string(height);
                    std::vector<Plane> planes;
                    for (const auto& [channel, type] : set.list) planes.push_back(plane(channel, type, width, height, seed++));
                    write(dir + "/" + name + ".exr", planes, width, height, Imf::Compression(compression), layout);
                    int w = 0, h = 0;
                    saveFloats(dir + "/" + name + ".raw", decode(dir + "/" + name + ".exr", &w, &h));
                    entries.push_back({name, compressionNames[compression], w, h, int(set.list.size()), false});
                }
    saveList(dir + "/theirs.txt", entries);
    std::printf("%zu files\n", entries.size());
}

// The names our writer gives 1 to 4 channels.
std::vector<std::string> ourNames(int channels) {
    static const std::vector<std::string> names[4] = {{"Y"}, {"Y", "A"}, {"R", "G", "B"}, {"R", "G", "B", "A"}};
    return names[channels - 1];
}

// The library's own coding of interleaved samples, decoded again.
std::vector<float> throughLibrary(const std::string& path, const std::vector<float>& samples, const Entry& e) {
    std::vector<Plane> planes;
    const std::vector<std::string> names = ourNames(e.channels);
    for (int c = 0; c < e.channels; ++c) {
        Plane p{names[size_t(c)], e.half ? Imf::HALF : Imf::FLOAT, {}};
        for (size_t i = size_t(c); i < samples.size(); i += size_t(e.channels)) {
            char bytes[4];
            if (e.half) {
                const uint16_t bits = half(samples[i]).bits();
                std::memcpy(bytes, &bits, 2);
            } else {
                std::memcpy(bytes, &samples[i], 4);
            }
            p.bytes.insert(p.bytes.end(), bytes, bytes + sampleSize(p.type));
        }
        planes.push_back(std::move(p));
    }
    write(path, planes, e.width, e.height, compressionNamed(e.compression), {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0});
    return decode(path);
}

int checkOurs(const std::string& dir) {
    std::map<std::string, Tally> tallies;
    int failed = 0;
    for (const Entry& e : loadList(dir + "/ours.txt")) {
        Tally& tally = tallies[e.compression + (e.half ? " half" : " float")];
        const std::vector<float> source = loadFloats(dir + "/" + e.name + ".raw");
        const bool lossy = ((e.compression == "B44" || e.compression == "B44A") && e.half) ||
                           (e.compression == "PXR24" && !e.half);
        try {
            const std::vector<float> got = decode(dir + "/" + e.name + ".exr");
            const std::vector<float> want = lossy ? throughLibrary(dir + "/reference.exr", source, e) : source;
            const uint64_t differ = tally.differ;
            if (!compare(got, want, false, tally) && ++failed <= 20)
                std::printf("%s: %llu of %zu samples differ\n", e.name.c_str(),
                            (unsigned long long)(tally.differ - differ), want.size());
        } catch (const std::exception& error) {
            refused(source.size(), tally);
            if (++failed <= 20) std::printf("%s: %s\n", e.name.c_str(), error.what());
        }
    }
    printTallies("our files decoded by OpenEXR's C++ library, against the source (or the library's own loss):",
                 tallies);
    return failed ? 1 : 0;
}

// Small B44 and B44A files: chunks the library stores as they are (float
// and unsigned channels, one pixel, one-row tiles and chunks) and chunks
// of halves it codes, with float channels beside them.
void fixtures(const std::string& dir) {
    struct Fixture {
        const char* name;
        Imf::Compression compression;
        std::vector<std::pair<const char*, Imf::PixelType>> channels;
        int width, height;
        Layout layout;
    };
    const Fixture list[] = {
        {"b44_float_rgb", Imf::B44_COMPRESSION, {{"R", Imf::FLOAT}, {"G", Imf::FLOAT}, {"B", Imf::FLOAT}}, 13, 9,
         {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0}},
        {"b44a_uint_tiled", Imf::B44A_COMPRESSION, {{"Y", Imf::UINT}, {"id", Imf::UINT}}, 13, 9,
         {"tiles", true, 8, 8, Imf::INCREASING_Y, 0, 0}},
        {"b44_half_1x1", Imf::B44_COMPRESSION, {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}, 1, 1,
         {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0}},
        {"b44a_half_tiled", Imf::B44A_COMPRESSION,
         {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}, {"A", Imf::HALF}}, 21, 17,
         {"tiles", true, 16, 16, Imf::DECREASING_Y, 0, 0}},
        {"b44_half_last_row", Imf::B44_COMPRESSION, {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}}, 11, 33,
         {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0}},
        {"b44a_mixed", Imf::B44A_COMPRESSION,
         {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::FLOAT}, {"id", Imf::UINT}}, 13, 9,
         {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0}},
    };
    uint32_t seed = 100;
    for (const Fixture& f : list) {
        std::vector<Plane> planes;
        for (const auto& [channel, type] : f.channels) planes.push_back(plane(channel, type, f.width, f.height, seed++));
        const std::string path = dir + "/" + f.name + ".exr";
        write(path, planes, f.width, f.height, f.compression, f.layout);
        // The library's decoding, each channel in its own type, stored
        // losslessly.
        Imf::InputFile in(path.c_str());
        const Imath::Box2i window = in.header().dataWindow();
        for (Plane& p : planes) std::fill(p.bytes.begin(), p.bytes.end(), 0);
        in.setFrameBuffer(frameOf(planes, f.width, window));
        in.readPixels(window.min.y, window.max.y);
        write(dir + "/" + f.name + "_decoded.exr", planes, f.width, f.height, Imf::ZIP_COMPRESSION,
              {"scan", false, 0, 0, Imf::INCREASING_Y, 0, 0});
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "corpus") {
            corpus(args[1]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "check-ours") return checkOurs(args[1]);
        if (args.size() == 3 && args[0] == "decode") {
            saveFloats(args[2], decode(args[1]));
            return 0;
        }
        if (args.size() == 2 && args[0] == "fixtures") {
            fixtures(args[1]);
            return 0;
        }
        // DWA coding is slow: large pictures are coded on a few threads.
        Imf::setGlobalThreadCount(4);
        if (args.size() == 2 && args[0] == "dwa") {
            dwa(args[1]);
            return 0;
        }
        if (args.size() == 6 && args[0] == "rgb" && (args[1] == "flat" || args[1] == "gradient")) {
            writeRgb(args[5], args[1] == "gradient", compressionNamed(args[2]), std::stoi(args[3]), std::stoi(args[4]));
            return 0;
        }
        std::fprintf(stderr, "usage: see the comment at the top of exr_reference.cpp\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exr_reference: %s\n", error.what());
        return 2;
    }
}
