// The allocation policy: which storage kind each request gets, and the
// requests it refuses.

#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>

#include <memory>
#include <string>
#include <vector>

#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Memory.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

std::string typeOf(ImageBuffer* buffer) {
    std::unique_ptr<ImageBuffer> owned(buffer);
    return owned ? owned->getTypeName() : "null";
}

ImageBuffer* make(int w, int h, uint64_t channels, uint64_t bits, uint64_t format, uint64_t photometric,
                  void* data = nullptr, uint64_t padding = 0) {
    return allocateImageBuffer(w, h, channels, bits, format, photometric, "a", data, padding);
}

// Pixel blocks above this many bytes fail, as when one large block cannot be
// had although memory is free.
uint64_t allocationLimit = 0;
void* limitedAllocator(uint64_t count, uint64_t size) {
    return count * size > allocationLimit ? nullptr : sys::alignedAllocArray(count, size);
}

struct AllocatorSeam {
    explicit AllocatorSeam(uint64_t limit) {
        allocationLimit = limit;
        setPixelAllocator(limitedAllocator);
    }
    ~AllocatorSeam() { setPixelAllocator(nullptr); }
};

struct Environment {
    explicit Environment(const char* text) { sys::putEnvironment(text); }
    ~Environment() { sys::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE="); }
};

} // namespace

TEST(AllocationPolicyTest, ChoosesTheStorageKind) {
    std::vector<uint8_t> memory(64 * 10 * 4);
    const struct {
        ImageBuffer* (*request)(uint8_t*);
        const char* type;
    } cases[] = {
        {[](uint8_t*) { return make(64, 10, 4, 8, 1, 3); }, "system"},
        {[](uint8_t* m) { return make(64, 10, 4, 8, 1, 3, m); }, "system"},  // caller data ignored
        {[](uint8_t*) { return make(64, 10, 4, 8, 1, 2); }, "standard"},
        {[](uint8_t* m) { return make(60, 10, 4, 8, 1, 2, m, 16); }, "standard"},
        {[](uint8_t*) { return make(64, 10, 3, 7, 1, 2); }, "null"},    // no bytes per sample
        {[](uint8_t*) { return make(0, 10, 3, 8, 1, 2); }, "null"},
        {[](uint8_t*) { return make(-4, 10, 3, 8, 1, 2); }, "null"},
        {[](uint8_t*) { return make(10, -4, 3, 8, 1, 2); }, "null"},
        {[](uint8_t*) { return make(10, 10, 0, 8, 1, 2); }, "null"},
        {[](uint8_t*) { return make(10, 10, 1u << 31, 8, 1, 2); }, "null"},
        // More bytes than 64 bits can count: no storage kind can hold it.
        {[](uint8_t*) { return make(INT32_MAX, INT32_MAX, 4, 64, 3, 2); }, "null"},
        {[](uint8_t*) { return make(0, 10, 4, 8, 1, 3); }, "null"},       // no DIB section
        {[](uint8_t*) { return make(1 << 30, 1 << 30, 4, 8, 1, 3); }, "null"},
        // Caller data whose padded rows would wrap the row offsets.
        {[](uint8_t* m) { return make(1, 1 << 24, 1, 8, 1, 2, m, uint64_t(1) << 40); }, "null"},
        {[](uint8_t* m) { return make(1, 2, 1, 8, 1, 2, m, UINT64_MAX / 2); }, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type, typeOf(c.request(memory.data())));
    }

    ImageBufferAllocator allocator;
    EXPECT_EQ(nullptr, allocator.create(10, 10, 1, 3));
    std::unique_ptr<ImageBuffer> sixteen(allocator.create(10, 10, 2, 2));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(16u, sixteen->getBitsPerSample());
    EXPECT_EQ(2u, sixteen->getSampleFormat());
    EXPECT_EQ(32846u, sixteen->getPhotometric());
    std::unique_ptr<ImageBuffer> wrapped(make(60, 10, 4, 8, 1, 2, memory.data(), 16));
    EXPECT_EQ(256u, wrapped->getBytesPerRow());
    EXPECT_EQ(1, wrapped->getFlag());
    wrapped.reset();
    allocator.destroy(nullptr);
    memory[0] = 1;  // still ours after the wrapping buffer went
}

TEST(AllocationPolicyTest, EnvironmentForcesSpillFiles) {
    const struct {
        const char* setting;
        const char* type;
    } cases[] = {
        {"HELIO_MAX_BUFFER_MEM_USAGE=0", "memmapped"},
        {"HELIO_MAX_BUFFER_MEM_USAGE=-1", "memmapped"},
        {"HELIO_MAX_BUFFER_MEM_USAGE=1e9", "standard"},
        {"HELIO_MAX_BUFFER_MEM_USAGE=abc", "standard"},
        {"HELIO_MAX_BUFFER_MEM_USAGE=0.5", "standard"},  // read with '.' also under a decimal comma
        {"HELIO_MAX_BUFFER_MEM_USAGE=-0.5", "memmapped"},
        {"HELIO_MAX_BUFFER_MEM_USAGE=", "standard"},
    };
    // The programs run in the user's locale, here one with a decimal comma.
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "German"), nullptr);
    for (const auto& c : cases) {
        Environment environment(c.setting);
        EXPECT_EQ(c.type, typeOf(make(100, 50, 3, 16, 1, 2))) << c.setting;
        EXPECT_EQ("system", typeOf(make(100, 50, 4, 8, 1, 3))) << c.setting;
    }
    std::setlocale(LC_ALL, previousLocale.c_str());
    std::vector<uint8_t> memory(100 * 50 * 6);
    Environment spill("HELIO_MAX_BUFFER_MEM_USAGE=0");
    EXPECT_EQ("standard", typeOf(make(100, 50, 3, 16, 1, 2, memory.data())));
}

TEST(AllocationPolicyTest, FallsBackToTilesThenSpillFiles) {
    {
        AllocatorSeam seam(1 << 20);  // one tile fits, the whole image does not
        std::unique_ptr<ImageBuffer> buffer(make(2500, 700, 1, 8, 1, 2));
        ASSERT_TRUE(buffer);
        EXPECT_STREQ("tiled", buffer->getTypeName());
    }
    {
        AllocatorSeam seam(0);
        std::unique_ptr<ImageBuffer> buffer(make(2500, 700, 3, 16, 2, 2));
        ASSERT_TRUE(buffer);
        EXPECT_STREQ("memmapped", buffer->getTypeName());
        EXPECT_EQ(3u, buffer->getChannels());
        EXPECT_EQ(16u, buffer->getBitsPerSample());
    }
    // More than the machine has: straight to a spill file (sparse, so cheap).
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    int rows = static_cast<int>(status.ullAvailPhys / (65536ull * 16) + 64);
    std::unique_ptr<ImageBuffer> huge(make(65536, rows, 4, 32, 3, 2));
    ASSERT_TRUE(huge);
    EXPECT_STREQ("memmapped", huge->getTypeName());
}
