#pragma once
// Fresh memory costs most where it is first written: every page faults in
// on that write, and on these machines that costs about as much as decoding
// the pixels that go there. A PageWarmer writes the pages of a new buffer
// on a thread of its own, ahead of the thread that fills the buffer, so
// that two processors share the cost.
//
// It warms an area that another thread fills meanwhile (the source), cut
// into stripes, ahead of the filler: the filling thread calls Take before
// it writes into a range, and a stripe the warmer is inside is waited for,
// while one it has not reached is taken over and left to the filler's own
// writes (its pages faulted in at once, see faultIn), so the warmer never
// writes where the filler has written. Then it warms a second area whole,
// one nobody writes until the warming is done (the display buffer, drawn
// once the rows are loaded): Complete, once the filler is done, helps with
// what is left of it from its end and waits until all of it is warm.
// Warming faults each megabyte in and writes zeros: what a range held
// before is undefined until it is filled anyway. Areas of a few megabytes
// are left alone: they fault in sooner than a thread starts.
//
// Threads: Take, Complete and Stop from the filling thread only. Stop, and
// the destructor, end the warmer where it is and wait for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace helioscribe::image {

// Faults the pages of a range in with one call, cheaper than a fault at
// each page's first write; what the range holds does not change. Does
// nothing where the system refuses.
void faultIn(uint8_t* from, uint64_t bytes);

class PageWarmer {
public:
    // `filled` of `filledBytes` is warmed in stripes of `stripeBytes`, from
    // its end first when `backwards`; then `alone` of `aloneBytes`. Either
    // may be null.
    PageWarmer(uint8_t* filled, uint64_t filledBytes, uint64_t stripeBytes, bool backwards, uint8_t* alone,
               uint64_t aloneBytes);
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // Before bytes [offset, offset + length) of the filled area are written.
    void Take(uint64_t offset, uint64_t length);
    // After the filler's last write: the second area is warmed whole, here
    // from its end and by the warmer from its start (once it is through the
    // filled area's stripes); returns when it is.
    void Complete();
    // Ends the warmer and waits for it: what it has not reached stays as
    // it was, and is the filler's. Idempotent.
    void Stop();

private:
    enum : uint8_t { untouched, warming, owned };
    void Warm();
    void Touch(uint8_t* from, uint64_t bytes);
    // Claims and warms the next piece of the second area that nobody
    // claimed, from its start or its end; false when none is left.
    bool WarmAlonePiece(bool fromEnd);

    uint8_t* filled_;
    uint64_t filledBytes_, stripeBytes_, stripes_;
    bool backwards_;
    uint8_t* alone_;
    uint64_t aloneBytes_, alonePieces_;
    std::unique_ptr<std::atomic<uint8_t>[]> states_;
    // Whether each piece of the second area is claimed.
    std::unique_ptr<std::atomic<bool>[]> aloneClaimed_;
    // Pieces of the second area each side went past: the warmer's and
    // Complete's own.
    uint64_t passedFromStart_ = 0, passedFromEnd_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace helioscribe::image
