/*
 * Serves the merge and the transfer functions with a record's sample layout, taken from its scan
 * line buffer, and with its rows, which stay in the record's own line data rather than in a copy
 * for the caller.
 */
#include "helioscribe/qorvex/RecordSeries.h"

namespace helioscribe::qorvex {

SampleLayout RecordSeries::layout(size_t record) const {
    const ScanLineBuffer& line = *records_[record].scanLine;
    SampleLayout layout;
    layout.bitsPerSample = static_cast<uint32_t>(records_[record].bitsPerSample());
    for (int c = 0; c < 3; ++c) {
        layout.sampleBytes[c] = static_cast<uint32_t>((*line.sampleSizes)[c]);
        layout.offsets[c] = (*line.sampleOffsets)[c];
    }
    layout.pixelSize = line.pixelSize;
    return layout;
}

const uint8_t* RecordSeries::readShiftedLine(size_t record, int y) {
    ExposureImage& image = records_[record];
    image.readShiftedLine(y);
    return image.lineData();
}

} // namespace helioscribe::qorvex
