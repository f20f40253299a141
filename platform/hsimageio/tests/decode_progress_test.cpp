// The reading stream the Imaging Component's decoders read a file through,
// and the thread a decode with a progress object runs on.

#include "DecodeThread.h"
#include "ReadingStream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using hsimageio::ReadProgress;
using hsimageio::ReadingStream;

// A caller's progress object: the shares added, on which threads, and a
// cancel once they reach `cancelAt`.
struct Reports {
    float cancelAt = 2.0f;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<float> added;
    std::vector<DWORD> threads;

    float sum() {
        std::lock_guard<std::mutex> lock(mutex);
        float total = 0.0f;
        for (float share : added) total += share;
        return total;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return added.size();
    }
};

Reports* reportsOf(void* progress) { return static_cast<Reports*>(progress); }

const hssdk::ProgressCallbacks reportCallbacks = {
    [](void*) {},
    [](void*) {},
    [](void* p) { reportsOf(p)->cancelled = true; },
    [](void*, const char*) {},
    [](void*) -> const char* { return ""; },
    [](void* p) { return reportsOf(p)->sum(); },
    [](void*, float) {},
    [](void* p, float share) {
        Reports& reports = *reportsOf(p);
        float total;
        {
            std::lock_guard<std::mutex> lock(reports.mutex);
            reports.added.push_back(share);
            reports.threads.push_back(GetCurrentThreadId());
            total = 0.0f;
            for (float each : reports.added) total += each;
        }
        if (total >= reports.cancelAt) reports.cancelled = true;
    },
    [](void* p) -> int32_t { return reportsOf(p)->cancelled ? 1 : 0; },
    [](void*) -> int32_t { return 1; },
    [](void*) {},
};

// A stream over the bytes, reporting to `reports` as 0.9 of the task.
struct Stream {
    explicit Stream(const std::vector<uint8_t>& bytes, Reports& reports)
        : progress(&reports, &reportCallbacks), stream(new ReadingStream(bytes.data(), bytes.size(), &progress, 0.9f)) {}
    ~Stream() { stream->Release(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint64_t position() {
        LARGE_INTEGER none{};
        ULARGE_INTEGER at{};
        EXPECT_EQ(stream->Seek(none, STREAM_SEEK_CUR, &at), S_OK);
        return at.QuadPart;
    }

    ReadProgress progress;
    ReadingStream* stream;
};

// Positions run from the start to the most a LARGE_INTEGER holds, past the
// end too; a move out of them is refused and leaves the position where it
// was.
TEST(ReadingStreamTest, SeeksStayBetweenTheStartAndTheLargestPosition) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();
    struct Case {
        DWORD origin;
        int64_t move;
        HRESULT result;
        uint64_t position;  // from position 4 of 10 bytes
    };
    const Case cases[] = {
        {STREAM_SEEK_SET, 7, S_OK, 7},
        {STREAM_SEEK_CUR, -4, S_OK, 0},
        {STREAM_SEEK_END, -10, S_OK, 0},
        {STREAM_SEEK_END, 6, S_OK, 16},
        {STREAM_SEEK_SET, most, S_OK, uint64_t(most)},
        {STREAM_SEEK_CUR, most - 4, S_OK, uint64_t(most)},
        {STREAM_SEEK_CUR, -5, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_END, -11, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_SET, -1, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_CUR, least, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_END, most, STG_E_INVALIDFUNCTION, 4},
        {STREAM_SEEK_CUR, most - 3, STG_E_INVALIDFUNCTION, 4},
        {3, 0, STG_E_INVALIDFUNCTION, 4},
    };
    const std::vector<uint8_t> bytes(10, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE("origin " + std::to_string(c.origin) + ", move " + std::to_string(c.move));
        Reports reports;
        Stream s(bytes, reports);
        LARGE_INTEGER move{};
        move.QuadPart = 4;
        ASSERT_EQ(s.stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
        move.QuadPart = c.move;
        ULARGE_INTEGER at{};
        at.QuadPart = 12345;
        EXPECT_EQ(s.stream->Seek(move, c.origin, &at), c.result);
        EXPECT_EQ(s.position(), c.position);
        if (c.result == S_OK) EXPECT_EQ(at.QuadPart, c.position);
    }
}

// Past the end a read gives nothing and reports nothing; the file read
// whole reports its share, no more, however far a seek went.
TEST(ReadingStreamTest, AReadPastTheEndGivesNothingAndTheReportsStayWithinTheShare) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    for (int64_t past : {int64_t(1), int64_t(3000), std::numeric_limits<int64_t>::max() - 1000}) {
        SCOPED_TRACE(past);
        Reports reports;
        Stream s(bytes, reports);
        LARGE_INTEGER move{};
        move.QuadPart = past;
        ASSERT_EQ(s.stream->Seek(move, STREAM_SEEK_END, nullptr), S_OK);
        std::vector<uint8_t> into(64, 0xcd);
        ULONG read = 99;
        EXPECT_EQ(s.stream->Read(into.data(), ULONG(into.size()), &read), S_FALSE);
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(into, std::vector<uint8_t>(64, 0xcd));
        EXPECT_EQ(reports.count(), 0u);

        move.QuadPart = 0;
        ASSERT_EQ(s.stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
        into.assign(bytes.size() + 10, 0);
        EXPECT_EQ(s.stream->Read(into.data(), ULONG(into.size()), &read), S_FALSE);
        EXPECT_EQ(read, bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), into.begin()));
        EXPECT_EQ(s.stream->Read(into.data(), 1, &read), S_FALSE);
        EXPECT_FLOAT_EQ(reports.sum(), 0.9f);
    }
}

// Waits up to a minute for the condition, looking every 5 ms.
template <typename Condition>
bool waitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A decode that ends hands every report to the caller, on the caller's
// thread, and what it threw; it runs on a thread of its own at the caller's
// priority.
TEST(DecodeThreadTest, ADecodeThatEndsPassesOnItsReportsAndItsFailure) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "ending");
        Reports reports;
        std::atomic<DWORD> decodingThread{0};
        std::atomic<int> decodingPriority{0};
        bool ended = false;
        std::thread caller([&] {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            try {
                ended = hsimageio::decodeOnThread(
                    [&, fails](const ReadProgress& progress) {
                        decodingThread = GetCurrentThreadId();
                        decodingPriority = GetThreadPriority(GetCurrentThread());
                        for (int i = 0; i < 9; ++i) progress.add(0.1f);
                        if (fails) throw hsimageio::FormatFailure("jpeg : broken");
                    },
                    ReadProgress(&reports, &reportCallbacks));
            } catch (const hsimageio::FormatFailure& failure) {
                EXPECT_TRUE(fails);
                EXPECT_STREQ(failure.what(), "jpeg : broken");
            }
            EXPECT_EQ(ended, !fails);
            ASSERT_EQ(reports.count(), 9u);
            EXPECT_NEAR(reports.sum(), 0.9f, 1e-5f);
            for (DWORD thread : reports.threads) EXPECT_EQ(thread, GetCurrentThreadId());
            EXPECT_NE(decodingThread.load(), GetCurrentThreadId());
        });
        caller.join();
        EXPECT_EQ(decodingPriority.load(), THREAD_PRIORITY_LOWEST);
    }
}

// A cancel ends the caller's wait at once, also while the decode runs
// without reading or reporting (Wine's last pass of a progressive JPEG):
// the decode then finds itself cancelled, its later reports are dropped,
// and what it holds goes when it ends.
TEST(DecodeThreadTest, ACancelEndsTheWaitWhileTheDecodeGoesOnWithoutReports) {
    Reports reports;
    reports.cancelAt = 0.2f;
    HANDLE lastPass = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto seen = std::make_shared<std::atomic<int>>(0);  // at its end: 1 going on, 2 cancelled
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> holding = held;
    hsimageio::Decode decode = [lastPass, seen, held](const ReadProgress& progress) {
        progress.add(0.1f);
        progress.add(0.1f);
        WaitForSingleObject(lastPass, INFINITE);
        progress.add(0.5f);
        *seen = progress.cancelled() ? 2 : 1;
    };
    held.reset();
    std::future<bool> wait = std::async(std::launch::async, [&reports, decode = std::move(decode)]() mutable {
        return hsimageio::decodeOnThread(std::move(decode), ReadProgress(&reports, &reportCallbacks));
    });
    const bool waitEnded = wait.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    SetEvent(lastPass);
    ASSERT_TRUE(waitEnded) << "the wait ended only with the decode";
    EXPECT_FALSE(wait.get());
    EXPECT_EQ(reports.count(), 2u);

    ASSERT_TRUE(waitFor([&] { return holding.expired(); })) << "the decode kept what it holds";
    EXPECT_EQ(seen->load(), 2);
    EXPECT_EQ(reports.count(), 2u);
    CloseHandle(lastPass);
}

} // namespace
