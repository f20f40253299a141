// The clients of the editor's own tables (progress, GDI objects, documents)
// against stand-in tables that count what the clients ask of them.

#include "hssdk/AppProgress.h"
#include "hssdk/GdiObject.h"
#include "hssdk/ImageDoc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// References per handle, as the stand-in tables count them.
std::map<void*, int> references;
std::string calls;

struct FakeProgress {
    std::string text;
    float fraction = 0;
    bool cancelled = false;
};
FakeProgress created;

FakeProgress* progressOf(void* h) { return static_cast<FakeProgress*>(h); }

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
        ++references[h];
        return h;
    },
    [](void* h) { --references[h]; },
};

const hssdk::GdiObjectServices gdiTable = {
    [](void* h) { ++references[h]; },
    [](void* h) { --references[h]; },
    [](void* h) -> void* { return static_cast<char*>(h) + 1; },
};

hssdk::ImageDocServices documentTable = {};

struct EditorClientsTest : ::testing::Test {
    void SetUp() override {
        references.clear();
        calls.clear();
        created = {};
        hssdk::appProgressServices = &progressTable;
        hssdk::gdiObjectServices = &gdiTable;
        documentTable.endPreview = [](void* h, int32_t keep) {
            calls += "endPreview " + std::to_string(reinterpret_cast<uintptr_t>(h)) + " " + std::to_string(keep);
        };
        hssdk::imageDocServices = &documentTable;
    }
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
        copy = copy;
        copy = progress;
        EXPECT_EQ(references[&created], 2);
    }
    EXPECT_EQ(references[&created], 0);
}

TEST_F(EditorClientsTest, GdiObjectCopiesAndAssignmentsKeepTheCountsBalanced) {
    char a = 0, b = 0;
    {
        hssdk::GdiObject first(&a);
        hssdk::GdiObject second(&b);
        hssdk::GdiObject copy(first);
        EXPECT_EQ(references[&a], 2);
        copy = copy;
        EXPECT_EQ(references[&a], 2);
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
    EXPECT_EQ(calls, "endPreview 7 1");
    calls.clear();
    { hssdk::ImageDoc none(nullptr); }
    EXPECT_EQ(calls, "");
}
