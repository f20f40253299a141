// MDI frames, clients and children on real MDI windows: the ids, the
// Window-menu commands and their states, the Window menu of a bar, child
// creation and destruction through the client, activation with merged
// menus and show states, routing to the active view, the MDI keys and
// child accelerators in the application's loop, and frames from Win32 and
// resource-file records made as MDI children.

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"
#include "RbWriter.h"

#include "tyx/CommandEnabler.h"
#include "tyx/Dialog.h"
#include "tyx/FrameCreator.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/MDIFrame.h"
#include "tyx/Menu.h"
#include "tyx/TyxFileResource.h"
#include "tyx/TyxResourceFactoryRegistry.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// RecordingClient and Pane both take this id and count it, so the counter that rises shows where a
// command was routed.
constexpr UINT kProbe = 600;
// The tests compare the states of these ids with four-element vectors, so a new id here needs a
// longer vector there.
constexpr UINT kWindowCommands[] = {MDIClient::kCascade, MDIClient::kTile, MDIClient::kArrangeIcons,
                                    MDIClient::kCloseAll};

// Records the activation hooks and takes command 600.
class RecordingClient : public MDIClient {
    TYX_DISPATCH_CLASS(RecordingClient)
public:
    // One record per hook call, in call order. The active field tells which of the two hooks ran,
    // since both append to the same list.
    struct Call {
        MDIChild* child;
        int state;
        bool active;
    };
    // Neither hook calls the MDIClient version; each only appends a record. Tests clear the list
    // just before the step they watch, so that earlier activations from adding children do not
    // count.
    void OnChildActivated(MDIChild* child, int state) override { calls.push_back({child, state, true}); }
    void OnChildDeactivated(MDIChild* child, int state) override { calls.push_back({child, state, false}); }
    void OnProbe() { ++probes; }

    std::vector<Call> calls;
    int probes = 0;
};

TYX_DISPATCH_TOKEN(RecordingClient)

void RecordingClient::RegisterEvents() {
    // Static because AddLink receives the link's address, which has to stay valid after this
    // function returns.
    static LinkVoid<RecordingClient> probe(&RecordingClient::OnProbe);
    AddLink(EventKey(WM_COMMAND, kProbe, kProbe, 0), &probe);
    MDIClient::RegisterEvents();
}

void* RecordingClient::CastTo(tyx::ClassToken token) {
    // Answers for its own token and passes any other up to the base class, so a cast to a base
    // type still succeeds.
    return token == ClassToken() ? this : MDIClient::CastTo(token);
}

// A child's client window that takes command 600.
class Pane : public Window {
    TYX_DISPATCH_CLASS(Pane)
public:
    Pane() : Window(nullptr, "pane", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void OnProbe() { ++probes; }
    int probes = 0;
};

TYX_DISPATCH_TOKEN(Pane)

void Pane::RegisterEvents() {
    static LinkVoid<Pane> probe(&Pane::OnProbe);
    AddLink(EventKey(WM_COMMAND, kProbe, kProbe, 0), &probe);
    Window::RegisterEvents();
}

void* Pane::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// A child that may refuse to close; deletions are counted.
class Child : public MDIChild {
public:
    // A null view is allowed: the child then has no client window, and commands are routed to the
    // child itself.
    Child(MDIClient* client, const char* title, Window* view)
        : MDIChild(client, title, view, false, WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT, CW_USEDEFAULT, 220, 160) {}
    ~Child() override { ++deleted; }
    // With allowClose false the base class is not asked at all, so the refusal does not depend on
    // the view.
    bool CanClose() override { return allowClose && MDIChild::CanClose(); }

    bool allowClose = true;
    // Shared by all Child objects, so MdiTest::SetUp sets it back to zero; otherwise counts from
    // an earlier test would carry over.
    static inline int deleted = 0;
};

// Reads the items by position, so popups and separators are included, a separator as an empty
// string. The buffer keeps at most 63 characters of an item. For a null menu GetMenuItemCount
// gives -1, the loop does not run and the result is empty.
std::vector<std::wstring> itemTexts(HMENU menu) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64]{};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

// GetMenuState by command looks into nested submenus too.
bool holds(HMENU menu, UINT id) { return menu && GetMenuState(menu, id, MF_BYCOMMAND) != UINT(-1); }

// A one-popup bar as a child's menu description for group 1.
MenuDescr childMenu(const wchar_t* title) {
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 700, L"item");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
    // The six numbers are counts of popups per menu group, counted from group 0. The single 1 puts
    // this popup into group 1, which is why the merged bar reads File, Alpha, Window.
    MenuDescr description(bar, {0, 1, 0, 0, 0, 0}, nullptr);
    // The copy is taken while the bar still exists and is what the caller gets. The callers merge
    // it after the bar and its popup have been destroyed below, so the copy must not depend on
    // those handles.
    MenuDescr copy(description);
    DestroyMenu(bar);
    return copy;
}

// The thread's key state says Ctrl is down while the object lives.
class ControlDown {
public:
    // Saves all 256 key states, then writes back a copy with only Ctrl changed, so other keys keep
    // their state. The object has to live until the key message has been translated, because the
    // key state is looked up then and not when the message is posted.
    ControlDown() {
        GetKeyboardState(saved_);
        BYTE keys[256];
        std::copy(std::begin(saved_), std::end(saved_), keys);
        // The high bit of a key's byte means that the key is down.
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
    }
    ~ControlDown() { SetKeyboardState(saved_); }
    // A copy would write the saved state back a second time, possibly over a later change.
    ControlDown(const ControlDown&) = delete;
    ControlDown& operator=(const ControlDown&) = delete;

private:
    BYTE saved_[256]{};
};

class MdiTest : public ApplicationTest {
protected:
    // The base fixture comes first because the frame needs its application. The client is handed
    // to the frame's constructor, and Create then makes the windows; TearDown deletes only the
    // frame and never the client.
    void SetUp() override {
        ApplicationTest::SetUp();
        Child::deleted = 0;
        client = new RecordingClient;
        frame = new MDIFrame("MDI frame", MAKEINTRESOURCEA(5), client, WS_OVERLAPPEDWINDOW, 0, 20, 20, 640, 480);
        frame->Create();
        // Active, so that its children take the active caption; never shown:
        // Wine waits for a window manager when a shown frame goes.
        SetActiveWindow(FrameHandle());
    }
    void TearDown() override {
        // Reverses SetUp: the frame goes first, then the base fixture. A test that deletes the
        // frame itself must put a new one in its place, or this would delete it twice.
        delete frame;
        ApplicationTest::TearDown();
    }

    // AddChild answers the child it was given when it succeeds. The new child also becomes the
    // active one, which many tests rely on when they add two children and expect the second to be
    // active.
    Child* Add(const char* title, Window* view = nullptr) {
        auto* child = new Child(client, title, view);
        EXPECT_EQ(client->AddChild(child), child);
        return child;
    }
    MDIChild* Active() const { return client->GetActiveChild(); }
    // The qualified call is needed: plain GetHandle on an MDI frame answers where commands start,
    // such as the active child or its view, and not the frame's own window.
    HWND FrameHandle() const { return frame->Window::GetHandle(); }
    HWND ClientHandle() const { return client->Window::GetHandle(); }
    static HWND Own(const Window* window) { return window->Window::GetHandle(); }
    std::vector<bool> WindowCommandsGrayed() {
        HMENU bar = GetMenu(FrameHandle());
        HMENU windowMenu = MDIFrame::FindWindowMenu(bar);
        // Item states are brought up to date when a popup is about to open, so the message has to
        // be sent before the states are read.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowMenu), MAKELPARAM(2, FALSE));
        std::vector<bool> grayed;
        for (UINT id : kWindowCommands)
            grayed.push_back((GetMenuState(windowMenu, id, MF_BYCOMMAND) & MF_GRAYED) != 0);
        return grayed;
    }

    RecordingClient* client = nullptr;
    MDIFrame* frame = nullptr;
};

TEST_F(MdiTest, ClientAndChildrenCarryTheMdiIdsAndTheWindowMenuListsTheChildren) {
    EXPECT_EQ(GetDlgCtrlID(ClientHandle()), 32000);
    // With this style the client accepts the window styles a child asks for; without it the system
    // would apply its own fixed set.
    EXPECT_TRUE(GetWindowLongPtrW(ClientHandle(), GWL_STYLE) & MDIS_ALLCHILDSTYLES);
    Child* first = Add("first");
    Child* second = Add("second");
    // Children are numbered upward from the id after the client's: 32001 for the first, 32002 for
    // the second. The Window menu lists them under the same ids, which is what the last two checks
    // look for.
    EXPECT_EQ(GetDlgCtrlID(Own(first)), 32001);
    EXPECT_EQ(GetDlgCtrlID(Own(second)), 32002);
    EXPECT_EQ(client->GetChildCount(), 2);
    EXPECT_EQ(client->GetChild(0), first);
    // Two children have the indices 0 and 1, so index 2 is just past the end and gives null.
    EXPECT_EQ(client->GetChild(2), nullptr);
    EXPECT_EQ(Active(), second);
    EXPECT_EQ(frame->GetHandle(), Own(second));  // no client of its own
    HMENU windowMenu = MDIFrame::FindWindowMenu(GetMenu(FrameHandle()));
    EXPECT_TRUE(holds(windowMenu, 32001));
    EXPECT_TRUE(holds(windowMenu, 32002));
}

// Frames, clients and children that Win32 code made: the attached objects
// route from the active child too.
TEST_F(ApplicationTest, AnAttachedMdiFrameStartsAtTheActiveAttachedChild) {
    // A static initialiser registers the class once per process; a second registration under the
    // same name would fail when the test is repeated.
    static const ATOM frameClass = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"HelioRawMdiFrame";
        return RegisterClassW(&windowClass);
    }();
    static const ATOM childClass = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefMDIChildProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"HelioRawMdiChild";
        return RegisterClassW(&windowClass);
    }();
    ASSERT_TRUE(frameClass && childClass);
    HWND rawFrame = CreateWindowExW(0, L"HelioRawMdiFrame", L"raw", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    // No Window menu is given, and the first child gets id 32001.
    CLIENTCREATESTRUCT clientCreate{nullptr, 32001};
    HWND rawClient = CreateWindowExW(0, L"MDICLIENT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, rawFrame,
                                     nullptr, GetModuleHandleW(nullptr), &clientCreate);
    MDICREATESTRUCTW childCreate{L"HelioRawMdiChild", L"child", GetModuleHandleW(nullptr), 0, 0, 200, 100, 0, 0};
    auto rawChild = reinterpret_cast<HWND>(SendMessageW(rawClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&childCreate)));
    ASSERT_NE(rawChild, nullptr);
    {
        // The inner block ends the attached frame object before DestroyWindow takes down the raw
        // windows.
        MDIFrame attached(rawFrame, rawClient, &app());
        EXPECT_EQ(attached.GetHandle(), rawClient);  // the child has no object yet
        auto* child = new MDIChild(rawChild, &app());
        // The child's object is made after the frame's and is still found, so the active child is
        // looked up at the time of the call.
        EXPECT_EQ(attached.GetMDIClient()->GetActiveChild(), child);
        EXPECT_EQ(attached.GetHandle(), rawChild);
        delete child;
    }
    DestroyWindow(rawFrame);
}

// A child window that went after its client would break off inside the
// system's MDI code, its message left half handled.
TEST_F(MdiTest, AFrameThatGoesWithItsChildrenFinishesEveryMessage) {
    // The first pass destroys the window and then deletes the object; the second deletes the
    // object alone, leaving the window to the destructor.
    for (bool destroyFirst : {true, false}) {
        Add("first");
        Add("second");
        if (destroyFirst)
            frame->Destroy();
        delete frame;
        // True here would mean that some message handler was entered and never left.
        EXPECT_FALSE(app().IsDispatching()) << destroyFirst;
        // A fresh client and frame are needed for the next pass, and after the last pass for
        // TearDown, which deletes whatever frame points to.
        client = new RecordingClient;
        frame = new MDIFrame("MDI frame", MAKEINTRESOURCEA(5), client, WS_OVERLAPPEDWINDOW, 0, 20, 20, 640, 480);
        frame->Create();
    }
}

TEST_F(MdiTest, WindowCommandsAreEnabledExactlyWhileTheClientHasAChild) {
    EXPECT_EQ(WindowCommandsGrayed(), std::vector<bool>(4, true));
    Child* hidden = Add("hidden");
    hidden->ShowWindow(SW_HIDE);
    // A hidden child still counts as a child. The all-false answer also shows that the menu holds
    // all four ids: for a missing one GetMenuState gives UINT(-1), whose bits include MF_GRAYED.
    EXPECT_EQ(WindowCommandsGrayed(), std::vector<bool>(4, false));
    // Destroy ends the window but leaves the object to its owner, so the delete follows.
    hidden->Destroy();
    delete hidden;
    EXPECT_EQ(WindowCommandsGrayed(), std::vector<bool>(4, true));
}

TEST(MdiFrameMenus, TheWindowMenuIsTheLastPopupHoldingAWindowCommand) {
    // Each inner list describes one item of the bar. For example {0, kArrangeIcons} builds a popup
    // whose only item is a submenu holding the command. The expected position is 0, that of the
    // popup on the bar, because the search answers the top-level popup and not the submenu.
    struct Case {
        const char* name;
        std::vector<std::vector<UINT>> popups;  // an empty list: a plain command
        int found;                              // position, or -1
    } cases[] = {
        {"the last of two", {{MDIClient::kCascade}, {MDIClient::kTile}}, 1},
        {"in a nested submenu", {{0, MDIClient::kArrangeIcons}, {500}}, 0},
        {"a command after it", {{MDIClient::kTile}, {}}, 0},
        {"close all alone is none", {{MDIClient::kCloseAll}}, -1},
        {"no popup", {{}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU bar = CreateMenu();
        std::vector<HMENU> popups;
        for (const std::vector<UINT>& ids : c.popups) {
            if (ids.empty()) {
                AppendMenuW(bar, MF_STRING, 900, L"plain");
                // The null entry keeps the indices of this list equal to the positions on the bar.
                popups.push_back(nullptr);
                continue;
            }
            HMENU popup = CreatePopupMenu();
            HMENU target = popup;
            for (UINT id : ids) {
                if (id != 0) {
                    AppendMenuW(target, MF_STRING, id, L"item");
                    continue;
                }
                HMENU nested = CreatePopupMenu();  // 0: the next ids go into a submenu
                AppendMenuW(target, MF_POPUP, reinterpret_cast<UINT_PTR>(nested), L"nested");
                // The target is not set back, so the remaining ids of the list all land in the
                // submenu, and another 0 would nest one level deeper.
                target = nested;
            }
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"popup");
            popups.push_back(popup);
        }
        EXPECT_EQ(MDIFrame::FindWindowMenu(bar), c.found < 0 ? nullptr : popups[size_t(c.found)]);
        // Destroys the popups and nested submenus along with the bar.
        DestroyMenu(bar);
    }
    EXPECT_EQ(MDIFrame::FindWindowMenu(nullptr), nullptr);
}

TEST_F(MdiTest, ABarWithoutWindowCommandsIsInstalledWithoutAWindowMenu) {
    Add("child");
    HMENU before = GetMenu(FrameHandle());
    HMENU plain = app().LoadMenu(MAKEINTRESOURCEW(2));
    EXPECT_TRUE(frame->SetMenu(plain));
    EXPECT_EQ(GetMenu(FrameHandle()), plain);
    // The child exists, but without a Window menu there is no place to list its id.
    EXPECT_FALSE(holds(plain, 32001));
    HMENU again = app().LoadMenu(MAKEINTRESOURCEW(5));
    EXPECT_TRUE(frame->SetMenu(again));
    EXPECT_TRUE(holds(MDIFrame::FindWindowMenu(again), 32001));
    // SetMenu leaves a replaced bar alive, so the test destroys both of them. The bar still
    // installed goes with the frame's window.
    DestroyMenu(before);
    DestroyMenu(plain);
}

// WM_MDISETMENU answers the bar it replaced: for a frame without one that is
// null, and the bar just installed must not count as refused (and be
// destroyed).
TEST_F(ApplicationTest, AnMdiFrameWithoutABarTakesItsFirstOne) {
    MDIFrame bare("bare", nullptr, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    bare.Create();
    ASSERT_EQ(GetMenu(bare.Window::GetHandle()), nullptr);
    // The window already exists, so the description has to produce and install a bar at once.
    // IsMenu below then catches a handle that was destroyed after being installed.
    bare.SetMenuDescr(MenuDescr(MAKEINTRESOURCEA(5), &app()));
    HMENU bar = GetMenu(bare.Window::GetHandle());
    EXPECT_TRUE(IsMenu(bar));
    EXPECT_EQ(itemTexts(bar), (std::vector<std::wstring>{L"&File", L"&Window"}));
}

TEST_F(MdiTest, AChildAskedForWithStyleZeroGetsAnOverlappedChildStyle) {
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefMDIChildProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"HelioMdiTestChild";
        return RegisterClassW(&windowClass);
    }();
    ASSERT_NE(atom, 0);
    MDICREATESTRUCTW create{};
    create.szClass = L"HelioMdiTestChild";
    create.szTitle = L"plain";
    create.hOwner = GetModuleHandleW(nullptr);
    create.x = create.y = create.cx = create.cy = CW_USEDEFAULT;
    // The message goes straight to the client window and bypasses AddChild, so the style has to be
    // filled in where the client handles WM_MDICREATE.
    auto made = reinterpret_cast<HWND>(SendMessageW(ClientHandle(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    ASSERT_NE(made, nullptr);
    // The high word is WS_CHILD 0x40, WS_VISIBLE 0x10, WS_CLIPSIBLINGS 0x04 and WS_CLIPCHILDREN
    // 0x02, together 0x56, followed by 0xCF for the parts of WS_OVERLAPPEDWINDOW. The mask drops
    // the low word, which belongs to the window class.
    EXPECT_EQ(DWORD(GetWindowLongPtrW(made, GWL_STYLE)) & 0xFFFF0000, 0x56CF0000u);
    SendMessageW(ClientHandle(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(made), 0);
    EXPECT_FALSE(IsWindow(made));
}

TEST_F(MdiTest, DestroyingTheActiveChildLetsAHiddenOrDisabledSiblingTakeOver) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        SetActiveWindow(FrameHandle());
        Child* sibling = Add("sibling");
        Child* going = Add("going");
        if (hide)
            ShowWindow(Own(sibling), SW_HIDE);
        else
            EnableWindow(Own(sibling), FALSE);
        ASSERT_EQ(Active(), going);
        // From here on the list holds only what destroying the active child causes.
        client->calls.clear();
        going->Destroy();
        delete going;
        EXPECT_EQ(Active(), sibling);
        // Taking over must not change how the sibling was left. In the hidden pass it is still
        // invisible but enabled; in the disabled pass it is visible and still disabled.
        EXPECT_EQ((GetWindowLongPtrW(Own(sibling), GWL_STYLE) & WS_VISIBLE) != 0, !hide);
        EXPECT_EQ(IsWindowEnabled(Own(sibling)) != 0, hide);
        // These flags mark a state lent to the sibling during the destruction, so neither may
        // remain once it is over.
        EXPECT_EQ(sibling->GetFlags() & (MDIClient::kShownForDestroy | MDIClient::kEnabledForDestroy), 0u);
        // Shown only for the destruction: it never took the active caption.
        bool activatedWhileShown = std::any_of(client->calls.begin(), client->calls.end(),
                                               [&](const RecordingClient::Call& c) { return c.child == sibling && c.active; });
        // The disabled sibling is visible and gets a real activation call; the hidden one becomes
        // the active child without one.
        EXPECT_EQ(activatedWhileShown, !hide);
        sibling->Destroy();
        delete sibling;
    }
}

TEST_F(MdiTest, CloseAllClosesNoChildWhenOneRefusesElseEvery) {
    Add("a");
    Child* refusing = Add("b");
    Add("c");
    refusing->allowClose = false;
    // Every child has to be asked before the first is closed. Child a could close, yet it must
    // survive because b refuses, so the count stays at 3 with no deletions.
    EXPECT_FALSE(client->CloseAllChildren());
    EXPECT_EQ(client->GetChildCount(), 3);
    EXPECT_EQ(Child::deleted, 0);
    refusing->allowClose = true;
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(MDIClient::kCloseAll, 0), 0);  // the menu command
    EXPECT_EQ(client->GetChildCount(), 0);
    // Closing this way deletes the child objects as well as their windows, so refusing no longer
    // points to a live object.
    EXPECT_EQ(Child::deleted, 3);
    EXPECT_EQ(GetWindow(ClientHandle(), GW_CHILD), nullptr);
}

TEST_F(MdiTest, CommandsGoToTheClientWithoutAChildElseToTheActiveView) {
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kProbe, 0), 0);
    EXPECT_EQ(client->probes, 1);
    auto* pane = new Pane;
    Add("viewed", pane);
    // With a view present the frame's command target is the view's window, not the child's.
    EXPECT_EQ(frame->GetHandle(), Own(pane));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kProbe, 0), 0);
    EXPECT_EQ(pane->probes, 1);
    // The count is still 1 from the command sent before there was a child, so the view's command
    // did not reach the client as well.
    EXPECT_EQ(client->probes, 1);
    // A Window-menu command reaches the client past the view.
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, MAKEWPARAM(MDIClient::kCascade, 0), 0), 0);
    EXPECT_EQ(client->GetChildCount(), 1);
}

TEST_F(MdiTest, EachActiveChildMergesItsMenuAndTheLastOneGoingRestoresTheFramesBar) {
    frame->SetMenuDescr(MenuDescr(MAKEINTRESOURCEA(5), &app()));
    // Fetches the bar afresh on each call, because merging may install a different menu handle.
    auto bar = [&] { return itemTexts(GetMenu(FrameHandle())); };
    using Texts = std::vector<std::wstring>;
    auto* alpha = new Child(client, "alpha", nullptr);
    // The description is set before AddChild, so it is already there when adding the child
    // activates it and merges its menu.
    alpha->SetMenuDescr(childMenu(L"&Alpha"));
    client->AddChild(alpha);
    EXPECT_EQ(bar(), (Texts{L"&File", L"&Alpha", L"&Window"}));
    // The list of children has to move to the merged bar too, or the open windows would vanish
    // from the Window menu.
    EXPECT_TRUE(holds(MDIFrame::FindWindowMenu(GetMenu(FrameHandle())), 32001));
    auto* beta = new Child(client, "beta", nullptr);
    beta->SetMenuDescr(childMenu(L"&Beta"));
    client->AddChild(beta);
    EXPECT_EQ(bar(), (Texts{L"&File", L"&Beta", L"&Window"}));
    client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Own(alpha)), 0);
    EXPECT_EQ(bar(), (Texts{L"&File", L"&Alpha", L"&Window"}));
    alpha->Destroy();
    delete alpha;
    // Destroying alpha activates beta, whose own menu replaces alpha's without the frame's plain
    // bar remaining in between.
    EXPECT_EQ(bar(), (Texts{L"&File", L"&Beta", L"&Window"}));
    beta->Destroy();
    delete beta;
    EXPECT_EQ(bar(), (Texts{L"&File", L"&Window"}));
}

TEST_F(MdiTest, TheActiveChildsShowStateReachesTheClient) {
    Child* child = Add("sized");
    client->calls.clear();
    client->SendMessage(WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(Own(child)), 0);
    client->SendMessage(WM_MDIRESTORE, reinterpret_cast<WPARAM>(Own(child)), 0);
    // Maximizing and restoring go through the client window, whereas this goes through the child's
    // own system command; both routes must report the state.
    child->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    std::vector<int> states;
    // Keeps only activations of this child and drops a state equal to the one before it, since one
    // change may be reported more than once. Reports of 2, 2, 0, 1 become 2, 0, 1: maximized,
    // restored, minimized.
    for (const RecordingClient::Call& call : client->calls)
        if (call.child == child && call.active && (states.empty() || states.back() != call.state))
            states.push_back(call.state);
    EXPECT_EQ(states, (std::vector<int>{2, 0, 1}));
}

TEST_F(MdiTest, HidingOrDisablingTheActiveChildActivatesAnother) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        Child* other = Add("other");
        Child* active = Add("active");
        ASSERT_EQ(Active(), active);
        if (hide)
            active->ShowWindow(SW_HIDE);
        else
            active->Enable(false);
        EXPECT_EQ(Active(), other);
        // The active child goes first in each pass, so the next pass starts with an empty client.
        active->Destroy();
        delete active;
        other->Destroy();
        delete other;
    }
}

TEST_F(MdiTest, CtrlF6AndChildAcceleratorsWorkInTheApplicationsLoop) {
    auto* pane = new Pane;
    Child* viewed = Add("viewed", pane);
    Child* plain = Add("plain");
    ASSERT_EQ(Active(), plain);
    {
        // Ctrl is held only while the F6 message is pumped. It has to be up again before the F5
        // part, because that accelerator is defined without Ctrl and would not match with the key
        // down.
        ControlDown control;
        PostMessageW(Own(plain), WM_KEYDOWN, VK_F6, 0);
        app().PumpMessages();
    }
    EXPECT_EQ(Active(), viewed);
    // The child's accelerators give commands to the frame, which routes
    // them to the active child's view.
    ACCEL accelerator{FVIRTKEY, VK_F5, WORD(kProbe)};
    viewed->SetAccelerators(CreateAcceleratorTableW(&accelerator, 1));
    // Posted to the view and not to the child, so the loop has to find the accelerator table on
    // the child that encloses it.
    PostMessageW(Own(pane), WM_KEYDOWN, VK_F5, 0);
    app().PumpMessages();
    EXPECT_EQ(pane->probes, 1);
    // The client takes the same command, so a zero here shows that it went to the view alone.
    EXPECT_EQ(client->probes, 0);
}

// A dialog as a child's client window: its own PreTranslateMessage passes
// the MDI keys to the client while its child is the active one.
TEST_F(MdiTest, ADialogInTheActiveChildTranslatesTheMdiKeys) {
    std::vector<uint8_t> block = tyx::testing::DialogTemplateBuilder(false, WS_CHILD | WS_VISIBLE | DS_CONTROL, L"")
                                     .Add({WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, L"EDIT", L""})
                                     .Build();
    auto* dialog = new Dialog(block.data(), nullptr);
    Child* other = Add("other");
    Child* holder = Add("holder", dialog);
    ASSERT_EQ(Active(), holder);
    ASSERT_NE(Own(dialog), nullptr);
    // Built by hand and addressed to the edit control, as a key typed into the dialog would be. It
    // is never posted, so the application's loop plays no part and a true result comes from the
    // dialog's own translation.
    MSG msg{GetDlgItem(Own(dialog), 10), WM_KEYDOWN, VK_F6, 0, 0, {}};
    {
        ControlDown control;
        EXPECT_TRUE(dialog->PreTranslateMessage(&msg));
    }
    EXPECT_EQ(Active(), other);
}

// --- Frames from resources under an MDI client -------------------------------------------

enum : int32_t { kWindowType = 10, kPaneType, kFrameType };

// A record's slots follow the declared fields, base type first: Window fills slots 0 to 7 and
// FrameWindow slots 8 to 12. Pane adds none, so its record has only the eight.
std::string frameRecords() {
    using tyx::testing::RbChild;
    using tyx::testing::RbRecord;
    using tyx::testing::RbSlot;
    tyx::testing::RbWriter writer(false);
    writer
        .Type(kWindowType, "Window", 0,
              {{kKindString, "text"}, {kKindLong, "x"}, {kKindLong, "y"}, {kKindLong, "cx"}, {kKindLong, "cy"},
               {kKindLong, "style"}, {kKindLong, "exStyle"}, {kKindLong, "unused"}})
        .Type(kPaneType, "Pane", kWindowType, {})
        .Type(kFrameType, "FrameWindow", kWindowType,
              {{kKindString, "unused8"}, {kKindString, "menu"}, {kKindLong, "unused10"}, {kKindString, "icon"},
               {kKindLong, "flag"}});
    auto window = [](const char* text, int32_t style) {
        return RbRecord{{RbSlot::String(text), RbSlot::Long(10), RbSlot::Long(10), RbSlot::Long(240),
                         RbSlot::Long(160), RbSlot::Long(style), RbSlot::Long(0), RbSlot::Long(0)},
                        {}};
    };
    RbRecord frame = window("Record child", WS_OVERLAPPEDWINDOW);
    // Fills slots 8 to 12 in their declared order: the unused string, menu, unused number, icon
    // and flag. The menu and icon names are left empty.
    for (RbSlot slot : {RbSlot::String(""), RbSlot::String(""), RbSlot::Long(0), RbSlot::String(""), RbSlot::Long(0)})
        frame.slots.push_back(slot);
    // The nested record becomes the frame's client window, hence WS_CHILD where the frame has
    // WS_OVERLAPPEDWINDOW.
    frame.children = {RbChild{kPaneType, "", window("Record pane", WS_CHILD)}};
    writer.Resource(kFrameType, "child", frame);
    return writer.Bytes();
}

TEST_F(MdiTest, FrameResourcesUnderTheClientBecomeItsMdiChildren) {
    // Win32 resources: the loader picks the MDI child creator for the client.
    FrameWindow* made = app().LoadFrameWindow(client, MAKEINTRESOURCEA(40));
    auto* fromWin32 = dynamic_cast<MDIChild*>(made);
    ASSERT_NE(fromWin32, nullptr);
    EXPECT_EQ(Active(), fromWin32);
    EXPECT_EQ(client->GetChild(0), fromWin32);
    EXPECT_STREQ(fromWin32->GetText(), "Resource frame");
    EXPECT_NE(fromWin32->GetAccelerators(), nullptr);

    // A resource-file record.
    helioscribe::testing::TempFolder folder;
    folder.write("mdi.rb", frameRecords());
    std::string path = folder.file("mdi.rb");
    TyxFileResource file(path.c_str());
    TyxResourceFactoryRegistry factories;
    ResourceRegistry registry;
    // The registry needs both parts: the factories turn a type name into an object, and the
    // container supplies the record.
    registry.AddFactoryRegistry(&factories);
    registry.AddContainer(&file);
    FrameCreatorPair pair{new FrameCreatorExT<MDIChild>(client), nullptr};
    // The static downcast to MDIChild relies on the creator in the pair, which makes MDIChild
    // objects; with another creator it would not be valid.
    auto* fromRecord = static_cast<MDIChild*>(static_cast<FrameWindow*>(registry.Create("FrameWindow", "child", &pair)));
    ASSERT_NE(fromRecord, nullptr);
    EXPECT_EQ(Active(), fromRecord);
    EXPECT_EQ(client->GetChildCount(), 2);
    EXPECT_STREQ(fromRecord->GetText(), "Record child");
    ASSERT_NE(fromRecord->GetClient(), nullptr);
    EXPECT_STREQ(fromRecord->GetClient()->GetText(), "Record pane");
    // Checks the real window tree as well, since the object link alone would not show that the
    // pane's window was created inside the child.
    EXPECT_TRUE(IsChild(Own(fromRecord), Own(fromRecord->GetClient())));

    // A creator of plain frames makes no child there: nothing is made and
    // its creator stays with the caller.
    FrameCreatorExT<FrameWindow> plain(client);
    // This creator lives on the stack, which works only because a failed creation does not take
    // ownership of it.
    FrameCreatorPair plainPair{&plain, nullptr};
    EXPECT_EQ(registry.Create("FrameWindow", "child", &plainPair), nullptr);
    EXPECT_EQ(client->GetChildCount(), 2);
    int windows = 0;
    // Counts the client's direct child windows as well as its objects, so a window made and then
    // left behind by the failed creation would show up as a third.
    for (HWND hwnd = GetWindow(ClientHandle(), GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        ++windows;
    EXPECT_EQ(windows, 2);
}

} // namespace
