// Modules over Win32 resources: the type-name table, the typed loaders of a
// test DLL, the fallback to the framework library's own strings, loading by
// file name, the window-pointer message, dialogs handed to a creator, and
// exception boxes through the message-box seam.

#include "tyx/DibContext.h"
#include "tyx/Module.h"

#include "TraceFixture.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;

namespace {

// A bare name, so the DLL has to lie beside the test program, where the file-name test also copies
// it from.
const char* kResources = "tyx_test_resources.dll";

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

// The only test of this executable that attaches a module.
TEST(ModuleAttach, FirstAttachRegistersTheWindowPointerMessageOnce) {
    // Holds while nothing in the process has attached a module, since the message id is shared by
    // the modules and not kept in each.
    EXPECT_EQ(Module::WindowPtrMessage(), 0u);
    Module loaded(kResources, true);
    Module first("first", loaded.GetInstance(), "-x");
    UINT id = Module::WindowPtrMessage();
    EXPECT_NE(id, 0u);
    // The name contains the instance handle cut to 32 bits, in upper-case hex: a handle of
    // 0x7FF812340000 would give getWindowPtr(12340000).
    String expected = String::Format("getWindowPtr(%X)", unsigned(uintptr_t(loaded.GetInstance())));
    // Windows returns the same id for the same string, so registering the expected name again
    // reveals which name the module used.
    EXPECT_EQ(RegisterWindowMessageA(expected.CStr()), id);
    EXPECT_STREQ(first.GetCommandLine().CStr(), "-x");

    // A different instance would yield a different name; the unchanged id shows that the second
    // module did not register again.
    Module second("second", GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(Module::WindowPtrMessage(), id);
    EXPECT_EQ(second.GetInstance(), GetModuleHandleW(nullptr));
}

TEST(WinResourceContainer, TypeNamesAndTemplates) {
    WinResourceContainer container;
    // The lookup is case-sensitive and falls back to 10, RCDATA, for names it does not know:
    // "Bitmap" is 2, but "bitmap" and "Toolbar" are both 10.
    struct Case {
        const char* name;
        int id;
    } names[] = {{"String", 6}, {"Dialog", 5}, {"Accelerators", 9}, {"ICON", 3}, {"Bitmap", 2}, {"FONT", 8},
                 {"CURSOR", 1}, {"MENU", 4},   {"FrameWindow", 11}, {"bitmap", 10}, {"Toolbar", 10}};
    for (const Case& c : names) EXPECT_EQ(container.GetTypeId(c.name), c.id) << c.name;
    EXPECT_STREQ(container.GetTypeName(7), "RCDATA");
    EXPECT_STREQ(container.GetTypeName(10), "RCDATA");
    EXPECT_STREQ(container.GetTypeName(11), "FrameWindow");
    EXPECT_STREQ(container.GetTypeName(2), "Bitmap");
    EXPECT_EQ(container.GetParentTypeName("Bitmap"), nullptr);
    EXPECT_STREQ(container.GetKind(), "WIN");

    Module module(kResources, true);
    WinResourceContainer resources(module.GetInstance());
    for (const char* none : {"ICON", "CURSOR", "FONT", "RCDATA"}) EXPECT_EQ(resources.FindTemplate(none, 1u), nullptr) << none;
    // FindTemplate hands over ownership, so the result goes into a unique_ptr.
    std::unique_ptr<ResourceTemplate> string(resources.FindTemplate("String", 35u));
    ASSERT_TRUE(string);
    EXPECT_STREQ(string->GetTypeName(), "String");
    // The template keeps the string's own id, not the number of the block that holds it.
    EXPECT_EQ(static_cast<WinResourceTemplate*>(string.get())->GetId(), 35u);
    EXPECT_EQ(resources.FindTemplate("String", 60u), nullptr);  // no block 4
}

TEST(Module, LoadersReadTheModuleThenTheLibrary) {
    Module module(kResources, true);
    ASSERT_NE(module.GetInstance(), nullptr);
    std::string path = module.GetPath().CStr();
    // The folder differs between machines, so just the end of the path is compared.
    EXPECT_EQ(path.substr(path.size() - std::strlen(kResources)), kResources);

    // Windows stores strings in blocks of 16, with block number id / 16 + 1 and entry id % 16. So
    // 35 is in block 3, 36 is the next entry of the same block, and 90 would need block 6.
    EXPECT_STREQ(module.LoadString(35).CStr(), "thirty-five");  // block 3, entry 3
    EXPECT_TRUE(module.LoadString(36).IsEmpty());                // empty entry
    EXPECT_TRUE(module.LoadString(90).IsEmpty());                // no block
    EXPECT_STREQ(module.LoadString(24310).CStr(), "Exit application");  // the library's
    EXPECT_STREQ(Module::LibraryModule()->LoadString(24310).CStr(), "Exit application");
    EXPECT_STREQ(module.LoadWideString(34).CStr(), L"thirty-four");

    // WideString with a module goes through its registry; LoadFormat reads
    // the module's own instance only.
    EXPECT_STREQ(WideString::Load(24310, &module).CStr(), L"Exit application");
    EXPECT_TRUE(WideString::LoadFormat(24310, &module).IsEmpty());
    EXPECT_STREQ(String::Load(35, &module).CStr(), "thirty-five");

    // The menu is not attached to a window, so the test has to destroy it itself.
    HMENU menu = module.LoadMenu(MAKEINTRESOURCEW(100));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    DestroyMenu(menu);
    HMENU named = module.LoadMenu(L"NAMED");
    EXPECT_NE(named, nullptr);
    DestroyMenu(named);
    EXPECT_EQ(module.LoadMenu(MAKEINTRESOURCEW(0xFFFF)), nullptr);  // a number, not a pointer
    HACCEL accelerators = module.LoadAccelerators(MAKEINTRESOURCEW(101));
    ASSERT_NE(accelerators, nullptr);
    DestroyAcceleratorTable(accelerators);

    // Returns a copy on the C heap, which the caller releases with free. The raw resource is
    // fetched below to compare the whole content.
    void* dialog = module.LoadDialog(MAKEINTRESOURCEW(102));
    ASSERT_NE(dialog, nullptr);
    HRSRC found = FindResourceW(module.GetInstance(), MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(5));
    DWORD size = SizeofResource(module.GetInstance(), found);
    EXPECT_EQ(std::memcmp(dialog, LockResource(LoadResource(module.GetInstance(), found)), size), 0);
    std::free(dialog);

    CountedRef<DibContext> bitmap = module.LoadBitmapResource(MAKEINTRESOURCEW(103));
    ASSERT_TRUE(bitmap);
    EXPECT_NE(dynamic_cast<RcDibContext*>(bitmap.get()), nullptr);
    EXPECT_EQ(bitmap->Data()->biSize, 40u);
    EXPECT_EQ(bitmap->Data()->biWidth, 2);
    EXPECT_EQ(bitmap->Data()->biBitCount, 24);
    // The 40-byte header leaves 16 bytes, which is two rows of 8: two pixels of 3 bytes make 6,
    // padded to a multiple of four.
    EXPECT_EQ(bitmap->Size(), 56u);
    HRSRC bits = FindResourceW(module.GetInstance(), MAKEINTRESOURCEW(103), MAKEINTRESOURCEW(2));
    // Unlike the dialog, the bitmap is not copied: its data is the locked resource inside the
    // module. The module must therefore stay loaded while the reference is in use; here it is
    // declared first and so destroyed last.
    EXPECT_EQ(static_cast<const void*>(bitmap->Data()), LockResource(LoadResource(module.GetInstance(), bits)));
    EXPECT_FALSE(module.LoadBitmapResource(MAKEINTRESOURCEW(104)));
}

TEST(Module, Utf8NamesAndNumbersLoadLikeWideOnes) {
    Module module(kResources, true);
    HMENU numbered = module.LoadMenu(MAKEINTRESOURCEA(100));
    HMENU named = module.LoadMenu("NAMED");
    ASSERT_NE(numbered, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(GetSubMenu(numbered, 0), nullptr);
    // A popup entry would return -1 here, so the named menu's first item is a plain command.
    EXPECT_EQ(GetMenuItemID(named, 0), 1u);
    DestroyMenu(numbered);
    DestroyMenu(named);
    EXPECT_EQ(module.LoadMenu("MISSING"), nullptr);

    // The deleter is free because LoadDialog allocates on the C heap; it also releases both copies
    // if an assertion ends the test early.
    std::unique_ptr<void, decltype(&std::free)> narrow(module.LoadDialog(MAKEINTRESOURCEA(102)), &std::free);
    std::unique_ptr<void, decltype(&std::free)> wide(module.LoadDialog(MAKEINTRESOURCEW(102)), &std::free);
    ASSERT_TRUE(narrow && wide);
    EXPECT_EQ(std::memcmp(narrow.get(), wide.get(), 16), 0);

    // Bitmaps: a DIB section of a block that holds its DIB, null for one
    // whose header describes more than the block holds (107: 4 x 4 pixels
    // of 24 bits over 8 bytes).
    struct Case {
        const char* name;
        LONG width;  // 0: no bitmap
    };
    // Number 107 needs 4 rows of 12 bytes, 48 in all, and has 8, so the loader must refuse it
    // instead of reading past the block.
    for (const Case& c : {Case{"DIBNAMED", 1}, Case{MAKEINTRESOURCEA(103), 2}, Case{MAKEINTRESOURCEA(107), 0},
                          Case{"MISSING", 0}}) {
        HBITMAP bitmap = module.LoadBitmap(c.name);
        // Zeroed first, so a null bitmap leaves the width at 0, which is what the failing rows
        // expect.
        BITMAP shape{};
        if (bitmap) GetObjectW(bitmap, sizeof shape, &shape);
        // A numeric name is not a readable string; streaming it as text would dereference the
        // number.
        EXPECT_EQ(shape.bmWidth, c.width) << (IS_INTRESOURCE(c.name) ? "number" : c.name);
        if (bitmap) DeleteObject(bitmap);
    }
    EXPECT_EQ(module.LoadBitmap(MAKEINTRESOURCEW(107)), nullptr);
}

TEST(Module, LoadingByFileName) {
    // Written out instead of EXPECT_THROW because the exception's text is checked too.
    try {
        Module missing("no_such_module.dll", true);
        FAIL() << "loaded a missing module";
    } catch (const Module::XInvalidModule& e) {
        EXPECT_STREQ(e.Text(), "Invalid window handle.");
    }

    // A bare name is looked for beside the program only, not in the
    // current folder.
    helioscribe::testing::TempFolder temp;
    std::string source = helioscribe::testing::executableDirectory() + "\\" + kResources;
    ASSERT_TRUE(CopyFileW(widen(source).c_str(), widen(temp.file("tyx_elsewhere.dll")).c_str(), FALSE));
    // The current folder belongs to the whole process, so it is saved here and restored right
    // after the check. EXPECT_THROW does not leave the test on failure, so the restore still runs.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(widen(temp.path()).c_str());
    EXPECT_THROW(Module("tyx_elsewhere.dll", true), Module::XInvalidModule);
    // Also has to happen before temp is destroyed, as Windows does not remove a folder that is a
    // process's current one.
    SetCurrentDirectoryW(previous);
    { Module byPath(temp.file("tyx_elsewhere.dll").c_str(), true); }

    // With false the name is not loaded: the instance stays null and the path is that of the
    // running program.
    Module program("ignored.dll", false);
    EXPECT_EQ(program.GetInstance(), nullptr);
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    EXPECT_STREQ(WideString(program.GetPath().CStr()).CStr(), own);
}

namespace {

// Records the dialog template it is handed and answers with a window (any
// non-null pointer stands for one here) or with none.
struct RecordingCreator : WindowCreator {
    explicit RecordingCreator(bool makes, int* deleted) : makes(makes), deleted(deleted) {}
    // Counts deletions through a pointer to the test's counter, which must outlive the creator and
    // its clones.
    ~RecordingCreator() override { ++*deleted; }
    Window* Create(const char*, Window*, int, DWORD, DWORD, int, int, int, int, HMENU, const void* dialogTemplate) override {
        const auto* header = static_cast<const uint16_t*>(dialogTemplate);
        received.assign(header, header + 2);  // DLGTEMPLATEEX: version 1, signature 0xFFFF
        // The address merely stands for a result and must not be used as a Window.
        return makes ? reinterpret_cast<Window*>(this) : nullptr;
    }
    // A clone shares the counter, so deleting one would raise it too; what was received is not
    // carried over.
    WindowCreator* Clone() const override { return new RecordingCreator(makes, deleted); }
    bool makes;
    int* deleted;
    std::vector<uint16_t> received;
};

} // namespace

TEST(WinDialogFactory, CreatorReceivesTheTemplateAndIsTakenOnlyWithAResult) {
    Module module(kResources, true);
    int deleted = 0;
    // Allocated with new because the factory deletes a creator that delivers a window.
    auto* making = new RecordingCreator(true, &deleted);
    void* made = module.GetResourceRegistry().Create("Dialog", 102u, making);
    EXPECT_EQ(made, making);  // the creator's window
    EXPECT_EQ(deleted, 1);    // taken and deleted by the factory

    // Lives on the stack, since a creator that returns null stays with the caller. That also lets
    // the test read what it received afterwards, which is no longer possible with making.
    RecordingCreator refusing(false, &deleted);
    EXPECT_EQ(module.GetResourceRegistry().Create("Dialog", 102u, &refusing), nullptr);
    EXPECT_EQ(refusing.received, (std::vector<uint16_t>{1, 0xFFFF}));
    EXPECT_EQ(deleted, 1);  // left to the caller
}

TEST(Module, HandleExceptionShowsATaskModalBox) {
    // Must exist before the first exception is reported, so that the boxes are recorded and the
    // test does not wait for a user.
    helioscribe::testing::TyxMessageBoxRecorder boxes;
    Module module("m", GetModuleHandleW(nullptr), false);
    EXPECT_EQ(module.HandleException(XTyx("boom")), -1);
    EXPECT_EQ(XOutOfMemory().Report(&module), -1);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"boom");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Exception");
    // MB_TASKMODAL (0x2000) with MB_ICONHAND (0x10). Task-modal is what blocks the thread's
    // windows when the box has no owner.
    EXPECT_EQ(boxes.Boxes()[0].type, 0x2010u);
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes.Boxes()[1].text, L"Not enough memory.");
    EXPECT_EQ(Module::ClassToken() != 0 && module.CastTo(Module::ClassToken()) == &module, true);
    // Zero matches no class, which is why the line above also requires the class's token to be
    // nonzero.
    EXPECT_EQ(module.CastTo(0), nullptr);
}
