// The reading stream the Imaging Component's decoders read a file through.

#include "ReadingStream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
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

} // namespace
