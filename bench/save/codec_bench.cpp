// The image-format plug-in's encoders on their own: TIFF (none, Deflate,
// PackBits, LogL/LogLuv; 8, 16 and 32-bit), PNG (8 and 16-bit), JPEG and BMP
// of one picture in memory written to a file, best of a few rounds each,
// without the save action around them (its rows, scratch file and
// replace). bench/save/codec_run.sh runs it beside the reference writers on
// the same samples.
//
//   codec_bench FOLDER WIDTH HEIGHT [ROUNDS] [JPEG QUALITY] [CASE]
//
// Writes FOLDER/picture-{8,16,32}.raw (RGB samples, host order) and every
// file it encoded (FOLDER/ours-<case>.<ext>), and prints one line a case
// (only the cases whose names hold CASE, when given):
//   codec <format> <compression> <bits> ours <seconds> size <bytes>

#include "codec/lowrange.h"
#include "codec/tiff_writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace hsimageio::codec;

namespace {

// A smooth picture with some noise: waves across the frame, a different
// phase per channel, and about 1 % of noise.
std::vector<float> picture(uint32_t width, uint32_t height) {
    std::vector<float> out(size_t(width) * height * 3);
    uint32_t state = 2024;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                const float noise = (float(state >> 8) / float(1 << 24) - 0.5f) * 0.02f;
                const float wave = 0.5f + 0.35f * std::sin(float(x) / 700.0f + float(c)) *
                                              std::cos(float(y) / 500.0f - 0.5f * float(c));
                out[(size_t(y) * width + x) * 3 + c] = std::clamp(wave + noise, 0.0f, 1.0f);
            }
    return out;
}

template <typename T>
std::vector<uint8_t> integers(const std::vector<float>& samples, float scale) {
    std::vector<uint8_t> out(samples.size() * sizeof(T));
    for (size_t i = 0; i < samples.size(); ++i) {
        const T value = T(std::lround(samples[i] * scale));
        std::memcpy(out.data() + i * sizeof(T), &value, sizeof(T));
    }
    return out;
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string only;  // the cases measured: those whose names hold it

// A TIFF writer's output straight into a file, as the plug-in's is.
class FileSink : public ByteSink {
public:
    explicit FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~FileSink() override {
        if (file_) std::fclose(file_);
    }
    void write(uint64_t offset, const void* data, size_t length) override {
        if (!file_ || std::fseek(file_, long(offset), SEEK_SET) != 0 || std::fwrite(data, 1, length, file_) != length)
            throw CodecError("can't write the file");
    }

private:
    std::FILE* file_;
};

uint64_t fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return uint64_t(in.tellg());
}

// Best of `rounds` runs of encode, which writes the file at the path given.
void measure(const std::string& folder, const std::string& name, const std::string& extension, int rounds,
             const std::function<void(const std::string&)>& encode) {
    if (name.find(only) == std::string::npos) return;
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '-');
    const std::string path = folder + "/ours-" + file + "." + extension;
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        std::remove(path.c_str());
        const auto start = std::chrono::steady_clock::now();
        encode(path);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("codec %s ours %.4f size %llu\n", name.c_str(), best, (unsigned long long)fileSize(path));
    std::fflush(stdout);
}

Field shorts(uint16_t tag, std::vector<int64_t> values) { return Field::integers(tag, typeShort, std::move(values)); }

void tiff(const std::string& path, uint32_t width, uint32_t height, unsigned bits, unsigned format,
          unsigned compression, unsigned rowsPerStrip, const std::vector<uint8_t>& samples) {
    FieldList image = {Field::integers(256, typeLong, {width}), Field::integers(257, typeLong, {height}),
                       shorts(258, {bits, bits, bits}),         shorts(339, {format, format, format}),
                       shorts(262, {2}),                        shorts(259, {compression}),
                       shorts(317, {compression == 32946 ? (format == 3 ? 3 : 2) : 1})};
    if (rowsPerStrip) image.push_back(Field::integers(278, typeLong, {rowsPerStrip}));
    std::sort(image.begin(), image.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const TiffWriteOptions options = writeOptionsFor(image, ByteOrder::little);
    FileSink sink(path);
    TiffWriter writer(sink, options, image, nullptr, nullptr);
    const size_t rowBytes = inputRowBytes(options);
    for (uint32_t y = 0; y < height; ++y) writer.writeRow(y, samples.data() + size_t(y) * rowBytes);
    writer.finish();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: codec_bench FOLDER WIDTH HEIGHT [ROUNDS] [JPEG QUALITY]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto width = uint32_t(std::atoi(argv[2])), height = uint32_t(std::atoi(argv[3]));
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const int quality = argc > 5 ? std::atoi(argv[5]) : 92;
    if (argc > 6) only = argv[6];
    const std::vector<float> samples = picture(width, height);
    const std::vector<uint8_t> eight = integers<uint8_t>(samples, 255.0f);
    const std::vector<uint8_t> sixteen = integers<uint16_t>(samples, 65535.0f);
    std::vector<uint8_t> floats(samples.size() * 4);
    std::memcpy(floats.data(), samples.data(), floats.size());
    save(folder + "/picture-8.raw", eight);
    save(folder + "/picture-16.raw", sixteen);
    save(folder + "/picture-32.raw", floats);

    const IntegerPicture picture8{width, height, 3, 8, eight.data()};
    const IntegerPicture picture16{width, height, 3, 16, sixteen.data()};
    measure(folder, "png none 8", "png", rounds, [&](const std::string& path) { save(path, encodePng(picture8)); });
    measure(folder, "png none 16", "png", rounds, [&](const std::string& path) { save(path, encodePng(picture16)); });
    measure(folder, "jpeg q" + std::to_string(quality) + " 8", "jpg", rounds,
            [&](const std::string& path) { save(path, encodeJpeg(picture8, quality, {})); });
    measure(folder, "bmp none 8", "bmp", rounds, [&](const std::string& path) { save(path, encodeBmp(picture8)); });

    struct Coding {
        const char* name;
        unsigned compression;
    };
    // As the TIFF save dialog sets them: ZIP in strips of 64 rows with the
    // predictor of the samples; the others in strips of the writer's choice.
    const Coding codings[] = {{"none", 1}, {"zip", 32946}, {"packbits", 32773}};
    for (const Coding& coding : codings) {
        measure(folder, std::string("tiff ") + coding.name + " 8", "tif", rounds,
                [&](const std::string& path) { tiff(path, width, height, 8, 1, coding.compression, coding.compression == 32946 ? 64 : 0, eight); });
        measure(folder, std::string("tiff ") + coding.name + " 16", "tif", rounds,
                [&](const std::string& path) { tiff(path, width, height, 16, 1, coding.compression, coding.compression == 32946 ? 64 : 0, sixteen); });
        measure(folder, std::string("tiff ") + coding.name + " 32", "tif", rounds,
                [&](const std::string& path) { tiff(path, width, height, 32, 3, coding.compression, coding.compression == 32946 ? 64 : 0, floats); });
    }
    measure(folder, "tiff logluv 32", "tif", rounds, [&](const std::string& path) { tiff(path, width, height, 32, 3, 34676, 0, floats); });
    return 0;
}
