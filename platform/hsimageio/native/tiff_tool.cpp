// A native command-line tool over the codec library, for the checks that
// run other programs' TIFF readers and writers next to ours (libtiff's
// tiffcp, ImageMagick) and for the fuzzing seeds:
//
//   tiff_tool pattern OUT.raw WIDTH HEIGHT CHANNELS u8|u16|f32|hdr
//       writes a deterministic test image as raw host-order samples
//   tiff_tool write OUT.tif IN.raw width=W height=H channels=C bits=B
//       [format=1|2|3] [photometric=P] [compression=N] [predictor=N]
//       [order=le|be] [tile=WxH] [rps=N]
//       writes raw rows as TIFF through the directory fields the plug-in
//       would be handed
//   tiff_tool read IN.tif OUT.raw
//       decodes every row; prints "width height channels bytes-per-sample"
//   tiff_tool compare A.raw B.raw u8|u16|f32 TOLERANCE
//       largest difference (relative for f32); fails above the tolerance
//   tiff_tool seeds DIR
//       small TIFF and PFM files of every layout, for the fuzzing corpus
//
// Exit code 0 on success, 1 on a failed comparison, 2 on an error.

#include "codec/pfm.h"
#include "codec/tiff_reader.h"
#include "codec/tiff_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace hsimageio::codec;

namespace {

// Stream-buffer iterators take the bytes as they are, where formatted input would skip whitespace.
// An empty file gives an empty vector, not an error.
std::vector<uint8_t> load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CodecError("can't read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check after the write covers a failed open as well: a stream that did not open keeps its
    // fail bit through the write.
    if (!out) throw CodecError("can't write " + path);
}

// Samples come out row by row with the channels interleaved and nothing between rows. The
// generator starts from a constant, so equal arguments give equal bytes. A kind other than u8, u16
// or hdr takes the f32 path.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height, unsigned channels, const std::string& kind) {
    std::vector<uint8_t> out;
    uint32_t state = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (unsigned c = 0; c < channels; ++c) {
                // The state advances for every sample, used or not, so the noise at a position
                // doesn't depend on how the neighbours were filled. Unsigned arithmetic wraps
                // modulo 2^32 by definition.
                state = state * 1103515245u + 12345u;
                // Smooth ramps with some noise: compressible, and every predictor path sees carries.
                const uint32_t smooth = x * 7 + y * 3 + c * 50;
                // Every fifth diagonal is noise. The shift drops the low bits, which repeat after
                // short periods in a generator of this kind.
                const uint32_t value = (x + y) % 5 == 0 ? state >> 8 : smooth;
                // The hdr kind derives all channels of a pixel from this first value, so their
                // ratios stay 1 : 1.2 : 1.4 while the luminance varies.
                if (c == 0) pixel = value;
                if (kind == "u8") {
                    out.push_back(uint8_t(value));
                } else if (kind == "u16") {
                    // Times 257 repeats a byte in both halves, 0x12 becoming 0x1212. Values above
                    // 255 wrap: 256 * 257 = 65792 is stored as 256.
                    const uint16_t v = uint16_t(value * 257);
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
                } else {
                    // hdr: a wide range of luminances in colours LogLuv keeps to about 1%.
                    float v = kind == "hdr" ? std::exp2(float(pixel % 4096) / 256.0f - 8.0f) * (1.0f + 0.2f * float(c))
                                            : float(int32_t(value % 2000) - 1000) / 7.0f;
                    // For hdr the exponent runs from -8 to just under 8, so the first channel
                    // spans 1/256 to nearly 256. For f32 the values run from -1000/7 to 999/7, so
                    // both signs occur.
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
                }
            }
        }
    return out;
}

// The options become directory fields, the fields become the writer's options, and those alone
// decide the row size and row count used below. The file is built in memory.
std::vector<uint8_t> writeTiff(const std::vector<uint8_t>& raw, const std::map<std::string, std::string>& o) {
    // Text that doesn't start with a number makes stoll throw, which main reports as an error;
    // text after the number is ignored.
    auto get = [&](const char* key, int64_t fallback) -> int64_t {
        auto at = o.find(key);
        return at == o.end() ? fallback : std::stoll(at->second);
    };
    FieldList fields;
    const int64_t channels = get("channels", 1);
    putField(fields, Field::integers(256, typeLong, {get("width", 0)}));
    putField(fields, Field::integers(257, typeLong, {get("height", 0)}));
    // Bits and sample format hold one value per channel: channels=3 bits=8 gives 8, 8, 8.
    putField(fields, Field::integers(258, typeShort, std::vector<int64_t>(size_t(channels), get("bits", 8))));
    putField(fields, Field::integers(339, typeShort, std::vector<int64_t>(size_t(channels), get("format", 1))));
    // Without the option, three or more channels are tagged as RGB (2) and fewer as grey with
    // black at zero (1).
    putField(fields, Field::integers(262, typeShort, {get("photometric", channels >= 3 ? 2 : 1)}));
    putField(fields, Field::integers(259, typeShort, {get("compression", 1)}));
    putField(fields, Field::integers(317, typeShort, {get("predictor", 1)}));
    // Put only on request, so that without the option the codec sees no such field instead of a 0.
    if (o.count("rps")) putField(fields, Field::integers(278, typeLong, {get("rps", 0)}));
    if (o.count("tile")) {
        const std::string tile = o.at("tile");
        // "16x32" splits at index 2 into 16 and 32. Without an x, find gives npos, and npos + 1
        // wraps to 0, so both calls read the whole text and tile=16 means 16 by 16.
        const size_t x = tile.find('x');
        putField(fields, Field::integers(322, typeLong, {std::stoll(tile.substr(0, x))}));
        putField(fields, Field::integers(323, typeLong, {std::stoll(tile.substr(x + 1))}));
    }
    putField(fields, Field::ascii(305, "Helioscribe tiff_tool"));
    // Only the exact text "be" selects big-endian; anything else is little-endian.
    const ByteOrder order = o.count("order") && o.at("order") == "be" ? ByteOrder::big : ByteOrder::little;
    const TiffWriteOptions options = writeOptionsFor(fields, order);
    const size_t rowBytes = inputRowBytes(options);
    // The row loop reads this many bytes without looking again, so a short input has to stop here.
    // Bytes beyond them are ignored.
    if (raw.size() < rowBytes * options.height) throw CodecError("the raw input is too short");
    MemorySink sink;
    TiffWriter writer(sink, options, fields, nullptr, nullptr);
    for (uint32_t y = 0; y < options.height; ++y) writer.writeRow(y, raw.data() + rowBytes * y);
    // Has to come after the last row and before the sink's bytes are taken.
    writer.finish();
    return sink.bytes;
}

// The result is the process's exit code. Inputs of different sizes fail before any sample is read,
// whatever the tolerance.
int compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::string& kind, double tolerance) {
    if (a.size() != b.size()) {
        std::printf("sizes differ: %zu and %zu bytes\n", a.size(), b.size());
        return 1;
    }
    double worst = 0;
    size_t at = 0;
    const size_t width = kind == "u8" ? 1 : kind == "u16" ? 2 : 4;
    for (size_t i = 0; i + width <= a.size(); i += width) {
        double x, y;
        if (width == 1) {
            x = a[i];
            y = b[i];
        } else if (width == 2) {
            uint16_t p, q;
            // Copied out because a byte buffer may not be read through a uint16_t or float
            // pointer.
            std::memcpy(&p, &a[i], 2);
            std::memcpy(&q, &b[i], 2);
            x = p;
            y = q;
        } else {
            float p, q;
            std::memcpy(&p, &a[i], 4);
            std::memcpy(&q, &b[i], 4);
            x = p;
            y = q;
        }
        double difference = std::fabs(x - y);
        // Relative to the larger magnitude: 100 against 99 gives 0.01. The floor of 1e-30 turns
        // two zeros into 0 instead of 0/0.
        if (width == 4) difference /= std::max(1e-30, std::max(std::fabs(x), std::fabs(y)));
        if (!(difference <= worst)) {
            worst = difference;
            // A sample index, not a byte offset, with channels counted singly: byte 12 of an f32
            // file is sample 3.
            at = i / width;
        }
    }
    std::printf("largest difference %g at sample %zu\n", worst, at);
    return worst <= tolerance ? 0 : 1;
}

// The directory has to exist already, since opening a file doesn't create it.
void seeds(const std::string& dir) {
    // The kind describes the raw samples pattern makes, the options what writeTiff is told. They
    // may differ: half-lzw feeds f32 samples with bits=16.
    struct Seed {
        const char* name;
        const char* kind;
        std::map<std::string, std::string> options;
    };
    const Seed list[] = {
        {"u8-none", "u8", {{"channels", "3"}}},
        {"u8-lzw-pred", "u8", {{"channels", "3"}, {"compression", "5"}, {"predictor", "2"}}},
        {"u16-deflate-be", "u16", {{"channels", "4"}, {"bits", "16"}, {"compression", "8"}, {"predictor", "2"}, {"order", "be"}}},
        {"u8-packbits-tiles", "u8", {{"channels", "1"}, {"compression", "32773"}, {"tile", "16x16"}}},
        {"f32-deflate-pred3", "f32", {{"channels", "3"}, {"bits", "32"}, {"format", "3"}, {"compression", "32946"}, {"predictor", "3"}}},
        {"half-lzw", "f32", {{"channels", "2"}, {"bits", "16"}, {"format", "3"}, {"compression", "5"}}},
        {"logluv", "hdr", {{"channels", "3"}, {"bits", "32"}, {"format", "3"}, {"compression", "34676"}}},
        {"logl-tiles", "hdr", {{"channels", "1"}, {"bits", "32"}, {"format", "3"}, {"compression", "34676"}, {"tile", "16x16"}}},
    };
    for (const Seed& seed : list) {
        std::map<std::string, std::string> options = seed.options;
        // A size that fills nothing evenly: strips of 3 rows leave a last one of 1, and a 16x16
        // tile leaves 3 columns over and is itself only 7 rows full.
        options["width"] = "19";
        options["height"] = "7";
        if (!options.count("bits")) options["bits"] = "8";
        if (!options.count("rps")) options["rps"] = "3";
        // Each seed has to name its channels: for a missing key, operator[] adds an empty text and
        // stoi throws on it.
        const std::vector<uint8_t> raw = pattern(19, 7, unsigned(std::stoi(options["channels"])), seed.kind);
        save(dir + "/" + seed.name + ".tif", writeTiff(raw, options));
    }
    // Both images hold 6 floats, 24 bytes: 3 x 2 grey, and 2 x 1 with three channels. The sign of
    // the scale line gives the byte order, negative for little-endian. With four equal bytes a
    // float reads the same in either order, about 0.747 here and 3.004 in the colour file.
    const std::string grey = "Pf\n3 2\n-1.0\n" + std::string(24, '\x3f');
    const std::string rgb = "PF\n2 1\n1.0\n" + std::string(24, '\x40');
    save(dir + "/grey.pfm", std::vector<uint8_t>(grey.begin(), grey.end()));
    save(dir + "/rgb.pfm", std::vector<uint8_t>(rgb.begin(), rgb.end()));
}

} // namespace

// A command matches only with its argument count, so a known command with too few arguments falls
// through to the usage message and exit code 2.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 6 && args[0] == "pattern") {
            save(args[1], pattern(uint32_t(std::stoul(args[2])), uint32_t(std::stoul(args[3])), unsigned(std::stoul(args[4])), args[5]));
            return 0;
        }
        if (args.size() >= 3 && args[0] == "write") {
            std::map<std::string, std::string> options;
            for (size_t i = 3; i < args.size(); ++i) {
                const size_t equals = args[i].find('=');
                if (equals == std::string::npos) throw CodecError("option without a value: " + args[i]);
                // Split at the first equals sign. A repeated key keeps its last value, and a key
                // that writeTiff never looks up has no effect.
                options[args[i].substr(0, equals)] = args[i].substr(equals + 1);
            }
            save(args[1], writeTiff(load(args[2]), options));
            return 0;
        }
        if (args.size() == 3 && args[0] == "read") {
            const std::vector<uint8_t> file = load(args[1]);
            // The source works on the file's buffer, which is declared first and so outlives both
            // source and reader.
            MemorySource source(file.data(), file.size());
            TiffReader reader(source);
            std::vector<uint8_t> raw(reader.rowBytes() * reader.height());
            for (uint32_t y = 0; y < reader.height(); ++y) reader.readRow(y, raw.data() + reader.rowBytes() * y);
            save(args[2], raw);
            // Printed only after the save, so this line on standard output means that the raw file
            // was written.
            std::printf("%u %u %u %u\n", reader.width(), reader.height(), reader.channels(), reader.bytesPerSample());
            return 0;
        }
        if (args.size() == 5 && args[0] == "compare") return compare(load(args[1]), load(args[2]), args[3], std::stod(args[4]));
        if (args.size() == 2 && args[0] == "seeds") {
            seeds(args[1]);
            return 0;
        }
        std::fprintf(stderr, "usage: see the comment at the top of tiff_tool.cpp\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tiff_tool: %s\n", error.what());
        return 2;
    }
}
