// The bars menu: the items it builds from the manager's entries, and its
// tracking through the replaceable popup tracking, whose stand-in picks an
// item and posts its command to the owner as the system would.

#include "ApplicationFixture.h"
#include "DockFakes.h"
#include "Seams.h"

#include "tyx/DockBarMenu.h"
#include "tyx/Links.h"
#include "tyx/Menu.h"

#include "helioscribe/testing/FreedMemory.h"
#include "helioscribe/testing/StartProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::AppThrower;
using tyx::testing::FakeArea;
using tyx::testing::FakeDockable;
using tyx::testing::PopupTracking;

namespace {

// A window that records the commands it gets.
class CommandSink : public Window {
public:
    CommandSink() : Window(nullptr, "owner", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 100, 100) {
        Create();
    }
    LRESULT OnCommand(UINT id, HWND, UINT) override {
        commands.push_back(id);
        return 0;
    }
    std::vector<UINT> commands;
};

class DockBarMenuTest : public ApplicationTest {
protected:
    DockBarMenuTest() : top("top", &log) {
        manager.SetArea(kDockTop, &top);
        manager.Attach(&frame);
    }
    ~DockBarMenuTest() override { manager.Attach(nullptr); }

    // The items of a freshly built menu.
    std::vector<MENUITEMINFOW> Items() {
        std::unique_ptr<Menu> menu(manager.GetBarMenu()->BuildMenu(nullptr, nullptr));
        std::vector<MENUITEMINFOW> items;
        for (int i = 0; i < GetMenuItemCount(*menu); ++i) {
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_DATA;
            GetMenuItemInfoW(*menu, UINT(i), TRUE, &item);
            items.push_back(item);
        }
        return items;
    }

    std::vector<std::string> log;
    FakeArea top;
    CommandSink frame;
    // Only the top area, a fake put in before attaching: the frame gets no bars.
    DockManager manager{&app(), kDockTop};
};

TEST_F(DockBarMenuTest, TitledDockablesBecomeCheckedOwnerDrawnItems) {
    FakeDockable output(0x3F7F, "Output", 101);
    FakeDockable untitled(0x3F7F, "", 102);
    FakeDockable tasks(0x3F7F, "Tasks", 103);
    FakeDockable loose(0x3F7F, "Loose", -1);
    for (FakeDockable* dockable : {&output, &untitled, &tasks, &loose})
        ASSERT_TRUE(manager.AddControl(kDockTop, dockable, 0, 0));
    tasks.SetState(0);
    EXPECT_EQ(sizeof(MENUITEMINFOW), 80u);

    std::vector<MENUITEMINFOW> items = Items();
    ASSERT_EQ(items.size(), 3u);
    const UINT ids[] = {101, 103, 65535};
    const UINT checked[] = {MFS_CHECKED, 0, MFS_CHECKED};
    const FakeDockable* dockables[] = {&output, &tasks, &loose};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].wID, ids[i]);
        EXPECT_EQ(items[i].fType & MFT_OWNERDRAW, UINT(MFT_OWNERDRAW));
        EXPECT_EQ(items[i].fState & MFS_CHECKED, checked[i]);
        auto* entry = reinterpret_cast<DockBarMenuEntry*>(items[i].dwItemData);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetControl(), dockables[i]);
        EXPECT_EQ(entry->GetText(), dockables[i]->GetTitle());
    }

    // The check follows the shown bit when the menu is built.
    output.SetState(0);
    tasks.SetState(DockControlInterface::kShown);
    items = Items();
    EXPECT_EQ(items[0].fState & MFS_CHECKED, 0u);
    EXPECT_EQ(items[1].fState & MFS_CHECKED, UINT(MFS_CHECKED));

    // The entry of a dockable writes through to it.
    auto* entry = reinterpret_cast<DockBarMenuEntry*>(items[0].dwItemData);
    entry->SetText("Log");
    entry->SetId(111);
    entry->SetState(MFS_GRAYED);
    EXPECT_EQ(output.GetTitle(), String("Log"));
    EXPECT_EQ(output.GetCommandId(), 111);
    EXPECT_EQ(entry->GetState(), 0);
}

TEST_F(DockBarMenuTest, AnEntryOfItsOwnKeepsItsTextButNoIdOrState) {
    DockBarMenuEntry entry(MFT_RADIOCHECK, "Own", MFS_CHECKED, 300);
    EXPECT_EQ(entry.GetType(), int(MFT_RADIOCHECK | MFT_OWNERDRAW));
    EXPECT_EQ(entry.GetText(), String("Own"));
    EXPECT_EQ(entry.GetId(), -1);
    EXPECT_EQ(entry.GetState(), int(MFS_CHECKED));
    entry.SetText("Renamed");
    entry.SetState(0);
    EXPECT_EQ(entry.GetText(), String("Renamed"));
    EXPECT_EQ(entry.GetState(), int(MFS_CHECKED));
    EXPECT_EQ(entry.GetControl(), nullptr);
}

TEST_F(DockBarMenuTest, TrackingShowsItemsOnlyAndThePickReachesTheOwner) {
    PopupTracking tracking(TRUE);
    POINT at{40, 50};
    manager.TrackBarMenu(&at);  // no entries: nothing is shown
    EXPECT_EQ(tracking.LastCall().count, 0);

    FakeDockable untitled(0x3F7F, "", 102);
    ASSERT_TRUE(manager.AddControl(kDockTop, &untitled, 0, 0));
    manager.TrackBarMenu(&at);  // no entry with a text either
    EXPECT_EQ(tracking.LastCall().count, 0);

    FakeDockable output(0x3F7F, "Output", 101);
    FakeDockable tasks(0x3F7F, "Tasks", 103);
    ASSERT_TRUE(manager.AddControl(kDockTop, &output, 0, 0));
    ASSERT_TRUE(manager.AddControl(kDockTop, &tasks, 1, 0));
    tracking.ChooseItem(1);
    manager.TrackBarMenu(&at);
    const PopupTracking::Call& call = tracking.LastCall();
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.flags, UINT(TPM_LEFTBUTTON));
    EXPECT_EQ(call.at.x, 40);
    EXPECT_EQ(call.at.y, 50);
    EXPECT_EQ(call.owner, frame.Window::GetHandle());  // no area window: the frame
    EXPECT_EQ(call.items.size(), 2u);
    EXPECT_FALSE(IsMenu(call.menu));  // deleted after tracking
    app().PumpMessages();
    EXPECT_EQ(frame.commands, (std::vector<UINT>{103}));

    // An area with a window owns the popup.
    CommandSink bar;
    top.window = &bar;
    manager.TrackBarMenu(&at);
    EXPECT_EQ(tracking.LastCall().owner, bar.Window::GetHandle());
    app().PumpMessages();
    EXPECT_EQ(bar.commands, (std::vector<UINT>{103}));
    top.window = nullptr;
}

// What runs while the bars menu's popup is open: the popup tracking
// replaced by a call of it.
std::function<void()>& whileOpen() {
    static std::function<void()> action;
    return action;
}

BOOL runWhileOpen(HMENU, UINT, int, int, HWND, const RECT*) {
    if (whileOpen())
        whileOpen()();
    return FALSE;
}

// A manager of its own on the heap, with one titled dockable on the top
// area and the popup tracking replaced.
class BarMenuOpenTest : public ApplicationTest {
protected:
    BarMenuOpenTest() : top("top", &log), pane(0x3F7F, "Output", 101) {
        manager = new DockManager(&app(), kDockTop);
        manager->SetArea(kDockTop, &top);
        manager->Attach(&frame);
        EXPECT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
        previous = setTrackPopupMenuFunction(&runWhileOpen);
    }
    ~BarMenuOpenTest() override {
        setTrackPopupMenuFunction(previous);
        whileOpen() = nullptr;
        if (manager)
            manager->Attach(nullptr);
        delete manager;
    }

    std::vector<std::string> log;
    FakeArea top;
    CommandSink frame;
    FakeDockable pane;
    DockManager* manager = nullptr;
    TrackPopupMenuFunction previous = nullptr;
};

// A handler's exception while the menu is open reaches the caller.
TEST_F(BarMenuOpenTest, AHandlersExceptionReachesTheCaller) {
    AppThrower thrower;
    whileOpen() = [&] { SendMessageW(thrower.GetHandle(), WM_APP, 0, 0); };
    POINT at{40, 50};
    try {
        manager->TrackBarMenu(&at);
        ADD_FAILURE() << "nothing raised";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "handler failed");
    }
    EXPECT_NO_THROW(app().RethrowPending());
    whileOpen() = nullptr;
    EXPECT_NO_THROW(manager->TrackBarMenu(&at)) << "the menu tracks again";
}

// Run in a child process: the manager deleted while its menu is open.
TEST(BarMenuOpen, TheManagerMayGoWhileItsMenuIsOpen) {
    const DWORD code = helioscribe::testing::runTestInChild("BarMenuOpenTest.DISABLED_TheManagerGoes", 60000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

// What the framework and the test free is overwritten and kept from reuse
// here: a bars menu touched after its manager deleted it faults, and the
// fault ends the child.
TEST_F(BarMenuOpenTest, DISABLED_TheManagerGoes) {
    helioscribe::testing::FreedMemoryTrap freed{{GetModuleHandleW(L"tyx220.dll"), GetModuleHandleW(nullptr)}};
    whileOpen() = [this] {
        manager->Attach(nullptr);
        delete manager;
        manager = nullptr;
    };
    POINT at{40, 50};
    manager->TrackBarMenu(&at);
    EXPECT_EQ(manager, nullptr);
}

} // namespace
