#pragma once
// kesra's local adaptation map: for every pixel, the luminance of the region
// of similar brightness it belongs to. The log luminance is cut into bins of
// growing width (0.5 to 1.0 natural-log units over the levels), each binning
// is split into 4-connected regions of equal bin, and each pixel collects the
// mean log luminance of its region at every level (the mean divides by the
// region's size plus one, which pulls small regions towards 0). The map is
// exp of the pixel's average over the levels, in the units of the input.
//
// Threads: no shared state. The labelling of each level runs in row strips
// on the given number of threads (0: one a quarter megapixel, at most one a
// processor), the calling thread among them; the map is the same bit for
// bit on any number of threads.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace helioscribe::kesra {

// An allocator that leaves new values uninitialised, so that the threads
// that fill a large array are the first to write its fresh pages.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using AdaptationMap = std::vector<float, UninitialisedAllocator<float>>;

// The map of an interleaved float image, one value per pixel; empty for
// two channels, no levels or when the working arrays cannot be allocated.
// One channel is read as its own luminance; from three channels on the
// first three are red, green and blue. Pixels whose weighted luminance is
// negative count as black; pixels without a measurement (see
// isMeasuredPixel) form regions of their own and take no part in the range
// of the bins. std::bad_alloc when the working lists cannot grow.
AdaptationMap computeLocalAdaptation(const float* pixels, int32_t width, int32_t height, int32_t channels,
                                     int32_t levels, int32_t threads = 0);

} // namespace helioscribe::kesra
