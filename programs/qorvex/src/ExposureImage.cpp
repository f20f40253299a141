// Exposure image records: construction (whole-image loading for the
// in-memory format kind), row reads from the file or the in-memory image,
// and the aligned row access of the passes.

#include "helioscribe/qorvex/ExposureImage.h"

#include "hssdk/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace helioscribe::qorvex {

// Serves the rows of one exposure, either from its open file or, for the in-memory kind, from a
// full copy that the constructor makes before it closes the file. Shifted reads leave their row in
// the record's scan line buffer, over the row before it. A shifted pass calls beginShiftedPass,
// then readShiftedLine for y from 0 upwards, then endShiftedPass; together they read each record's
// rows 0 to height - 1 once and in order.
ExposureImage::ExposureImage(std::string name, const hssdk::SharedRef<hssdk::ImageFileProxy>& file,
                             int32_t formatKind, const hssdk::SharedRef<ScanLineBuffer>& scanLine, int32_t width,
                             int32_t height, float fNumber, float exposureTime, float exposureBias,
                             std::vector<double> exposure)
    : file(file),
      lineFile(dynamic_cast<hssdk::LineBasedImageFileProxy*>(file.get())),
      name(std::move(name)),
      scanLine(scanLine),
      fNumber(fNumber),
      exposureTime(exposureTime),
      exposureBias(exposureBias),
      width(width),
      height(height),
      exposure(std::move(exposure)) {
    if (formatKind != inMemoryFormatKind) return;
    const hssdk::ImageDirectoryEntry& bits = scanLine->bitsPerSample;
    image = hssdk::ImageBuffer(width, height, bits.getCount(), uint64_t(bits.getInt(0)), 1, 2, "", nullptr, 0);
    if (!image.handle) throw hssdk::ImageIoException("invalid source image buffer");
    for (int32_t y = 0; y < height; ++y) {
        file->readLines(scanLine->data, y);
        hssdk::imageBufferServices->write(image.handle, 0, y, width, 1, scanLine->data, 0);
    }
    file->close();
}

void ExposureImage::readLine(void* destination, int32_t y) {
    if (image.handle) {
        hssdk::imageBufferServices->read(image.handle, 0, y, width, 1, destination, 0);
        return;
    }
    if (!file) throw hssdk::ImageIoException("image file : no file");
    file->readLines(destination, y);
}

void ExposureImage::readShiftedLine(int32_t y) {
    const uint64_t pixel = scanLine->pixelSize;
    uint8_t* data = scanLine->data;
    const uint64_t lineBytes = uint64_t(width) * pixel;
    // Output row y shows source row y - shiftY: with shiftY = 3, rows 0 to 2 are blank and row 3
    // shows source row 0.
    const int32_t source = y - shiftY;
    if ((shiftY < 0 && source >= height) || (shiftY > 0 && source < 0)) {
        std::memset(data, 0, lineBytes);
        return;
    }
    // The row is read even when shiftX then blanks all of it, so that the file's rows are still
    // taken in sequence.
    readLine(data, source);
    if (shiftX >= width || shiftX <= -width) {
        std::memset(data, 0, lineBytes);
    } else if (shiftX > 0) {
        const uint64_t moved = uint64_t(shiftX) * pixel;
        std::memmove(data + moved, data, lineBytes - moved);
        std::memset(data, 0, moved);
    } else if (shiftX < 0) {
        const uint64_t moved = uint64_t(-int64_t(shiftX)) * pixel;
        std::memmove(data, data + moved, lineBytes - moved);
        std::memset(data + lineBytes - moved, 0, moved);
    }
}

void beginShiftedPass(std::vector<ExposureImage>& records) {
    for (ExposureImage& record : records) {
        // With height 100 and shiftY = -3 the pass starts at source row 3, so rows 0 to 2 are read
        // and dropped here.
        const int32_t skipped = record.shiftY < 0 ? std::min(-int64_t(record.shiftY), int64_t(record.height)) : 0;
        for (int32_t y = 0; y < skipped; ++y) record.readLine(record.lineData(), y);
    }
}

void endShiftedPass(std::vector<ExposureImage>& records) {
    for (ExposureImage& record : records) {
        if (record.shiftY <= 0) continue;
        // With height 100 and shiftY = 3 the pass stops at source row 96, which leaves rows 97 to
        // 99 to be read here.
        const int32_t first = int32_t(std::max(int64_t(record.height) - record.shiftY, int64_t(0)));
        for (int32_t y = first; y < record.height; ++y) record.readLine(record.lineData(), y);
    }
}

} // namespace helioscribe::qorvex
