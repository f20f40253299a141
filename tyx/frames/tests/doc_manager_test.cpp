// The document manager behind the application: menu commands no window
// took, the end of a frame's command-state route, closing, menu updates and
// who owns the manager.

#include "ApplicationFixture.h"

#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/FrameWindow.h"
#include "tyx/Links.h"

#include <gtest/gtest.h>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

class ProbeManager : public DocManager {
    TYX_DISPATCH_CLASS(ProbeManager)
public:
    explicit ProbeManager(int* deleted = nullptr) : deleted(deleted) {}
    ~ProbeManager() override {
        if (deleted)
            ++*deleted;
    }
    void UpdateMenus(HMENU menu) override { updated = menu; }
    bool CanCloseAll(bool) override { return allowClose; }

    void OnOpen() { ++opened; }
    void KnowsPaste(CommandEnabler*) {}  // claims the command, decides nothing
    void GreyPrint(CommandEnabler* enabler) { enabler->Enable(false); }

    int* deleted;
    HMENU updated = nullptr;
    bool allowClose = true;
    int opened = 0;
};

TYX_DISPATCH_TOKEN(ProbeManager)

void ProbeManager::RegisterEvents() {
    static LinkVoid<ProbeManager> open(&ProbeManager::OnOpen);
    static LinkCommandEnable<ProbeManager> paste(&ProbeManager::KnowsPaste);
    static LinkCommandEnable<ProbeManager> print(&ProbeManager::GreyPrint);
    AddLink(EventKey(WM_COMMAND, 24332, 24332, 0), &open);
    AddLink(EventKey(0x7FFF, 103, 103, 0), &paste);
    AddLink(EventKey(0x7FFF, 104, 104, 0), &print);
    DocManager::RegisterEvents();
}

void* ProbeManager::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : DocManager::CastTo(token);
}

class DocManagerTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        EXPECT_EQ(app().SetDocManager(manager), nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(app().SetDocManager(nullptr), manager);
        delete manager;
        ApplicationTest::TearDown();
    }
    ProbeManager* manager = new ProbeManager;
};

bool grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST_F(DocManagerTest, MenuCommandNoWindowTakesReachesTheManager) {
    Window window(nullptr, "commands", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    window.Create();
    window.SendMessage(WM_COMMAND, MAKEWPARAM(24332, 0), 0);
    EXPECT_EQ(manager->opened, 1);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(24333, 0), 0);  // the manager does not know it either
    EXPECT_EQ(manager->opened, 1);
    EXPECT_EQ(app().OnCommand(24332, 0).handled, 1);
    EXPECT_EQ(app().OnCommand(24333, 0).handled, 0);
}

TEST_F(DocManagerTest, ManagerEndsTheFramesCommandStateRoute) {
    FrameWindow frame(nullptr, "routed", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING | MF_GRAYED, 103, L"Paste");  // claimed: enabled
    AppendMenuW(bar, MF_STRING, 104, L"Print");              // greyed by the manager
    AppendMenuW(bar, MF_STRING, 105, L"Nobody's");           // nobody claims it
    SetMenu(own, bar);
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar), 0);
    EXPECT_FALSE(grayed(bar, 103));
    EXPECT_TRUE(grayed(bar, 104));
    EXPECT_TRUE(grayed(bar, 105));
}

TEST_F(DocManagerTest, ManagerMayRefuseToCloseTheApplication) {
    auto* main = new FrameWindow(nullptr, "main", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100);
    app().SetMainWindow(main);
    main->Create();
    manager->allowClose = false;
    EXPECT_FALSE(app().CanClose());
    main->SendMessage(WM_COMMAND, 24310, 0);  // exit refused
    EXPECT_NE(main->Window::GetHandle(), nullptr);
    manager->allowClose = true;
    EXPECT_TRUE(app().CanClose());
    main->SendMessage(WM_COMMAND, 24310, 0);
    EXPECT_EQ(main->Window::GetHandle(), nullptr);
}

TEST_F(DocManagerTest, MenuUpdatesPassThroughTheManager) {
    HMENU menu = CreateMenu();
    app().UpdateMenus(menu);  // no main window: nothing to redraw
    EXPECT_EQ(manager->updated, menu);
    DestroyMenu(menu);
}

TEST_F(ApplicationTest, ApplicationHandsThePreviousManagerBack) {
    int deleted = 0;
    auto* first = new ProbeManager(&deleted);
    auto* second = new ProbeManager(&deleted);
    EXPECT_EQ(app().SetDocManager(first), nullptr);
    EXPECT_EQ(app().SetDocManager(second), first);
    EXPECT_EQ(app().GetDocManager(), second);
    EXPECT_EQ(deleted, 0);  // neither is deleted by the exchange
    EXPECT_EQ(first->GetApplication(), &app());
    delete first;
    delete app().SetDocManager(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(app().OnCommand(24332, 0).handled, 0);  // none: nothing handled
}

} // namespace
