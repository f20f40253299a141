/*
 * Covers the helper that finds names for scratch files: it puts a prefix before the last part of a
 * path and a number after it, and counts up from 1 past names already taken. With create set to 0
 * the name is merely proposed; with 1 an empty file is made under it, which claims the name.
 * Failures answer null. Tests that expect an exact number work in a fresh TempFolder, where the
 * count starts at 1.
 */
#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/MemoryFileHelperServices.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ServiceTables.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

std::string take(char* block) {
    std::string text = block ? block : "<null>";
    AllocatorServices::free(block);
    return text;
}

// Turns the returned block into a string and frees it; a failure shows up as "<null>".
std::string tempFile(const std::string& path, int32_t create) {
    return take(MemoryFileHelperServices::createTempFile(path.c_str(), create));
}

// Runs a test body in another current directory and goes back afterwards.
class CurrentDirectory {
public:
    // The initializer reads the old directory before the body changes it; the destructor relies on
    // that order.
    explicit CurrentDirectory(const std::string& path) : previous_(currentDirectory()) {
        SetCurrentDirectoryA(path.c_str());
    }
    ~CurrentDirectory() { SetCurrentDirectoryA(previous_.c_str()); }

private:
    std::string previous_;
};

} // namespace

TEST(MemoryFileHelper, IsRegisteredInSlotOrder) {
    linkSystemServiceTables();
    auto* table = static_cast<void**>(NamingService::instance()->lookup("hssdk::MemoryFileHelper"));
    ASSERT_EQ(table, memoryFileHelperServiceTable);
    EXPECT_EQ(table[0], reinterpret_cast<void*>(&MemoryFileHelperServices::createTempFile));
    EXPECT_EQ(table[1], reinterpret_cast<void*>(&MemoryFileHelperServices::createMemoryFile));
}

TEST(MemoryFileHelper, NamesBesideThePathSkipTakenNumbers) {
    TempFolder folder;
    const std::string path = folder.file("scan.tif");
    const std::string first = folder.file("~~helio~scan.tif~1");
    EXPECT_EQ(tempFile(path, 0), first);
    EXPECT_FALSE(fileExists(first)) << "without create nothing is made";

    // A file holds number 1 and a folder number 2. Both count as taken, so the next proposal is 3.
    folder.write("~~helio~scan.tif~1", "x");
    createDirectory(folder.file("~~helio~scan.tif~2"));
    EXPECT_EQ(tempFile(path, 0), folder.file("~~helio~scan.tif~3"));

    // The proposal above claimed nothing, so creating still gets 3. That file now exists, and the
    // next call moves on to 4.
    const std::string created = tempFile(path, 1);
    ASSERT_EQ(created, folder.file("~~helio~scan.tif~3"));
    EXPECT_TRUE(fileExists(created));
    EXPECT_EQ(fileSize(created), 0);
    EXPECT_EQ(tempFile(path, 1), folder.file("~~helio~scan.tif~4"));
    EXPECT_EQ(folder.read("~~helio~scan.tif~1"), "x") << "an existing file is never touched";
}

TEST(MemoryFileHelper, KeepsTheDirectoryPartAsGiven) {
    TempFolder folder;
    // Declared after the TempFolder and so destroyed before it: the process leaves the folder
    // first, as Windows does not remove a directory that is still current.
    CurrentDirectory inFolder(folder.path());
    // Relative paths stay relative and the separator stays as written. A path that ends in a
    // separator has an empty last part, so prefix and number meet as "~~helio~~1".
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"scan.tif", "~~helio~scan.tif~1"},
        {"sub/scan.tif", "sub/~~helio~scan.tif~1"},
        {"sub\\", "sub\\~~helio~~1"},
    };
    createDirectory(folder.file("sub"));
    for (const Case& c : cases) EXPECT_EQ(tempFile(c.path, 0), c.expected) << c.path;
    // The relative name must refer to the current directory, which the next check confirms through
    // the full path.
    EXPECT_EQ(tempFile("scan.tif", 1), "~~helio~scan.tif~1");
    EXPECT_TRUE(fileExists(folder.file("~~helio~scan.tif~1")));
}

TEST(MemoryFileHelper, MemoryFilesLiveInTheTemporaryDirectory) {
    const std::string prefix = tempPath() + "\\~~helio~mmfile~";
    // Without a name, "mmfile" takes its place.
    const std::string created = take(MemoryFileHelperServices::createMemoryFile(nullptr, 1));
    // Searching at position 0 alone makes this a "starts with" test. The number is left out
    // because other files in the shared temporary directory can change it.
    ASSERT_EQ(created.rfind(prefix, 0), 0u) << created;
    EXPECT_TRUE(fileExists(created));
    EXPECT_EQ(fileSize(created), 0);
    // This file lies outside any TempFolder, so the test removes it itself.
    removeFile(created);

    const std::string named = take(MemoryFileHelperServices::createMemoryFile("helio-test.bin", 0));
    EXPECT_EQ(named.rfind(tempPath() + "\\~~helio~helio-test.bin~", 0), 0u) << named;
}

TEST(MemoryFileHelper, FailuresAnswerNull) {
    TempFolder folder;
    EXPECT_EQ(MemoryFileHelperServices::createTempFile(nullptr, 0), nullptr);
    // The byte 0xFF never occurs in valid UTF-8, so the path cannot be converted.
    EXPECT_EQ(MemoryFileHelperServices::createTempFile("\xff.tif", 0), nullptr);

    // Nothing can be created in a folder that does not exist; the search
    // must end instead of trying numbers for ever.
    const std::string missing = folder.file("missing\\scan.tif");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MemoryFileHelperServices::createTempFile(missing.c_str(), 1), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Without create the name is only proposed.
    EXPECT_EQ(tempFile(missing, 0), folder.file("missing\\~~helio~scan.tif~1"));
}

TEST(MemoryFileHelper, ConcurrentCallersNeverShareAFile) {
    TempFolder folder;
    const std::string path = folder.file("shared.raw");
    constexpr int threads = 8;
    constexpr int perThread = 8;
    // Sized before the threads start and not resized afterwards, so each worker can append to its
    // own inner vector without a lock. The workers capture t by value because the loop goes on
    // changing it.
    std::vector<std::vector<std::string>> names(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) names[t].push_back(tempFile(path, 1));
        });
    for (std::thread& worker : workers) worker.join();

    std::set<std::string> distinct;
    for (const auto& list : names)
        for (const std::string& name : list) {
            EXPECT_NE(name, "<null>");
            EXPECT_TRUE(fileExists(name)) << name;
            distinct.insert(name);
        }
    // The set drops duplicates, so two callers given the same file would bring the count below 8 *
    // 8 = 64.
    EXPECT_EQ(distinct.size(), size_t(threads * perThread));
}

// Every scratch name comes from one place, and no two kinds of them share a
// form: a file named for a path whose name is a number ("5") never takes a
// save's "~~helio~<n>~<name>" (the 7th scratch file of a save of "7"), nor
// one named "save" a save's note.
TEST(MemoryFileHelper, NamesNeverTakeTheFormOfASavesFiles) {
    TempFolder folder;
    // A last part that is a number, or the word "save", gets a "#" in front; an ordinary name such
    // as "scan.tif" stays unmarked.
    EXPECT_EQ(tempFile(folder.file("5"), 0), folder.file("~~helio~#5~1"));
    EXPECT_EQ(tempFile(folder.file("save"), 0), folder.file("~~helio~#save~1"));
    EXPECT_EQ(tempFile(folder.file("scan.tif"), 0), folder.file("~~helio~scan.tif~1"));
}
