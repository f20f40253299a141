// What every writer shares: the process's coding threads, bands of a
// bounded size, and the store of memory that saves take again.

#include "codec/codec_error.h"
#include "codec/kept_blocks.h"
#include "codec/lowrange.h"
#include "codec/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace hsimageio::codec;

// The process's coding threads serve several writers at once: every job of
// every batch runs once and its batch's wait() sees it done; a job's
// exception comes out of its own batch's wait() and the next batch runs; a
// writer that goes in the middle of a batch waits for its jobs first.
TEST(CodecWorkers, TheProcesssThreadsServeSeveralWritersAtOnce) {
    constexpr int writers = 4, batches = 40, jobs = 64;
    std::vector<int> wrong(writers, 0), thrown(writers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            hsimageio::codec::Workers workers;
            for (int b = 0; b < batches; ++b) {
                std::vector<std::atomic<int>> runs(jobs);
                const bool throwing = b % 10 == 3;
                workers.start(jobs, [&](size_t j) {
                    runs[j] += 1;
                    if (throwing && j == jobs / 2) throw std::runtime_error("job failed");
                });
                try {
                    workers.wait();
                } catch (const std::runtime_error&) {
                    ++thrown[size_t(w)];
                }
                for (const auto& count : runs) wrong[size_t(w)] += count.load() != 1;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(writers, 0));
    EXPECT_EQ(thrown, std::vector<int>(writers, batches / 10));

    std::atomic<int> ran{0};
    {
        hsimageio::codec::Workers workers;
        workers.start(jobs, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
    }
    EXPECT_EQ(ran.load(), jobs);
}

// A band holds a few tens of megabytes of rows at most, whatever the
// picture and the processors, and at least one row.
TEST(BandWriters, BandsStayWithinTensOfMegabytes) {
    struct Case {
        const char* format;
        int64_t width, height;
        int channels, bits;
    };
    const Case cases[] = {{"jpeg", 30000, 15000, 3, 8}, {"jpeg", 65500, 65500, 1, 8}, {"png", 30000, 15000, 4, 16},
                          {"png", 200000, 10, 4, 16},   {"bmp", 30000, 15000, 4, 8},  {"bmp", 60000, 20000, 3, 8}};
    const WriteAt discard = [](uint64_t, const void*, uint64_t) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const IntegerPicture shape{c.width, c.height, c.channels, c.bits, nullptr};
        const std::string format = c.format;
        std::unique_ptr<BandWriter> writer = format == "jpeg" ? jpegWriter(shape, 90, {}, discard)
                                             : format == "png" ? pngWriter(shape, discard)
                                                               : bmpWriter(shape, discard);
        const uint64_t rowBytes = uint64_t(c.width) * uint64_t(c.channels) * uint64_t(c.bits / 8);
        EXPECT_GE(writer->bandRows(), 1);
        EXPECT_LE(uint64_t(writer->bandRows()) * rowBytes, std::max<uint64_t>(32u << 20, 16 * rowBytes));
    }
}

// Memory given back comes out again for the next save: a block of about the
// size asked, a vector empty but with its room; what is too small to be
// worth keeping goes back to the heap. (Other tests of the process keep
// memory too: the vectors kept are all taken to find this one's.)
TEST(KeptMemory, GivenBackIsHandedOutAgain) {
    const size_t size = 3 * keptMinimum + 4321;
    size_t actual = 0;
    void* block = takeBlock(size, actual);
    ASSERT_NE(block, nullptr);
    giveBlock(block, actual);
    size_t again = 0;
    void* taken = takeBlock(size - 100, again);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(again, actual);
    giveBlock(taken, again);

    std::vector<uint8_t> coded = takeVector();
    coded.assign(5 * keptMinimum + 7, 0x5a);
    const uint8_t* room = coded.data();
    giveVector(std::move(coded));
    giveVector(std::vector<uint8_t>(keptMinimum / 2));
    std::vector<std::vector<uint8_t>> kept;
    for (std::vector<uint8_t> next = takeVector(); next.capacity() != 0; next = takeVector())
        kept.push_back(std::move(next));
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::vector<uint8_t>& v) {
        return v.data() == room && v.empty() && v.capacity() >= 5 * keptMinimum + 7;
    }));
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(),
                             [](const std::vector<uint8_t>& v) { return v.capacity() < keptMinimum; }));
    for (std::vector<uint8_t>& v : kept) giveVector(std::move(v));
}
