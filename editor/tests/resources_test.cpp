// The program's resources read back from a resource-only build of its
// script: the main menu and its accelerators, the texts (written in UTF-8,
// read in UTF-16), the dialog templates as the framework parses them, and
// the icons and pictures in the form their users draw them.

#include "CommandIds.h"
#include "ResourceIds.h"

#include "tyx/DialogTemplate.h"

#include "helioscribe/testing/BitmapResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using helioscribe::testing::BitmapResource;

namespace {

// Converts in two passes, the first only measuring. A length of -1 means the text ends at its
// null; any other length is taken as it is, which suits text without a terminator.
std::string utf8(const wchar_t* text, int length = -1) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    // With -1 the measured size includes the terminating null, which would otherwise stay in the
    // string and spoil comparisons. With an explicit length the last byte belongs to the text and
    // must stay.
    if (length < 0 && !out.empty()) out.pop_back();
    return out;
}

// The resources, loaded once for the whole program.
class Resources : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A failed load leaves module_ null, which SetUp
    // then reports for each test.
    static void SetUpTestSuite() { module_ = LoadLibraryW(L"helioscribe_test_resources.dll"); }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    // A fatal failure here makes the framework skip the test body, so the tests can use module_
    // without checking it.
    void SetUp() override { ASSERT_NE(module_, nullptr); }

    // The program's own string, or "" when it has none.
    static std::string text(unsigned id) {
        const wchar_t* start = nullptr;
        // With a buffer size of 0, LoadStringW copies nothing and stores a pointer to the
        // resource's own characters in start. They need not end in a null, so the returned length
        // has to go along to utf8. The memory belongs to the module and must not be freed.
        int length = LoadStringW(module_, id, reinterpret_cast<wchar_t*>(&start), 0);
        return length > 0 ? utf8(start, length) : std::string();
    }

    static inline HMODULE module_ = nullptr;
};

// One line per item, indented by depth: the id and text of commands ("\t"
// written out), "---" for separators, the text alone for pop-ups, then
// " [checked]" or " [grayed]" (separators come grey whatever the script says).
void outline(HMENU menu, int depth, std::string& out) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t buffer[256] = {};
        // Set up afresh for each item, because GetMenuItemInfoW overwrites cch with the length of
        // the text it found; a reused structure would offer the next item too small a buffer.
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = buffer;
        // One less than the buffer's 256 characters; a longer text would arrive cut off.
        info.cch = 255;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        std::string line(size_t(depth) * 2, ' ');
        if (info.fType & MFT_SEPARATOR) {
            line += "---";
        } else {
            if (!info.hSubMenu) line += std::to_string(info.wID) + " ";
            // The tab is written as a backslash and a t, so the expected outline can show where
            // the key text begins.
            for (char c : utf8(buffer)) line += c == '\t' ? std::string("\\t") : std::string(1, c);
            if (info.fState & MFS_CHECKED) line += " [checked]";
            if (info.fState & MFS_GRAYED) line += " [grayed]";
        }
        out += line + "\n";
        // The pop-up's own line is already in out, so its items follow it, two spaces further in.
        if (info.hSubMenu) outline(info.hSubMenu, depth + 1, out);
    }
}

// A raw string: the \t in it is two characters, just as outline writes them. Two spaces stand for
// one level, and the last line needs its newline too, since outline ends every line with one.
const char* kMainMenu = R"(&File
  &New
    24500 dummy
  24332 O&pen...\tCtrl+O
  ---
  24339 &Close\tCtrl+W
  24333 &Save\tCtrl+S
  24334 Save &As...\tShift+Ctrl+S
  ---
  24310 &Exit\tCtrl+Q
&Edit
  24321 &Undo\tCtrl+Z
  24320 Redo\tCtrl+Y
&Image
  Mode
    32925 Grayscales
    32922 RGB - Color
    ---
    32919 8 Bit Per Channel
    32920 16 Bit Per Channel
    32921 32 Bit Per Cchannel
  ---
  Tone-Mapping
    24500 dummy
  ---
  32977 Resize Image...\tCtrl+R
  Rotate Image
    24350 90° Clockwise
    24351 180° Clockwise
    24352 270° Clockwise
    24353 Arbitrary...
    ---
    24354 Flip horizontal
    24355 Flip vertical
&Filter
  24500 dummy
&View
  24342 &Toolbar
  24343 S&tatus Bar
  33019 Task list
  ---
  32940 Zoom In\tCtrl++
  32941 Zoom Out\tCtrl+-
  32942 Fit Image To View\tCtrl+0
  32944 Actual Resolution\tCtrl+1
  ---
  33032 Panning with mouse [checked]
  ---
  32947 Enable alpha - channel\tCtrl+4 [checked]
  ---
  32948 HDR Display Options... [grayed]
&Help
  33016 Check for Updates...
  33017 Community...
  ---
  33024 Credits...
  33029 License...
  ---
  24500 Inf&o About Helioscribe...
)";

// One expected accelerator. The modifiers leave out FVIRTKEY, which the test adds to each entry.
struct Key {
    BYTE modifiers;
    WORD key;
    WORD command;
};

// The order counts, as the test compares entry by entry with the loaded table. Digits and capital
// letters serve as key codes because their virtual-key codes equal their ASCII values; a small
// letter would name a different key.
const Key kAccelerators[] = {
    {FCONTROL, '0', CMD_VIEW_FIT},
    {FCONTROL, '1', CMD_VIEW_ACTUAL_SIZE},
    {FCONTROL | FALT, 'I', CMD_IMAGE_RESIZE_KEY},
    {FCONTROL, 'N', CMD_FILE_NEW},
    {FCONTROL, 'O', CMD_FILE_OPEN},
    {FCONTROL, 'Q', CMD_APP_EXIT},
    {FCONTROL, 'R', CMD_IMAGE_RESIZE},
    {FCONTROL, 'S', CMD_FILE_SAVE},
    {FCONTROL | FSHIFT, 'S', CMD_FILE_SAVE_AS},
    {FCONTROL, VK_ADD, CMD_VIEW_ZOOM_IN},
    {FCONTROL, VK_NEXT, CMD_VIEW_ZOOM_IN_PAGE},
    {FCONTROL, VK_NUMPAD0, CMD_VIEW_FIT_KEYPAD},
    {FCONTROL, VK_NUMPAD1, CMD_VIEW_ACTUAL_SIZE_KEYPAD},
    {FCONTROL, VK_PRIOR, CMD_VIEW_ZOOM_OUT_PAGE},
    {FCONTROL, VK_SUBTRACT, CMD_VIEW_ZOOM_OUT},
    {FCONTROL, 'W', CMD_FILE_CLOSE},
    {FCONTROL, 'Y', CMD_EDIT_REDO},
    {FCONTROL, 'Z', CMD_EDIT_UNDO},
    {FCONTROL, '4', CMD_VIEW_ALPHA},
};

// Collects the command ids of a menu and its pop-ups, depth first. Repeated ids stay in the list;
// the caller removes them by filling a set.
std::vector<WORD> menuCommands(HMENU menu) {
    std::vector<WORD> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // A pop-up has no command of its own, so only the items inside it count. Separators report
        // the id 0 and are passed over below.
        if (HMENU sub = GetSubMenu(menu, i)) {
            for (WORD id : menuCommands(sub)) ids.push_back(id);
        } else if (UINT id = GetMenuItemID(menu, i); id != 0 && id != UINT(-1)) {
            ids.push_back(WORD(id));
        }
    }
    return ids;
}

} // namespace

TEST_F(Resources, MainMenuHoldsTheFramesItemsInOrder) {
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    std::string out;
    outline(menu, 0, out);
    // A loaded menu that belongs to no window must be destroyed by its owner; the outline holds
    // copies of the texts and outlives it.
    DestroyMenu(menu);
    // Comparing the whole outline at once catches an added, missing or moved item as well as a
    // changed text, id or state.
    EXPECT_EQ(out, kMainMenu);
}

TEST_F(Resources, AcceleratorsAreTheMainFramesKeys) {
    HACCEL table = LoadAcceleratorsW(module_, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(table, nullptr);
    ACCEL keys[64];
    int count = CopyAcceleratorTableW(table, keys, 64);
    // The loop below uses the same index for both tables, so a different count has to end the test
    // before it reads past kAccelerators.
    ASSERT_EQ(count, int(std::size(kAccelerators)));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // The mask drops flag bits that don't belong to the key combination. For Shift+Ctrl+S,
        // FVIRTKEY (1), FSHIFT (4) and FCONTROL (8) must give 13.
        EXPECT_EQ(keys[i].fVirt & (FVIRTKEY | FSHIFT | FCONTROL | FALT), FVIRTKEY | kAccelerators[i].modifiers);
        EXPECT_EQ(keys[i].key, kAccelerators[i].key);
        EXPECT_EQ(keys[i].cmd, kAccelerators[i].command);
    }
    DestroyAcceleratorTable(table);
}

// The texts code formats or splits, or that hold characters outside ASCII,
// as the program shows them.
TEST_F(Resources, TextsKeepTheirWording) {
    struct Case {
        unsigned id;
        const char* text;
    } cases[] = {
        {IDR_MAINFRAME, "Helioscribe 1.0"},
        {CMD_FILE_OPEN, "Open document\nOpen"},
        {CMD_FILE_SAVE_AS, "Save current document under another name\nSave as..."},
        {CMD_IMAGE_ROTATE_90, "Rotate the image 90° clockwise"},
        {CMD_VIEW_ACTUAL_SIZE, "Show image in actual resolution (100% Zoom)"},
        {IDS_UNDO_NAMED, "&Undo: %s\tCtrl+Z"},
        {IDS_REDO, "&Redo\tCtrl+Y"},
        {IDS_TONE_MAPPING_ITEM, "Tone-Mapping...\tCtrl+T"},
        {IDS_ALL_FORMATS, "All_formats"},
        {IDS_LICENSE_LANGUAGE, "en"},
        {IDS_VIEW_TITLE, "%s (%g%%|%s|%d-Bit)"},
        {IDS_UNNAMED, "Unnamed-%d"},
        {IDS_CONVERTING, "Converting: "},
        {IDS_DEPTH_CHANGE, "Mode %d -> %d bit"},
        {IDS_CLOSE_BUSY_DOCUMENT,
         "The file '%s' is being processed by a task.\nThe closing of the file is possible after all tasks are "
         "completed."},
        {IDS_REPLACE_CURVE_FILE,
         "With the picture '%s', connected curve file '%s', already exists. Replace existing file?"},
        {IDS_SIZE_OUT_OF_RANGE,
         "The value for %s lies outside of the valid range.\n\nPlease indicate a value between 1 and 200000.\n\nThe "
         "next possible value will be registered."},
        {IDS_FILTER_BELL, "Bell Filter. Suitably for HDR images."},
        {IDS_FILTER_CATMULL_ROM,
         "Catmull-Rom Filter! Only conditionally suitable for HDRIs, since this filter can produce artifacts."},
        {IDS_CPU_COUNT, "CPU count: "},
    };
    // A missing id reads as "" and fails here too. Placeholders are compared unformatted, since
    // their order and type must fit the arguments: IDS_VIEW_TITLE takes a string, a floating-point
    // number, a string and an integer, and its %% prints one percent sign.
    for (const Case& c : cases) EXPECT_EQ(text(c.id), c.text) << c.id;

    // Texts whose wording is the program's own: present, one line each; the
    // two web addresses are opened as they stand.
    for (unsigned id : {IDS_ABOUT_NOTICE, IDS_ABOUT_YEARS, IDS_ABOUT_HOME_PAGE, IDS_ABOUT_FORUM, IDS_ABOUT_AUTHOR,
                        IDS_ABOUT_COAUTHOR, CMD_HELP_UPDATES, CMD_HELP_COMMUNITY}) {
        EXPECT_FALSE(text(id).empty()) << id;
        EXPECT_EQ(text(id).find('\n'), std::string::npos) << id;
    }
    for (unsigned id : {CMD_HELP_UPDATES, CMD_HELP_COMMUNITY})
        EXPECT_EQ(text(id).rfind("https://", 0), 0u) << text(id);
}

// The status bar shows every command's text: each item of the menu and
// each accelerator has one in the program's own table.
TEST_F(Resources, EveryCommandHasItsStatusText) {
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    // A set, because the menu repeats ids: 24500 stands in it four times, and one check is enough.
    std::set<WORD> commands;
    for (WORD id : menuCommands(menu)) commands.insert(id);
    DestroyMenu(menu);
    // Adds the keys' commands, so that one reached only from the keyboard needs a text as well.
    for (const Key& key : kAccelerators) commands.insert(key.command);
    for (WORD id : commands) EXPECT_FALSE(text(id).empty()) << id;
}

// The templates the dialogs are made from, as the framework parses them:
// caption, size, style and font, and the controls the dialogs address.
TEST_F(Resources, DialogTemplatesHoldTheControlsTheirDialogsAddress) {
    struct Dialog {
        int id;
        const char* caption;
        int cx, cy;
        DWORD style;
        // Counts all controls, including labels without an id of their own. The resize dialog has
        // 23, of which the table below lists 15, so a new label changes this number even if no row
        // is added.
        size_t items;
    } dialogs[] = {
        {IDD_ABOUT, "About Helioscribe", 183, 79, 0x80C800C0, 0},
        {IDD_TEXT_FILE, "", 294, 234, 0x80C800C0, 2},
        {IDD_OUTPUT, "", 300, 60, WS_CHILD | DS_SETFONT, 1},
        {IDD_DISPLAY_OPTIONS, "HDR Display - Options", 232, 92, WS_CHILD | WS_CAPTION | DS_SETFONT, 12},
        {IDD_TASK_LIST, "", 170, 90, WS_CHILD | DS_SETFONT, 0},
        {IDD_RESIZE, "Resize image", 315, 186, 0x80C800C0, 23},
        {IDD_ROTATE, "Rotate image", 239, 225, 0x80C800C0, 18},
    };
    // Controls with their own id: class, position and size in dialog units,
    // and the style bits they must carry.
    struct Item {
        // Both ids are needed to name a control, since IDOK and IDCANCEL occur in several dialogs.
        int dialog, id;
        const char* className;
        const char* title;
        int x, y, cx, cy;
        // Only these bits are asked for; 0 asks for none and passes with any style.
        DWORD style;
    } items[] = {
        {IDD_TEXT_FILE, IDCANCEL, "Button", "Ok", 121, 213, 50, 14, 0},
        {IDD_TEXT_FILE, IDC_TEXT_FILE_EDIT, "Edit", "", 7, 7, 279, 199, 0x844},
        {IDD_OUTPUT, IDC_OUTPUT_EDIT, "Edit", "", 0, 0, 300, 60, 0x8C4},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_EXPOSURE_SLIDER, "msctls_trackbar32", "", 78, 7, 104, 14, 0x18},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_GAMMA_SLIDER, "msctls_trackbar32", "", 78, 27, 104, 14, 0x18},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_OFFSET_SLIDER, "msctls_trackbar32", "", 78, 47, 104, 14, 0x18},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_EXPOSURE_EDIT, "Edit", "", 186, 8, 38, 12, 0},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_GAMMA_EDIT, "Edit", "", 186, 28, 38, 12, 0},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_OFFSET_EDIT, "Edit", "", 186, 48, 38, 12, 0},
        {IDD_DISPLAY_OPTIONS, IDC_DISPLAY_DEFAULT, "Button", "Default", 7, 71, 50, 14, 0},
        {IDD_DISPLAY_OPTIONS, IDOK, "Button", "OK", 120, 71, 50, 14, BS_DEFPUSHBUTTON},
        {IDD_DISPLAY_OPTIONS, IDCANCEL, "Button", "Cancel", 174, 71, 50, 14, 0},
        {IDD_RESIZE, IDOK, "Button", "OK", 201, 165, 50, 14, BS_DEFPUSHBUTTON},
        {IDD_RESIZE, IDCANCEL, "Button", "Cancel", 257, 165, 50, 14, 0},
        {IDD_RESIZE, IDC_RESIZE_WIDTH, "Edit", "", 147, 30, 40, 12, 0},
        {IDD_RESIZE, IDC_RESIZE_HEIGHT, "Edit", "", 147, 49, 40, 12, 0},
        {IDD_RESIZE, IDC_RESIZE_KEEP_ASPECT, "Button", "Preserve aspect ratio", 122, 72, 103, 10,
         BS_AUTOCHECKBOX | BS_FLAT},
        {IDD_RESIZE, IDC_RESIZE_FILTER, "Combobox", "", 120, 125, 75, 64, CBS_DROPDOWNLIST},
        {IDD_RESIZE, IDC_RESIZE_BLUR, "msctls_trackbar32", "", 202, 127, 95, 12, 0x18},
        {IDD_RESIZE, IDC_RESIZE_BLUR_VALUE, "Static", "0.0", 242, 117, 20, 8, SS_CENTER},
        {IDD_RESIZE, IDC_RESIZE_UNIT, "Combobox", "", 239, 30, 48, 60, CBS_DROPDOWNLIST},
        {IDD_RESIZE, IDC_RESIZE_DPI, "Edit", "", 239, 49, 47, 12, 0},
        {IDD_RESIZE, IDC_RESIZE_INFORMATION, "Static", "INFORMATION", 25, 57, 58, 10, 0},
        {IDD_RESIZE, IDC_RESIZE_CURRENT_SIZE, "Static", "Current size", 7, 72, 73, 10, 0},
        {IDD_RESIZE, IDC_RESIZE_TITLE, "Static", "", 7, 98, 79, 10, 0},
        {IDD_RESIZE, IDC_RESIZE_CURRENT_SIZE_TEXT, "Static", "", 12, 83, 81, 10, 0},
        {IDD_RESIZE, IDC_RESIZE_DESCRIPTION, "Static", "", 12, 110, 81, 67, 0},
        {IDD_ROTATE, IDC_ROTATE_ANGLE, "Edit", "", 150, 29, 40, 12, 0},
        {IDD_ROTATE, IDC_ROTATE_KEEP_SIZE, "Button", "Preserve original size", 122, 54, 99, 10,
         BS_AUTOCHECKBOX | BS_FLAT},
        {IDD_ROTATE, IDC_ROTATE_OVERFLOW, "Combobox", "", 121, 99, 94, 64, CBS_DROPDOWNLIST},
        {IDD_ROTATE, IDC_ROTATE_SWATCH, "Static", "", 121, 120, 22, 15, 0x1004},
        {IDD_ROTATE, IDC_ROTATE_CHOOSE_COLOR, "Button", "Choose color ...", 149, 120, 65, 15, 0},
        {IDD_ROTATE, IDC_ROTATE_FILTER, "Combobox", "", 121, 171, 94, 64, CBS_DROPDOWNLIST},
        {IDD_ROTATE, IDOK, "Button", "OK", 121, 204, 50, 14, BS_DEFPUSHBUTTON},
        {IDD_ROTATE, IDCANCEL, "Button", "Cancel", 178, 204, 50, 14, 0},
        {IDD_ROTATE, IDC_ROTATE_INFORMATION, "Static", "INFORMATION", 25, 57, 58, 10, 0},
        {IDD_ROTATE, IDC_ROTATE_OVERFLOW_TITLE, "Static", "", 4, 76, 79, 10, 0},
        {IDD_ROTATE, IDC_ROTATE_OVERFLOW_DESCRIPTION, "Static", "", 8, 88, 96, 50, 0},
        {IDD_ROTATE, IDC_ROTATE_TITLE, "Static", "", 3, 139, 79, 10, 0},
        {IDD_ROTATE, IDC_ROTATE_DESCRIPTION, "Static", "", 8, 151, 89, 61, 0},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.id);
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(d.id), MAKEINTRESOURCEW(5));
        ASSERT_NE(found, nullptr);
        // The pointer leads into the loaded module itself. It needs no release and stays valid
        // until FreeLibrary, so the header and the items can both be read from it.
        const void* block = LockResource(LoadResource(module_, found));
        tyx::DialogTemplateHeader header;
        tyx::DialogTemplateParser::ReadHeader(block, header);
        EXPECT_STREQ(header.caption.CStr(), d.caption);
        EXPECT_EQ(header.cx, d.cx);
        EXPECT_EQ(header.cy, d.cy);
        // The dialog's style must match in full, unlike the controls' styles further down.
        EXPECT_EQ(header.style, d.style);
        EXPECT_EQ(header.pointSize, 8);
        EXPECT_STREQ(header.faceName.CStr(), "MS Sans Serif");

        // These references own the parsed items; the plain pointer taken from them below is good
        // only as long as this vector lives.
        std::vector<tyx::CountedRef<tyx::DialogItem>> parsed;
        tyx::DialogTemplateParser::ReadItems(block, parsed);
        EXPECT_EQ(parsed.size(), d.items);
        std::set<int> ids;
        for (const auto& item : parsed) {
            // A control without WS_VISIBLE would be created but stay hidden until some code showed
            // it.
            EXPECT_NE(item->style & WS_VISIBLE, 0u) << item->id;
            // 0xFFFF is -1 in 16 bits, the id shared by labels that nobody addresses, so it may
            // repeat. Other ids must be unique, because a lookup by id could otherwise reach the
            // wrong control.
            if (item->id != 0xFFFF) {
                EXPECT_TRUE(ids.insert(item->id).second) << "id twice: " << item->id;
            }
        }
        for (const Item& expected : items) {
            // The table holds the rows of all dialogs; those of the others are looked at in their
            // own round.
            if (expected.dialog != d.id) continue;
            SCOPED_TRACE(expected.id);
            const tyx::DialogItem* item = nullptr;
            // The template stores ids in 16 bits, so the expected one is narrowed in the same way
            // before comparing.
            for (const auto& candidate : parsed)
                if (candidate->id == uint16_t(expected.id)) item = candidate.get();
            // Ends the test when the control is absent, as the checks below read through the
            // pointer.
            ASSERT_NE(item, nullptr);
            // The resource compiler writes class names in capitals.
            EXPECT_STRCASEEQ(item->className.CStr(), expected.className);
            EXPECT_STREQ(item->title.CStr(), expected.title);
            EXPECT_EQ(item->x, expected.x);
            EXPECT_EQ(item->y, expected.y);
            EXPECT_EQ(item->cx, expected.cx);
            EXPECT_EQ(item->cy, expected.cy);
            // Passes when all expected bits are set, whatever else is. A slider with 0x18 needs
            // both of those bits, and its WS_VISIBLE does no harm.
            EXPECT_EQ(item->style & expected.style, expected.style);
        }
    }
}

// Icons in the sizes the frames ask for; pictures in the depth their users
// draw them with. The 32-bit ones are composited by their alpha, so a
// picture that carries none would vanish.
TEST_F(Resources, IconsAndPicturesInTheFormTheirUsersDrawThem) {
    for (int id : {IDR_MAINFRAME, IDI_DISPLAY_OPTIONS}) {
        for (int size : {16, 32, 48}) {
            // Loaded without LR_SHARED, so each icon belongs to the test and is destroyed at the
            // end of the round.
            HICON icon = HICON(LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr) << id << " " << size;
            ICONINFO info{};
            // GetIconInfo makes new copies of the colour and mask bitmaps. The caller owns them,
            // and DestroyIcon doesn't free them, hence the two DeleteObject calls.
            ASSERT_TRUE(GetIconInfo(icon, &info));
            // Zeroed first, so if GetObjectW fails the width stays 0 and the check below fails.
            BITMAP colour{};
            GetObjectW(info.hbmColor, sizeof(colour), &colour);
            EXPECT_EQ(colour.bmWidth, size) << id;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }

    struct Case {
        int id, width, height, bits;
    } cases[] = {
        {IDB_ABOUT_CENTRE, 32, 32, 32}, {IDB_ABOUT_TOP, 360, 100, 24},   {IDB_ABOUT_LEFT, 48, 48, 32},
        {IDB_PANEL_PICTURE, 155, 210, 32}, {IDB_PANEL_WARNING, 16, 16, 32}, {IDB_PANEL_HEADER, 64, 64, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BitmapResource picture = BitmapResource::find(module_, c.id);
        // Size, depth and alpha are asked for only once the picture is known to be there.
        ASSERT_NE(picture.header, nullptr);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_EQ(picture.bits(), c.bits);
        // The 24-bit picture has no alpha channel, so there is nothing further to check in it.
        if (c.bits != 32) continue;
        // Both kinds of pixel must occur somewhere. Alpha of 0 throughout would draw nothing, and
        // 255 throughout would draw a solid rectangle with no transparent part.
        bool clear = false, opaque = false;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Collected over the whole picture, so a single pixel of each kind is enough.
                // Values from 1 to 254, such as soft edges, count for neither.
                clear |= picture.alpha(x, y) == 0;
                opaque |= picture.alpha(x, y) == 255;
            }
        }
        EXPECT_TRUE(clear);
        EXPECT_TRUE(opaque);
    }
}
