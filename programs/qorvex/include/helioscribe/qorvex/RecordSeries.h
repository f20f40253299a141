#pragma once
// The program's exposure records as the series the analysis steps read:
// layouts from each record's scan-line buffer, exposures in place, rows
// through the records' aligned row access, coverage from their shifts. The records stay the caller's
// and must outlive the series.

#include "helioscribe/qorvex/ExposureImage.h"
#include "helioscribe/qorvex/ExposureSeries.h"

#include <vector>

namespace helioscribe::qorvex {

class RecordSeries : public ExposureSeries {
public:
    explicit RecordSeries(std::vector<ExposureImage>& records) : records_(records) {}

    size_t size() const override { return records_.size(); }
    int width() const override { return records_.empty() ? 0 : records_[0].width; }
    int height() const override { return records_.empty() ? 0 : records_[0].height; }
    SampleLayout layout(size_t record) const override;
    double* exposure(size_t record) override { return records_[record].exposure.data(); }
    // The record's file moved by its alignment shift.
    Coverage coverage(size_t record) const override {
        const ExposureImage& r = records_[record];
        return Coverage::shifted(width(), height(), r.shiftX, r.shiftY);
    }

    void beginShiftedPass() override { qorvex::beginShiftedPass(records_); }
    const uint8_t* readShiftedLine(size_t record, int y) override;
    void endShiftedPass() override { qorvex::endShiftedPass(records_); }

private:
    std::vector<ExposureImage>& records_;
};

} // namespace helioscribe::qorvex
