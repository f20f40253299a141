// The popup tests' owner, menu, script and steps.

#include "PopupFixture.h"

#include "tyx/Links.h"

namespace tyx::testing {

// Lets popup menu tests run unattended. While trackTestPopup is inside the popup's loop, a timer
// runs the steps of a Script, and these post input to the window holding the capture. The owner
// logs the menu messages meanwhile, and TakeCommand collects the resulting command afterwards. The
// Script must exist before tracking starts and outlive it, and only one may live at a time, since
// ticks find it through a single shared pointer.
TYX_DISPATCH_TOKEN(PopupOwner)

void PopupOwner::RegisterEvents() {
    static LinkCommandEnable<PopupOwner> everyCommand(&PopupOwner::DecideCommand);
    // The key names no command id, so DecideCommand is asked about every command and picks out its
    // own.
    AddLink(0x7FFF, &everyCommand);
    Window::RegisterEvents();
}

void* PopupOwner::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

LRESULT PopupOwner::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR:
    case WM_DRAWITEM:
        messages.push_back({message, wParam, lParam});
        break;
    case WM_MEASUREITEM: {
        // Only the raw lParam is kept. The structure it points to belongs to the sender, so read
        // it during the message, not from the log.
        messages.push_back({message, wParam, lParam});
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->itemWidth = 80;
        measure->itemHeight = 20;
        if (ownerDrawnText)
            reinterpret_cast<MenuEntry*>(measure->itemData)->SetText(ownerDrawnText);
        // Answered here without the base class, unlike the other recorded messages, so the size
        // set above stands.
        return TRUE;
    }
    default:
        break;
    }
    return Window::WindowProc(message, wParam, lParam);
}

void PopupOwner::DecideCommand(CommandEnabler* enabler) {
    if (enabler->id == TestMenu::kItalic)
        enabler->Enable(false);
}

std::vector<MenuMessage> PopupOwner::Received(UINT message) const {
    std::vector<MenuMessage> found;
    for (const MenuMessage& received : messages)
        if (received.message == message)
            found.push_back(received);
    return found;
}

MSG PopupOwner::TakeCommand() {
    MSG first{};
    MSG msg{};
    // Both queues of commands are emptied, but the first hit is returned. WM_COMMAND is searched
    // first, so it wins over a WM_SYSCOMMAND posted earlier.
    for (UINT message : {UINT(WM_COMMAND), UINT(WM_SYSCOMMAND)})
        while (PeekMessageW(&msg, Window::GetHandle(), message, message, PM_REMOVE))
            if (!first.message && (msg.message == WM_COMMAND || msg.message == WM_SYSCOMMAND))
                first = msg;
    return first;
}

TestMenu::TestMenu() : menu(CreatePopupMenu()), format(CreatePopupMenu()) {
    AppendMenuW(format, MF_STRING, kBold, L"&Bold");
    AppendMenuW(format, MF_STRING, kItalic, L"&Italic");
    AppendMenuW(menu, MF_STRING, kOpen, L"&Open");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, kSave, L"&Save");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Attaching format as a submenu makes it part of menu: DestroyMenu on menu destroys both.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(format), L"&Format");
    AppendMenuW(menu, MF_STRING, kExit, L"E&xit");
}

namespace {

// A timer callback gets no pointer of the caller's, so Tick finds its script here.
Script*& currentScript() {
    static Script* script = nullptr;
    return script;
}

} // namespace

Script::Script(std::vector<Step> steps, UINT interval) : steps_(std::move(steps)) {
    currentScript() = this;
    // With no window, the system picks the timer id, which KillTimer needs later. Ticks arrive
    // only while this thread dispatches messages.
    timer_ = SetTimer(nullptr, 0, interval, &Tick);
    EXPECT_NE(timer_, 0u);
}

Script::~Script() {
    KillTimer(nullptr, timer_);
    currentScript() = nullptr;
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* script = currentScript();
    // Ticks that come after the last step, or with no script alive, do nothing.
    if (!script || script->next_ >= script->steps_.size())
        return;
    // Counted first: a step may run a nested loop that ticks again.
    Step& step = script->steps_[script->next_++];
    step(GetCapture());
}

TyxPopupMenu* popupOf(HWND window) { return dynamic_cast<TyxPopupMenu*>(windowFromHandle(window)); }

POINT itemPoint(HWND popup, int item) {
    TyxPopupMenu* menu = popupOf(popup);
    int top = 0;
    // Adds up the heights of the rows above, then half the item's own: with rows 20 high, item 2
    // gives 40 + 10 = 50.
    for (int i = 0; menu && i < item; ++i)
        if (MenuEntry* entry = menu->GetEntry(i))
            top += entry->GetHeight();
    MenuEntry* entry = menu ? menu->GetEntry(item) : nullptr;
    POINT point{10, top + (entry ? entry->GetHeight() / 2 : 0)};
    ClientToScreen(popup, &point);
    return point;
}

Script::Step key(UINT virtualKey) {
    return [virtualKey](HWND capture) { PostMessageW(capture, WM_KEYDOWN, virtualKey, 1); };
}

Script::Step character(char typed) {
    // Going through BYTE avoids sign extension: a char of value -23 is sent as 233.
    return [typed](HWND capture) { PostMessageW(capture, WM_CHAR, WPARAM(BYTE(typed)), 1); };
}

namespace {

void post(HWND capture, UINT message, CursorAt& cursor, POINT screen) {
    cursor.MoveTo(screen);
    POINT client = screen;
    ScreenToClient(capture, &client);
    // The cursor takes screen coordinates, the message client ones. Negative positions survive the
    // WORD cast: -5 becomes 0xFFFB, which reads back as -5 when taken as signed.
    PostMessageW(capture, message, 0, MAKELPARAM(WORD(client.x), WORD(client.y)));
}

} // namespace

Script::Step moveTo(CursorAt& cursor, std::function<POINT(HWND)> where) {
    // The position is worked out when the step runs, since the popup need not exist when the step
    // is built. The cursor is held by reference and must outlive the step.
    return [&cursor, where](HWND capture) { post(capture, WM_MOUSEMOVE, cursor, where(capture)); };
}

Script::Step pressAt(CursorAt& cursor, std::function<POINT(HWND)> where) {
    return [&cursor, where](HWND capture) {
        // Computed once, so the move and the press land on the same point.
        POINT screen = where(capture);
        post(capture, WM_MOUSEMOVE, cursor, screen);
        post(capture, WM_LBUTTONDOWN, cursor, screen);
    };
}

Script::Step overItem(CursorAt& cursor, int item) {
    return moveTo(cursor, [item](HWND capture) { return itemPoint(capture, item); });
}

Script::Step pause() {
    return [](HWND) {};
}

int trackTestPopup(PopupOwner& owner, HMENU menu, int flags, TyxPopupMenuCallback* callback, int positionInParent) {
    Menu wrapped(menu, false);
    // With the left and bottom anchor flags, the reference corner is (100, 100).
    RECT anchor{100, 80, 160, 100};
    return TyxPopupMenu::TrackPopupMenu(&owner, &owner, &wrapped, flags, callback, &anchor, positionInParent,
                                        TyxPopupMenu::kAnchorLeft | TyxPopupMenu::kAnchorBottom, nullptr);
}

} // namespace tyx::testing
