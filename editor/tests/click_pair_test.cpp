// Clicks on the main view's empty area against a clock the test sets.

#include "views/ClickPair.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DWORD now = 0;
DWORD testClock() { return now; }

TEST(ClickPair, PairsInTimeOnlyAndALateSecondClickStartsOver) {
    const ClickPair::Clock previous = ClickPair::SetClock(&testClock);
    const struct {
        std::vector<DWORD> clicks;
        std::vector<bool> pairs;
    } cases[] = {
        {{1000, 1300}, {false, true}},                   // within 500 ms
        {{1000, 1500}, {false, true}},                   // at the limit
        {{1000, 1501}, {false, false}},                  // late: forgotten
        {{1000, 1600, 1700, 1800}, {false, false, false, true}},  // the third starts a new pair
        {{1000, 1200, 1300}, {false, true, false}},      // a pair is used up
        {{0xFFFFFF00, 0x00000010}, {false, true}},       // across the tick count's wrap
    };
    for (const auto& c : cases) {
        ClickPair pair;
        std::vector<bool> pairs;
        for (DWORD t : c.clicks) {
            now = t;
            pairs.push_back(pair.Click(500));
        }
        EXPECT_EQ(pairs, c.pairs) << c.clicks.front() << " .. " << c.clicks.back();
    }
    ClickPair::SetClock(previous);
}

} // namespace
