/*
 * Exercises the C-style entries that plug-ins reach through tables of function pointers looked up
 * by name. The first tests prove that the tables hold the right functions in the right slots; the
 * later ones call the functions directly. Texts and lists come back as blocks the caller must
 * release through AllocatorServices::free. File entries report failure through a last-error text
 * kept per thread, so the order of calls within a test matters.
 */
#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/FileServices.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ServiceTables.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

using Block = char*;

// Copies the text before freeing the block, so a result can be compared in one expression without
// a leak. A null block becomes "<null>", which keeps it apart from an empty text; free accepts
// null, so both cases share the call.
std::string take(char* block) {
    std::string text = block ? block : "<null>";
    AllocatorServices::free(block);
    return text;
}

using ListEntry = char** (*)(const char*);
using TextEntry = char* (*)(const char*);
using VoidEntry = void (*)(const char*);
using ErrorEntry = const char* (*)();

// Treats the table as a plain array of pointers. Neither the name nor the index is checked here,
// so pass a registered name and an index inside the table.
void* slot(const char* table, int index) {
    return static_cast<void**>(NamingService::instance()->lookup(table))[index];
}

} // namespace

TEST(ServiceTables, AreRegisteredByName) {
    linkSystemServiceTables();
    NamingService* names = NamingService::instance();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->lookup("hssdk::Allocator"), allocatorServiceTable);
    EXPECT_EQ(names->lookup("hssdk::File"), fileServiceTable);
    EXPECT_EQ(names->lookup("hssdk::StringHelper"), stringHelperServiceTable);
    // An array with fewer initializers than slots is padded with null, so this catches an entry
    // left out at the end.
    for (void* entry : fileServiceTable) EXPECT_NE(entry, nullptr);
    // Index 18 is the nineteenth file entry; inserting or dropping one ahead of it would shift
    // lastError and fail here.
    EXPECT_EQ(slot("hssdk::File", 18), reinterpret_cast<void*>(&FileServices::lastError));
    EXPECT_EQ(slot("hssdk::Allocator", 1), reinterpret_cast<void*>(&AllocatorServices::free));
}

// Plug-ins call these tables through the SDK's structs: every slot must hold
// the function that the struct's member of that slot names.
TEST(ServiceTables, SlotsHoldWhatTheSdkStructsName) {
    // Brings functions of different signatures to one pointer type so they fit in one array. The
    // addresses are compared, not the signatures.
    auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
    // Laying the SDK struct over the raw table makes its first member read slot 0, its second slot
    // 1 and so on. Reordering either side alone makes the addresses below differ.
    const auto* file = reinterpret_cast<const hssdk::FileServices*>(fileServiceTable);
    const auto* strings = reinterpret_cast<const hssdk::StringHelperServices*>(stringHelperServiceTable);
    const auto* allocator = reinterpret_cast<const hssdk::AllocatorServices*>(allocatorServiceTable);
    const struct {
        const char* member;
        void* slot;
        void* function;
    } slots[] = {
        {"getFileName", fn(file->getFileName), fn(&FileServices::fileName)},
        {"getBaseName", fn(file->getBaseName), fn(&FileServices::baseName)},
        {"getExtension", fn(file->getExtension), fn(&FileServices::extension)},
        {"getDirectory", fn(file->getDirectory), fn(&FileServices::directory)},
        {"getNativePath", fn(file->getNativePath), fn(&FileServices::nativePath)},
        {"getSeparator", fn(file->getSeparator), fn(&FileServices::separator)},
        {"join", fn(file->join), fn(&FileServices::join)},
        {"exists", fn(file->exists), fn(&FileServices::exists)},
        {"isReadable", fn(file->isReadable), fn(&FileServices::isReadable)},
        {"isWritable", fn(file->isWritable), fn(&FileServices::isWritable)},
        {"createDirectory", fn(file->createDirectory), fn(&FileServices::createDirectory)},
        {"remove", fn(file->remove), fn(&FileServices::remove)},
        {"move", fn(file->move), fn(&FileServices::move)},
        {"getType", fn(file->getType), fn(&FileServices::type)},
        {"getCurrentDirectory", fn(file->getCurrentDirectory), fn(&FileServices::currentDirectory)},
        {"getTempPath", fn(file->getTempPath), fn(&FileServices::tempPath)},
        {"getModuleFileName", fn(file->getModuleFileName), fn(&FileServices::moduleFileName)},
        {"list", fn(file->list), fn(&FileServices::list)},
        {"getLastError", fn(file->getLastError), fn(&FileServices::lastError)},
        {"utf8Length", fn(strings->utf8Length), fn(&StringHelperServices::utf8Length)},
        {"wideToUtf8", fn(strings->wideToUtf8), fn(&StringHelperServices::wideToUtf8)},
        {"utf8ToWide", fn(strings->utf8ToWide), fn(&StringHelperServices::utf8ToWide)},
        {"allocate", fn(allocator->allocate), fn(&AllocatorServices::allocate)},
        {"free", fn(allocator->free), fn(&AllocatorServices::free)},
    };
    for (const auto& s : slots) EXPECT_EQ(s.slot, s.function) << s.member;
}

TEST(AllocatorServices, AlignedBlocksAndNull) {
    EXPECT_EQ(AllocatorServices::allocate(0), nullptr);
    AllocatorServices::free(nullptr);
    void* block = AllocatorServices::allocate(1);
    ASSERT_NE(block, nullptr);
    // Even a one-byte request must start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    AllocatorServices::free(block);
    // Any padding or rounding added to this size would wrap round to a small number, so the
    // request has to fail rather than yield a block that is too short.
    EXPECT_EQ(AllocatorServices::allocate(UINT64_MAX), nullptr);
}

TEST(FileServices, PathBlocks) {
    EXPECT_EQ(take(FileServices::fileName("C:\\a\\b.tar.gz")), "b.tar.gz");
    // The base name ends at the first dot while the extension starts after the last one. For
    // "b.tar.gz" that gives "b" and "gz", so the two cannot be put together again to the full
    // name.
    EXPECT_EQ(take(FileServices::baseName("C:\\a\\b.tar.gz")), "b");
    EXPECT_EQ(take(FileServices::extension("C:\\a\\b.tar.gz")), "gz");
    EXPECT_EQ(take(FileServices::directory("C:\\a\\b.txt")), "C:\\a");
    EXPECT_EQ(take(FileServices::nativePath("a/b/c")), "a\\b\\c");
    // Both parts bring a separator at the seam, a backslash and a slash; the result keeps a single
    // backslash.
    EXPECT_EQ(take(FileServices::join("C:\\dir\\", "/x.tif")), "C:\\dir\\x.tif");
    EXPECT_EQ(take(FileServices::fileName(nullptr)), "<null>");
    EXPECT_EQ(FileServices::separator(), '\\');
    EXPECT_EQ(FileServices::exists(nullptr), 0);
}

TEST(FileServices, LastErrorIsEmptiedAndSetPerCall) {
    TempFolder folder;
    // The steps below build on one another: the folder is created once with success, then a second
    // time to provoke an error whose text the later calls keep or clear.
    std::string dir = folder.file("d");
    FileServices::createDirectory(dir.c_str());
    EXPECT_STREQ(FileServices::lastError(), "");
    EXPECT_EQ(FileServices::exists(dir.c_str()), 1);
    // The type is 2 for a folder and, further down, 0 for a path that does not exist.
    EXPECT_EQ(FileServices::type(dir.c_str()), 2);

    // The folder exists by now, so this call fails and leaves the system text for error 183.
    FileServices::createDirectory(dir.c_str());
    const char* text = FileServices::lastError();
    EXPECT_EQ(std::string(text), errorText(183));
    EXPECT_NE(std::string(text), "");

    // A path entry leaves the text alone; the next reporting entry empties it.
    take(FileServices::fileName("x"));
    EXPECT_EQ(std::string(FileServices::lastError()), errorText(183));
    EXPECT_EQ(FileServices::type(folder.file("missing").c_str()), 0);
    // A missing path is an ordinary answer for type, not a failure, so the text is empty after the
    // call.
    EXPECT_STREQ(FileServices::lastError(), "");

    // Moving a missing file must leave some text; its wording is left open here.
    FileServices::move(folder.file("missing").c_str(), folder.file("other").c_str());
    EXPECT_STRNE(FileServices::lastError(), "");
    // A null path is refused with the library's own fixed text instead of a system one.
    FileServices::remove(nullptr);
    EXPECT_STREQ(FileServices::lastError(), "file : null path");
}

TEST(FileServices, LastErrorBelongsToTheCallingThread) {
    TempFolder folder;
    // The folder already exists, so this leaves an error text on the main thread for the other
    // thread to disturb.
    FileServices::createDirectory(folder.path().c_str());
    std::string mine = FileServices::lastError();
    ASSERT_NE(mine, "");
    // Written by the other thread and read after join, which orders the accesses, so no lock is
    // needed.
    std::string fresh, theirs;
    std::thread other([&] {
        // A new thread starts with an empty text although the main thread has just failed.
        fresh = FileServices::lastError();
        FileServices::createDirectory(folder.file("new").c_str());
        theirs = FileServices::lastError();
    });
    other.join();
    EXPECT_EQ(fresh, "");
    EXPECT_EQ(theirs, "");
    // The other thread's successful call emptied its own text and must not have emptied this one.
    EXPECT_EQ(std::string(FileServices::lastError()), mine);
}

TEST(FileServices, ListBlockLayout) {
    TempFolder folder;
    folder.write("a.txt", "1");
    folder.write("bb.txt", "22");
    folder.write("c.dat", "3");
    char** list = FileServices::list(folder.file("*.txt").c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(FileServices::lastError(), "");
    std::vector<std::string> names;
    // The list ends at a null pointer. Reducing the entries to their file names lets the check
    // below ignore any folder part.
    for (char** p = list; *p; ++p) names.push_back(fileName(*p));
    ASSERT_EQ(names.size(), 2u);
    // The order of the entries is not part of the contract tested here, so the copies are sorted;
    // the block itself keeps its order for the layout checks.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "bb.txt"}));
    // The names are packed right after the three pointers, inside the block.
    EXPECT_EQ(list[0], reinterpret_cast<char*>(list + 3));
    // A name takes its length plus one terminating zero, and the next one starts right behind it
    // without padding.
    EXPECT_EQ(list[1], list[0] + std::string(list[0]).size() + 1);
    // Pointers and names share one block, so a single free releases everything.
    AllocatorServices::free(list);

    // No match is not an error: the result is a block holding just the closing null pointer, and
    // it still has to be freed.
    char** empty = FileServices::list(folder.file("*.none").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], nullptr);
    EXPECT_STREQ(FileServices::lastError(), "");
    AllocatorServices::free(empty);
}

TEST(FileServices, ProcessFolders) {
    EXPECT_EQ(take(FileServices::moduleFileName()), moduleFileName());
    EXPECT_EQ(take(FileServices::currentDirectory()), currentDirectory());
    EXPECT_EQ(take(FileServices::tempPath()), tempPath());
    EXPECT_STREQ(FileServices::lastError(), "");
}

TEST(StringHelperServices, Conversions) {
    // Counts characters, not bytes: the text has 1 + 2 + 3 = 6 bytes but 3 characters.
    EXPECT_EQ(StringHelperServices::utf8Length("a\xC3\xA4\xE2\x82\xAC"), 3);
    wchar_t* wide = StringHelperServices::utf8ToWide("a\xC3\xA4");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"a\u00E4");
    AllocatorServices::free(wide);
    // An empty text converts to a real block with just the terminator, which tells it apart from
    // the null of a failed conversion.
    wchar_t* empty = StringHelperServices::utf8ToWide("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    AllocatorServices::free(empty);
    // 0xC3 opens a two-byte sequence, but the text ends there, so the conversion fails.
    EXPECT_EQ(StringHelperServices::utf8ToWide("bad \xC3"), nullptr);
    EXPECT_EQ(take(StringHelperServices::wideToUtf8(L"\u00E4\u20AC")), "\xC3\xA4\xE2\x82\xAC");
}

namespace {
// The handler is a plain function without a context argument, so it leaves what it received in
// this variable.
std::string lastBox;
int recordBox(const char* text, const char* caption, unsigned flags) {
    lastBox = std::string(caption) + "|" + text + "|" + std::to_string(flags);
    // The test expects this same value back from showMessageBox, which shows that the handler's
    // answer is passed on.
    return 7;
}
} // namespace

TEST(MessageBox, GoesThroughTheInstalledHandler) {
    MessageBoxHandler previous = setMessageBoxHandler(recordBox);
    EXPECT_EQ(showMessageBox("text", "Caption", 48), 7);
    EXPECT_EQ(lastBox, "Caption|text|48");
    // Setting a handler returns the one it replaces. This puts the previous handler back for later
    // tests and proves that recordBox was still installed.
    EXPECT_EQ(setMessageBoxHandler(previous), recordBox);
}
