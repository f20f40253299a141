// Automatic display exposure: the mean luminance of the measuring area,
// taken over float image regions on the pipeline's workers, and the
// exposure that maps it to 0.35 (log2(0.35 / mean) EV). The frame queues
// the visible areas as the user scrolls and measures the oldest one next;
// slow runs keep the queue short so the display follows the latest area.

#include "views/ImageFrame.h"

#include "app/FormatText.h"

#include <algorithm>
#include <cmath>
#include <limits>

using helioscribe::image::LockedRegion;

void ImageFrame::MeasureRegion(const LockedRegion& region, const RECT& area, MeasureSum& sum) {
    const auto* descriptor = region.descriptor;
    if (!descriptor || !region.data || descriptor->bitsPerSample != 32 ||
        descriptor->sampleFormat != helioscribe::image::sampleFormatFloat)
        return;
    const uint64_t channels = descriptor->channels;
    if (channels != 1 && channels != 3 && channels != 4) return;
    const RECT bounds{region.x, region.y, region.x + region.width, region.y + region.height};
    if (!(bounds.left < area.right && area.left < bounds.right && bounds.top < area.bottom && area.top < bounds.bottom))
        return;
    const LONG left = std::max(bounds.left, area.left), right = std::min(bounds.right, area.right);
    const LONG top = std::max(bounds.top, area.top), bottom = std::min(bounds.bottom, area.bottom);
    // An inverted area (a visible side of 20 pixels or less) can pass the
    // overlap test inside a larger region but holds no pixel.
    if (right <= left || bottom <= top) return;
    const int64_t rowBytes = int64_t(descriptor->bytesPerPixel) * region.width + region.rowSkip;
    float regionSum = 0.0f;
    for (LONG y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const float*>(static_cast<const char*>(region.data) +
                                                         int64_t(y - region.y) * rowBytes) +
                          uint64_t(left - region.x) * channels;
        if (channels == 1) {
            for (LONG x = left; x < right; ++x) regionSum += *row++;
        } else {
            for (LONG x = left; x < right; ++x, row += channels)
                regionSum += 0.212656f * row[0] + 0.715158f * row[1] + 0.072186f * row[2];
        }
    }
    sum.count += uint64_t(right - left) * uint64_t(bottom - top);
    sum.sum += double(regionSum);
}

double ImageFrame::ReduceMeasure(const MeasureSum* sums, size_t count) {
    uint64_t pixels = 0;
    double total = 0.0;
    for (size_t i = 0; i < count; ++i) {
        pixels += sums[i].count;
        total += sums[i].sum;
    }
    if (pixels == 0) return std::numeric_limits<double>::quiet_NaN();
    return total / double(pixels);
}

std::optional<double> ImageFrame::TargetExposure(double mean) {
    if (!(mean > 0.0)) return std::nullopt;
    return -std::log2(mean * 2.857142857142857);
}

RECT ImageFrame::MeasuringArea(int x, int y, int width, int height) {
    const int dx = width > 20 ? width / 5 : width;
    const int dy = height > 20 ? height / 5 : height;
    return RECT{x + dx, y + dy, x + width - dx, y + height - dy};
}

double ImageFrame::RunsPerSecond(DWORD startTick, DWORD endTick) {
    const DWORD elapsed = endTick - startTick;
    if (elapsed == 0) return std::numeric_limits<double>::infinity();
    return 1000.0 / double(elapsed);
}

int ImageFrame::AreaQueueLimit(double runsPerSecond) {
    for (int limit = 1; limit < 7; ++limit)
        if (runsPerSecond <= 2.0 * limit) return limit;
    return 7;
}

bool ImageFrame::AreaQueue::Add(const RECT& area, int limit) {
    if (!areas_.empty()) {
        const RECT& newest = areas_.at(areas_.size() - 1);
        if (newest.left == area.left && newest.top == area.top && newest.right == area.right &&
            newest.bottom == area.bottom)
            return false;
    }
    while (!areas_.empty() && areas_.size() >= uint64_t(std::max(limit, 1))) areas_.popFront();
    return areas_.pushBack(area);
}

bool ImageFrame::AreaQueue::Take(RECT& area) {
    if (areas_.empty()) return false;
    area = areas_.front();
    areas_.popFront();
    return true;
}

std::string ImageFrame::ExposureText(double ev) { return formatText(ev > 0.0 ? "+%.1f" : "%.1f", ev); }
