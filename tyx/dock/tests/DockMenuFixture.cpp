// The menu-bar tests' frame, area, menu and fixture.

#include "DockMenuFixture.h"

#include "tyx/Links.h"

namespace tyx::testing {

TYX_DISPATCH_TOKEN(BarFrame)

void BarFrame::RegisterEvents() {
    // Static, so the address handed to AddLink stays valid after this function returns; all
    // BarFrame objects share the one link.
    static LinkCommandEnable<BarFrame> everyCommand(&BarFrame::ClaimCommand);
    AddLink(0x7FFF, &everyCommand);
    FrameWindow::RegisterEvents();
}

void* BarFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : FrameWindow::CastTo(token); }

BarFrame::BarFrame()
    : FrameWindow(nullptr, "bar frame", nullptr, false, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 420, 220) {
    // Without caption: Wine waits for a window manager when a shown
    // captioned window goes.
    Attributes().style &= ~DWORD(WS_CAPTION);
    // The frame's window has to exist before the pane's, because a WS_CHILD window cannot be
    // created without a parent window.
    Create();
    pane = new Window(this, "pane", WS_CHILD | WS_VISIBLE, 0, 0, 120, 420, 100);
    pane->Create();
}

LRESULT BarFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        messages.push_back({message, wParam, lParam});
        // A command ends here once recorded; the other recorded messages go on to the base class,
        // so menus keep their usual behaviour.
        if (message == WM_COMMAND)
            return 0;
        break;
    case DOCKM_RELAYOUT:
        // Requests are only counted, and no layout follows; a test calls Relayout itself when it
        // wants one.
        ++relayouts;
        return 0;
    default:
        break;
    }
    return FrameWindow::WindowProc(message, wParam, lParam);
}

bool BarFrame::PreTranslateMessage(MSG* msg) {
    // The manager is asked only about messages the frame leaves, and only while the fixture has it
    // set.
    return FrameWindow::PreTranslateMessage(msg) || (manager && manager->PreTranslateMessage(msg));
}

std::vector<MenuMessage> BarFrame::Received(UINT message) const {
    std::vector<MenuMessage> found;
    for (const MenuMessage& received : messages)
        if (received.message == message)
            found.push_back(received);
    return found;
}

HMENU makeBarMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1101, L"&Open");
    AppendMenuW(file, MF_STRING, 1102, L"E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, 1201, L"&Copy");
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, 1401, L"&Bars");
    // MF_POPUP passes each submenu to the bar, so destroying the bar menu destroys them too. The
    // order of these appends fixes the entry positions the tests use.
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    AppendMenuW(bar, MF_STRING, 1301, L"&Help");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    return bar;
}

void DockMenuTest::SetUp() {
    ApplicationTest::SetUp();
    frame = std::make_unique<BarFrame>();
    manager = std::make_unique<DockManager>(&app(), kDockAllAreas);
    manager->Attach(frame.get());
    frame->manager = manager.get();
    manager->SetFrameActive(1);
}

void DockMenuTest::TearDown() {
    // Cleared first, so a message arriving during teardown cannot reach a deleted manager. The
    // manager then goes before the frame it is attached to, and the application's teardown comes
    // last.
    frame->manager = nullptr;
    manager.reset();
    frame.reset();
    ApplicationTest::TearDown();
}

DockMenu* DockMenuTest::MakeBar(HMENU menu, int side) { return Dock(new DockMenu(frame.get(), menu, nullptr), side); }

DockMenu* DockMenuTest::Dock(DockMenu* made, int side) {
    bar = made;
    area.bar = bar;
    manager->SetArea(side, &area);
    // The fake area merely logs the insertion and answers true; it places nothing, which is why
    // the bar is created and laid out by hand below.
    EXPECT_TRUE(manager->AddControl(side, bar, 0, 0));
    EXPECT_TRUE(bar->Create());
    Relayout();
    return bar;
}

SIZE DockMenuTest::Relayout() {
    RECT client = Window::GetClientRect(frame->Window::GetHandle());
    SIZE available{client.right, client.bottom};
    SIZE size{};
    bar->CalcSize(&available, &size, 8);
    POINT origin{0, 0};
    bar->SetPosition(&origin, true);
    bar->SetSize(&size, true);
    // Paints at once, so the bar is drawn before the test goes on.
    UpdateWindow(frame->Window::GetHandle());
    return size;
}

RECT DockMenuTest::EntryOnScreen(int position) const {
    RECT rect = bar->GetEntryRect(position);
    // A RECT is passed as two points, hence the count of 2; the null target window means screen
    // coordinates.
    MapWindowPoints(bar->Window::GetHandle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

POINT DockMenuTest::EntryPoint(int position) const {
    RECT rect = EntryOnScreen(position);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void DockMenuTest::PumpUntil(const std::function<bool()>& done) {
    MSG msg;
    while (!done()) {
        // GetMessageW blocks, so `done` is tested again only after another message. It returns 0
        // for WM_QUIT and -1 on failure; both leave the loop with `done` possibly still false, so
        // the caller must check its result.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return;
        if (app().PreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::vector<HMENU> DockMenuTest::OpenedMenus() const {
    std::vector<HMENU> menus;
    // A popup opened twice is listed twice, in opening order.
    for (const MenuMessage& message : frame->Received(WM_INITMENUPOPUP))
        menus.push_back(reinterpret_cast<HMENU>(message.wParam));
    return menus;
}

} // namespace tyx::testing
