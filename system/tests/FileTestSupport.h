#pragma once
// What the path and save tests share: the code of the IoException a call
// throws, and a list sorted.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helioscribe/system/Exceptions.h"

namespace helioscribe::testing {

// The code of the IoException that f throws; a failure when it throws none.
inline uint32_t ioCodeOf(auto&& f) {
    try {
        f();
    } catch (const system::IoException& e) {
        EXPECT_STREQ(e.what(), "system : I/O exception");
        return e.code;
    }
    ADD_FAILURE() << "no IoException";
    return 0xFFFFFFFFu;
}

inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace helioscribe::testing
