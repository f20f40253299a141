#pragma once
// The rows a fuzz target decodes of a picture of any claimed size: a budget's
// worth spread evenly over it, from the bottom row up, so that a huge claim
// costs the fuzzer the time of a small picture while its first and last
// stored rows are still reached.

#include <algorithm>
#include <cstdint>

constexpr uint64_t rowBudget = uint64_t(16) << 20;

template <typename Row>
void spreadRows(int64_t height, uint64_t rowBytes, Row&& row) {
    const int64_t step = int64_t(std::max<uint64_t>(1, rowBytes * uint64_t(height) / rowBudget));
    for (int64_t y = height - 1; y >= 0; y -= step) row(y);
}
