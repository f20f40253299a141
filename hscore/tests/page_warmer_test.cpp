// Warming a buffer's pages beside the thread that fills it: whatever order
// the rows come in, and whatever stripes they straddle, every byte the
// filler wrote is there afterwards; the warmer writes only where nobody
// writes. Completing warms every page of the second area. Faulting pages
// in ahead of their writes changes nothing they hold.

#include "helioscribe/image/PageWarmer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using helioscribe::image::faultIn;
using helioscribe::image::PageWarmer;

namespace {

constexpr uint64_t megabyte = 1 << 20;

uint8_t patternAt(uint64_t offset) { return uint8_t(offset * 131 + 7) | 1; }

TEST(PageWarmerTest, RowsWrittenWhileTheWarmerRunsAreKept) {
    struct Case {
        const char* name;
        uint64_t rowBytes, rows, stripeBytes, aloneBytes;
        bool backwards;
        bool complete = false;
    } cases[] = {
        // Rows straddling stripes, the filler starting at once.
        {"forwards, no first area", 24000, 2800, megabyte, 0, false},
        {"backwards, no first area", 24000, 2800, megabyte, 0, true},
        // The warmer reaches the filled area late, behind the filler.
        {"forwards after a first area", 72000, 700, megabyte, 32 * megabyte, false},
        {"backwards after a first area", 72000, 700, megabyte, 32 * megabyte, true},
        // Stripes smaller than a page are a page.
        {"tiny stripes", 4100, 4000, 100, 0, false},
        // A second area of a part of a piece, completed with the filler.
        {"second area completed", 24000, 2800, megabyte, 40 * megabyte + 5000, false, true},
        {"second area completed, backwards", 72000, 700, megabyte, 9 * megabyte, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t bytes = c.rowBytes * c.rows;
        std::vector<uint8_t> filled(bytes, 0), alone(c.aloneBytes, 0xFF), row(c.rowBytes);
        {
            PageWarmer warmer(filled.data(), bytes, c.stripeBytes, c.backwards, alone.empty() ? nullptr : alone.data(),
                              alone.size());
            for (uint64_t n = 0; n < c.rows; ++n) {
                const uint64_t r = c.backwards ? c.rows - 1 - n : n;
                const uint64_t offset = r * c.rowBytes;
                for (uint64_t i = 0; i < c.rowBytes; ++i) row[i] = patternAt(offset + i);
                warmer.Take(offset, c.rowBytes);
                std::memcpy(filled.data() + offset, row.data(), c.rowBytes);
            }
            if (c.complete)
                warmer.Complete();
            else
                warmer.Stop();
        }
        uint64_t wrong = 0, first = bytes;
        for (uint64_t i = 0; i < bytes; ++i)
            if (filled[i] != patternAt(i) && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << "first at byte " << first;
        if (c.complete) {
            uint64_t cold = 0;
            for (uint64_t at = 0; at < alone.size(); at += 4096) cold += alone[at] != 0;
            EXPECT_EQ(cold, 0u) << "pages of the second area not written";
            EXPECT_EQ(alone.back(), 0);
        }
    }
}

TEST(PageWarmerTest, FaultingInKeepsWhatTheRangeHolds) {
    struct Case {
        const char* name;
        uint64_t offset, bytes;
    } cases[] = {
        {"whole pages", 0, 4 * megabyte},
        {"starting and ending inside pages", 1000, 3 * megabyte + 5},
        {"part of one page", 4097, 10},
        {"nothing", 100, 0},
    };
    const uint64_t size = 5 * megabyte;
    std::vector<uint8_t> memory(size);
    for (uint64_t i = 0; i < size; ++i) memory[i] = patternAt(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faultIn(memory.data() + c.offset, c.bytes);
        uint64_t wrong = 0;
        for (uint64_t i = 0; i < size; ++i) wrong += memory[i] != patternAt(i);
        EXPECT_EQ(wrong, 0u);
    }
    faultIn(nullptr, megabyte);
}

} // namespace
