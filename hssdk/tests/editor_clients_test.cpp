// The clients of the editor's own tables (progress, GDI objects, documents,
// dialog results) against stand-in tables that count what the clients ask
// of them.

#include "hssdk/Allocator.h"
#include "hssdk/AppProgress.h"
#include "hssdk/FileDialog.h"
#include "hssdk/GdiObject.h"
#include "hssdk/ImageDoc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// References per handle, as the stand-in tables count them.
std::map<void*, int> references;
// Shared log, compared as one exact string. The progress entries append a trailing space and
// endPreview does not, so the expected texts differ in the same way.
std::string calls;

struct FakeProgress {
    std::string text;
    float fraction = 0;
    bool cancelled = false;
};
// The one progress object that the creating entry hands out, and only for a cancelable request;
// otherwise that entry returns null.
FakeProgress created;

FakeProgress* progressOf(void* h) { return static_cast<FakeProgress*>(h); }

// Filled by position, so the lambdas must stay in the order in which AppProgressServices declares
// its entries.
const hssdk::AppProgressServices progressTable = {
    [](int32_t cancelable) -> void* { return cancelable ? &created : nullptr; },
    [](void*) { calls += "begin "; },
    [](void*) { calls += "end "; },
    [](void* h) { progressOf(h)->cancelled = true; },
    [](void* h, const char* text) { progressOf(h)->text = text; },
    [](void* h) { return progressOf(h)->text.c_str(); },
    [](void* h) { return progressOf(h)->fraction; },
    [](void* h, float f) { progressOf(h)->fraction = f; },
    [](void* h, float f) { progressOf(h)->fraction += f; },
    [](void* h) -> int32_t { return progressOf(h)->cancelled ? 1 : 0; },
    [](void*) -> int32_t { return 1; },
    [](void*, float) -> void* { return nullptr; },
    [](void* h) {
        // Creation does not touch the count, so the 1 expected after construction can only come
        // from this entry.
        ++references[h];
        return h;
    },
    [](void* h) { --references[h]; },
};

// The last entry answers with the address one past the handle, which lets a test tell a forwarded
// answer from the stored handle.
const hssdk::GdiObjectServices gdiTable = {
    [](void* h) { ++references[h]; },
    [](void* h) { --references[h]; },
    [](void* h) -> void* { return static_cast<char*>(h) + 1; },
};

// Not const, because SetUp assigns endPreview by name; the other entries are left as initialised
// here.
hssdk::ImageDocServices documentTable = {};

struct EditorClientsTest : ::testing::Test {
    void SetUp() override {
        references.clear();
        calls.clear();
        // A cancel or a text from one test would otherwise still be set in the next.
        created = {};
        hssdk::appProgressServices = &progressTable;
        hssdk::gdiObjectServices = &gdiTable;
        // The lambda captures nothing, as a plain function pointer requires; it reaches the log
        // because that has namespace scope.
        documentTable.endPreview = [](void* h, int32_t keep) {
            calls += "endPreview " + std::to_string(reinterpret_cast<uintptr_t>(h)) + " " + std::to_string(keep);
        };
        hssdk::imageDocServices = &documentTable;
    }
    // Objects local to a test body are destroyed before this runs, so their releases still find
    // the tables.
    void TearDown() override {
        hssdk::appProgressServices = nullptr;
        hssdk::gdiObjectServices = nullptr;
        hssdk::imageDocServices = nullptr;
    }
};

} // namespace

TEST_F(EditorClientsTest, AppProgressForwardsToItsHandleAndHoldsOneReference) {
    {
        hssdk::AppProgress progress(true);
        ASSERT_EQ(progress.handle, &created);
        EXPECT_EQ(references[&created], 1);
        hssdk::Progress& generic = progress;  // what services drive
        generic.begin();
        generic.setText("merging");
        generic.setProgress(0.25f);
        // Added to the 0.25 already set, which gives the 0.75 read back below.
        generic.addProgress(0.5f);
        EXPECT_STREQ(generic.getText(), "merging");
        EXPECT_FLOAT_EQ(generic.getProgress(), 0.75f);
        EXPECT_FALSE(generic.isCancelled());
        generic.cancel();
        EXPECT_TRUE(generic.isCancelled());
        EXPECT_TRUE(generic.isCancelable());
        generic.end();
        EXPECT_EQ(calls, "begin end ");

        hssdk::AppProgress copy(progress);
        // Neither assigning the object to itself nor assigning another holder of the same handle
        // may shift the count: it stays at 2, one for progress and one for copy.
        copy = copy;
        copy = progress;
        EXPECT_EQ(references[&created], 2);
    }
    EXPECT_EQ(references[&created], 0);
}

TEST_F(EditorClientsTest, GdiObjectCopiesAndAssignmentsKeepTheCountsBalanced) {
    // Only the addresses matter: they serve as distinct handles and keys of the count map.
    char a = 0, b = 0;
    {
        hssdk::GdiObject first(&a);
        hssdk::GdiObject second(&b);
        hssdk::GdiObject copy(first);
        EXPECT_EQ(references[&a], 2);
        copy = copy;
        EXPECT_EQ(references[&a], 2);
        // The old handle is released and the new one retained: a falls from 2 to 1 and b rises
        // from 1 to 2.
        copy = second;
        EXPECT_EQ(references[&a], 1);
        EXPECT_EQ(references[&b], 2);
        EXPECT_EQ(copy.getHandle(), &b + 1);
        hssdk::GdiObject none(nullptr);
        EXPECT_EQ(none.getHandle(), nullptr);
    }
    EXPECT_EQ(references[&a], 0);
    EXPECT_EQ(references[&b], 0);
}

TEST_F(EditorClientsTest, ImageDocEndsItsPreviewKeepingTheResult) {
    { hssdk::ImageDoc document(reinterpret_cast<void*>(uintptr_t(7))); }
    // The 7 is the made-up handle, printed but not dereferenced, and the 1 is the keep flag the
    // destructor passes.
    EXPECT_EQ(calls, "endPreview 7 1");
    calls.clear();
    { hssdk::ImageDoc none(nullptr); }
    EXPECT_EQ(calls, "");
}

namespace {

std::vector<void*> freedBlocks;

const hssdk::AllocatorServices recordingAllocator = {
    [](uint64_t size) -> void* { return ::operator new(size); },
    [](void* block) {
        // Noted before the block is released; afterwards the tests compare only the address.
        freedBlocks.push_back(block);
        ::operator delete(block);
    },
};

// A block laid out as the host lays it out: three names in folder "F".
struct HostResult {
    // Must stay the first member: the header's address is what gets adopted, and the test expects
    // the freed address to equal that of the whole block.
    hssdk::FileDialogResult header;
    const char* names[3];
};

} // namespace

TEST_F(EditorClientsTest, DialogResultIsReadByIndexAndFreedByTheLastReference) {
    // The fixture's SetUp does not clear this list.
    freedBlocks.clear();
    // Has to be in place before the first allocation, so that blocks are obtained and freed
    // through the same table.
    hssdk::allocatorServices = &recordingAllocator;
    // The header's names pointer leads into this same block, so a single free releases both the
    // header and the array.
    auto* block = static_cast<HostResult*>(hssdk::Allocator::allocate(sizeof(HostResult)));
    *block = {{2, 3, "F", "\\", block->names}, {"a", "b", "c"}};
    {
        hssdk::SharedRef<hssdk::FileDialogResult> result = hssdk::FileDialog::adoptResult(&block->header);
        hssdk::SharedRef<hssdk::FileDialogResult> copy = result;
        EXPECT_EQ(copy->filterIndex, 2u);
        // Indexes 3 and -1 lie just outside the three names: the name is then empty and the path
        // is the folder with its separator, "F\".
        const struct {
            int64_t index;
            const char* name;
            const char* path;
        } cases[] = {{0, "a", "F\\a"}, {1, "b", "F\\b"}, {2, "c", "F\\c"}, {3, "", "F\\"}, {-1, "", "F\\"}};
        for (const auto& c : cases) {
            EXPECT_EQ(hssdk::FileDialog::getName(result, c.index), c.name) << c.index;
            EXPECT_EQ(hssdk::FileDialog::getPath(result, c.index), c.path) << c.index;
        }
        result.reset();
        EXPECT_TRUE(freedBlocks.empty());  // the copy still holds it
    }
    // Exactly one entry: two references shared the block, yet it was freed once.
    EXPECT_EQ(freedBlocks, std::vector<void*>{block});

    // The folder browser's result: a folder and no names.
    auto* folder = static_cast<hssdk::FileDialogResult*>(hssdk::Allocator::allocate(sizeof(hssdk::FileDialogResult)));
    *folder = {0, 0, "C:\\pictures", "\\", nullptr};
    {
        const auto result = hssdk::FileDialog::adoptResult(folder);
        // Without names the path is the bare folder, with no separator added, unlike the
        // out-of-range cases above.
        EXPECT_EQ(hssdk::FileDialog::getPath(result, 0), "C:\\pictures");
        EXPECT_EQ(hssdk::FileDialog::getName(result, 0), "");
    }
    // The first block is still in the list, so only the last entry is compared.
    EXPECT_EQ(freedBlocks.back(), folder);

    const auto none = hssdk::FileDialog::adoptResult(nullptr);  // a cancelled dialog
    EXPECT_FALSE(none);
    EXPECT_EQ(hssdk::FileDialog::getPath(none, 0), "");
    // TearDown does not reset this pointer, so the test does it itself.
    hssdk::allocatorServices = nullptr;
}
