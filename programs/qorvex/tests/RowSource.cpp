/*
 * Serves pixel rows held in memory through the host's callback tables, so a test can read them
 * like a line-based image file. The constructor fills the rows, and record() wraps the source in a
 * file proxy. Row reads on that proxy come back to the line table here, which logs and copies
 * them.
 */
#include "RowSource.h"

#include "helioscribe/programs/ScanLineBuffer.h"

#include <cstring>

namespace helioscribe::testing {

namespace {

const hssdk::ImageFileServices fileTable = {
    nullptr,
    [](void*) -> int32_t { return 1; },
    nullptr,
    nullptr,
    nullptr,
    [](void*, const char*) -> void* { return nullptr; },
    [](void*) {},
};

const hssdk::LineBasedImageFileServices lineTable = {
    nullptr,
    nullptr,
    [](void* file, void* row, int32_t y) -> int32_t {
        auto* source = static_cast<RowSource*>(file);
        // Logged before the range check, so a refused row shows up in requests too.
        source->requests.push_back(y);
        if (y < 0 || y >= source->height) return 0;
        std::memcpy(row, source->rows[y].data(), source->rows[y].size());
        return 1;
    },
    nullptr,
    [](void*) -> int32_t { return 1; },
};

} // namespace

RowSource::RowSource(int width, int height, std::function<uint8_t(int, int, int)> pixel)
    : width(width), height(height), rows(height, std::vector<uint8_t>(size_t(width) * 3)) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rows[y][size_t(x) * 3 + c] = pixel(x, y, c);
}

qorvex::ExposureImage RowSource::record(const char* name) {
    hssdk::ImageDirectoryEntry bits(258, hssdk::entryShort, 0);
    for (int c = 0; c < 3; ++c) bits.append(8);
    // The proxy gets a bare pointer to this source and the last fileTable callback frees nothing,
    // so the source must outlive the record and stay at its address.
    hssdk::SharedRef<hssdk::ImageFileProxy> file(new hssdk::LineBasedImageFileProxy(&fileTable, this, &lineTable));
    return qorvex::ExposureImage(name, file, 0, programs::createScanLineBuffer(width, bits, hssdk::ImageDirectoryEntry(nullptr)),
                                 width, height, 8.0f, 1.0f, 0.0f, {1.0, 1.0, 1.0});
}

} // namespace helioscribe::testing
