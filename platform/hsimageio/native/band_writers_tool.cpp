// The JPEG, PNG and BMP writers coding band by band as a save drives them
// (for the ThreadSanitizer build): each band is gathered into one of two
// buffers while the writer codes the one before on its threads, for
// pictures large enough to be shared, of grey, RGB and RGBA. Every file
// must be the one the writer makes of the whole picture at once.
//
// Exit code 0 on success, 1 on a file that differs, 2 on an error.

#include "codec/lowrange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>

using namespace hsimageio::codec;

namespace {

using MakeWriter = std::function<std::unique_ptr<BandWriter>(const IntegerPicture&, WriteAt)>;

std::vector<uint8_t> banded(const IntegerPicture& picture, const MakeWriter& make) {
    std::vector<uint8_t> file;
    std::unique_ptr<BandWriter> writer = make(picture, [&file](uint64_t offset, const void* data, uint64_t size) {
        if (file.size() < offset + size) file.resize(size_t(offset + size));
        std::memcpy(file.data() + offset, data, size_t(size));
    });
    const size_t rowBytes = size_t(picture.width) * size_t(picture.channels) * size_t(picture.bits / 8);
    std::vector<uint8_t> bands[2];
    int filling = 0;
    for (int64_t first = 0; first < picture.height; first += writer->bandRows()) {
        const int64_t rows = std::min(writer->bandRows(), picture.height - first);
        bands[filling].resize(rowBytes * size_t(rows));
        for (int64_t r = 0; r < rows; ++r)
            std::memcpy(bands[filling].data() + size_t(r) * rowBytes, picture.pixels + size_t(first + r) * rowBytes,
                        rowBytes);
        writer->encodeRows(first, rows, bands[filling].data());
        filling = 1 - filling;
    }
    writer->finish();
    return file;
}

// Every writer and channel count; the exit code.
int checkWriters() {
    // Past every writer's size for threads and, with three channels or
    // more, past a band of each (16 MB of rows): 9 M pixels.
    const int width = 3000, height = 3000;
    int failures = 0;
    auto check = [&](const char* what, int channels, const std::vector<uint8_t>& got,
                     const std::vector<uint8_t>& want) {
        if (got == want) return;
        std::fprintf(stderr, "%s of %d channels: the file coded band by band differs\n", what, channels);
        ++failures;
    };
    for (int channels : {1, 3, 4}) {
        std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
        uint32_t seed = 7;
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            pixels[i] = uint8_t(i / 7 + (seed >> 30));
        }
        const IntegerPicture picture{width, height, channels, 8, pixels.data()};
        check("PNG", channels, banded(picture, [](const IntegerPicture& p, WriteAt w) { return pngWriter(p, w); }),
              encodePng(picture));
        check("BMP", channels, banded(picture, [](const IntegerPicture& p, WriteAt w) { return bmpWriter(p, w); }),
              encodeBmp(picture));
        if (channels != 4)
            check("JPEG", channels,
                  banded(picture, [](const IntegerPicture& p, WriteAt w) { return jpegWriter(p, 90, {}, w); }),
                  encodeJpeg(picture, 90, {}));
    }
    return failures ? 1 : 0;
}

} // namespace

int main() {
    try {
        return checkWriters();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "band_writers: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "band_writers: failed with an exception of an unknown kind\n");
    }
    return 2;
}
