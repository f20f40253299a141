// Menus and menu descriptions: item ids by position, copies that outlive
// their source, insertion in order, who destroys a handle, the walk over a
// menu; descriptions split into groups, merged group by group in place and
// into a new menu, and the frame's menu bar built from one.

#include "ApplicationFixture.h"

#include "tyx/DocManager.h"
#include "tyx/FrameWindow.h"
#include "tyx/Menu.h"

#include "helioscribe/testing/StartProcess.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Resource 2 of the test program: File | View, Refresh | Help.
const char* const kMenu = MAKEINTRESOURCEA(2);
// Resource 3: File, Edit | View | Window, Help.
const char* const kGroupedMenu = MAKEINTRESOURCEA(3);

// One item of a menu made by menuOf: a text item, a popup (submenu set) or
// a separator (no text).
struct Item {
    const wchar_t* text;
    UINT id = 0;
    HMENU submenu = nullptr;
    UINT flags = 0;
};

HMENU menuOf(std::initializer_list<Item> items) {
    HMENU menu = CreateMenu();
    for (const Item& item : items) {
        if (!item.text)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else if (item.submenu)
            AppendMenuW(menu, MF_POPUP | item.flags, reinterpret_cast<UINT_PTR>(item.submenu), item.text);
        else
            AppendMenuW(menu, MF_STRING | item.flags, item.id, item.text);
    }
    return menu;
}

Item separator() { return Item{nullptr}; }
Item popup(const wchar_t* text, HMENU submenu, UINT flags = 0) { return Item{text, 0, submenu, flags}; }

std::vector<std::wstring> texts(HMENU menu) {
    std::vector<std::wstring> result;
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        wchar_t text[64]{};
        GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
        result.push_back(text);
    }
    return result;
}

using Texts = std::vector<std::wstring>;

std::vector<int> groupCounts(const MenuDescr& description) {
    std::vector<int> counts;
    for (int group = 0; group < MenuDescr::kGroups; ++group)
        counts.push_back(description.GetGroupCount(group));
    return counts;
}

TEST(Menu, ItemIdsByPosition) {
    HMENU nested = menuOf({popup(L"Inner", menuOf({{L"Deep", 100}}))});
    Menu menu(menuOf({{L"Plain", 7},
                      separator(),
                      popup(L"One level", menuOf({{L"First", 100}, {L"Second", 101}})),
                      popup(L"Two levels", nested),
                      popup(L"Empty", CreateMenu()),
                      popup(L"Empty further in", menuOf({popup(L"Empty", CreateMenu())}))}),
              true);
    struct Case {
        int position;
        int id;
    } cases[] = {
        {0, 7},   // a command: its id
        {1, 0},   // a separator
        {2, 99},  // a popup: its first item's id less one
        {3, 98},  // one less per level
        {4, -1},  // an empty submenu
        {5, -1},  // no id further in gives none, not one less than none
        {6, 0},   // past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu.GetItemId(c.position), c.id) << c.position;
    EXPECT_EQ(menu.GetItemText(2, MF_BYPOSITION), String("One level"));
    EXPECT_EQ(menu.GetItemText(7, MF_BYCOMMAND), String("Plain"));
    EXPECT_EQ(menu.GetItemText(1, MF_BYPOSITION), String(""));
}

TEST(Menu, CopiesAreNewMenusWithoutThePopupsOwnState) {
    HMENU source = menuOf({{L"Open", 1, nullptr, MF_GRAYED},
                           popup(L"View", menuOf({{L"Zoom", 2, nullptr, MF_CHECKED}}), MF_GRAYED | MF_CHECKED)});
    Menu copy(Menu(source, true), false);
    EXPECT_FALSE(IsMenu(source));  // the temporary source destroyed its menu
    HMENU menu = copy.GetHandle();
    EXPECT_EQ(texts(menu), (Texts{L"Open", L"View"}));
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);  // items keep their state
    UINT popupState = GetMenuState(menu, 1, MF_BYPOSITION);
    EXPECT_TRUE(popupState & MF_POPUP);
    EXPECT_FALSE(popupState & (MF_GRAYED | MF_CHECKED));  // the popup's own state is not copied
    HMENU view = GetSubMenu(menu, 1);
    ASSERT_TRUE(IsMenu(view));
    EXPECT_TRUE(GetMenuState(view, 2, MF_BYCOMMAND) & MF_CHECKED);
    DestroyMenu(menu);

    // An owner-drawn item's data is its owner's: the copy is a text item.
    Menu drawn(menuOf({{L"plain", 3}}), true);
    AppendMenuW(drawn, MF_OWNERDRAW, 4, reinterpret_cast<LPCWSTR>(0x1234));
    Menu drawnCopy(drawn, true);
    EXPECT_FALSE(GetMenuState(drawnCopy, 1, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_EQ(drawnCopy.GetItemId(1), 4);
}

namespace {

// A chain of submenus depth deep under a new popup, a command (id) at its
// end.
HMENU nestedChain(int depth, UINT id = 77) {
    HMENU top = CreatePopupMenu();
    HMENU current = top;
    for (int level = 0; level < depth && current; ++level) {
        HMENU next = CreatePopupMenu();
        if (next)
            AppendMenuW(current, MF_POPUP, reinterpret_cast<UINT_PTR>(next), L"deeper");
        current = next;
    }
    if (current)
        AppendMenuW(current, MF_STRING, id, L"bottom");
    return top;
}

// The menus of the chain from the top down.
std::vector<HMENU> chainOf(HMENU top) {
    std::vector<HMENU> menus;
    for (HMENU menu = top; menu; menu = GetSubMenu(menu, 0))
        menus.push_back(menu);
    return menus;
}

// Destroyed from the deepest up, so that no destruction has to go deep.
void destroyChain(HMENU top) {
    std::vector<HMENU> menus = chainOf(top);
    for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu)
        DestroyMenu(*menu);
}

} // namespace

// However deep submenus nest, a copy takes them all along, the walk and the
// item id go down in one pass and an owned menu is destroyed in one: a chain
// of 15,000 (with its copy, near the 32,700 menu handles the system holds
// for a process). Its own destruction would take the system minutes under
// Wine, and a walk that recursed would end the process: the case runs in a
// child process with a time limit.
TEST(Menu, DeeplyNestedSubmenusAreCopiedWalkedAndDestroyedInOnePass) {
    const DWORD code = helioscribe::testing::runTestInChild("DeepMenu.DISABLED_CopiedWalkedAndDestroyed", 60000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

struct Counter : MenuItemVisitor {
    void Visit(HMENU, const MENUITEMINFOW& item) override {
        if (items++ == 0)
            first = item.wID;
    }
    int items = 0;
    UINT first = 0;
};

TEST(DeepMenu, DISABLED_CopiedWalkedAndDestroyed) {
    constexpr int kDepth = 15000;
    HMENU source = nestedChain(kDepth, 20000);
    ASSERT_EQ(chainOf(source).size(), size_t(kDepth + 1));
    HMENU copied = nullptr;
    {
        Menu wrapper(source, false);
        Menu copy(wrapper, false);
        copied = copy.GetHandle();
    }
    std::vector<HMENU> chain = chainOf(copied);
    ASSERT_EQ(chain.size(), size_t(kDepth + 1));
    EXPECT_EQ(GetMenuItemID(chain.back(), 0), 20000u);
    EXPECT_EQ(Menu::GetItemId(copied, 0), 20000 - kDepth);
    Counter counter;
    Menu::ForEachItem(copied, &counter);
    EXPECT_EQ(counter.items, kDepth + 1);
    EXPECT_EQ(counter.first, 20000u) << "the deepest item comes first";
    { Menu owned(copied, true); }
    EXPECT_FALSE(IsMenu(chain.front()));
    EXPECT_FALSE(IsMenu(chain.back()));
    { Menu owned(source, true); }
    EXPECT_FALSE(IsMenu(source));
}

// A copy the system cannot finish (it runs out of menu handles) throws and
// leaves no handle of its own behind.
TEST(Menu, ACopyThatRunsOutOfHandlesLeavesNoneBehind) {
    constexpr int kDepth = 20000;
    HMENU source = nestedChain(kDepth);
    if (chainOf(source).size() != size_t(kDepth + 1)) {
        destroyChain(source);
        GTEST_SKIP() << "the system holds fewer menus than the source has";
    }
    {
        Menu wrapper(source, false);
        EXPECT_THROW(Menu(wrapper, true), Menu::XMenu);
    }
    // What the copy had made is free again: as many menus can be made.
    std::vector<HMENU> made;
    for (int i = 0; i < 10000; ++i)
        if (HMENU menu = CreateMenu())
            made.push_back(menu);
    EXPECT_EQ(made.size(), 10000u);
    for (HMENU menu : made)
        DestroyMenu(menu);
    destroyChain(source);
}

TEST(Menu, ItemsAreInsertedInOrderAndAppendedToTheEnd) {
    HMENU items = menuOf({{L"c0", 10}, {L"c1", 11}, {L"c2", 12}, {L"c3", 13}, {L"c4", 14}});
    Menu target(menuOf({{L"0", 1}, {L"1", 2}, {L"2", 3}, {L"3", 4}}), true);
    target.InsertItems(2, items, 0, 3);
    EXPECT_EQ(texts(target), (Texts{L"0", L"1", L"c0", L"c1", L"c2", L"2", L"3"}));
    EXPECT_EQ(target.GetItemId(3), 11);

    Menu appended(true);
    appended.AppendItems(items, 3, -1);  // a negative count: up to the end
    EXPECT_EQ(texts(appended), (Texts{L"c3", L"c4"}));
    appended.InsertItems(-1, items, 0, 1);  // a negative position appends
    appended.AppendItems(items, 4, 5);      // stops where the source ends
    EXPECT_EQ(texts(appended), (Texts{L"c3", L"c4", L"c0", L"c4"}));

    appended = target;  // replaced by copies
    EXPECT_EQ(texts(appended), texts(target));
    EXPECT_NE(appended.GetHandle(), target.GetHandle());
    appended = appended;  // keeps its items
    EXPECT_EQ(texts(appended).size(), 7u);
    DestroyMenu(items);
}

TEST(Menu, OnlyTheOwnedFlagDestroysTheHandle) {
    HMENU kept = CreateMenu();
    { Menu wrapper(kept, false); }
    EXPECT_TRUE(IsMenu(kept));
    HMENU destroyed = nullptr;
    {
        Menu owned(true);
        destroyed = owned.GetHandle();
        EXPECT_TRUE(IsMenu(destroyed));
    }
    EXPECT_FALSE(IsMenu(destroyed));
    {
        PopupMenu popup(false);
        kept = popup.GetHandle();
    }
    EXPECT_TRUE(IsMenu(kept));
    DestroyMenu(kept);

    HWND window = CreateWindowExW(0, L"STATIC", L"system menu", WS_POPUP | WS_SYSMENU | WS_CAPTION, 0, 0, 50, 50,
                                  nullptr, nullptr, nullptr, nullptr);
    HMENU system = nullptr;
    {
        SystemMenu menu(window, FALSE);
        system = menu.GetHandle();
        ASSERT_NE(system, nullptr);
    }
    EXPECT_TRUE(IsMenu(system));  // never destroyed by its wrapper
    EXPECT_EQ(GetSystemMenu(window, FALSE), system);
    DestroyWindow(window);

    EXPECT_THROW(Menu(static_cast<HWND>(nullptr), false), Menu::XMenu);  // no menu bar
    EXPECT_THROW(Menu(static_cast<const void*>(nullptr)), Menu::XMenu);
}

// Collects what the walk reports, one line per item.
struct Collector : MenuItemVisitor {
    void Visit(HMENU, const MENUITEMINFOW& item) override {
        seen.push_back(std::wstring(item.dwTypeData ? item.dwTypeData : L"") + (item.hSubMenu ? L">" : L""));
    }
    std::vector<std::wstring> seen;
};

TEST(Menu, WalkVisitsSubmenusBeforeTheirItem) {
    Menu menu(menuOf({{L"a", 1}, popup(L"b", menuOf({{L"b1", 2}, popup(L"b2", menuOf({{L"b21", 3}}))})), {L"c", 4}}),
              true);
    Collector collector;
    Menu::ForEachItem(menu, &collector);
    EXPECT_EQ(collector.seen, (Texts{L"a", L"b1", L"b21", L"b2>", L"b>", L"c"}));
    Menu::ForEachItem(menu, nullptr);  // only walks
}

// --- Descriptions ----------------------------------------------------------------

TEST_F(ApplicationTest, MenuResourcesSplitIntoGroups) {
    MenuDescr description(kGroupedMenu, &app());
    EXPECT_EQ(groupCounts(description), (std::vector<int>{2, 1, 2, 0, 0, 0}));
    EXPECT_EQ(texts(description), (Texts{L"&File", L"&Edit", L"&View", L"&Window", L"&Help"}));
    EXPECT_EQ(description.GetApplication(), &app());
    EXPECT_EQ(description.GetMenuId(), kGroupedMenu);

    try {
        MenuDescr missing(MAKEINTRESOURCEA(99), &app());
        ADD_FAILURE() << "a missing menu resource";
    } catch (const Menu::XMenu& failure) {
        EXPECT_STREQ(failure.Text(), "Menu failed.");
    }

    // Without a top-level separator the counts given are kept; with one,
    // the caller's menu loses its separators.
    MenuDescr::Counts given = {1, 0, 2, 0, -1, 0};
    MenuDescr fromInstance(MAKEINTRESOURCEW(3), given, &app());  // LoadMenuW of the application's instance
    EXPECT_EQ(groupCounts(fromInstance), (std::vector<int>{2, 1, 2, 0, 0, 0}));
    HMENU plain = menuOf({{L"a", 1}, {L"b", 2}, {L"c", 3}});
    MenuDescr kept(plain, given, &app());
    EXPECT_EQ(groupCounts(kept), (std::vector<int>{1, 0, 2, 0, -1, 0}));
    HMENU separated = menuOf({{L"a", 1}, separator(), {L"b", 2}, {L"c", 3}});
    MenuDescr split(separated, given, &app());
    EXPECT_EQ(groupCounts(split), (std::vector<int>{1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(texts(separated), (Texts{L"a", L"b", L"c"}));
    DestroyMenu(plain);
    DestroyMenu(separated);

    // Seven separators: all go, six groups are counted, the last item
    // stays in the menu without a group.
    HMENU seven = menuOf({{L"0", 1}, separator(), {L"1", 2}, separator(), separator(), {L"3", 3}, separator(),
                          separator(), separator(), {L"6", 4}, separator(), {L"7", 5}});
    MenuDescr many(seven, given, &app());
    EXPECT_EQ(groupCounts(many), (std::vector<int>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(texts(seven), (Texts{L"0", L"1", L"3", L"6", L"7"}));
    DestroyMenu(seven);
}

TEST_F(ApplicationTest, DescriptionsMergeGroupByGroup) {
    // The base: File, Edit | View | Window, Help. The child's three items
    // replace View, Window and Help go, File and Edit stay.
    MenuDescr base(kGroupedMenu, &app());
    HMENU childMenu = menuOf({{L"c0", 10}, {L"c1", 11}, {L"c2", 12}});
    MenuDescr child(childMenu, {0, 3, -1, 0, 0, 0}, &app());
    const Texts merged{L"&File", L"&Edit", L"c0", L"c1", L"c2"};

    Menu built(true);
    EXPECT_TRUE(base.BuildMerged(child, built));
    EXPECT_EQ(texts(built), merged);
    EXPECT_EQ(texts(base), (Texts{L"&File", L"&Edit", L"&View", L"&Window", L"&Help"}));  // unchanged

    EXPECT_TRUE(base.Merge(child));
    EXPECT_EQ(texts(base), merged);
    EXPECT_EQ(groupCounts(base), (std::vector<int>{2, 3, 0, 0, 0, 0}));
    DestroyMenu(childMenu);

    // Explicit counts beyond the menu copy what there is.
    HMENU shortMenu = menuOf({{L"s0", 20}});
    MenuDescr overlong(shortMenu, {0, 4, 0, 0, 0, 0}, &app());
    Menu partial(true);
    MenuDescr again(kGroupedMenu, &app());
    again.BuildMerged(overlong, partial);
    EXPECT_EQ(texts(partial), (Texts{L"&File", L"&Edit", L"s0", L"&Window", L"&Help"}));
    DestroyMenu(shortMenu);
}

TEST_F(ApplicationTest, DescriptionCopiesOutliveTheirSourceAndSelfAssignmentKeepsTheMenu) {
    auto* source = new MenuDescr(kMenu, &app());
    MenuDescr copy(*source);
    HMENU sourceFile = GetSubMenu(source->GetHandle(), 0);
    delete source;  // destroys its menu and submenus
    EXPECT_FALSE(IsMenu(sourceFile));

    HMENU menu = copy.GetHandle();
    EXPECT_EQ(groupCounts(copy), (std::vector<int>{1, 2, 1, 0, 0, 0}));
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_TRUE(IsMenu(file));
    EXPECT_EQ(GetMenuItemID(file, 0), 24332u);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_GRAYED);  // item states travel
    EXPECT_EQ(Menu::GetItemId(menu, 1), 198);  // View -> Zoom -> In (200)

    copy = copy;
    EXPECT_EQ(copy.GetHandle(), menu);
    EXPECT_EQ(texts(copy), (Texts{L"&File", L"&View", L"&Refresh", L"&Help"}));
    EXPECT_TRUE(IsMenu(file));

    MenuDescr other(kGroupedMenu, &app());
    other = copy;
    EXPECT_EQ(texts(other), texts(copy));
    EXPECT_EQ(groupCounts(other), groupCounts(copy));
    EXPECT_EQ(other.GetMenuId(), kMenu);
}

TEST_F(ApplicationTest, FrameMenuBarIsAFreshCopyOfItsDescription) {
    struct Manager : DocManager {
        void UpdateMenus(HMENU menu) override { updated.push_back(menu); }
        std::vector<HMENU> updated;
    };
    auto* manager = new Manager;
    app().SetDocManager(manager);
    auto* frame = new FrameWindow(nullptr, "menus", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    app().SetMainWindow(frame);
    MenuDescr description(kMenu, &app());
    frame->SetMenuDescr(description);  // kept until the window exists
    ASSERT_NE(frame->GetMenuDescr(), nullptr);
    EXPECT_NE(frame->GetMenuDescr()->GetHandle(), description.GetHandle());

    frame->Create();
    HWND own = frame->Window::GetHandle();
    HMENU first = GetMenu(own);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, frame->GetMenuDescr()->GetHandle());
    EXPECT_EQ(GetMenuItemCount(first), 4);
    EXPECT_EQ(manager->updated, std::vector<HMENU>{first});  // the application saw it first

    frame->SetMenuDescr(description);
    HMENU second = GetMenu(own);
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsMenu(first));  // the replaced bar is destroyed
    EXPECT_EQ(GetMenuItemCount(second), 4);

    // A child's description merged into the bar, then the frame's own back;
    // the application sees each bar once.
    HMENU childMenu = menuOf({{L"Tools", 50}});
    MenuDescr child(childMenu, {0, 0, -1, 1, 0, 0}, &app());
    EXPECT_TRUE(frame->MergeMenu(child));
    HMENU merged = GetMenu(own);
    EXPECT_EQ(texts(merged), (Texts{L"&File", L"&View", L"&Refresh", L"Tools"}));
    EXPECT_FALSE(IsMenu(second));
    EXPECT_TRUE(frame->RestoreMenu());
    EXPECT_EQ(texts(GetMenu(own)), (Texts{L"&File", L"&View", L"&Refresh", L"&Help"}));
    EXPECT_FALSE(IsMenu(merged));
    EXPECT_EQ(manager->updated.size(), 4u);
    DestroyMenu(childMenu);
    delete app().SetDocManager(nullptr);
}

TEST_F(ApplicationTest, FrameMenusByNameOrNumber) {
    FrameWindow frame(nullptr, "loaded", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    EXPECT_FALSE(frame.MergeMenu(MenuDescr()));  // no description, no window
    EXPECT_FALSE(frame.RestoreMenu());
    EXPECT_TRUE(frame.LoadMenu(kMenu));  // kept for the window's creation
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HMENU first = GetMenu(own);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetMenuItemCount(first), 6);  // the resource as it is, separators included

    EXPECT_TRUE(frame.LoadMenu(kGroupedMenu));
    EXPECT_FALSE(IsMenu(first));
    HMENU second = GetMenu(own);
    EXPECT_EQ(GetMenuItemCount(second), 7);

    // A menu that does not load leaves the bar as it was.
    EXPECT_FALSE(frame.LoadMenu(MAKEINTRESOURCEA(99)));
    EXPECT_EQ(GetMenu(own), second);
    EXPECT_TRUE(IsMenu(second));
}

} // namespace
