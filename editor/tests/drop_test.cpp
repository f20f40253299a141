// Files dropped on a window, driven through the drop target directly with a
// data object of our own (a virtual display cannot make a shell drag): the
// COM side, the file list built from the shell's list, the effects offered,
// registration with OLE; the registry of drop-file handlers with SDK
// handlers; and the editor's own handler.

#include "app/AppServices.h"
#include "app/DropFileHandlerRegistry.h"
#include "app/DropTarget.h"
#include "app/EditorDropHandler.h"

#include "FileData.h"

#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/DropFileHandler.h"

#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using editortest::FileData;

namespace {

// Records what the drag asked and answers as told.
class Listener : public DropTargetFileListener {
public:
    // The paths are copied into strings, so a test can still compare them after the target has let
    // go of its list.
    bool acceptFiles(FileList files) override {
        asked.push_back(list(files));
        return accept;
    }
    // The return value settles who owns the list. True leaves it with the target; false means the
    // listener keeps it, so the pointer is stored in `taken` and the test must free it.
    bool dropFiles(FileList files) override {
        dropped.push_back(list(files));
        if (!letFree) taken = files;
        return letFree;
    }
    // Walks the pointers up to the null one that ends the list, so an empty list gives no paths.
    // `files` itself must not be null, since it is read at once.
    static std::vector<std::string> list(FileList files) {
        std::vector<std::string> paths;
        for (char** p = files; *p; ++p) paths.emplace_back(*p);
        return paths;
    }

    bool accept = true;
    bool letFree = true;
    FileList taken = nullptr;
    std::vector<std::vector<std::string>> asked;
    std::vector<std::vector<std::string>> dropped;
};

// Initialises OLE on the thread that runs the test, which registering a drop target needs. The
// fixture outlives the locals of the test body, so targets are revoked and destroyed before
// OleUninitialize runs.
class OleThread : public ::testing::Test {
protected:
    OleThread() { OleInitialize(nullptr); }
    ~OleThread() override { OleUninitialize(); }
};

// The effect goes both ways in COM: the caller puts in what the source allows and reads back what
// the target chose. This passes `allowed` in and returns the answer.
DWORD enter(DropTarget& target, IDataObject* data, DWORD allowed) {
    DWORD effect = allowed;
    target.DragEnter(data, 0, POINTL{10, 10}, &effect);
    return effect;
}

// The count starts at 0, not 1: two successful queries bring it to 2, and the failed one adds
// nothing, so the next AddRef gives 3.
TEST(DropTarget, AnswersForItselfAndCountsWithoutDeletingItself) {
    DropTarget target;
    void* object = nullptr;
    EXPECT_EQ(target.QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, static_cast<IDropTarget*>(&target));
    EXPECT_EQ(target.QueryInterface(IID_IDropTarget, &object), S_OK);
    EXPECT_EQ(target.references(), 2u);
    // Set to something other than null first, so the null found afterwards proves that the failed
    // query cleared it.
    object = &target;
    EXPECT_EQ(target.QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(target.AddRef(), 3u);
    EXPECT_EQ(target.Release(), 2u);
    EXPECT_EQ(target.Release(), 1u);
    EXPECT_EQ(target.Release(), 0u);  // still there: its owner deletes it
    EXPECT_EQ(target.AddRef(), 1u);
}

TEST(DropTarget, WithoutAFileListTheDragIsRefused) {
    DropTarget target;
    Listener listener;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Without the OleThread fixture the test must pair the OLE calls itself: initialise before
    // registerWindow, and uninitialise only after revoke.
    OleInitialize(nullptr);
    ASSERT_TRUE(target.registerWindow(window, &listener));
    FileData nothing({L"C:\\a.tif"}, false);
    // Starts as copy, so that reading none afterwards shows the target wrote its refusal and did
    // not just leave the value alone.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(&nothing, 0, POINTL{}, &effect), E_INVALIDARG);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(listener.asked.empty());
    effect = DROPEFFECT_COPY;
    // Drop reports S_OK even here, unlike DragEnter; only the effect and the listener that was not
    // called show that nothing was taken.
    EXPECT_EQ(target.Drop(&nothing, 0, POINTL{}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(listener.dropped.empty());
    EXPECT_TRUE(target.revoke());
    OleUninitialize();
    DestroyWindow(window);
}

// A wanted drag is answered with copy if the source allows copy or move, even move alone. Copy
// with link still gives copy, while link alone gives none.
TEST_F(OleThread, CopyIsOfferedOnlyWhenTheFilesAreWantedAndCopyOrMoveAllowed) {
    const struct {
        bool accept;
        DWORD allowed;
        DWORD effect;
    } cases[] = {
        {true, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {true, DROPEFFECT_MOVE, DROPEFFECT_COPY},
        {true, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {true, DROPEFFECT_LINK, DROPEFFECT_NONE},
        {true, DROPEFFECT_NONE, DROPEFFECT_NONE},
        {false, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.accept) + " " + std::to_string(c.allowed));
        // Each case gets its own target, listener and window, so a list held over from one case
        // cannot change the counts of the next.
        DropTarget target;
        Listener listener;
        listener.accept = c.accept;
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(target.registerWindow(window, &listener));
        FileData data({L"C:\\shots\\a.tif"});
        EXPECT_EQ(enter(target, &data, c.allowed), c.effect);
        // The listener is asked once in every case, also where the allowed effects rule out a
        // drop, so its answer and the source's limits are separate conditions.
        EXPECT_EQ(listener.asked.size(), 1u);
        // The previous call overwrote the effect, so the allowed set is put back before DragOver
        // and again before Drop. DragOver gets no data object and must repeat the answer given on
        // entering.
        DWORD effect = c.allowed;
        EXPECT_EQ(target.DragOver(0, POINTL{}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        EXPECT_EQ(target.Drop(&data, 0, POINTL{}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        // dropFiles runs only if the effect is not none. An accepted link-only drag therefore
        // reaches the listener's question but not its drop, and its list is still held.
        EXPECT_EQ(listener.dropped.size(), c.effect ? 1u : 0u);
        // A list not dropped stays until the next drag.
        EXPECT_EQ(listener.heldFiles() != nullptr, c.accept && !c.effect);
        EXPECT_EQ(data.references, 1u);  // the target keeps no reference
        EXPECT_TRUE(target.revoke());
        DestroyWindow(window);
    }
}

// The list is one block: the pointers, a null pointer, then the texts. With 3 paths there are 4
// pointers, so the first text starts at `list + 4`.
TEST_F(OleThread, TheListHoldsEveryPathWholeInUtf8AfterItsPointers) {
    // Beyond MAX_PATH: the long form of a path may run to 32767 characters.
    std::wstring deep = L"\\\\?\\C:";
    while (deep.size() < 400) deep += L"\\folder-of-a-long-name";
    // The path starts with 6 characters and grows by 22 a turn, so the loop stops at 402. With
    // this ending it has 410, well over the 260 of MAX_PATH.
    deep += L"\\end.tif";
    const std::vector<std::wstring> paths = {L"C:\\Bilder\\Sonnenuntergang \u00e4\u20ac.tif",
                                             L"C:\\\u5199\u771f\\\u5915\u713c\u3051.exr", deep};
    DropTarget target;
    Listener listener;
    // Refusing to let the list go keeps it alive after Drop, so its layout can be examined below.
    listener.letFree = false;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(target.registerWindow(window, &listener));
    FileData data(paths);
    EXPECT_EQ(enter(target, &data, DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY));
    DWORD effect = DROPEFFECT_COPY;
    target.Drop(&data, 0, POINTL{}, &effect);
    ASSERT_NE(listener.taken, nullptr);
    EXPECT_EQ(listener.heldFiles(), nullptr);  // handed over
    FileList list = listener.taken;
    // `end` is where the next text must begin: first just behind the null pointer, then one byte
    // past the terminator of the text before, so gaps between texts fail too.
    char* end = reinterpret_cast<char*>(list + paths.size() + 1);
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(std::string(list[i]), wideToUtf8(paths[i])) << i;
        EXPECT_EQ(list[i], end) << "texts follow the pointers in order";
        end += std::strlen(list[i]) + 1;
    }
    EXPECT_EQ(list[paths.size()], nullptr);
    // The test owns the list now. Pointers and texts share one allocation, so a single free
    // releases both.
    std::free(list);
    EXPECT_TRUE(target.revoke());
    DestroyWindow(window);
}

// An allocator for the file list that fails for any size.
void* noMemory(size_t) { return nullptr; }

TEST_F(OleThread, WithoutMemoryForTheListTheDragIsNotAccepted) {
    DropTarget target;
    Listener listener;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(target.registerWindow(window, &listener));
    FileData data({L"C:\\a.tif"});
    // The allocator is not tied to one target, so the previous one is put back right after the
    // call. EXPECT_EQ carries on after a failure, so the restore below still runs.
    const FileListAllocator previous = setFileListAllocator(&noMemory);
    EXPECT_EQ(enter(target, &data, DROPEFFECT_COPY), DWORD(DROPEFFECT_NONE));
    setFileListAllocator(previous);
    // With no list built there is nothing to show the listener, so it is not asked at all. The
    // data was handed out once, which places the failure after the fetch.
    EXPECT_TRUE(listener.asked.empty());
    EXPECT_EQ(data.handedOut, 1);
    EXPECT_TRUE(target.revoke());
    DestroyWindow(window);
}

// Follows one target through refused calls, a registration, a revoke that fails while a further
// reference is held, and one that succeeds once it is released.
TEST_F(OleThread, RegistrationIsOncePerTargetAndRevokeWaitsForOtherHolders) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Listener listener;
    DropTarget target;
    EXPECT_FALSE(target.registerWindow(nullptr, &listener));
    EXPECT_FALSE(target.registerWindow(window, nullptr));
    EXPECT_FALSE(target.revoke());  // nothing registered
    ASSERT_TRUE(target.registerWindow(window, &listener));
    EXPECT_FALSE(target.registerWindow(window, &listener));
    // The count is read and not written as a fixed number, because OLE takes references of its own
    // on a registered target.
    const ULONG held = target.references();
    target.AddRef();  // someone else still uses the target
    EXPECT_FALSE(target.revoke());
    // A refused revoke must leave the count as it was, still with the extra reference, so that it
    // can be tried again later.
    EXPECT_EQ(target.references(), held + 1);
    target.Release();
    EXPECT_TRUE(target.revoke());
    EXPECT_EQ(target.window(), nullptr);
    // Registered again after a revoke.
    EXPECT_TRUE(target.registerWindow(window, &listener));
    EXPECT_TRUE(target.revoke());
    DestroyWindow(window);
}

TEST(DropTarget, RegistrationNeedsOleOnTheThread) {
    // Starts true, so only a registration that really returned false can pass the test.
    bool registered = true;
    // OLE is initialised per thread. A new thread that never calls OleInitialize gives the same
    // result whatever earlier tests did on the main one.
    std::thread([&] {
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        Listener listener;
        DropTarget target;
        registered = target.registerWindow(window, &listener);
        if (registered) target.revoke();
        // A window can only be destroyed by the thread that created it, so this has to happen
        // before the thread ends.
        DestroyWindow(window);
    }).join();
    EXPECT_FALSE(registered);
}

// --- Handlers ----------------------------------------------------------------------------

class Handler : public hssdk::DropFileHandler {
public:
    explicit Handler(bool wants) : wants(wants) {}
    // Keeps only the count of each call, enough to show how often the handler was asked and how
    // many files it was told of.
    bool accept(int64_t count, const char* const*) override {
        acceptCounts.push_back(count);
        return wants;
    }
    void handle(int64_t count, const char* const*) override { handled.push_back(count); }
    bool wants;
    std::vector<int64_t> acceptCounts;
    std::vector<int64_t> handled;
};

// The handlers are added in another order than their IDs sort, so the result must come from the
// IDs: "Alpha", "Zeta", "helioscribe.frame". The first refuses, which leaves "Zeta" in front.
TEST(DropFileHandlerRegistry, AsksEveryHandlerAndTheFirstInByteOrderGetsTheDrop) {
    DropFileHandlerRegistryUse use;
    DropFileHandlerRegistry& registry = *DropFileHandlerRegistry::Instance();
    Handler plugIn(true), editor(true), refusing(false);
    // Byte order: capitals before small letters, "helioscribe.frame" after "Zeta".
    ASSERT_TRUE(registry.Add("helioscribe.frame", "Open Image", &editor, &hssdk::dropFileHandlerCallbacks));
    ASSERT_TRUE(registry.Add("Zeta", "Merge", &plugIn, &hssdk::dropFileHandlerCallbacks));
    ASSERT_TRUE(registry.Add("Alpha", "None", &refusing, &hssdk::dropFileHandlerCallbacks));
    // An ID in use is refused even with another label and handler, and the first entry stays: the
    // label is still "Merge" below and `plugIn` gets the drop.
    EXPECT_FALSE(registry.Add("Zeta", "again", &editor, &hssdk::dropFileHandlerCallbacks));
    const char* files[] = {"a.tif", "b.tif", nullptr};
    const auto accepting = registry.ListAccepting(files);
    ASSERT_EQ(accepting.size(), 2u);
    EXPECT_EQ(accepting[0].label, "Merge");
    EXPECT_EQ(accepting[1].label, "Open Image");
    // The braces make a vector with the one element 2, so each handler was asked exactly once,
    // about two files. The refusing one is asked as well.
    for (const Handler* h : {&plugIn, &editor, &refusing}) EXPECT_EQ(h->acceptCounts, std::vector<int64_t>{2});
    DropFileHandlerRegistry::Deliver(accepting[0], files);
    EXPECT_EQ(plugIn.handled, std::vector<int64_t>{2});
    EXPECT_TRUE(editor.handled.empty());
    // The registry holds pointers to handlers that are locals of this test, so every entry must be
    // gone before they are destroyed.
    EXPECT_TRUE(registry.Remove("Zeta"));
    EXPECT_FALSE(registry.Remove("Zeta"));
    EXPECT_TRUE(registry.Remove("Alpha"));
    EXPECT_TRUE(registry.Remove("helioscribe.frame"));
}

TEST(DropFileHandlerRegistry, PlugInsAddAndRemoveTheirHandlersThroughTheAppTable) {
    // The SDK calls go through this global table pointer. The test points it at the editor's table
    // and puts the old value back at the end for later tests.
    const hssdk::AppServices* bound = hssdk::appServices;
    hssdk::appServices = &editorAppServices;
    Handler handler(true);
    EXPECT_TRUE(hssdk::App::addDropFileHandler("merge.plugin", "Merge", &handler));
    EXPECT_FALSE(hssdk::App::addDropFileHandler("merge.plugin", "Again", &handler));
    const DropFileHandlerRegistry::Map& entries = DropFileHandlerRegistry::Instance()->Entries();
    ASSERT_EQ(entries.count("merge.plugin"), 1u);
    // A reference into the map, valid only until the entry is removed below. It shows that the SDK
    // call stored the handler object as user data beside the shared callbacks.
    const DropFileHandlerRegistry::Entry& entry = entries.at("merge.plugin");
    EXPECT_EQ(entry.label, "Merge");
    EXPECT_EQ(entry.userData, &handler);
    EXPECT_EQ(entry.callbacks, &hssdk::dropFileHandlerCallbacks);
    EXPECT_TRUE(hssdk::App::removeDropFileHandler("merge.plugin"));
    EXPECT_FALSE(hssdk::App::removeDropFileHandler("merge.plugin"));
    hssdk::appServices = bound;
}

// --- The editor's handler ---------------------------------------------------------------

const char* const kFilter = "All_formats *.TIF;*.PFM;*.EXR\nTIFF_(*.TIF) *.TIF\nOpenEXR_(*.EXR) *.EXR";

// A handler with a host made of lambdas. They capture `this`, so a run must stay where it was
// built and not be copied or moved.
struct EditorHandlerRun {
    bool active = false;
    std::vector<std::string> loaded;  // file names a loaded plug-in has
    std::vector<std::string> opened;
    EditorDropHandler handler;

    EditorHandlerRun() {
        EditorDropHandler::Host host;
        host.systemProperty = [](const char* key) { return std::string(key) == "read.all.filter" ? kFilter : ""; };
        host.hasActiveDocument = [this] { return active; };
        host.isPlugInLoaded = [this](const char* path) {
            // Keeps what follows the last slash or backslash. For a bare name find_last_of gives
            // npos, and npos + 1 wraps to 0, so the whole name is used.
            const std::string name = std::string(path).substr(std::string(path).find_last_of("\\/") + 1);
            for (const std::string& l : loaded)
                if (l == name) return true;
            return false;
        };
        host.openImage = [this](const std::string& path) { opened.push_back(path); };
        handler.SetHost(std::move(host));
    }
    // Takes the files by value to append the null that ends the list, then goes through the
    // callback table as a plug-in host would, not straight to the method.
    bool Accept(std::vector<const char*> files) {
        files.push_back(nullptr);
        return hssdk::dropFileHandlerCallbacks.accept(&handler, files.data()) != 0;
    }
};

// Accept filters the drop and remembers the images; handle opens what was remembered and clears
// it. One text file among images does not spoil the drop, and ".Exr" matches "*.EXR".
TEST(EditorDropHandler, TakesTheImagesOfADropAndOpensThemInOrder) {
    EditorHandlerRun run;
    run.active = true;
    EXPECT_TRUE(run.Accept({"C:\\s\\a.tif", "C:\\s\\notes.txt", "C:\\s\\b.Exr", "C:\\s\\c.pfm"}));
    EXPECT_EQ(run.handler.Images(), (std::vector<std::string>{"C:\\s\\a.tif", "C:\\s\\b.Exr", "C:\\s\\c.pfm"}));
    // A different list from the accepted one, which shows that handle does not read the files
    // passed to it.
    const char* files[] = {"ignored", nullptr};
    hssdk::dropFileHandlerCallbacks.handle(&run.handler, files);
    EXPECT_EQ(run.opened, (std::vector<std::string>{"C:\\s\\a.tif", "C:\\s\\b.Exr", "C:\\s\\c.pfm"}));
    hssdk::dropFileHandlerCallbacks.handle(&run.handler, files);  // nothing left to open
    EXPECT_EQ(run.opened.size(), 3u);
}

// The same library name is refused while a document is active and accepted when none is. In
// "C:\\s.tif\\noextension" the dot belongs to the folder, so it gives no extension.
TEST(EditorDropHandler, RefusesWhatIsNoImageWhileAnImageWindowIsActive) {
    const struct {
        std::vector<const char*> files;
        bool active;
        bool accepted;
    } cases[] = {
        {{"C:\\photos"}, true, false},
        {{"C:\\s\\notes.txt"}, true, false},
        {{"C:\\s.tif\\noextension"}, true, false},
        {{"C:\\plug-ins\\plugin_filter.dll"}, true, false},
        {{"C:\\elsewhere\\plugin_filter.dll"}, false, true},  // its name is loaded
        {{"C:\\s\\notes.txt"}, false, false},
    };
    for (const auto& c : cases) {
        EditorHandlerRun run;
        run.active = c.active;
        run.loaded = {"plugin_filter.dll"};
        EXPECT_EQ(run.Accept(c.files), c.accepted) << c.files[0] << " " << c.active;
        // Holds for the accepted library too: a drop can be claimed without any image being
        // remembered.
        EXPECT_TRUE(run.handler.Images().empty());
    }
}

TEST(EditorDropHandler, NeverLoadsADroppedLibraryToSeeWhatItIs) {
    // A valid plug-in of the right version, not loaded: a drop must not run
    // its code, so it is not claimed.
    helioscribe::testing::TempFolder folder;
    const std::string copy = folder.file("plugin_filter.dll");
    ASSERT_TRUE(CopyFileW(utf8ToWide(helioscribe::testing::executableDirectory() +
                                     "\\editor-fixtures\\plugin_filter.dll")
                              .c_str(),
                          utf8ToWide(copy).c_str(), FALSE));
    // Shows that the copy is a proper plug-in, so the refusal below cannot come from a damaged
    // file.
    ASSERT_TRUE(helioscribe::plugin::isValidPlugIn(copy.c_str(), "1.0"));
    helioscribe::plugin::Registry nothingLoaded;
    EditorDropHandler::Host host;
    host.systemProperty = [](const char*) { return std::string(kFilter); };
    // No active document is the state in which a loaded plug-in is accepted, so only its not being
    // loaded can cause the refusal.
    host.hasActiveDocument = [] { return false; };
    host.isPlugInLoaded = [&](const char* path) { return nothingLoaded.isLoaded(path); };
    EditorDropHandler handler(std::move(host));
    const char* files[] = {copy.c_str(), nullptr};
    EXPECT_FALSE(handler.accept(1, files));
    // GetModuleHandleW finds modules already in the process and loads none itself, so null means
    // that no step above left the copy loaded.
    EXPECT_EQ(GetModuleHandleW(utf8ToWide(copy).c_str()), nullptr);
}

// Only the patterns count, and the whole extension must match: "tiff" is not found although the
// description says "TIFF_". An empty extension matches nothing, and a line without patterns does
// not disturb the others.
TEST(EditorDropHandler, FilterListsTheExtensionInAnyLineWithoutCase) {
    const struct {
        const char* filter;
        const char* extension;
        bool listed;
    } cases[] = {
        {kFilter, "tif", true},  {kFilter, "TIF", true},   {kFilter, "exr", true},
        {kFilter, "tiff", false}, {kFilter, "", false},    {"Nothing", "tif", false},
        {"TIFF_(*.TIF) *.TIF\nbroken", "tif", true},       {"a *.jpg;*.jpeg", "jpeg", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorDropHandler::FilterListsExtension(c.filter, c.extension), c.listed)
            << c.filter << " / " << c.extension;
}

} // namespace
