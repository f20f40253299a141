/*
 * Tests aligned allocation, the environment functions and the texts for system error codes. The
 * default alignment and the environment belong to the whole process, so the tests that change them
 * put them back for whatever runs next.
 */
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Memory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace helioscribe::system;

TEST(AlignedMemory, AlignsAndRejectsBadRequests) {
    void* p = alignedAlloc(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    std::memset(p, 0xAB, 100);
    alignedFree(p);
    alignedFree(nullptr);

    // 4 is a power of two but too small; 48 is large enough but not a power of two.
    EXPECT_EQ(alignedAlloc(100, 4), nullptr);
    EXPECT_EQ(alignedAlloc(100, 48), nullptr);
    EXPECT_EQ(alignedAlloc(0, 64), nullptr);
}

TEST(AlignedMemory, SizeArithmeticOverflowFailsCleanly) {
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(alignedAlloc(max, 64), nullptr);
    // Rounding this size up to a multiple of 64 adds 63 and wraps to 2, so an unchecked sum would
    // pass for a tiny request.
    EXPECT_EQ(alignedAlloc(max - 60, 64), nullptr);
    EXPECT_EQ(alignedAllocArray(max / 2, 3), nullptr);
    // The product is 2 to the power of 80, whose low 64 bits are all 0.
    EXPECT_EQ(alignedAllocArray(uint64_t(1) << 40, uint64_t(1) << 40), nullptr);
    // The product still fits here; it is the rounding up that overflows.
    EXPECT_EQ(alignedAllocArray(max, 1), nullptr);
}

TEST(AlignedMemory, ArraysAreWholeLinesOfTheDefaultAlignment) {
    ASSERT_EQ(getDefaultAlignment(), 64u);
    // 3 * 5 = 15 bytes are rounded up to one line of 64.
    auto p = static_cast<unsigned char*>(alignedAllocArray(3, 5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    std::memset(p, 1, 64);  // the rounded-up size is usable
    alignedFree(p);
    EXPECT_EQ(alignedAllocArray(0, 5), nullptr);

    // Unsuitable values, here 4 and 24, are ignored and leave the old setting in place.
    setDefaultAlignment(4);
    EXPECT_EQ(getDefaultAlignment(), 64u);
    setDefaultAlignment(24);
    EXPECT_EQ(getDefaultAlignment(), 64u);
    setDefaultAlignment(32);
    EXPECT_EQ(getDefaultAlignment(), 32u);
    setDefaultAlignment(64);
}

TEST(Environment, PutGetAndRemove) {
    const char* name = "HELIO_TEST_ENV_X";
    // An empty value removes the variable, which clears any leftover from the surrounding
    // environment.
    putEnvironment("HELIO_TEST_ENV_X=");
    EXPECT_FALSE(hasEnvironment(name));
    EXPECT_EQ(getEnvironment(name), "");

    // The value holds a two-byte UTF-8 character, so reading it back also checks the conversion in
    // both directions.
    EXPECT_EQ(putEnvironment("HELIO_TEST_ENV_X=1\xC3\xA9"), 0);
    EXPECT_TRUE(hasEnvironment(name));
    EXPECT_EQ(getEnvironment(name), "1\xC3\xA9");
    bool listed = false;
    for (const auto& entry : listEnvironment()) listed |= entry == "HELIO_TEST_ENV_X=1\xC3\xA9";
    EXPECT_TRUE(listed);

    EXPECT_EQ(putEnvironment("HELIO_TEST_ENV_X="), 0);
    EXPECT_FALSE(hasEnvironment(name));
}

TEST(ErrorText, SystemTextsAndTheFallback) {
    std::string missing = errorText(2);
    // Stops the test before size() - 2 could wrap, which would make substr throw.
    ASSERT_GE(missing.size(), 2u);
    EXPECT_EQ(missing.substr(missing.size() - 2), "\r\n");
    // The system has no message for this code, so the fixed fallback appears, without a line end.
    EXPECT_EQ(errorText(0x2FFFFFFF), "format message resource error");
}

// A full disk and a link that leads round in a circle are said in words a
// user knows, whatever the system's own (Wine: "Disk full.", "Write
// fault.", "cannot be resolved").
TEST(ErrorText, AFullDiskAndALinkLoopSayWhatTheyAre) {
    const struct {
        uint32_t code;
        const char* reason;
    } cases[] = {
        {ERROR_DISK_FULL, "The disk is full."},
        {ERROR_HANDLE_DISK_FULL, "The disk is full."},
        {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of links."},
    };
    // errorText is errorReason plus a line end, so both are checked against one wording.
    for (const auto& c : cases) {
        EXPECT_EQ(errorReason(c.code), c.reason) << c.code;
        EXPECT_EQ(errorText(c.code), std::string(c.reason) + "\r\n") << c.code;
    }
}
