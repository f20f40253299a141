// The 2-D transform and the rotation and mirroring built on it.
//
// Every destination pixel (frame X, Y) is mapped through the inverse matrix
// to a source position (g, f). Its nearest source pixel (rounded, halves
// away from zero) decides inside or outside, with the filter's margin
// counted as inside; an inside pixel is the nearest source pixel (no
// filter) or the filtered sum over taps whose weights are positive, samples
// past the image edge taking the fill colour. Each tile locks the bounding
// box of its preimage, plus the margin, in the source.

#include "helioscribe/image/Warping.h"

#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/system/Action.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <emmintrin.h>

namespace helioscribe::image {

namespace {

// Resamples a source image into a destination through an affine matrix; rotation, autocrop scaling
// and mirroring only build that matrix and a fill colour and pass them on. worldTransform2D
// inverts the matrix, fills one shared TransformState and cuts the destination into TileAction
// objects that run on a pool. Each action locks its destination tile and the part of the source it
// needs, then transformTile picks copy, fast filter or general filter pixel by pixel. The state
// must be complete before the pool starts, because the tiles read it without locking, and the
// failure counter is the one value they write in common. Frame y counts upward from the last image
// row, so row numbers are flipped wherever a frame position meets a locked rectangle.
constexpr int maxTaps = 10;
// Upper limit on a tile's width and height; worldTransform2D uses the destination's block size
// instead where that is smaller.
constexpr int32_t tileSide = 128;

struct Taps;
// Builds the taps of one axis around a source position.
using TapMaker = void (*)(const resample::Filter&, float, Taps&);

// Read by all tile actions through a const reference, so it must outlive them. The matrix held is
// the inverse, destination to source. margin is the filter's support rounded up, or 0 without a
// filter, and a null filter selects plain copying.
struct TransformState {
    uint64_t channels;
    int32_t sourceWidth, sourceHeight;
    int32_t destinationHeight;
    int32_t margin;
    TransformMatrix inverse;
    const resample::Filter* filter;
    TapMaker makeTaps;
    // In the units of the stored samples, for example 0 to 255 for 8 bits, since it is mixed with
    // raw source samples before store. Stays zero when the caller passes no fill.
    float fill[4];
};

// Rounds halves away from zero; positions far outside any image are kept
// far outside instead of wrapping.
int64_t roundAway(float v) {
    // The negated comparison also catches NaN, which then goes to the negative far value and
    // counts as outside.
    if (!(std::fabs(v) < 1e15f)) return v > 0 ? INT64_C(1) << 50 : -(INT64_C(1) << 50);
    // In float, 0.49999997 + 0.5 would round up to 1 and pick the wrong pixel; in double it stays
    // below 1 and truncates to 0. By the same path 2.5 gives 3 and -2.5 gives -3.
    const double d = v;  // exact, and d + 0.5 is exact too at these magnitudes
    return d >= 0 ? int64_t(d + 0.5) : -int64_t(0.5 - d);
}

struct Taps {
    int64_t index[maxTaps];
    float weight[maxTaps];
    int count;
};

// Taps whose weights add up to about 1 keep them; others are divided by
// their sum unless it is about 0.
void normalise(Taps& taps, float sum) {
    // The lower bound also keeps an empty tap list, whose sum is 0, from causing a division by
    // zero. A sum of 1.02 is divided out, while 0.999995 is left alone.
    if (sum > 0.000001f && (sum < 0.99999f || double(sum) > 1.000001))
        for (int t = 0; t < taps.count; ++t) taps.weight[t] /= sum;
}

// Expects a position near the image, as transformTile ensures by calling it only for inside
// pixels; the casts to int64_t would not hold for arbitrary floats. Indices come out ascending,
// which the fast path check in transformTile relies on, and they may be negative or past the image
// edge.
void makeTaps(const resample::Filter& filter, float position, Taps& taps) {
    const float support = filter.support();
    taps.count = 0;
    float sum = 0.0f;
    // The casts truncate toward zero, so the range can include a candidate beyond the support:
    // position 2.3 with support 1 visits 1, 2 and 3, and 1 lies 1.3 away. The weight test below
    // decides what is kept.
    const int64_t last = int64_t(position + support);
    for (int64_t i = int64_t(position - support); i <= last && taps.count < maxTaps; ++i) {
        const float w = filter.weight(position - float(i));
        // Dropping weights of zero or less removes negative lobes too, so the sum of the rest can
        // differ from 1 and normalise has to correct it. The loop's count limit applies to kept
        // taps, not to candidates.
        if (w > 0.0f) {
            taps.index[taps.count] = i;
            taps.weight[taps.count++] = w;
            sum += w;
        }
    }
    normalise(taps, sum);
}

// A float of magnitude 512 or more has no fraction finer than 1/16384, and
// its distance to an integer within the support is exact: the Lanczos
// weights of taps around such positions are looked up in a table of the
// filter's own weights at every multiple of 1/16384 from 0 to 3 (the kernel
// is symmetric there), the weight at -3 last.
constexpr float tableFrom = 512.0f, tableSteps = 16384.0f;
// Index 49152 is the last slot. Slots 0 to 49151 hold distances 0 up to just under 3, so distance
// 0.5 sits at index 8192.
constexpr size_t tableSize = 3 * 16384 + 1;

const float* lanczosTable() {
    // A function-local static is initialised once even when several pool threads arrive together,
    // and the vector never changes afterwards, so the returned pointer stays valid for concurrent
    // readers.
    static const std::vector<float> table = [] {
        std::vector<float> distances(tableSize), weights(tableSize);
        for (size_t k = 0; k + 1 < tableSize; ++k) distances[k] = float(k) / tableSteps;
        distances[tableSize - 1] = -3.0f;
        resample::lanczosWeights(distances.data(), weights.data(), tableSize);
        return weights;
    }();
    return table.data();
}

// The same taps for the Lanczos filter, its weights looked up or worked
// out together (support 3: at most seven candidates).
void makeLanczosTaps(const resample::Filter& filter, float position, Taps& taps) {
    constexpr int candidates = 8;
    const int64_t first = int64_t(position - 3.0f), last = int64_t(position + 3.0f);
    // At very large positions float spacing exceeds 1 and adding or subtracting 3 can round to a
    // wider range than the arrays hold; the general routine takes over there.
    if (last - first >= candidates) return makeTaps(filter, position, taps);
    alignas(16) float distance[candidates], weight[candidates];
    // All eight distances are filled, though fewer may be candidates, because lanczosWeights below
    // is given the whole array. The later loops read only up to last - first.
    for (int t = 0; t < candidates; ++t) distance[t] = position - float(first + t);
    if (std::fabs(position) >= tableFrom) {
        static const float* const table = lanczosTable();
        for (int t = 0; t <= last - first; ++t) {
            const float d = distance[t];
            // Both ends need their own case. At position 512.5 the first candidate is 509, at
            // distance 3.5, whose index 57344 would lie past the table. A distance of exactly 3
            // would hit the slot that holds the weight for -3. Otherwise position 600.25 with tap
            // 599 gives distance 1.25 and index 20480.
            weight[t] = d >= 3.0f   ? 0.0f
                        : d <= -3.0f ? (d == -3.0f ? table[tableSize - 1] : 0.0f)
                                     : table[size_t(std::fabs(d) * tableSteps)];
        }
    } else {
        resample::lanczosWeights(distance, weight, candidates);
    }
    taps.count = 0;
    float sum = 0.0f;
    for (int t = 0; t <= last - first; ++t)
        if (weight[t] > 0.0f) {
            taps.index[taps.count] = first + t;
            taps.weight[taps.count++] = weight[t];
            sum += weight[t];
        }
    normalise(taps, sum);
}

template <typename T> T store(float v);
// The clamp comes before the cast because converting an out-of-range float to an integer type is
// undefined. The cast truncates, so 254.9 is stored as 254.
template <> uint8_t store<uint8_t>(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }
template <> uint16_t store<uint16_t>(float v) { return uint16_t(std::clamp(v, 0.0f, 65535.0f)); }
// Float samples are not clamped, so values below 0 or above 1 pass through.
template <> float store<float>(float v) { return v; }

// The source pixel at a frame column and row, or null when the locked
// source rectangle does not hold it.
template <typename T>
const T* sourcePixel(const TransformState& state, const LockedRegion* in, int64_t column, int64_t frameRow) {
    if (!in) return nullptr;
    // Frame row 0 is the bottom image row: with a height of 100 it becomes row 99.
    const int64_t row = state.sourceHeight - 1 - frameRow;
    if (column < in->x || column >= int64_t(in->x) + in->width || row < in->y || row >= int64_t(in->y) + in->height)
        return nullptr;
    // rowSkip is in bytes and follows each row's pixels, so rows are stepped in bytes, whereas the
    // column offset below counts samples of T.
    const int64_t rowBytes = int64_t(in->width) * int64_t(in->descriptor->bytesPerPixel) + in->rowSkip;
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(in->data) + (row - in->y) * rowBytes) +
           (column - in->x) * int64_t(state.channels);
}

// The filtered value of a pixel whose taps all lie inside the source and
// the locked rectangle: the same sums in the same order as the general case,
// with the row addresses worked out once per row tap.
template <typename T, int channels>
void filterInside(const TransformState& state, const LockedRegion& in, int64_t rowBytes, const Taps& across,
                  const Taps& down, float* value) {
    // Offsets count samples from the start of a locked row, so they are the same for each row tap.
    // Nothing here checks bounds; transformTile must already have compared the first and last tap
    // of both axes with the locked range.
    int64_t offset[maxTaps];
    for (int u = 0; u < across.count; ++u) offset[u] = (across.index[u] - in.x) * channels;
    const auto* base = static_cast<const uint8_t*>(in.data);
    for (int k = 0; k < channels; ++k) value[k] = 0.0f;
    for (int t = 0; t < down.count; ++t) {
        const T* row = reinterpret_cast<const T*>(base + (state.sourceHeight - 1 - down.index[t] - in.y) * rowBytes);
        // Each row is summed across first and then weighted by its row tap. Merging the two
        // weights into one product would change float rounding, and the result would no longer
        // match the general path for neighbouring pixels.
        float rowValue[channels] = {};
        for (int u = 0; u < across.count; ++u) {
            const T* s = row + offset[u];
            const float w = across.weight[u];
            for (int k = 0; k < channels; ++k) rowValue[k] += w * float(s[k]);
        }
        for (int k = 0; k < channels; ++k) value[k] += down.weight[t] * rowValue[k];
    }
}

// Three or four float channels, one SSE lane a channel: the same products
// and sums in the same order as above, so the same values.
inline __m128 loadPixel3(const float* s) {
    // Loads two floats and then one, never a fourth, which for the last pixel of a buffer could
    // lie beyond its end. The fourth lane becomes zero.
    const __m128 low = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(s)));
    return _mm_movelh_ps(low, _mm_load_ss(s + 2));
}

template <int channels>
void filterInsideFloat(const TransformState& state, const LockedRegion& in, int64_t rowBytes, const Taps& across,
                       const Taps& down, float* value) {
    int64_t offset[maxTaps];
    for (int u = 0; u < across.count; ++u) offset[u] = (across.index[u] - in.x) * channels;
    const auto* base = static_cast<const uint8_t*>(in.data);
    __m128 sum = _mm_setzero_ps();
    for (int t = 0; t < down.count; ++t) {
        const float* row =
            reinterpret_cast<const float*>(base + (state.sourceHeight - 1 - down.index[t] - in.y) * rowBytes);
        __m128 rowValue = _mm_setzero_ps();
        for (int u = 0; u < across.count; ++u) {
            const float* s = row + offset[u];
            const __m128 pixel = channels == 4 ? _mm_loadu_ps(s) : loadPixel3(s);
            rowValue = _mm_add_ps(rowValue, _mm_mul_ps(_mm_set1_ps(across.weight[u]), pixel));
        }
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(down.weight[t]), rowValue));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    // With three channels value[3] keeps what the caller put there; the caller stores only the
    // image's channels, so that lane is not used.
    for (int k = 0; k < channels; ++k) value[k] = lanes[k];
}

// T does not appear in the signature, so the pointer type is the same for each sample type and the
// float-only routines can be returned through it.
template <typename T>
using InsideFilter = void (*)(const TransformState&, const LockedRegion&, int64_t, const Taps&, const Taps&, float*);

// Called once per tile, so the channel count becomes a compile-time constant inside the pixel
// loops. The default case serves four channels; TileAction::run keeps higher counts away.
template <typename T>
InsideFilter<T> insideFilter(int64_t channels) {
    switch (channels) {
    case 1: return &filterInside<T, 1>;
    case 2: return &filterInside<T, 2>;
    case 3:
        if constexpr (std::is_same_v<T, float>) return &filterInsideFloat<3>;
        return &filterInside<T, 3>;
    default:
        if constexpr (std::is_same_v<T, float>) return &filterInsideFloat<4>;
        return &filterInside<T, 4>;
    }
}

// Fills one locked destination tile. A null in is allowed: the pixels then take the fill colour,
// or a filtered mix in which each sample reads as fill.
template <typename T>
void transformTile(const TransformState& state, const LockedRegion& out, const LockedRegion* in, int32_t tileX,
                   int32_t tileY) {
    const float* m = state.inverse.m;
    const int64_t channels = int64_t(state.channels);
    const int64_t margin = state.margin;
    const int64_t outRowBytes = int64_t(out.width) * int64_t(out.descriptor->bytesPerPixel) + out.rowSkip;
    // The source columns and frame rows whose pixels the locked rectangle
    // holds, for the taps' fast path.
    const InsideFilter<T> filterAll = insideFilter<T>(channels);
    const int64_t inRowBytes = in ? int64_t(in->width) * int64_t(in->descriptor->bytesPerPixel) + in->rowSkip : 0;
    const int64_t firstColumn = in ? std::max<int64_t>(in->x, 0) : 0;
    const int64_t endColumn = in ? std::min<int64_t>(int64_t(in->x) + in->width, state.sourceWidth) : 0;
    // Turns the locked image rows into a frame row range. With a source height of 100 and a
    // rectangle at row 20 of height 30, the range is 50 up to but not including 80. When in is
    // null the ranges are empty, so the fast path test cannot succeed and *in is never
    // dereferenced.
    const int64_t firstFrameRow = in ? std::max<int64_t>(state.sourceHeight - int64_t(in->y) - in->height, 0) : 0;
    const int64_t endFrameRow = in ? std::min<int64_t>(state.sourceHeight - int64_t(in->y), state.sourceHeight) : 0;
    for (int32_t row = 0; row < out.height; ++row) {
        T* pixel = reinterpret_cast<T*>(static_cast<uint8_t*>(out.data) + row * outRowBytes);
        const float y = float(state.destinationHeight - 1 - (tileY + row));
        for (int32_t column = 0; column < out.width; ++column, pixel += channels) {
            const float x = float(tileX + column);
            const float g = m[0] * x + m[1] * y + m[4];
            const float f = m[2] * x + m[3] * y + m[5];
            const int64_t nx = roundAway(g), ny = roundAway(f);
            // With a margin of 3 and a width of 100, nx may run from -3 to 102, so pixels just off
            // the edge still blend source and fill instead of switching abruptly.
            const bool inside =
                nx >= -margin && nx < state.sourceWidth + margin && ny >= -margin && ny < state.sourceHeight + margin;
            if (inside && !state.filter) {
                if (const T* s = sourcePixel<T>(state, in, nx, ny)) {
                    // Copies the samples bit for bit, without the trip through float and store. If
                    // the pixel is not in the locked rectangle, control falls through to the fill
                    // colour below.
                    std::memcpy(pixel, s, sizeof(T) * channels);
                    continue;
                }
            }
            float value[4];
            std::copy(state.fill, state.fill + 4, value);
            if (inside && state.filter) {
                Taps across, down;
                state.makeTaps(*state.filter, g, across);
                state.makeTaps(*state.filter, f, down);
                // The counts are tested first because an empty list has no last tap. As indices
                // ascend, checking the first and last is enough to place all of them.
                if (across.count > 0 && down.count > 0 && across.index[0] >= firstColumn &&
                    across.index[across.count - 1] < endColumn && down.index[0] >= firstFrameRow &&
                    down.index[down.count - 1] < endFrameRow) {
                    filterAll(state, *in, inRowBytes, across, down, value);
                } else {
                    std::fill(value, value + 4, 0.0f);
                    for (int t = 0; t < down.count; ++t) {
                        const int64_t j = down.index[t];
                        float rowValue[4];
                        // A row tap above or below the image contributes plain fill, without
                        // summing across. Within a valid row, sourcePixel returns null for columns
                        // off the edge and the fill stands in sample by sample.
                        if (j < 0 || j >= state.sourceHeight) {
                            std::copy(state.fill, state.fill + 4, rowValue);
                        } else {
                            std::fill(rowValue, rowValue + 4, 0.0f);
                            for (int u = 0; u < across.count; ++u) {
                                const T* s = sourcePixel<T>(state, in, across.index[u], j);
                                for (int64_t k = 0; k < channels; ++k)
                                    rowValue[k] += across.weight[u] * (s ? float(s[k]) : state.fill[k]);
                            }
                        }
                        for (int64_t k = 0; k < channels; ++k) value[k] += down.weight[t] * rowValue[k];
                    }
                }
            }
            for (int64_t k = 0; k < channels; ++k) pixel[k] = store<T>(value[k]);
        }
    }
}

// Keeps references to the state, both buffers and the failure counter, which are locals or
// parameters of worldTransform2D, so each must stay alive until the action has run.
class TileAction : public system::Action {
public:
    TileAction(const TransformState& state, ImageBuffer& source, ImageBuffer& destination, ImageProgress* progress,
               float step, int32_t x, int32_t y, int32_t width, int32_t height, std::atomic<int32_t>& failures)
        : state(state), source(source), destination(destination), progress(progress), step(step), x(x), y(y),
          width(width), height(height), failures(failures) {}

    void run() override {
        // Cancelling leaves the tile unwritten and is not counted as a failure.
        if (progress && progress->isCancelled()) return;
        LockedRegion* out = destination.lock(x, y, width, height, lockModeWrite);
        if (!out) {
            failures.fetch_add(1);
            return;
        }
        bool missed = false;
        const LockedRegion* in = lockPreimage(missed);
        // A tile whose preimage misses the source is legitimately all fill. A null lock with
        // missed unset means the source could not be read: the tile is still written, but
        // worldTransform2D will return false.
        if (!in && !missed) failures.fetch_add(1);  // filled, but not from the source
        // The fill, value and rowValue arrays hold four channels, so a higher count must not reach
        // transformTile; it is turned into 0 and lands in the default case.
        switch (state.channels > 4 ? 0 : source.getBitsPerSample()) {
        case 8: transformTile<uint8_t>(state, *out, in, x, y); break;
        case 16: transformTile<uint16_t>(state, *out, in, x, y); break;
        case 32: transformTile<float>(state, *out, in, x, y); break;
        default: break;
        }
        destination.unlock();
        if (in) source.unlock();
        if (progress) progress->addProgress(step);
    }

private:
    // The bounding box of the tile's preimage, grown by the margin and one
    // pixel against rounding, in the source; null when it misses the source
    // (`missed` set) or cannot be locked.
    const LockedRegion* lockPreimage(bool& missed) {
        const float* m = state.inverse.m;
        const float top = float(state.destinationHeight - 1 - y);
        // An affine map turns the tile into a parallelogram, so its four corners bound every
        // source position the tile can ask for. Frame y falls as rows go down, hence the
        // subtraction for the lower corners.
        const float corners[4][2] = {{float(x), top},
                                     {float(x + width - 1), top},
                                     {float(x), top - float(height - 1)},
                                     {float(x + width - 1), top - float(height - 1)}};
        double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
        for (const auto& c : corners) {
            const double g = m[0] * c[0] + m[1] * c[1] + m[4];
            const double f = m[2] * c[0] + m[3] * c[1] + m[5];
            minX = std::min(minX, g);
            maxX = std::max(maxX, g);
            minY = std::min(minY, f);
            maxY = std::max(maxY, f);
        }
        const double grow = state.margin + 1;
        // The box is clipped to the image so that only existing pixels are locked. Taps beyond the
        // edge need no memory, since they read as fill.
        const double left = std::max(std::floor(minX) - grow, 0.0);
        const double right = std::min(std::ceil(maxX) + grow, double(state.sourceWidth - 1));
        const double bottom = std::max(std::floor(minY) - grow, 0.0);
        const double topRow = std::min(std::ceil(maxY) + grow, double(state.sourceHeight - 1));
        if (!(left <= right && bottom <= topRow)) {  // also NaN
            missed = true;
            return nullptr;
        }
        // The highest frame row is the topmost image row. With a source height of 100 and frame
        // rows 50 to 79, the lock starts at row 20 and spans 30 rows.
        const int32_t column = int32_t(left), row = int32_t(state.sourceHeight - 1 - topRow);
        return source.lock(column, row, int32_t(right - left) + 1, int32_t(topRow - bottom) + 1, lockModeRead);
    }

    const TransformState& state;
    ImageBuffer& source;
    ImageBuffer& destination;
    ImageProgress* progress;
    float step;
    int32_t x, y, width, height;
    std::atomic<int32_t>& failures;
};

} // namespace

// Elements 0 to 3 are the linear part, x' = m0*x + m1*y + m4 and y' = m2*x + m3*y + m5; elements 4
// and 5 are the offset. Doubling with offset (10, 6) has determinant 4 and inverts to a factor of
// 0.5 with offset (-5, -3), which takes (10, 6) back to (0, 0). A zero or NaN determinant throws.
TransformMatrix invertTransform(const TransformMatrix& matrix) {
    const float* m = matrix.m;
    const float det = m[3] * m[0] - m[2] * m[1];
    if (det == 0.0f || std::isnan(det)) throw ImageResampleException("inverse matrix : division by zero");
    const float k = 1.0f / det;
    return {{m[3] * k, -m[1] * k, -m[2] * k, m[0] * k, (m[1] * m[5] - m[3] * m[4]) * k,
             (m[2] * m[4] - m[5] * m[0]) * k}};
}

// The matrix maps source to destination. fill may be null, otherwise it must point to four floats
// whatever the channel count. Returns false if any tile failed to lock a buffer; the other tiles
// are still processed.
bool worldTransform2D(ImageBuffer& source, ImageBuffer& destination, const TransformMatrix& matrix,
                      const resample::Filter* filter, const float* fill, int32_t workers, ImageProgress* progress) {
    TransformState state{};
    state.channels = source.getChannels();
    state.sourceWidth = source.getWidth();
    state.sourceHeight = source.getHeight();
    state.destinationHeight = destination.getHeight();
    const int32_t destinationWidth = destination.getWidth();
    const int32_t tileWidth = std::min(destination.getBlockWidth(), tileSide);
    const int32_t tileHeight = std::min(destination.getBlockHeight(), tileSide);
    // Runs before the check for an empty destination, so a matrix without an inverse throws even
    // when there is nothing to draw.
    state.inverse = invertTransform(matrix);
    state.filter = filter;
    // typeid asks for the exact class. A filter derived from LanczosFilter could compute other
    // weights, so it goes through the general makeTaps.
    state.makeTaps = filter && typeid(*filter) == typeid(resample::LanczosFilter) ? &makeLanczosTaps : &makeTaps;
    state.margin = filter ? int32_t(std::ceil(filter->support())) : 0;
    if (fill) std::copy(fill, fill + 4, state.fill);
    if (tileWidth <= 0 || tileHeight <= 0 || destinationWidth <= 0 || state.destinationHeight <= 0) return true;

    // Division rounded up: a width of 300 with tiles of 128 gives 427 / 128 = 3 columns, the last
    // one 44 wide. The 64-bit arithmetic keeps the sum and the tile count from overflowing.
    const int64_t across = (destinationWidth + int64_t(tileWidth) - 1) / tileWidth;
    const int64_t down = (state.destinationHeight + int64_t(tileHeight) - 1) / tileHeight;
    const float step = 1.0f / float(across * down);
    std::atomic<int32_t> failures{0};
    std::vector<TileAction> tiles;
    std::vector<system::Action*> list;
    try {
        // Needed for correctness, not just speed: list stores pointers into tiles, and a
        // reallocation during emplace_back would leave them dangling. The reserved size must
        // therefore cover every tile the loops create.
        tiles.reserve(size_t(across * down));
        list.reserve(size_t(across * down));
    } catch (const std::bad_alloc&) {
        throw ImageResampleException("worldTransform2D: not enough memory");
    }
    for (int32_t y = 0; y < state.destinationHeight; y += tileHeight)
        for (int32_t x = 0; x < destinationWidth; x += tileWidth) {
            tiles.emplace_back(state, source, destination, progress, step, x, y,
                               std::min(tileWidth, destinationWidth - x), std::min(tileHeight, state.destinationHeight - y),
                               failures);
            list.push_back(&tiles.back());
        }
    // The failure count is read right after this call, and the tiles and state live on this stack
    // frame, so the actions must be finished when it returns. More workers than tiles would have
    // nothing to do, hence the upper clamp.
    runOnPrivatePool(list, int32_t(std::clamp<int64_t>(workers, 1, across * down)));
    return failures.load() == 0;
}

bool rotateImage(ImageBuffer& source, ImageBuffer& destination, double degrees, const resample::Filter* filter,
                 int32_t overflow, uint32_t fill, int32_t workers, ImageProgress* progress) {
    // Exact multiples of 90 degrees move pixels: no filter unless scaled.
    const resample::Filter* requested = filter;
    // Angles are compared in steps of 1/10000 degree, cut toward zero, so 90.00003 still counts as
    // 90.
    const double code = std::trunc(degrees * 10000.0);
    if (code == 0 || code == 900000 || code == 1800000 || code == 2700000 || code == 3600000) filter = nullptr;
    const float w = float(source.getWidth()), h = float(source.getHeight());
    const float w2 = float(destination.getWidth()), h2 = float(destination.getHeight());
    const double radians = degrees * 0.017453292519943295;
    float c = float(std::cos(radians)), s = float(std::sin(radians)), ns = -s;
    const float ocx = (w - 1) * 0.5f, ocy = (h - 1) * 0.5f;
    // The offset sends the source centre to the destination centre. For widths 100 and 200, 49.5
    // lands on 50 + 49.5 = 99.5, which is (200 - 1) / 2. Scaled sine and cosine keep this
    // property, so autocrop can call it again.
    auto matrixOf = [&](float cc, float ss, float nss) {
        return TransformMatrix{{cc, ss, nss, cc, ((w2 - w) * 0.5f + ocx) - ocx * cc - ocy * ss,
                                ((h2 - h) * 0.5f + ocy) + ocx * ss - ocy * cc}};
    };
    TransformMatrix matrix = matrixOf(c, s, ns);
    if (overflow == autocrop) {
        const float* m = matrix.m;
        float xs[4], ys[4];
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int i = 0; i < 4; ++i) {
            xs[i] = m[0] * corners[i][0] + m[1] * corners[i][1] + m[4];
            ys[i] = m[2] * corners[i][0] + m[3] * corners[i][1] + m[5];
        }
        // After sorting, the two middle values on each axis span the inner extent of the rotated
        // outline, and the smaller extent sets the scale. A 200 by 100 image turned by 90 degrees
        // has inner extents 100 and 200, so a 200 by 100 destination needs a scale of 200 / 100 =
        // 2.
        std::sort(xs, xs + 4);
        std::sort(ys, ys + 4);
        const float xInner = xs[2] - xs[1], yInner = ys[2] - ys[1];
        const float scale = yInner > xInner ? w2 / xInner : h2 / yInner;
        matrix = matrixOf(c * scale, s * scale, ns * scale);
        // Scaled pixels no longer fall one to one on source pixels, so the filter dropped for
        // right angles is put back.
        if (scale != 1.0f) filter = requested;
    }

    const uint64_t bits = source.getBitsPerSample();
    const uint64_t channels = std::min<uint64_t>(source.getChannels(), 4);
    float colour[4];
    for (int k = 0; k < 4; ++k) {
        // Channel 0 takes the lowest byte of fill. Level 128 stays 128 for 8 bits, becomes 32896
        // for 16 bits, where 255 * 257 reaches exactly 65535, and about 0.502 for float.
        const float level = float((fill >> (8 * k)) & 0xFF);
        colour[k] = bits == 8 ? level : bits == 16 ? level * 257.0f : level * 0.003921569f;
    }
    if (overflow == backgroundFromCorner) {
        // If the corner pixel cannot be locked, the colour taken from fill stays in use.
        if (const LockedRegion* corner = source.lock(0, 0, 1, 1, lockModeRead)) {
            // With two or four channels the last one is not read from the corner and keeps its
            // value from fill.
            const uint64_t colourChannels = channels == 2 || channels == 4 ? channels - 1 : channels;
            for (uint64_t k = 0; k < colourChannels; ++k) {
                const auto* bytes = static_cast<const uint8_t*>(corner->data);
                colour[k] = bits == 8    ? float(bytes[k])
                            : bits == 16 ? float(reinterpret_cast<const uint16_t*>(bytes)[k])
                                         : reinterpret_cast<const float*>(bytes)[k];
            }
            source.unlock();
        }
    }
    return worldTransform2D(source, destination, matrix, filter, colour, workers, progress);
}

bool rotateImage(ImageBuffer& source, ImageBuffer& destination, double degrees, const char* filter, int32_t overflow,
                 uint32_t fill, int32_t workers, ImageProgress* progress) {
    // If the lookup yields null, the rotation copies nearest pixels, as with any null filter.
    return rotateImage(source, destination, degrees, resample::findFilter(filter), overflow, fill, workers, progress);
}

bool flipHorizontal(ImageBuffer& source, ImageBuffer& destination, int32_t workers, ImageProgress* progress) {
    // Maps x to width - 1 - x, so in a width of 100 column 0 goes to 99. Without the -1 the image
    // would shift by one column and leave an edge of fill. Whole-number positions make a filter
    // unnecessary.
    const TransformMatrix matrix{{-1, 0, 0, 1, float(destination.getWidth() - 1), 0}};
    return worldTransform2D(source, destination, matrix, nullptr, nullptr, workers, progress);
}

bool flipVertical(ImageBuffer& source, ImageBuffer& destination, int32_t workers, ImageProgress* progress) {
    // Mirrors frame y in the same way. The flip between frame rows and image rows applies on both
    // source and destination, so it does not disturb the result.
    const TransformMatrix matrix{{1, 0, 0, -1, 0, float(destination.getHeight() - 1)}};
    return worldTransform2D(source, destination, matrix, nullptr, nullptr, workers, progress);
}

} // namespace helioscribe::image
