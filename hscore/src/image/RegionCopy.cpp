// Region copy and pixel conversion.
//
// A copy is cut along the source's blocks, so that every source lock is a
// direct pointer into the buffer; each piece is one PixelConversion. The
// pieces run on the global worker pool when there is more than one and the
// pool is idle; only one copy at a time submits to it (a pool serves one
// batch at a time), the others convert on their own thread.

#include "helioscribe/image/RegionCopy.h"

#include "helioscribe/core/GlobalActionVector.h"
#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/system/Action.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace helioscribe::image {

namespace {

// Edges x1 and y1 are exclusive, so a rectangle with x0 = x1 holds no pixel. Inverted edges count
// as empty too, which is what clipped yields for a rectangle wholly outside the image.
bool isEmpty(const ImageRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }
bool isZero(const ImageRect& r) { return r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0; }

ImageRect clipped(ImageRect r, int32_t width, int32_t height) {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
}

struct Piece {
    int32_t sourceX, sourceY, destinationX, destinationY, width, height;
};

// Locks both pieces, converts and unlocks; false when a lock failed.
bool copyPiece(ImageBuffer& source, ImageBuffer& destination, const Piece& piece, PixelConversion conversion) {
    LockedRegion* from = source.lock(piece.sourceX, piece.sourceY, piece.width, piece.height, lockModeRead);
    if (!from) return false;
    LockedRegion* to =
        destination.lock(piece.destinationX, piece.destinationY, piece.width, piece.height, lockModeWrite);
    if (!to) {
        source.unlock();
        return false;
    }
    // conversion is this call's own copy, so pieces running on several threads can each set their
    // regions without disturbing one another.
    conversion.source = from;
    conversion.destination = to;
    convertPixels(conversion);
    source.unlock();
    destination.unlock();
    return true;
}

// One piece as a pool job. The piece and the conversion are held by value, while the buffers and
// the failure counter are references that must outlive the run; failures go to the shared counter
// because run returns nothing.
class CopyAction : public system::Action {
public:
    CopyAction(ImageBuffer& source, ImageBuffer& destination, const Piece& piece, const PixelConversion& conversion,
               std::atomic<int32_t>& failures)
        : conversion(conversion), source(source), destination(destination), piece(piece), failures(failures) {}
    void run() override {
        if (!copyPiece(source, destination, piece, conversion)) failures.fetch_add(1);
    }

    PixelConversion conversion;
    ImageBuffer& source;
    ImageBuffer& destination;
    Piece piece;
    std::atomic<int32_t>& failures;
};

// Set while one copy has the global pool.
std::atomic<bool> globalPoolTaken{false};

// The global pool when it is there, idle, and now this caller's; null
// otherwise. Give it back with releaseGlobalPool.
system::ActionVector* takeGlobalPool() {
    system::ActionVector* pool = core::globalActionVector;
    if (!pool) return nullptr;
    bool expected = false;
    // The flag is claimed before the pool is asked whether it is busy, so two copies cannot both
    // find it idle and submit. The busy test is still needed for users of the pool that do not
    // take this flag.
    if (!globalPoolTaken.compare_exchange_strong(expected, true)) return nullptr;
    if (pool->isBusy()) {
        globalPoolTaken.store(false);
        return nullptr;
    }
    return pool;
}

// Clears the flag on every way out of the scope that holds it, exceptions included.
struct GlobalPoolRelease {
    ~GlobalPoolRelease() { globalPoolTaken.store(false); }
};

struct ConversionContext {
    int32_t sourcePhotometric;
    int32_t destinationPhotometric;
    uint64_t bitsPerSample;
    uint64_t sourceChannels;
    uint64_t destinationChannels;
};

bool isGrey(int64_t photometric) { return photometric == 0 || photometric == 1; }

template <typename T> T luminance(const T* rgb) {
    // The weights add up to 1. Integer sample types drop the fraction: R 100, G 200, B 50 gives
    // 118 + 30 + 5.5 = 153.5, stored as 153 for 8 bits and as 153.5 for float.
    const float y = 0.59f * float(rgb[1]) + 0.3f * float(rgb[0]) + 0.11f * float(rgb[2]);
    return T(y);
}

template <typename T>
void convertChannels(const ConversionContext& context, const LockedRegion& from, const LockedRegion& to) {
    const int32_t width = std::min(from.width, to.width);
    const int32_t height = std::min(from.height, to.height);
    const uint64_t inChannels = context.sourceChannels;
    const uint64_t outChannels = context.destinationChannels;
    auto in = static_cast<const uint8_t*>(from.data);
    auto out = static_cast<uint8_t*>(to.data);
    // The byte distance between row starts uses the region's own width, not the common width: a
    // region 100 pixels wide with 3 bytes per pixel and a rowSkip of 20 steps 320 bytes.
    const int64_t inRow = int64_t(from.width) * int64_t(from.descriptor->bytesPerPixel) + from.rowSkip;
    const int64_t outRow = int64_t(to.width) * int64_t(to.descriptor->bytesPerPixel) + to.rowSkip;
    for (int32_t y = 0; y < height; ++y, in += inRow, out += outRow) {
        auto s = reinterpret_cast<const T*>(in);
        auto d = reinterpret_cast<T*>(out);
        if (isGrey(context.destinationPhotometric)) {
            for (int32_t x = 0; x < width; ++x, s += inChannels) {
                const T grey = luminance(s);
                if (outChannels == 2) {
                    *d++ = grey;
                    *d++ = inChannels > 3 ? s[3] : T(0);
                } else {
                    *d++ = grey;
                }
            }
        } else if (context.destinationPhotometric == 2) {
            const bool withAlpha = outChannels >= 4;
            const uint64_t step = withAlpha && inChannels == 2 ? 2 : 1;
            for (int32_t x = 0; x < width; ++x, s += step) {
                d[0] = d[1] = d[2] = s[0];
                d += 3;
                // The fourth channel comes from the second sample of a two-channel source and is
                // otherwise 0; d moves on by four in total.
                if (withAlpha) *d++ = step == 2 ? s[1] : T(0);
            }
        }
    }
}

} // namespace

// Without a source rectangle the whole image is taken, and without a destination rectangle the
// pixels keep their coordinates. An empty or all-zero rectangle, a failed lock and a failed
// allocation all give false.
bool copyRegion(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                const ImageRect* destinationRect, const DisplayLookup* lookup, float exposure, float offset) try {
    const int32_t width = source.getWidth(), height = source.getHeight();
    ImageRect s = sourceRect ? *sourceRect : ImageRect{0, 0, width, height};
    if (isZero(s) || isEmpty(s = clipped(s, width, height))) return false;
    int32_t originX = s.x0, originY = s.y0;
    if (destinationRect) {
        if (isZero(*destinationRect)) return false;
        const ImageRect d = clipped(*destinationRect, destination.getWidth(), destination.getHeight());
        if (isEmpty(d)) return false;
        // Of the destination rectangle only the clipped corner is used from here on; its far edges
        // do not limit how much is copied.
        originX = d.x0;
        originY = d.y0;
    }
    // Only what fits into the destination is copied: a piece reaching past
    // its edge would lock a smaller region than the source piece and
    // convert nothing.
    s.x1 = int32_t(std::min<int64_t>(s.x1, int64_t(s.x0) + destination.getWidth() - originX));
    // Done in 64 bits so that the sum cannot wrap. Rows 10 to 100 going to row 4 of a destination
    // 64 high end at 10 + 64 - 4 = 70, so 60 rows are copied.
    s.y1 = int32_t(std::min<int64_t>(s.y1, int64_t(s.y0) + destination.getHeight() - originY));

    const int32_t blockWidth = source.getBlockWidth(), blockHeight = source.getBlockHeight();
    if (blockWidth <= 0 || blockHeight <= 0) return false;
    std::vector<Piece> pieces;
    for (int32_t y = s.y0; y < s.y1;) {
        // The first step goes only to the next block edge, after which steps are whole blocks.
        // With blocks 64 high, rows 50 to 200 are cut into heights 14, 64, 64 and 8.
        const int32_t h = std::min(s.y1 - y, blockHeight - y % blockHeight);
        for (int32_t x = s.x0; x < s.x1;) {
            const int32_t w = std::min(s.x1 - x, blockWidth - x % blockWidth);
            pieces.push_back({x, y, originX + (x - s.x0), originY + (y - s.y0), w, h});
            x += w;
        }
        y += h;
    }
    const PixelConversion conversion{exposure, offset, lookup, nullptr, nullptr};

    if (pieces.size() > 1) {
        if (system::ActionVector* pool = takeGlobalPool()) {
            // Declared ahead of the batch so that it is destroyed after it: the flag stays set
            // until the actions are gone. When the batch has no room, the flag is cleared before
            // the fallback loop below.
            GlobalPoolRelease release;
            std::atomic<int32_t> failures{0};
            std::vector<CopyAction> actions;
            std::vector<system::Action*> list;
            bool ready = false;
            try {
                // list holds pointers into actions, so actions must not reallocate while it is
                // filled. Reserving both up front also makes a shortage of memory show while the
                // fallback is still possible.
                actions.reserve(pieces.size());
                list.reserve(pieces.size());
                ready = true;
            } catch (const std::bad_alloc&) {
                // No room for the batch: the pieces are converted here.
            }
            if (ready) {
                for (const Piece& piece : pieces) {
                    actions.emplace_back(source, destination, piece, conversion, failures);
                    list.push_back(&actions.back());
                }
                pool->execute(list);
                return failures.load() == 0;
            }
        }
    }
    // Unlike the pool path, which tries each piece, this loop stops at the first piece that cannot
    // be locked; pieces already converted stay in the destination.
    for (const Piece& piece : pieces)
        if (!copyPiece(source, destination, piece, conversion)) return false;
    return true;
} catch (const std::bad_alloc&) {
    return false;  // no room for the list of pieces
}

bool importRegion(const LockedRegion& source, ImageBuffer& destination, const ImageRect* rect,
                  const DisplayLookup* lookup, float exposure, float offset) {
    const int32_t width = destination.getWidth(), height = destination.getHeight();
    ImageRect r = rect ? *rect : ImageRect{0, 0, width, height};
    if (isZero(r) || (width == 0 && height == 0) || isEmpty(r = clipped(r, width, height))) return false;
    LockedRegion* to = destination.lock(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, lockModeWrite);
    if (!to) return false;
    // convertPixels requires equal sizes, so the source region has to match the rectangle as
    // clipped above. Only the destination is locked and unlocked here.
    convertPixels(PixelConversion{exposure, offset, lookup, &source, to});
    destination.unlock();
    return true;
}

bool scaleRegion(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                 const ImageRect* destinationRect) {
    const ImageRect s = sourceRect ? *sourceRect : ImageRect{0, 0, source.getWidth(), source.getHeight()};
    const ImageRect d = destinationRect ? *destinationRect : s;
    auto overlaps = [](const ImageRect& r, const ImageBuffer& buffer) {
        return !isEmpty(r) && r.x0 < buffer.getWidth() && r.x1 > 0 && r.y0 < buffer.getHeight() && r.y1 > 0;
    };
    if (!overlaps(s, source) || !overlaps(d, destination)) return false;
    // Equal rectangles need no resampling, and copyRegion can also change the pixel format, so
    // this comes before the sample type test.
    if (s.x0 == d.x0 && s.y0 == d.y0 && s.x1 == d.x1 && s.y1 == d.y1)
        return copyRegion(source, &s, destination, &d, nullptr, 0.0f, 0.0f);
    // The resampler keeps the sample type: it cannot convert.
    if (source.getBitsPerSample() != destination.getBitsPerSample() ||
        source.getSampleFormat() != destination.getSampleFormat())
        return false;
    try {
        ImageBufferAllocator allocator;
        resampleImage(source, &s, destination, &d, allocator, 0.8, "triangle", nullptr);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool convertPhotometric(ImageBuffer& source, int32_t sourcePhotometric, ImageBuffer& destination,
                        int32_t destinationPhotometric, ImageProgress* progress) {
    // Grey to grey needs no channel arithmetic: a plain copy.
    if (sourcePhotometric == destinationPhotometric || (isGrey(sourcePhotometric) && isGrey(destinationPhotometric)))
        return copyRegion(source, nullptr, destination, nullptr, nullptr, 0.0f, 0.0f);
    // convertChannels reads and writes both sides with one sample type, so the depths must agree.
    if (source.getBitsPerSample() != destination.getBitsPerSample()) return false;
    if (uint32_t(destinationPhotometric) > 2 && !isGrey(sourcePhotometric) && sourcePhotometric != 2) return false;
    ConversionContext context{sourcePhotometric, destinationPhotometric, source.getBitsPerSample(),
                              source.getChannels(), destination.getChannels()};
    // The conversion reads R, G, B of every source pixel and writes R, G, B
    // of every destination pixel: fewer channels would run past the rows.
    if (isGrey(destinationPhotometric) && context.sourceChannels < 3) return false;
    if (destinationPhotometric == 2 && context.destinationChannels < 3) return false;
    // The list order fixes the slots that convertChannelsRegion reads: region 0 is the source,
    // region 1 the destination. The workers use the address of the local context, so the run must
    // end before this function returns.
    return forEachRegion({&source, &destination}, convertChannelsRegion, &context, progress, nullptr);
}

// Runs on worker threads, several regions at once, so the shared context is only read.
void convertChannelsRegion(RegionJob* job) {
    const auto& context = *static_cast<const ConversionContext*>(job->context);
    const LockedRegion* from = job->regions[0];
    const LockedRegion* to = job->regions[1];
    if (!from || !to) return;
    switch (context.bitsPerSample) {
    case 8: convertChannels<uint8_t>(context, *from, *to); break;
    case 16: convertChannels<uint16_t>(context, *from, *to); break;
    case 32: convertChannels<float>(context, *from, *to); break;
    default: break;
    }
}

} // namespace helioscribe::image
