// The command plug-ins in the menu bar of the program's own menu 112: real
// plug-in DLLs loaded from folders holding different subsets give the
// placement for none, one and several commands of a kind; shortcut texts
// become accelerators read back from the frame's table; the tool button's
// picture is the first 24 x 24 bitmap; the module wrapper registers the
// plug-in window class in each DLL.

#include "app/HelioscribeApp.h"
#include "app/PlugInMenus.h"
#include "app/TyxModuleWrapper.h"

#include "ApplicationFixture.h"
#include "MenuText.h"

#include "helioscribe/plugin/PlugInCommandTree.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "tyx/Module.h"
#include "tyx/Window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugin = helioscribe::plugin;
using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using helioscribe::testing::TempFolder;
using editortest::describe;
using editortest::describeItem;

namespace {

std::string fixture(const std::string& name) {
    return executableDirectory() + "\\editor-fixtures\\plugin_" + name + ".dll";
}

// The plug-ins of a folder holding copies of the named fixtures, loaded
// with the editor's module wrapper, their command tree, and a window with
// the program's menu bar.
class PlugInMenusTest : public ::testing::Test {
protected:
    // The program's module is current before the frame is created and stays so until the
    // destructor has destroyed the frame; the module that was current before is kept to be put
    // back.
    PlugInMenusTest()
        : programModule(nullptr, GetModuleHandleW(nullptr), false),
          frame(nullptr, "frame", WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300) {
        previousModule = currentModule();
        setCurrentModule(&programModule);
        frame.Create();
        // The menu belongs to the window once it is set and is destroyed with it, so nothing here
        // frees it.
        SetMenu(Handle(), LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(112)));
    }
    // The order matters: the tree is first rebuilt from an empty registry, so it holds no commands
    // of the DLLs when they are unloaded; the frame then goes while its module is still current.
    ~PlugInMenusTest() override {
        commands.build(plugin::Registry());
        registry.unloadAll();
        frame.Destroy();
        setCurrentModule(previousModule);
    }

    // Loads the fixtures; the loader's text, empty when all loaded.
    std::string Load(const std::vector<std::string>& names) {
        // Only the named DLLs are copied into the test's own folder, so the scan below finds just
        // that subset.
        for (const std::string& name : names)
            EXPECT_TRUE(CopyFileW(utf8ToWide(fixture(name)).c_str(),
                                  utf8ToWide(folder.file("plugin_" + name + ".dll")).c_str(), FALSE));
        std::string error;
        try {
            registry.loadPlugIns((folder.path() + "/**").c_str(), "1.0", &wrapper, nullptr);
        } catch (const plugin::PlugInException& e) {
            error = e.what();
        }
        // Built after an exception too: a refused DLL makes the loader throw, yet the commands of
        // the good DLLs beside it are there, as the test that loads "broken" with three others
        // shows.
        commands.build(registry);
        return error;
    }
    // All three places built; the kinds handed to the tool-button sink.
    std::vector<std::string> Build() {
        std::vector<std::string> kinds;
        // This object lives only for the call. What the tests look at afterwards, the menu bar and
        // the accelerator table, is read back from the frame.
        PlugInMenus menus(frame, commands, [&](const char* kind, plugin::PlugInCommand* first) {
            kinds.push_back(std::string(kind) + ":" + first->name);
        });
        menus.BuildCreateMenu();
        menus.BuildToneMapMenu();
        menus.BuildFilterMenu();
        return kinds;
    }
    HWND Handle() const { return frame.tyx::Window::GetHandle(); }
    HMENU Bar() const { return GetMenu(Handle()); }
    std::vector<ACCEL> Accelerators() const {
        HACCEL table = frame.GetAccelerators();
        // Called without a buffer, CopyAcceleratorTableW returns the number of entries, which
        // sizes the vector for the second call. A frame without a table gives an empty vector.
        std::vector<ACCEL> entries(table ? size_t(CopyAcceleratorTableW(table, nullptr, 0)) : 0);
        if (table) CopyAcceleratorTableW(table, entries.data(), int(entries.size()));
        return entries;
    }

    tyx::Module programModule;
    tyx::Module* previousModule = nullptr;
    tyx::Window frame;
    // Members are destroyed in reverse order, so the folder and the wrapper outlive the registry
    // that loaded DLLs from the one with the help of the other.
    TempFolder folder;
    TyxModuleWrapper wrapper;
    plugin::Registry registry;
    plugin::PlugInCommandTree commands;
};

// Only the refused DLL is in the folder, so there are no commands at all and the tool-button sink
// is not called for any kind.
TEST_F(PlugInMenusTest, WithoutCommandsNewAndToneMappingAreGrayedAndFilterGoes) {
    const std::string error = Load({"broken"});
    // The loader's error names the refused DLL and loading went on.
    EXPECT_EQ(error.rfind("plugin error : ", 0), 0u) << error;
    EXPECT_NE(error.find("plugin_broken"), std::string::npos) << error;
    EXPECT_TRUE(Build().empty());
    EXPECT_EQ(describeItem(Bar(), 0).rfind("&File{&New (grayed){}|", 0), 0u) << describe(Bar());
    EXPECT_NE(describeItem(Bar(), 2).find("|Tone-Mapping (grayed){}|"), std::string::npos) << describe(Bar());
    // With the Filter popup gone, View moves up from position 4 to 3 and five of the six popups
    // are left.
    EXPECT_EQ(GetMenuItemCount(Bar()), 5);
    EXPECT_EQ(describeItem(Bar(), 3).rfind("&View{", 0), 0u);
    EXPECT_TRUE(Accelerators().empty());
}

// A single command with children becomes a popup of its own, as New Series does, and one without
// children a plain item. The three filter commands come from one DLL and fill the Filter popup.
TEST_F(PlugInMenusTest, OneOfAKindTakesThePlaceOfItsPopup) {
    EXPECT_EQ(Load({"create", "tonemap_a", "filter", "broken"}).rfind("plugin error : ", 0), 0u);
    EXPECT_EQ(Build(), (std::vector<std::string>{"create:New Series", "tonemap:Tone A", "filter:Sharpen"}));
    HMENU file = GetSubMenu(Bar(), 0);
    EXPECT_EQ(describeItem(file, 0), "New Series{From Files|From Folder}");
    EXPECT_EQ(describeItem(file, 1), "-");
    EXPECT_EQ(describeItem(file, 2), "O&pen...\tCtrl+O");
    // Image item 2 is the command itself, under string 33021.
    HMENU image = GetSubMenu(Bar(), 2);
    EXPECT_EQ(describeItem(image, 2), "Tone-Mapping...\tCtrl+T");
    // The item's text comes from the program, so only the id shows that choosing it runs the
    // plug-in's command.
    EXPECT_EQ(GetMenuItemID(image, 2), UINT(commands.findCategory("tonemap")->id));
    EXPECT_EQ(describe(GetSubMenu(Bar(), 3)), "Sharpen|Soften|Glow");
    const plugin::PlugInCommand* sharpen = commands.findCategory("filter");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(Bar(), 3), 0), UINT(sharpen->id));
    EXPECT_EQ(GetMenuItemID(GetSubMenu(file, 0), 1), UINT(commands.findCategory("create")->children->next->id));
}

// The two DLLs may load in either order, so both orders of the items pass. The sink is called once
// for the kind, with its first command, however many there are.
TEST_F(PlugInMenusTest, SeveralOfAKindGoInsideThePopup) {
    EXPECT_EQ(Load({"tonemap_a", "tonemap_b"}), "");
    const std::vector<std::string> kinds = Build();
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].rfind("tonemap:Tone ", 0), 0u);
    const std::string popup = describeItem(GetSubMenu(Bar(), 2), 2);
    EXPECT_TRUE(popup == "Tone-Mapping{Tone A|Tone B}" || popup == "Tone-Mapping{Tone B|Tone A}") << popup;
    EXPECT_EQ(describeItem(GetSubMenu(Bar(), 0), 0), "&New (grayed){}");
    EXPECT_EQ(GetMenuItemCount(Bar()), 5);
}

// Of the three filter commands only two get an entry, in the order of the commands. ACCEL holds a
// 16-bit command, so the ids are narrowed to WORD before they are compared.
TEST_F(PlugInMenusTest, ShortcutTextsBecomeTheFramesAccelerators) {
    Load({"filter"});
    Build();
    const plugin::PlugInCommand* sharpen = commands.findCategory("filter");
    const std::vector<ACCEL> table = Accelerators();
    ASSERT_EQ(table.size(), 2u);  // "ctrl+f5" names no key
    EXPECT_EQ(table[0].fVirt, FVIRTKEY | FNOINVERT | FCONTROL);
    EXPECT_EQ(table[0].key, 'T');
    EXPECT_EQ(table[0].cmd, WORD(sharpen->id));
    EXPECT_EQ(table[1].fVirt, FVIRTKEY | FNOINVERT | FCONTROL | FSHIFT);
    EXPECT_EQ(table[1].key, 'S');
    EXPECT_EQ(table[1].cmd, WORD(sharpen->next->id));
}

// Tokens are split at "+" with blanks and tabs around them ignored, and a letter gives its
// upper-case code, which is also its virtual-key code. For " Shift + Ctrl + S " the flags are 1 +
// 2 + 4 + 8 = 15. Flags are set even when no key is found; the return value alone says whether the
// entry can be used, and null counts as empty text.
TEST(Shortcuts, TokensGiveFlagsAndOneCharacterKey) {
    const struct {
        const char* text;
        bool key;
        BYTE flags;
        WORD code;
    } cases[] = {
        {"ctrl+t", true, FVIRTKEY | FNOINVERT | FCONTROL, 'T'},
        {" Shift + Ctrl + S ", true, FVIRTKEY | FNOINVERT | FCONTROL | FSHIFT, 'S'},
        {"\talt+shift+x", true, FVIRTKEY | FNOINVERT | FALT | FSHIFT, 'X'},
        {"ctrl+f5", false, FVIRTKEY | FNOINVERT | FCONTROL, 0},
        {"ctrl", false, FVIRTKEY | FNOINVERT | FCONTROL, 0},
        {"", false, FVIRTKEY | FNOINVERT, 0},
        {nullptr, false, FVIRTKEY | FNOINVERT, 0},
    };
    for (const auto& c : cases) {
        // Zeroed anew for each row, so a key or flag left from the row before cannot make a check
        // pass.
        ACCEL accelerator{};
        EXPECT_EQ(parseShortcut(c.text, accelerator), c.key) << (c.text ? c.text : "null");
        EXPECT_EQ(accelerator.fVirt, c.flags) << (c.text ? c.text : "null");
        EXPECT_EQ(accelerator.key, c.code) << (c.text ? c.text : "null");
    }
}

void* noMemory(size_t) { return nullptr; }

TEST_F(PlugInMenusTest, WithoutMemoryForTheTableABoxSaysSoAndTheItemsStillCome) {
    Load({"filter"});
    helioscribe::testing::TyxMessageBoxRecorder boxes;
    // The allocator is shared by the whole program, so the previous one goes back right after the
    // build, before any check. The recorder above must already exist, or the boxes would really
    // open.
    const AcceleratorAllocator previous = setAcceleratorAllocator(&noMemory);
    Build();
    setAcceleratorAllocator(previous);
    EXPECT_TRUE(Accelerators().empty());
    EXPECT_EQ(describe(GetSubMenu(Bar(), 3)), "Sharpen|Soften|Glow");
    const auto recorded = boxes.Boxes();
    ASSERT_EQ(recorded.size(), 2u);  // Sharpen and Soften; Glow names no key
    EXPECT_EQ(recorded[0].text, L"mem error accel");
    EXPECT_EQ(recorded[0].caption, L"");
    EXPECT_EQ(recorded[0].owner, Handle());
}

// The text is a list split at ";" whose "#n" entries name bitmap resources. Entries without "#",
// with an unknown number or of another size are passed over: "#115;#116" skips 115 and gives 116,
// while "#115" alone gives 0, meaning no picture.
TEST(ToolButtonBitmap, TheFirstBitmapOfTwentyFourSquareWins) {
    HMODULE filter = LoadLibraryW(utf8ToWide(fixture("filter")).c_str());
    ASSERT_NE(filter, nullptr);
    const struct {
        const char* text;
        int bitmap;
    } cases[] = {
        {"#115;#116", 116}, {"  #116  ", 116}, {"#115", 0}, {"tools;#116", 116},
        {"#999;#115", 0},   {"", 0},           {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(toolButtonBitmap(filter, c.text), c.bitmap) << (c.text ? c.text : "null");
    FreeLibrary(filter);
}

// A window class belongs to the module it was registered for, so it is looked up with the DLL's
// handle, and the same name under the program's handle finds nothing.
TEST(TyxModuleWrapper, RegistersThePlugInWindowClassInTheModuleUntilUnwrapped) {
    HMODULE module = LoadLibraryW(utf8ToWide(fixture("create")).c_str());
    ASSERT_NE(module, nullptr);
    TyxModuleWrapper wrapper;
    void* wrapped = wrapper.wrap(module);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(static_cast<tyx::Module*>(wrapped)->GetInstance(), module);
    WNDCLASSW found{};
    ASSERT_TRUE(GetClassInfoW(module, L"hssdk::Control", &found));
    EXPECT_EQ(found.style, UINT(CS_DBLCLKS));
    // Win32 takes a system colour plus 1 in place of a brush handle.
    EXPECT_EQ(found.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    // Not the program's class: plug-in windows are made in the plug-in.
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), L"hssdk::Control", &found));
    // Windows does not remove a DLL's classes when the DLL is unloaded, so unwrap has to do it
    // while the module is still there. It does not release the library: that reference is the
    // test's own, freed below.
    wrapper.unwrap(wrapped);
    EXPECT_FALSE(GetClassInfoW(module, L"hssdk::Control", &found));
    EXPECT_EQ(GetModuleHandleW(utf8ToWide(fixture("create")).c_str()), module);  // the library stays loaded
    FreeLibrary(module);
}

} // namespace
