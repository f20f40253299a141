// The editor's application and progress tables as a plug-in sees them
// before a main window exists: entry order of the merge, strings as
// allocator blocks, the shell's UTF-16 arguments, and counted progress
// handles whose last release alone hands the object over.

#include "app/AppFrame.h"
#include "app/AppServices.h"
#include "services/AppProgressServices.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/Allocator.h"
#include "tyx/Module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace hs = helioscribe::system;

namespace {

TEST(AppServicesTest, TheMergeTakesTheCoresSixEntriesAndGivesAllSeventeenBack) {
    hssdk::AppServices editor = editorAppServices;
    hssdk::AppServices core{};
    void* entries[17];
    for (int i = 0; i < 17; ++i) entries[i] = reinterpret_cast<void*>(uintptr_t(0x1000 + i));
    static_assert(sizeof core == sizeof entries);
    std::memcpy(&core, entries, sizeof core);
    mergeAppServices(editor, core);
    void* merged[17];
    std::memcpy(merged, &core, sizeof core);
    void* own[17];
    std::memcpy(own, &editorAppServices, sizeof own);
    for (int i = 0; i < 17; ++i) {
        const bool fromCore = i == 2 || i == 3 || i == 4 || i == 7 || i == 8 || i == 13;
        EXPECT_EQ(merged[i], fromCore ? entries[i] : own[i]) << "entry " << i;
    }
    EXPECT_EQ(std::memcmp(&editor, &core, sizeof core), 0);
}

TEST(AppServicesTest, StringsAreAllocatorBlocksAndBoxesNeedAMainFrame) {
    const auto* saved = hssdk::allocatorServices;
    hssdk::allocatorServices = reinterpret_cast<const hssdk::AllocatorServices*>(hs::allocatorServiceTable);
    // A number nobody holds: one NUL in a block of the core's allocator.
    const char* missing = editorAppServices.loadString(nullptr, 65000);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing[0], '\0');
    hssdk::Allocator::free(const_cast<char*>(missing));
    // A plug-in's token reads its own module's strings; another token the
    // application's (none here).
    static tyx::Module plugInModule("helioscribe_test_resources.dll", true);
    static const char token = 0;
    const PlugInModuleLookup previous =
        setPlugInModuleLookup([](const void* t) { return t == &token ? &plugInModule : nullptr; });
    const char* own = editorAppServices.loadString(&token, 24332);
    const char* other = editorAppServices.loadString("another", 24332);
    EXPECT_STREQ(own, "Open document\nOpen");
    EXPECT_STREQ(other, "");
    hssdk::Allocator::free(const_cast<char*>(own));
    hssdk::Allocator::free(const_cast<char*>(other));
    setPlugInModuleLookup(previous);
    hssdk::allocatorServices = saved;
    // No main frame: no box, answer 0.
    EXPECT_EQ(editorAppServices.messageBox("text", "caption", MB_OK), 0);
    // No client window: output and clearing do nothing.
    editorAppServices.print("nowhere");
    editorAppServices.clearOutput();
}

// The shell entry converts each text to UTF-16 and leaves a null text null.
TEST(AppServicesTest, ShellExecuteGetsUtf16AndNullsStayNull) {
    struct Call {
        std::wstring operation, file, parameters, folder;
        bool nullParameters = false, nullFolder = false;
        int show = -1;
    } call;
    static Call* current = nullptr;
    current = &call;
    AppFrame::Seams& seams = AppFrame::HelpSeams();
    const auto saved = seams.shell;
    seams.shell = [](HWND, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                     const wchar_t* folder, int show) {
        current->operation = operation ? operation : L"(null)";
        current->file = file ? file : L"(null)";
        current->nullParameters = parameters == nullptr;
        current->nullFolder = folder == nullptr;
        if (parameters) current->parameters = parameters;
        current->show = show;
    };
    editorAppServices.shellExecute("open", "C:\\Bilder\\\xC3\xBC" "ber.txt", nullptr, nullptr);
    EXPECT_EQ(call.operation, L"open");
    EXPECT_EQ(call.file, L"C:\\Bilder\\\u00FCber.txt");
    EXPECT_TRUE(call.nullParameters);
    EXPECT_TRUE(call.nullFolder);
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    editorAppServices.shellExecute(nullptr, "x", "-a", nullptr);
    EXPECT_EQ(call.operation, L"(null)");
    EXPECT_EQ(call.parameters, L"-a");
    seams.shell = saved;
}

// --- Progress handles -----------------------------------------------------------------

const hssdk::AppProgressServices& table() { return editorAppProgressServices; }

TEST(AppProgressServicesTest, IsRegisteredAndNullHandlesAnswerNothing) {
    EXPECT_EQ(hs::NamingService::instance()->lookup("hssdk::AppProgress"), &editorAppProgressServices);
    const hssdk::AppProgressServices& t = table();
    t.begin(nullptr);
    t.end(nullptr);
    t.cancel(nullptr);
    t.setText(nullptr, "x");
    t.setProgress(nullptr, 0.5f);
    t.addProgress(nullptr, 0.5f);
    EXPECT_EQ(t.getText(nullptr), nullptr);
    EXPECT_EQ(t.getProgress(nullptr), 0.0f);
    EXPECT_EQ(t.isCancelled(nullptr), 0);
    EXPECT_EQ(t.isCancelable(nullptr), 0);
    EXPECT_EQ(t.createChild(nullptr, 0.5f), nullptr);
    EXPECT_EQ(t.addRef(nullptr), nullptr);
    t.release(nullptr);
}

TEST(AppProgressServicesTest, CreateAddRefChildAndRelease) {
    const hssdk::AppProgressServices& t = table();
    void* root = t.create(1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(root)), 0);
    EXPECT_EQ(t.addRef(root), root);
    EXPECT_EQ(t.isCancelable(root), 1);
    t.setText(root, "reading");
    EXPECT_STREQ(t.getText(root), "reading");
    t.setProgress(root, 0.25f);
    EXPECT_FLOAT_EQ(t.getProgress(root), 0.25f);

    void* child = t.addRef(t.createChild(root, 0.5f));
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, root);
    t.setProgress(child, 1.0f);
    EXPECT_FLOAT_EQ(t.getProgress(root), 0.75f);
    t.cancel(child);
    EXPECT_EQ(t.isCancelled(root), 1);
    t.release(child);
    t.release(root);

    void* plain = t.addRef(t.create(0));
    EXPECT_EQ(t.isCancelable(plain), 0);
    t.release(plain);
}

// A handle released without a reference taken: the count goes to -1, the
// object is not handed over and the record stays.
TEST(AppProgressServicesTest, AReleaseWithoutAddRefLeavesMinusOneAndFreesNothing) {
    static std::atomic<int> released{0};
    released = 0;
    auto* handle = hs::createCountedHandle(&released, [](void* counter) {
        ++*static_cast<std::atomic<int>*>(counter);
        return 0;
    });
    table().release(handle);
    EXPECT_EQ(hs::countedHandleCount(handle), -1);
    EXPECT_EQ(released, 0);
    table().addRef(handle);
    table().addRef(handle);
    table().release(handle);
    EXPECT_EQ(released, 1);
}

// Releases of one handle on several threads at once: only the release that
// takes the count to 0 hands the object over, exactly once, and no thread
// reads the record after another may have freed it.
TEST(AppProgressServicesTest, ConcurrentReleasesHandTheObjectOverOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<hs::CountedRefBlock*> handles;
    std::vector<std::atomic<int>> released(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        auto* handle = hs::createCountedHandle(&released[round], [](void* counter) {
            ++*static_cast<std::atomic<int>*>(counter);
            return 0;
        });
        for (int i = 0; i < kThreads; ++i) table().addRef(handle);
        handles.push_back(handle);
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            ++ready;
            while (ready < kThreads) {
            }
            for (hs::CountedRefBlock* handle : handles) table().release(handle);
        });
    for (std::thread& thread : threads) thread.join();
    for (int round = 0; round < kRounds; ++round) ASSERT_EQ(released[round], 1) << round;
}

} // namespace
