#pragma once
// Fresh memory costs most where it is first written: every page faults in
// on that write, and on these machines that costs about as much as decoding
// the pixels that go there. A PageWarmer writes the pages of a new buffer
// on a thread of its own, ahead of the thread that fills the buffer, so
// that two processors share the cost.
//
// It warms a first area whole, one nobody writes while it runs (the
// display buffer while the rows load), then a second area that another
// thread fills meanwhile (the source), cut into stripes: the filling
// thread calls Take before it writes into a range, and a stripe the warmer
// is inside is waited for, while one it has not reached is taken over and
// left to the filler's own writes (its pages faulted in at once, see
// faultIn), so the warmer never writes where the filler has written.
// Warming faults each megabyte in and writes zeros: what a range held
// before is undefined until it is filled anyway. Areas of a few megabytes
// are left alone: they fault in sooner than a thread starts.
//
// Threads: Take and Stop from the filling thread only. Stop, and the
// destructor, end the warmer where it is and wait for it.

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
    // `alone` of `aloneBytes` is warmed first; `filled` of `filledBytes` is
    // then warmed in stripes of `stripeBytes`, from its end first when
    // `backwards`. Either may be null.
    PageWarmer(uint8_t* filled, uint64_t filledBytes, uint64_t stripeBytes, bool backwards, uint8_t* alone,
               uint64_t aloneBytes);
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;

    // Before bytes [offset, offset + length) of the filled area are written.
    void Take(uint64_t offset, uint64_t length);
    // Ends the warmer and waits for it: what it has not reached stays as
    // it was, and is the filler's. Idempotent.
    void Stop();

private:
    enum : uint8_t { untouched, warming, owned };
    void Warm();
    void Touch(uint8_t* from, uint64_t bytes);

    uint8_t* filled_;
    uint64_t filledBytes_, stripeBytes_, stripes_;
    bool backwards_;
    uint8_t* alone_;
    uint64_t aloneBytes_;
    std::unique_ptr<std::atomic<uint8_t>[]> states_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace helioscribe::image
