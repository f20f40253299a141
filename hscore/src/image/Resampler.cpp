// The separable resampler: source rows are resampled to the destination
// width into a float work image (dw x sh), then the work image's columns are
// resampled to the destination height and written out. A buffer whose
// row-order flag is false stores the picture bottom-up: its rows are read
// and written mirrored, so the rectangle keeps its picture orientation.
//
// Work image columns are processed a strip at a time (the same sums, in the
// same order, as one column at a time) so that each read of the work image
// and each write of the destination moves several pixels per row.

#include "helioscribe/image/Resample.h"

#include "helioscribe/system/Memory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace helioscribe::image {

namespace {

const char* const invalidParameter = "invalid parameter exception";
const char* const noWeightMemory = "not enoug memory toallocate weights";
const char* const noWorkMemory = "not enoug memory toallocate work image";

constexpr int32_t stripColumns = 16;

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

class Resampler {
public:
    Resampler(ImageBuffer& source, const ImageRect& s, ImageBuffer& destination, const ImageRect& d,
              ImageAllocator& allocator, ImageProgress* progress)
        : source(source), destination(destination), allocator(allocator), progress(progress), s(s), d(d),
          sw(s.x1 - s.x0), sh(s.y1 - s.y0), dw(d.x1 - d.x0), dh(d.y1 - d.y0) {}

    template <typename T> void run(const resample::Filter& filter, double blur);

private:
    bool cancelled() const { return progress && progress->isCancelled(); }

    ImageBuffer& source;
    ImageBuffer& destination;
    ImageAllocator& allocator;
    ImageProgress* progress;
    ImageRect s, d;
    int32_t sw, sh, dw, dh;
};

template <typename T> void Resampler::run(const resample::Filter& filter, double blur) {
    const uint64_t channels = source.getChannels();
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || channels == 0 || channels != destination.getChannels())
        throw ImageResampleException(invalidParameter);
    const int64_t c = int64_t(std::min<uint64_t>(channels, 4));
    const int64_t stride = int64_t(channels);
    const int64_t longest = std::max({sw, sh, dw, dh});

    AlignedBlock sourceLine(system::alignedAllocArray(longest, source.getBytesPerPixel()));
    AlignedBlock destinationLine(
        system::alignedAllocArray(uint64_t(longest) * stripColumns,
                                  std::max(source.getBytesPerPixel(), destination.getBytesPerPixel())));
    if (!sourceLine.address || !destinationLine.address) throw ImageResampleException(noWorkMemory);
    AlignedBlock across;
    if (sw != dw) {
        across.address = computeContributions(sw, dw, filter, blur);
        if (!across.address) throw ImageResampleException(noWeightMemory);
    }
    auto destroyWork = [this](ImageBuffer* work) { allocator.destroy(work); };
    std::unique_ptr<ImageBuffer, decltype(destroyWork)> work(allocator.create(dw, sh, uint64_t(c), 4), destroyWork);
    if (!work) throw ImageResampleException(noWorkMemory);
    AlignedBlock workLine(system::alignedAllocArray(uint64_t(longest) * stripColumns * c, sizeof(float)));
    if (!workLine.address) throw ImageResampleException(noWorkMemory);

    const bool sourceTopDown = source.getFlag() != 0;
    const bool destinationTopDown = destination.getFlag() != 0;
    const float step = 1.0f / float(int64_t(sh) + (sh != dh ? dw : 0));

    // Pass 1: rows to the destination width.
    const T* in = sourceLine.as<T>();
    float* out = workLine.as<float>();
    for (int32_t i = 0; i < sh; ++i) {
        if (cancelled()) break;
        const int32_t row = sourceTopDown ? s.y0 + i : (source.getHeight() - 1) - (s.y0 + i);
        source.read(s.x0, row, sw, 1, sourceLine.address, 0);
        if (sw == dw) {
            for (int64_t j = 0; j < sw; ++j)
                for (int64_t k = 0; k < c; ++k) {
                    if (cancelled()) break;
                    out[j * c + k] = float(in[j * stride + k]);
                }
        } else {
            const ContributionList* lists = across.as<ContributionList>();
            switch (c) {
            case 1: resampleRow<T, 1>(in, stride, lists, dw, out, progress); break;
            case 2: resampleRow<T, 2>(in, stride, lists, dw, out, progress); break;
            case 3: resampleRow<T, 3>(in, stride, lists, dw, out, progress); break;
            default: resampleRow<T, 4>(in, stride, lists, dw, out, progress); break;
            }
        }
        if (progress) progress->addProgress(step);
        work->write(0, destinationTopDown ? i : (sh - 1) - i, dw, 1, out, 0);
    }

    // Pass 2: columns to the destination height.
    const int32_t top = destinationTopDown ? d.y0 : destination.getHeight() - d.y0 - dh;
    T* result = destinationLine.as<T>();
    if (sh == dh || cancelled()) {
        for (int32_t r = 0; r < dh; ++r) {
            if (cancelled()) break;
            work->read(0, r, dw, 1, out, 0);
            for (int64_t j = 0; j < dw; ++j)
                for (int64_t k = 0; k < c; ++k) {
                    if (cancelled()) break;
                    result[j * stride + k] = fromFloat<T>(out[j * c + k]);
                }
            destination.write(d.x0, top + r, dw, 1, result, 0);
        }
        return;
    }
    AlignedBlock down(computeContributions(sh, dh, filter, blur));
    if (!down.address) throw ImageResampleException(noWeightMemory);
    const ContributionList* lists = down.as<ContributionList>();
    for (int32_t col = 0; col < dw; col += stripColumns) {
        if (cancelled()) break;
        const int64_t n = std::min<int64_t>(stripColumns, dw - col);
        // Work rows of n pixels, n x c floats apart.
        work->read(col, 0, int32_t(n), sh, out, 0);
        const int64_t rowFloats = n * c;
        bool stopped = false;
        for (int64_t r = 0; r < dh; ++r) {
            if (cancelled()) {
                stopped = true;
                break;
            }
            float sum[stripColumns * 4] = {};
            const ContributionList& list = lists[r];
            for (int64_t e = 0; e < list.count; ++e) {
                const float w = list.entries[e].weight;
                if (w == 0.0f) continue;
                const float* samples = out + list.entries[e].index * rowFloats;
                for (int64_t f = 0; f < rowFloats; ++f) sum[f] += w * samples[f];
            }
            for (int64_t j = 0; j < n; ++j)
                for (int64_t k = 0; k < c; ++k) result[(r * n + j) * stride + k] = fromFloat<T>(sum[j * c + k]);
        }
        if (stopped) break;
        destination.write(d.x0 + col, top, int32_t(n), dh, result, 0);
        if (progress)
            for (int64_t j = 0; j < n; ++j) progress->addProgress(step);
    }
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
                   const resample::Filter& filter, ImageProgress* progress) {
    const ImageRect s = normalise(sourceRect, source);
    const ImageRect d = normalise(destinationRect, destination);
    Resampler resampler(source, s, destination, d, allocator, progress);
    switch (source.getBitsPerSample()) {
    case 8: resampler.run<uint8_t>(filter, blur); break;
    case 16: resampler.run<uint16_t>(filter, blur); break;
    case 32: resampler.run<float>(filter, blur); break;
    default: break;
    }
}

void resampleImage(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                   const ImageRect* destinationRect, ImageAllocator& allocator, double blur, const char* filter,
                   ImageProgress* progress) {
    const resample::Filter* found = resample::findFilter(filter);
    if (!found) throw ImageResampleException("unknown resample filter");
    resampleImage(source, sourceRect, destination, destinationRect, allocator, blur, *found, progress);
}

} // namespace helioscribe::image
