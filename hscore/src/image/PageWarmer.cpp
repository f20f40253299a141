#include "helioscribe/image/PageWarmer.h"

#include <windows.h>

#include <algorithm>

namespace helioscribe::image {

namespace {

constexpr uint64_t pageBytes = 4096;
// Less than this is faulted in sooner than a thread starts.
constexpr uint64_t worthBytes = uint64_t(8) << 20;
// Pages are faulted in this many at a time, so that Stop is heard soon.
constexpr uint64_t pieceBytes = uint64_t(1) << 20;

} // namespace

void faultIn(uint8_t* from, uint64_t bytes) {
    if (!from || bytes == 0) return;
    // Locking faults the whole range in with one call, at well under half
    // the cost of a fault at every page's first write; the pages stay once
    // unlocked. A lock refused (beyond the working set's minimum) leaves
    // the pages to fault in at their first writes.
    if (VirtualLock(from, SIZE_T(bytes))) VirtualUnlock(from, SIZE_T(bytes));
}

PageWarmer::PageWarmer(uint8_t* filled, uint64_t filledBytes, uint64_t stripeBytes, bool backwards, uint8_t* alone,
                       uint64_t aloneBytes)
    : filled_(filled),
      filledBytes_(filled ? filledBytes : 0),
      stripeBytes_(std::max<uint64_t>(stripeBytes, pageBytes)),
      stripes_((filledBytes_ + stripeBytes_ - 1) / stripeBytes_),
      backwards_(backwards),
      alone_(alone),
      aloneBytes_(alone ? aloneBytes : 0),
      alonePieces_((aloneBytes_ + pieceBytes - 1) / pieceBytes),
      states_(new std::atomic<uint8_t>[stripes_]),
      aloneClaimed_(new std::atomic<bool>[alonePieces_]) {
    for (uint64_t i = 0; i < stripes_; ++i) states_[i].store(untouched, std::memory_order_relaxed);
    for (uint64_t i = 0; i < alonePieces_; ++i) aloneClaimed_[i].store(false, std::memory_order_relaxed);
    if (filledBytes_ + aloneBytes_ < worthBytes) return;
    try {
        thread_ = std::thread([this] { Warm(); });
    } catch (const std::exception&) {
        // No thread: every stripe stays the filler's, nothing is warmed.
    }
}

PageWarmer::~PageWarmer() { Stop(); }

void PageWarmer::Touch(uint8_t* from, uint64_t bytes) {
    volatile uint8_t* at = from;
    for (uint64_t piece = 0; piece < bytes && !stop_.load(std::memory_order_relaxed); piece += pieceBytes) {
        const uint64_t end = std::min(bytes, piece + pieceBytes);
        faultIn(from + piece, end - piece);
        for (uint64_t offset = piece; offset < end; offset += pageBytes) at[offset] = 0;
        // The last page when the piece ends inside it past the last step.
        at[end - 1] = 0;
    }
}

void PageWarmer::Warm() {
    for (uint64_t n = 0; n < stripes_ && !stop_; ++n) {
        const uint64_t stripe = backwards_ ? stripes_ - 1 - n : n;
        uint8_t expected = untouched;
        if (!states_[stripe].compare_exchange_strong(expected, warming, std::memory_order_acquire)) continue;
        const uint64_t first = stripe * stripeBytes_;
        Touch(filled_ + first, std::min(stripeBytes_, filledBytes_ - first));
        states_[stripe].store(owned, std::memory_order_release);
    }
    while (!stop_ && WarmAlonePiece(false)) {
    }
}

// The warmer takes pieces from the start, Complete from the end: a side
// meeting a piece the other claimed has nothing left beyond it.
bool PageWarmer::WarmAlonePiece(bool fromEnd) {
    uint64_t& passed = fromEnd ? passedFromEnd_ : passedFromStart_;
    if (passed >= alonePieces_) return false;
    const uint64_t piece = fromEnd ? alonePieces_ - 1 - passed : passed;
    ++passed;
    if (aloneClaimed_[piece].exchange(true, std::memory_order_acq_rel)) {
        passed = alonePieces_;
        return false;
    }
    const uint64_t first = piece * pieceBytes;
    Touch(alone_ + first, std::min(pieceBytes, aloneBytes_ - first));
    return true;
}

void PageWarmer::Complete() {
    if (!thread_.joinable()) return;
    while (!stop_ && WarmAlonePiece(true)) {
    }
    thread_.join();
}

void PageWarmer::Take(uint64_t offset, uint64_t length) {
    if (length == 0 || offset >= filledBytes_) return;
    const uint64_t first = offset / stripeBytes_;
    const uint64_t last = std::min(offset + length - 1, filledBytes_ - 1) / stripeBytes_;
    for (uint64_t stripe = first; stripe <= last; ++stripe) {
        std::atomic<uint8_t>& state = states_[stripe];
        if (state.load(std::memory_order_acquire) == owned) continue;
        uint8_t expected = untouched;
        if (state.compare_exchange_strong(expected, owned, std::memory_order_acquire)) {
            // The filler's own writes fault the stripe in: cheaper in one go.
            const uint64_t start = stripe * stripeBytes_;
            faultIn(filled_ + start, std::min(stripeBytes_, filledBytes_ - start));
            continue;
        }
        // The warmer is inside: a stripe takes it a millisecond or so.
        while (state.load(std::memory_order_acquire) != owned) std::this_thread::yield();
    }
}

void PageWarmer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

} // namespace helioscribe::image
