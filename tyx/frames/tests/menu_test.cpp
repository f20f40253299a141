// Menu descriptions: a menu resource split into its groups, copies that
// outlive their source, and the frame's menu bar built from a description.

#include "ApplicationFixture.h"

#include "tyx/DocManager.h"
#include "tyx/FrameWindow.h"
#include "tyx/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Resource 2 of the test program: File | View, Refresh | Help.
const char* const kMenu = MAKEINTRESOURCEA(2);

std::vector<int> groupCounts(const MenuDescr& description) {
    std::vector<int> counts;
    for (int group = 0; group < MenuDescr::kGroups; ++group)
        counts.push_back(description.GetGroupCount(group));
    return counts;
}

std::wstring itemText(HMENU menu, int position) {
    wchar_t text[64]{};
    GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
    return text;
}

TEST_F(ApplicationTest, MenuResourceSplitsIntoGroups) {
    MenuDescr description(kMenu, &app());
    EXPECT_EQ(groupCounts(description), (std::vector<int>{1, 2, 1, 0, 0, 0}));
    HMENU menu = description.GetHandle();
    ASSERT_EQ(GetMenuItemCount(menu), 4);  // the separators are gone
    EXPECT_EQ(itemText(menu, 2), L"&Refresh");
    EXPECT_EQ(itemText(menu, 3), L"&Help");

    try {
        MenuDescr missing(MAKEINTRESOURCEA(99), &app());
        ADD_FAILURE() << "a missing menu resource";
    } catch (const Menu::XMenu& failure) {
        EXPECT_STREQ(failure.Text(), "Menu failed.");
    }
}

TEST_F(ApplicationTest, CopiedDescriptionOutlivesItsSource) {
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
    EXPECT_EQ(itemText(menu, 0), L"&File");
    EXPECT_EQ(GetMenuItemID(file, 0), 24332u);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_GRAYED);  // item states travel
    HMENU zoom = GetSubMenu(GetSubMenu(menu, 1), 0);
    ASSERT_TRUE(IsMenu(zoom));
    EXPECT_EQ(GetMenuItemID(zoom, 0), 200u);
    EXPECT_EQ(Menu::GetItemId(menu, 1), 198u);  // View -> Zoom -> In (200)
    EXPECT_EQ(GetMenuItemID(menu, 2), 201u);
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
    delete app().SetDocManager(nullptr);
}

} // namespace
