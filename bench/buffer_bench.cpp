// Full-image block traversal for every storage kind: lock each block the
// buffer recommends, touch every byte, unlock. Prints the time of a write
// pass (lock for writing, fill) and a read pass (lock for reading, sum).
//
//   wine buffer_bench.exe [width height]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "helioscribe/image/DibImageBuffer.h"
#include "helioscribe/image/MemMapImageBuffer.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/Memory.h"

using namespace helioscribe::image;

namespace {

// Times one pass over a buffer, holding a single block lock at a time, and adds what it reads to
// the caller's checksum. report calls it three times per buffer, twice to write and once to read,
// so the read pass sums what the second write left. main builds the storage kinds one after
// another and hands each to report.
double traverse(ImageBuffer& buffer, bool write, uint64_t& checksum) {
    auto start = std::chrono::steady_clock::now();
    // Both sizes are the loop steps, so they must be above zero or the loops would not advance.
    const int bw = buffer.getBlockWidth(), bh = buffer.getBlockHeight();
    for (int y = 0; y < buffer.getHeight(); y += bh) {
        for (int x = 0; x < buffer.getWidth(); x += bw) {
            // Display buffers lock image rows and refuse rectangles reaching
            // below the image, so every kind gets the clipped height.
            int h = std::min(bh, buffer.getHeight() - y);
            LockedRegion* r = buffer.lock(x, y, bw, h, write ? lockModeWrite : lockModeRead);
            if (!r) {
                std::fprintf(stderr, "lock failed at %d,%d\n", x, y);
                std::exit(1);
            }
            size_t rowBytes = r->width * r->descriptor->bytesPerPixel;
            auto* row = static_cast<uint8_t*>(r->data);
            // rowSkip is the gap between the end of one locked row and the start of the next, so
            // the step is rowBytes plus rowSkip.
            for (int i = 0; i < r->height; ++i, row += rowBytes + r->rowSkip) {
                if (write) {
                    // One value fills a row of the block: row 3 of the block at x = 256, y = 0
                    // gets 259 & 0xff = 3.
                    std::memset(row, (x + y + i) & 0xff, rowBytes);
                } else {
                    const uint64_t* words = reinterpret_cast<const uint64_t*>(row);
                    for (size_t k = 0; k < rowBytes / 8; ++k) checksum += words[k];
                }
            }
            buffer.unlock();
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* label, ImageBuffer& buffer) {
    double megabytes = double(buffer.getWidth()) * buffer.getHeight() * buffer.getBytesPerPixel() / (1 << 20);
    uint64_t checksum = 0;
    double first = traverse(buffer, true, checksum);  // also faults in pages and spill slots
    double written = traverse(buffer, true, checksum);
    double read = traverse(buffer, false, checksum);
    // Printing the checksum keeps the summing loop from being optimized away. Compare kinds by
    // MiB/s, as the milliseconds also depend on the bytes per pixel.
    std::printf("%-10s %5dx%-5d %3llu B/px blocks %4dx%-4d %7.0f MiB  first %7.1f ms  write %7.1f ms (%6.0f MiB/s)"
                "  read %7.1f ms (%6.0f MiB/s)  [%llx]\n",
                label, buffer.getWidth(), buffer.getHeight(),
                static_cast<unsigned long long>(buffer.getBytesPerPixel()), buffer.getBlockWidth(),
                buffer.getBlockHeight(), megabytes, first * 1e3, written * 1e3, megabytes / written, read * 1e3,
                megabytes / read, static_cast<unsigned long long>(checksum & 0xffff));
}

} // namespace

int main(int argc, char** argv) {
    // A width without a height is ignored, and both defaults apply.
    int width = argc > 2 ? std::atoi(argv[1]) : 4096;
    int height = argc > 2 ? std::atoi(argv[2]) : 4096;
    {
        // Widened before multiplying, since 16384 x 16384 x 16 is already 2^32. Each scope ends
        // its buffer's life before the next kind is built.
        uint64_t bytes = uint64_t(width) * height * 16 + 32;
        StandardImageBuffer standard(helioscribe::system::alignedAllocArray(1, bytes), width, height, 4, 32, 3, 2,
                                     "standard", 1, 1, 0);
        report("standard", standard);
    }
    {
        TiledImageBuffer tiled(width, height, 4, 32, 3, 2, "tiled");
        report("tiled", tiled);
    }
    {
        MemMapImageBuffer memmapped(width, height, 4, 32, 3, 2, "memmapped");
        report("memmapped", memmapped);
    }
    {
        DibImageBuffer display(width, height, "display");
        // Without pixels this kind is only reported as absent, and the program still returns 0.
        if (display.hasPixels())
            report("display", display);
        else
            std::printf("display    no DIB section of %dx%d\n", width, height);
    }
    return 0;
}
