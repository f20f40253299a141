// The application facade's window members and the document client against
// stand-in tables that log what the clients ask of the host: the cached
// main window, one document client per open document, tool frames, and
// the printed failures.

#include "hssdk/App.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/gui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls;
std::string printed;
void* mainAnswer = nullptr;
void* frameAnswer = nullptr;
// Kept from the last addCloseListener call, so that a test can play the host closing a document.
hssdk::DocumentCloseCallback closeCallback = nullptr;

// Handles here are bare numbers that are compared and logged but not dereferenced. The log writes
// them in decimal, so 0x700 shows up as 1792.
void* handleOf(uintptr_t value) { return reinterpret_cast<void*>(value); }

hssdk::AppServices makeApp() {
    hssdk::AppServices table{};
    table.getMainWindow = []() -> void* {
        calls += "main ";
        return mainAnswer;
    };
    table.createToolFrame = [](void* owner, void* client, void* document, int32_t x, int32_t y, int32_t w, int32_t h,
                               hssdk::WindowEventCallback callback, const void* token) -> void* {
        calls += "frame " + std::to_string(reinterpret_cast<uintptr_t>(owner)) + " " +
                 std::to_string(reinterpret_cast<uintptr_t>(client)) + " " +
                 std::to_string(reinterpret_cast<uintptr_t>(document)) + " " + std::to_string(x) + "," +
                 std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
                 (callback == &hssdk::Window::eventCallback ? " sdk-callback" : " other-callback") +
                 (token == hssdk::moduleIdentity ? " own-token " : " given-token ");
        return frameAnswer;
    };
    table.print = [](const char* text) { printed += std::string(text) + "\n"; };
    table.getBatch = []() -> void* {
        calls += "batch ";
        return nullptr;
    };
    return table;
}
const hssdk::AppServices app = makeApp();

hssdk::ImageDocServices makeDocuments() {
    hssdk::ImageDocServices table{};
    table.addCloseListener = [](void* document, hssdk::DocumentCloseCallback callback, void* data) {
        calls += "listen " + std::to_string(reinterpret_cast<uintptr_t>(document)) + (data ? " data " : " ");
        closeCallback = callback;
    };
    table.endPreview = [](void* document, int32_t keep) {
        calls += "end " + std::to_string(reinterpret_cast<uintptr_t>(document)) + " " + std::to_string(keep) + " ";
    };
    // The view's handle is the document's plus one: document 0x700 has view 0x701.
    table.getImageView = [](void* document) -> void* { return handleOf(reinterpret_cast<uintptr_t>(document) + 1); };
    return table;
}
const hssdk::ImageDocServices documents = makeDocuments();

struct AppClientTest : ::testing::Test {
    void SetUp() override {
        // mainAnswer and frameAnswer are not reset here, so a test that depends on one sets it
        // first.
        hssdk::appServices = &app;
        hssdk::imageDocServices = &documents;
        calls.clear();
        printed.clear();
        closeCallback = nullptr;
    }
    void TearDown() override {
        hssdk::appServices = nullptr;
        hssdk::imageDocServices = nullptr;
    }
};

// The null answers have to come first: each one makes the next call ask again, while the first
// real handle ends the asking. The later change to 0x600 therefore goes unseen, and the log holds
// three entries for four calls.
TEST_F(AppClientTest, TheMainWindowIsAskedForUntilThereIsOneThenKept) {
    mainAnswer = nullptr;
    EXPECT_EQ(hssdk::App::getMainWindow(), nullptr);
    EXPECT_EQ(hssdk::App::getMainWindow(), nullptr);
    EXPECT_EQ(calls, "main main ");
    mainAnswer = handleOf(0x500);
    hssdk::Window* main = hssdk::App::getMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getHandle(), handleOf(0x500));
    EXPECT_EQ(hssdk::Window::registered(handleOf(0x500)), main);
    mainAnswer = handleOf(0x600);
    EXPECT_EQ(hssdk::App::getMainWindow(), main);
    EXPECT_EQ(calls, "main main main ");
}

TEST_F(AppClientTest, OneDocumentClientPerOpenDocumentAndANewOneAfterTheClose) {
    EXPECT_EQ(hssdk::ImageDoc::getImageDocument(nullptr), nullptr);
    hssdk::ImageDoc* first = hssdk::ImageDoc::getImageDocument(handleOf(0x700));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(hssdk::ImageDoc::getImageDocument(handleOf(0x700)), first);
    // Two lookups, one listener: the second finds the registered client. The entry lacks "data",
    // so the listener was added with a null data pointer.
    EXPECT_EQ(calls, "listen 1792 ");
    ASSERT_NE(closeCallback, nullptr);

    // The close deletes the client, which ends a preview it left running.
    calls.clear();
    // The first client is gone after this call, so its pointer must not be used again.
    closeCallback(handleOf(0x700), nullptr);
    EXPECT_EQ(calls, "end 1792 1 ");
    EXPECT_EQ(hssdk::ObjectUtil::find(handleOf(0x700)), nullptr);
    // The new client is checked through the map and not compared with the first, since the
    // allocator may give it the same address.
    hssdk::ImageDoc* second = hssdk::ImageDoc::getImageDocument(handleOf(0x700));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(hssdk::ObjectUtil::find(handleOf(0x700)), second);

    // The preview view is a registered window client, made once.
    hssdk::Window* view = second->getPreviewView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getHandle(), handleOf(0x701));
    EXPECT_EQ(second->getPreviewView(), view);
    closeCallback(handleOf(0x700), nullptr);
    // The view has its own entry in the map. remove ignores a handle it does not know, so this
    // cleanup works whether or not the close has already dropped the entry.
    hssdk::ObjectUtil::remove(handleOf(0x701));
    EXPECT_TRUE(printed.empty()) << printed;
}

TEST_F(AppClientTest, AHandleHeldByAnotherClassIsPrintedAndTheClientStaysUnregistered) {
    // The wrapping constructor does not register, so the test puts the window in the map itself,
    // which then owns it.
    hssdk::ObjectUtil::add(handleOf(0x800), new hssdk::Window(handleOf(0x800)));
    hssdk::ImageDoc* client = hssdk::ImageDoc::getImageDocument(handleOf(0x800));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(printed, "get image document: object util: handle already registered\n");
    EXPECT_EQ(calls, "") << "no listener for an unregistered client";
    // The map refused this client, so the test owns it and deletes it. The window that holds the
    // handle is removed separately below.
    delete client;
    hssdk::ObjectUtil::remove(handleOf(0x800));
}

TEST_F(AppClientTest, AToolFrameNeedsAClientAndADocumentAndIsRegistered) {
    // These three live on the stack, which works because wrapping a handle does not register it:
    // the map would otherwise delete them.
    hssdk::Window client(handleOf(0x10));
    hssdk::Window owner(handleOf(0x20));
    hssdk::ImageDoc document(handleOf(0x30));
    frameAnswer = handleOf(0x900);
    EXPECT_EQ(hssdk::App::createToolFrame(nullptr, &client, nullptr, 1, 2, 3, 4), nullptr);
    EXPECT_EQ(hssdk::App::createToolFrame(&owner, nullptr, &document, 1, 2, 3, 4), nullptr);
    EXPECT_EQ(calls, "") << "the host is not asked";

    hssdk::Window* frame = hssdk::App::createToolFrame(nullptr, &client, &document, 1, 2, 300, 200);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getHandle(), handleOf(0x900));
    EXPECT_EQ(hssdk::Window::registered(handleOf(0x900)), frame);
    // Owner, client and document in decimal: the null owner is 0, 0x10 is 16 and 0x30 is 48.
    // Without a token argument the SDK's own token is sent.
    EXPECT_EQ(calls, "frame 0 16 48 1,2,300,200 sdk-callback own-token ");

    // The same handle again cannot be registered: printed, null.
    calls.clear();
    // Only the address matters: it differs from the module's identity, so the log shows that the
    // caller's token was passed through.
    const int token = 0;
    EXPECT_EQ(hssdk::App::createToolFrame(&owner, &client, &document, 5, 6, 7, 8, &token), nullptr);
    EXPECT_EQ(calls, "frame 32 16 48 5,6,7,8 sdk-callback given-token ");
    EXPECT_EQ(printed, "create tool frame: object util: handle already registered\n");

    // With no frame from the host there is nothing to register, and the caller gets null.
    frameAnswer = nullptr;
    EXPECT_EQ(hssdk::App::createToolFrame(&owner, &client, &document, 5, 6, 7, 8), nullptr);
    hssdk::ObjectUtil::remove(handleOf(0x900));
    document.handle = nullptr;
}

TEST_F(AppClientTest, WithoutABatchNothingIsQueuedAndNothingWaits) {
    EXPECT_FALSE(hssdk::App::addToBatch("tool.exe --help"));
    hssdk::App::cancelBatch();
    hssdk::App::waitBatch();
    // Each of the three calls asks for the batch once, gets null and stops there. The table has no
    // other batch entry, so going further would call a null pointer.
    EXPECT_EQ(calls, "batch batch batch ");
}

} // namespace
