// The separable resampler, in bands of destination rows: the source rows a
// band weighs are resampled to the destination width into floats (work
// rows), then each destination row is the weighted sum of its work rows,
// written out a row at a time. Source rows that no destination row weighs
// (a kernel narrower than the step between destination rows) are never
// read. A buffer whose row-order flag is false stores the picture
// bottom-up: its rows are read and written mirrored, so the rectangle keeps
// its picture orientation.
//
// With several workers (and no progress object), the bands are shared out
// among them. Every work row and every destination row is summed the same
// way whichever band or worker makes it, so the result does not depend on
// the number of workers.

#include "helioscribe/image/Resample.h"

#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/system/Action.h"
#include "helioscribe/system/Memory.h"
#include "helioscribe/system/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace helioscribe::image {

namespace {

const char* const invalidParameter = "invalid parameter exception";
const char* const noWeightMemory = "not enoug memory toallocate weights";
const char* const noWorkMemory = "not enoug memory toallocate work image";

struct AlignedBlock {
    explicit AlignedBlock(void* address = nullptr) : address(address) {}
    ~AlignedBlock() { system::alignedFree(address); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    template <typename T> T* as() const { return static_cast<T*>(address); }
    void* address;
};

ImageRect normalise(const ImageRect* rect, const ImageBuffer& buffer) {
    const int32_t width = buffer.getWidth(), height = buffer.getHeight();
    ImageRect r = rect ? *rect : ImageRect{0, 0, width, height};
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) {
    } else if (width == 0 && height == 0) {
        r = {0, 0, 0, 0};
    } else {
        r.x0 = std::max(r.x0, 0);
        r.y0 = std::max(r.y0, 0);
        r.x1 = std::min(r.x1, width);
        r.y1 = std::min(r.y1, height);
    }
    if (r.x1 <= r.x0 || r.y1 <= r.y0) throw ImageResampleException(invalidParameter);
    return r;
}

// Integer samples are rounded to the nearest level: the weighted sums of a
// flat area come out a rounding error below its level, and truncation
// would darken every resized image by one level.
template <typename T> T fromFloat(float v);
template <> uint8_t fromFloat<uint8_t>(float v) { return v >= 254.5f ? 255 : v >= 0.0f ? uint8_t(v + 0.5f) : 0; }
template <> uint16_t fromFloat<uint16_t>(float v) {
    return v >= 65534.5f ? 65535 : v >= 0.0f ? uint16_t(v + 0.5f) : 0;
}
template <> float fromFloat<float>(float v) { return v > 0.0f ? v : 0.0f; }

// One row to `count` work pixels of C channels; with a progress object the
// row ends early once it reports cancellation.
template <typename T, int C>
void resampleRow(const T* in, int64_t stride, const ContributionList* lists, int64_t count, float* out,
                 ImageProgress* progress) {
    for (int64_t j = 0; j < count; ++j, out += C) {
        if (progress && progress->isCancelled()) break;
        float sum[C] = {};
        const ContributionList& list = lists[j];
        for (int64_t e = 0; e < list.count; ++e) {
            const float w = list.entries[e].weight;
            if (w == 0.0f) continue;
            const T* pixel = in + list.entries[e].index * stride;
            for (int k = 0; k < C; ++k) sum[k] += float(pixel[k]) * w;
        }
        for (int k = 0; k < C; ++k) out[k] = sum[k];
    }
}

// Runs body(worker) on `workers` threads (on this one when there is one)
// and rethrows the first failure once all have ended.
template <typename Body> void onWorkers(int32_t workers, Body&& body) {
    if (workers <= 1) {
        body(0);
        return;
    }
    std::atomic<bool> failed{false};
    std::string failure;
    system::Mutex failureMutex;
    std::vector<std::unique_ptr<system::FunctionAction>> actions;
    std::vector<system::Action*> list;
    struct Context {
        Body* body;
        int32_t worker;
        std::atomic<bool>* failed;
        std::string* failure;
        system::Mutex* mutex;
    };
    std::vector<Context> contexts(size_t(workers), Context{&body, 0, &failed, &failure, &failureMutex});
    for (int32_t w = 0; w < workers; ++w) {
        contexts[size_t(w)].worker = w;
        actions.push_back(std::make_unique<system::FunctionAction>(
            [](void* context) {
                Context& c = *static_cast<Context*>(context);
                try {
                    (*c.body)(c.worker);
                } catch (const std::exception& e) {
                    system::Lock lock(*c.mutex);
                    if (!c.failed->exchange(true)) *c.failure = e.what();
                }
            },
            &contexts[size_t(w)]));
        list.push_back(actions.back().get());
    }
    runOnPrivatePool(list, workers);
    if (failed.load()) throw ImageResampleException(failure);
}

// One source row for reading: the buffer's own memory when it can lend it
// (locked for reading until this goes), else a copy in `line`.
struct SourceRow {
    SourceRow(ImageBuffer& buffer, int32_t x, int32_t y, int32_t width, void* line) : buffer(buffer) {
        region = buffer.lock(x, y, width, 1, lockModeRead);
        if (region && region->data && region->width == width) {
            data = region->data;
        } else {
            release();
            buffer.read(x, y, width, 1, line, 0);
            data = line;
        }
    }
    ~SourceRow() { release(); }
    SourceRow(const SourceRow&) = delete;
    SourceRow& operator=(const SourceRow&) = delete;
    void release() {
        if (region) buffer.unlock();
        region = nullptr;
    }

    ImageBuffer& buffer;
    LockedRegion* region = nullptr;
    const void* data = nullptr;
};

class Resampler {
public:
    Resampler(ImageBuffer& source, const ImageRect& s, ImageBuffer& destination, const ImageRect& d,
              ImageAllocator& allocator, ImageProgress* progress)
        : source(source), destination(destination), allocator(allocator), progress(progress), s(s), d(d),
          sw(s.x1 - s.x0), sh(s.y1 - s.y0), dw(d.x1 - d.x0), dh(d.y1 - d.y0) {}

    template <typename T> void run(const resample::Filter& filter, double blur, int32_t workers);

private:
    bool cancelled() const { return progress && progress->isCancelled(); }

    ImageBuffer& source;
    ImageBuffer& destination;
    ImageAllocator& allocator;
    ImageProgress* progress;
    ImageRect s, d;
    int32_t sw, sh, dw, dh;
};

template <typename T> void Resampler::run(const resample::Filter& filter, double blur, int32_t workers) {
    const uint64_t channels = source.getChannels();
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || channels == 0 || channels != destination.getChannels())
        throw ImageResampleException(invalidParameter);
    const int64_t c = int64_t(std::min<uint64_t>(channels, 4));
    const int64_t stride = int64_t(channels);

    AlignedBlock across;
    if (sw != dw) {
        across.address = computeContributions(sw, dw, filter, blur);
        if (!across.address) throw ImageResampleException(noWeightMemory);
    }
    AlignedBlock down;
    if (sh != dh) {
        down.address = computeContributions(sh, dh, filter, blur);
        if (!down.address) throw ImageResampleException(noWeightMemory);
    }
    const ContributionList* rowLists = down.as<ContributionList>();
    // The work rows (source rows at the destination width, numbered in the
    // destination's row order) that destination rows first to last - 1
    // weigh: the first and one past the last.
    const auto span = [&](int32_t first, int32_t last) {
        if (!rowLists) return std::pair<int64_t, int64_t>(first, last);
        int64_t low = sh, high = 0;
        for (int32_t r = first; r < last; ++r)
            for (int64_t e = 0; e < rowLists[r].count; ++e)
                if (rowLists[r].entries[e].weight != 0.0f) {
                    low = std::min(low, rowLists[r].entries[e].index);
                    high = std::max(high, rowLists[r].entries[e].index + 1);
                }
        return std::pair<int64_t, int64_t>(low, std::max(low, high));
    };
    // Destination rows go in bands of about 64 source rows; the widest
    // band's work rows bound each worker's block.
    const int32_t band = int32_t(std::clamp<int64_t>(int64_t(64) * dh / sh, 1, 256));
    int64_t blockRows = 1;
    for (int32_t first = 0; first < dh; first += band) {
        const auto [low, high] = span(first, std::min(dh, first + band));
        blockRows = std::max(blockRows, high - low);
    }

    // A progress object hears from the calling thread only.
    if (progress) workers = 1;
    const int64_t bands = (int64_t(dh) + band - 1) / band;
    workers = int32_t(std::clamp<int64_t>(workers, 1, bands));
    // Each worker's source row, result row and block of work rows (a work
    // image of the allocator's, a band high).
    auto destroyWork = [this](ImageBuffer* work) { allocator.destroy(work); };
    struct Lines {
        AlignedBlock source, result;
        std::unique_ptr<ImageBuffer, std::function<void(ImageBuffer*)>> work;
    };
    std::vector<Lines> lines(static_cast<size_t>(workers));
    for (Lines& l : lines) {
        l.source.address = system::alignedAllocArray(uint64_t(sw), source.getBytesPerPixel());
        l.result.address = system::alignedAllocArray(uint64_t(dw), destination.getBytesPerPixel());
        l.work = {allocator.create(dw, int32_t(blockRows), uint64_t(c), 4), destroyWork};
        if (!l.source.address || !l.result.address || !l.work) throw ImageResampleException(noWorkMemory);
    }

    const bool sourceTopDown = source.getFlag() != 0;
    const bool destinationTopDown = destination.getFlag() != 0;
    const int32_t top = destinationTopDown ? d.y0 : destination.getHeight() - d.y0 - dh;
    const int64_t rowFloats = int64_t(dw) * c;
    const float step = 1.0f / float(dh);
    std::atomic<int32_t> nextRow{0};
    std::atomic<bool> stopped{false};
    onWorkers(workers, [&](int32_t worker) {
        Lines& own = lines[size_t(worker)];
        void* line = own.source.address;
        T* result = own.result.template as<T>();
        // The work image in place for this worker's life.
        const LockedRegion* region = own.work->lock(0, 0, dw, int32_t(blockRows), 0);
        if (!region || !region->data) throw ImageResampleException(noWorkMemory);
        struct Unlock {
            ImageBuffer& work;
            ~Unlock() { work.unlock(); }
        } unlock{*own.work};
        char* const block = static_cast<char*>(region->data);
        const int64_t blockStride = rowFloats * int64_t(sizeof(float)) + region->rowSkip;
        const auto workRow = [&](int64_t j) { return reinterpret_cast<float*>(block + j * blockStride); };
        std::vector<float> sum(static_cast<size_t>(rowFloats));
        std::vector<uint8_t> weighed;
        for (;;) {
            const int32_t first = nextRow.fetch_add(band);
            if (first >= dh || stopped.load()) return;
            const int32_t last = std::min(dh, first + band);
            const auto [low, high] = span(first, last);
            // Rows to the destination width: only those the band weighs.
            weighed.assign(size_t(high - low), rowLists ? 0 : 1);
            if (rowLists)
                for (int32_t r = first; r < last; ++r)
                    for (int64_t e = 0; e < rowLists[r].count; ++e)
                        if (rowLists[r].entries[e].weight != 0.0f)
                            weighed[size_t(rowLists[r].entries[e].index - low)] = 1;
            for (int64_t j = low; j < high; ++j) {
                if (!weighed[size_t(j - low)]) continue;
                if (cancelled()) {
                    stopped = true;
                    return;
                }
                const int64_t i = destinationTopDown ? j : (sh - 1) - j;
                const int32_t row = sourceTopDown ? s.y0 + int32_t(i) : (source.getHeight() - 1) - (s.y0 + int32_t(i));
                // The row in place when the buffer lends it, else a copy.
                const SourceRow from(source, s.x0, row, sw, line);
                const T* in = static_cast<const T*>(from.data);
                float* out = workRow(j - low);
                if (sw == dw) {
                    for (int64_t x = 0; x < sw; ++x)
                        for (int64_t k = 0; k < c; ++k) out[x * c + k] = float(in[x * stride + k]);
                } else {
                    const ContributionList* lists = across.as<ContributionList>();
                    switch (c) {
                    case 1: resampleRow<T, 1>(in, stride, lists, dw, out, progress); break;
                    case 2: resampleRow<T, 2>(in, stride, lists, dw, out, progress); break;
                    case 3: resampleRow<T, 3>(in, stride, lists, dw, out, progress); break;
                    default: resampleRow<T, 4>(in, stride, lists, dw, out, progress); break;
                    }
                }
            }
            // Columns to the destination height, a destination row at a time.
            for (int32_t r = first; r < last; ++r) {
                if (cancelled()) {
                    stopped = true;
                    return;
                }
                const float* values = workRow(r - low);
                if (rowLists) {
                    std::fill(sum.begin(), sum.end(), 0.0f);
                    const ContributionList& list = rowLists[r];
                    for (int64_t e = 0; e < list.count; ++e) {
                        const float w = list.entries[e].weight;
                        if (w == 0.0f) continue;
                        const float* samples = workRow(list.entries[e].index - low);
                        for (int64_t f = 0; f < rowFloats; ++f) sum[size_t(f)] += w * samples[f];
                    }
                    values = sum.data();
                }
                for (int64_t x = 0; x < dw; ++x)
                    for (int64_t k = 0; k < c; ++k) result[x * stride + k] = fromFloat<T>(values[x * c + k]);
                destination.write(d.x0, top + r, dw, 1, result, 0);
                if (progress) progress->addProgress(step);
            }
        }
    });
}

} // namespace

ContributionList* computeContributions(int64_t sourceLength, int64_t destinationLength,
                                       const resample::Filter& filter, double blur) {
    const float scale = float(destinationLength) / float(sourceLength);
    const float support = filter.support();
    float filterScale, width;
    if (scale < 1.0f) {
        filterScale = float(blur) / scale;
        width = support * filterScale;
    } else {
        filterScale = float(blur);
        width = support * filterScale;
    }
    // A kernel wider than any image (or a NaN blur) cannot be stored.
    if (!(width < 1e9f)) return nullptr;
    int64_t capacity;
    if (width < 0.51f) {
        width = 0.51f;
        filterScale = 0.51f / support;
        capacity = 2;
    } else {
        capacity = int64_t(std::floor(double(2.0f * width + 1.0f)));
    }
    // One spare entry per list, against rounding at the kernel's edges.
    const uint64_t listBytes = sizeof(ContributionList) + uint64_t(capacity + 1) * sizeof(Contribution);
    if (destinationLength <= 0 || uint64_t(destinationLength) > UINT64_MAX / listBytes) return nullptr;
    auto lists = static_cast<ContributionList*>(system::alignedAllocArray(uint64_t(destinationLength), listBytes));
    if (!lists) return nullptr;
    auto entries = reinterpret_cast<Contribution*>(lists + destinationLength);
    const float inverseScale = 1.0f / scale;
    const float inverseFilterScale = 1.0f / filterScale;
    for (int64_t i = 0; i < destinationLength; ++i) {
        ContributionList& list = lists[i];
        list.count = 0;
        list.entries = entries + i * (capacity + 1);
        const float centre = (float(i) + 0.5f) * inverseScale;
        const int64_t left = std::max<int64_t>(int64_t(centre - width), 0);
        const int64_t right = std::min<int64_t>(int64_t(centre + width), sourceLength - 1);
        float total = 0.0f;
        for (int64_t j = left; j <= right && list.count <= capacity; ++j) {
            const float w = filter.weight((centre - 0.5f - float(j)) * inverseFilterScale);
            if (w == 0.0f || std::isnan(w)) continue;
            list.entries[list.count++] = {j, w};
            total += w;
        }
        if (total != 0.0f && (total < 0.99999f || double(total) > 1.000001)) {
            const float inverse = 1.0f / total;
            for (int64_t e = 0; e < list.count; ++e) list.entries[e].weight *= inverse;
        }
    }
    return lists;
}

void resampleImage(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                   const ImageRect* destinationRect, ImageAllocator& allocator, double blur,
                   const resample::Filter& filter, ImageProgress* progress, int32_t workers) {
    const ImageRect s = normalise(sourceRect, source);
    const ImageRect d = normalise(destinationRect, destination);
    Resampler resampler(source, s, destination, d, allocator, progress);
    switch (source.getBitsPerSample()) {
    case 8: resampler.run<uint8_t>(filter, blur, workers); break;
    case 16: resampler.run<uint16_t>(filter, blur, workers); break;
    case 32: resampler.run<float>(filter, blur, workers); break;
    default: break;
    }
}

void resampleImage(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                   const ImageRect* destinationRect, ImageAllocator& allocator, double blur, const char* filter,
                   ImageProgress* progress, int32_t workers) {
    const resample::Filter* found = resample::findFilter(filter);
    if (!found) throw ImageResampleException("unknown resample filter");
    resampleImage(source, sourceRect, destination, destinationRect, allocator, blur, *found, progress, workers);
}

} // namespace helioscribe::image
