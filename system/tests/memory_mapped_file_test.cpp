/*
 * Checks mapped files and the views onto them. A MemoryMappedFile opens or creates the file, and a
 * MemoryMappedView then maps a range of it. Windows maps from multiples of the allocation
 * granularity, so a view begins at or below the requested offset and hides the difference, which
 * getDelta reports. Failures arrive as IoException with a system error code. The file is held
 * without sharing, so the tests close it before reading the contents back.
 */
#include "helioscribe/system/MemoryMappedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/testing/TempFolder.h"

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

// Gives the error code of a failed open, or 0 when it worked; the file is closed again before the
// return.
uint32_t openCode(const char* name, int32_t mode) {
    try {
        MemoryMappedFile file(name, mode);
    } catch (const IoException& e) {
        return e.code;
    }
    return 0;
}

// Multiplying by 7 alone would repeat every 256 bytes, so i / 251 adds a slow drift. Byte 0 is 0,
// but byte 65536 is 5 (0 from the product, 261 from the quotient, modulo 256), so a view that is
// off by 64 KiB shows up.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

} // namespace

TEST(MemoryMappedFileTest, RejectsBadArgumentsAndMissingFiles) {
    TempFolder folder;
    folder.write("a.bin", "x");
    EXPECT_EQ(87u, openCode("", 1));
    EXPECT_EQ(87u, openCode(nullptr, 1));
    // Modes 3 and -1 lie just outside the accepted range of 0 to 2.
    EXPECT_EQ(87u, openCode(folder.file("a.bin").c_str(), 3));
    EXPECT_EQ(87u, openCode(folder.file("a.bin").c_str(), -1));
    EXPECT_EQ(2u, openCode(folder.file("missing.bin").c_str(), 0));
    // The file is opened without sharing: a second opener is refused.
    MemoryMappedFile first(folder.file("a.bin").c_str(), 0);
    EXPECT_NE(0u, openCode(folder.file("a.bin").c_str(), 0));
}

TEST(MemoryMappedFileTest, ViewsHideTheGranularityAndOutliveTheirFile) {
    TempFolder folder;
    std::string bytes = pattern(200000);
    folder.write("data.bin", bytes);
    std::string slashed = folder.file("data.bin");
    for (char& c : slashed)
        if (c == '\\') c = '/';

    // Declared outside the inner block so that both views outlive the file object.
    MemoryMappedView view;
    MemoryMappedView tail;
    {
        MemoryMappedFile file(slashed.c_str(), 0);
        const char* data = static_cast<const char*>(view.map(file, 0, 70000, 100));
        // With a granularity of 65536 the mapping starts there and the delta is 70000 - 65536 =
        // 4464. The reported size stays at the 100 bytes asked for.
        EXPECT_EQ(70000 % allocationGranularity(), view.getDelta());
        EXPECT_EQ(100u, view.getSize());
        EXPECT_EQ(0, std::memcmp(data, bytes.data() + 70000, 100));
        // Size 0 means up to the end of the file: 200000 - 150000 = 50000.
        tail.map(file, 0, 150000, 0);
        EXPECT_EQ(50000u, tail.getSize());
    }
    // The file object is gone; both views still read the file.
    EXPECT_EQ(0, std::memcmp(view.getData(), bytes.data() + 70000, 100));
    EXPECT_EQ(0, std::memcmp(tail.getData(), bytes.data() + 150000, 50000));
    view.unmap();
    EXPECT_EQ(nullptr, view.getData());
}

TEST(MemoryMappedFileTest, ViewSizesThatWouldWrapAreRefused) {
    TempFolder folder;
    folder.write("data.bin", pattern(100000));
    MemoryMappedFile file(folder.file("data.bin").c_str(), 0);
    const uint64_t offset = 70000;
    const uint64_t delta = offset % allocationGranularity();
    // With a delta of 0 the sums below would not wrap, and the second size would itself become 0,
    // which asks for the rest of the file.
    ASSERT_NE(0u, delta);
    // Adding the delta to these sizes passes the 64-bit limit. The second sum wraps to exactly 0
    // and the third to 99, both of which would look like valid lengths.
    for (uint64_t size : {UINT64_MAX, UINT64_MAX - delta + 1, UINT64_MAX - delta + 100}) {
        MemoryMappedView view;
        uint32_t code = 0;
        try {
            view.map(file, 0, offset, size);
        } catch (const IoException& e) {
            code = e.code;
        }
        EXPECT_EQ(87u, code) << size;
        EXPECT_EQ(nullptr, view.getData()) << size;
    }
}

TEST(MemoryMappedFileTest, WritesAndFlushesThroughAView) {
    TempFolder folder;
    folder.write("w.bin", std::string(4096, 'a'));
    {
        MemoryMappedFile file(folder.file("w.bin").c_str(), 1);
        MemoryMappedView view;
        char* data = static_cast<char*>(view.map(file, 1, 100, 50));
        std::memset(data, 'z', 50);
        // Offset and length count from the start of the view, and 0, 0 is accepted as well. In a
        // view of 50 bytes, 10 + 40 just fits, while 50 + 1 and 40 + 20 run past the end.
        EXPECT_TRUE(view.flush(0, 0));
        EXPECT_TRUE(view.flush(10, 40));
        EXPECT_FALSE(view.flush(50, 1));
        EXPECT_FALSE(view.flush(40, 20));
    }
    std::string back = folder.read("w.bin");
    // The untouched bytes on both sides show that the write stayed in range: 100 + 50 + 3946 =
    // 4096.
    EXPECT_EQ(std::string(100, 'a') + std::string(50, 'z') + std::string(3946, 'a'), back);

    // Copy on write changes only the view, never the file.
    {
        MemoryMappedFile file(folder.file("w.bin").c_str(), 2);
        MemoryMappedView view;
        static_cast<char*>(view.map(file, 2, 0, 0))[0] = 'q';
    }
    EXPECT_EQ('a', folder.read("w.bin")[0]);
}

TEST(MemoryMappedFileTest, CreateNewIsExclusiveAndSized) {
    TempFolder folder;
    std::string name = folder.file("spill");
    {
        MemoryMappedFile file(name.c_str(), 1, 3 * allocationGranularity(), MemoryMappedFile::CreateNew{});
        MemoryMappedView view;
        // Starts 5 bytes into the last of three granules, so the rest of the file is one granule
        // less 5 bytes.
        char* data = static_cast<char*>(view.map(file, 1, 2 * allocationGranularity() + 5, 0));
        EXPECT_EQ(allocationGranularity() - 5, view.getSize());
        data[0] = 'k';
        uint32_t code = 0;
        try {
            MemoryMappedFile again(name.c_str(), 1, 100, MemoryMappedFile::CreateNew{});
        } catch (const IoException& e) {
            code = e.code;
        }
        EXPECT_EQ(80u, code);  // ERROR_FILE_EXISTS; the existing file is untouched
    }
    std::string back = folder.read("spill");
    // The file keeps its full requested size although just one byte was written.
    ASSERT_EQ(3 * allocationGranularity(), back.size());
    EXPECT_EQ('k', back[2 * allocationGranularity() + 5]);
}
