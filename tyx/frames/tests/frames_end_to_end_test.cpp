// A frame application end to end, driven only by posted messages inside the
// application's own loop: the main frame comes from Win32 resources (title,
// icon, menu, accelerators) with a client that takes the Copy command and
// decides its state, and a tool frame floats beside it. An accelerator key
// reaches the client, opening the Edit menu asks the client for Copy's
// state, a child's menu is merged into the bar and the screen is captured
// into frames_end_to_end.bmp beside the test program (the client shows
// owner-drawn menu items in both looks), then WM_CLOSE ends the loop. A
// watchdog ends a loop that hangs.

#include "ApplicationFixture.h"
#include "ScreenShot.h"

#include "tyx/FrameWindow.h"
#include "tyx/Links.h"
#include "tyx/Menu.h"
#include "tyx/MenuEntry.h"
#include "tyx/MenuPainter.h"
#include "tyx/Module.h"
#include "tyx/ToolFrameWindow.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::Watchdog;

namespace {

constexpr UINT kCopy = 401;

Bitmap picture(COLORREF colour) {
    std::vector<uint32_t> bits(16 * 16, (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
    bits[15 * 16] = 0xFFFFFF;  // the top-left pixel, left out when drawn
    for (int i = 4; i < 12; ++i)
        bits[i * 16 + i] = bits[i * 16 + 15 - i] = 0xFFFFFF;
    return Bitmap(16, 16, 32, 1, bits.data(), nullptr);
}

// The main frame's client: takes Copy, decides its state and shows the
// menu painter's two looks, one row per item state.
class Desk : public Window {
    TYX_DISPATCH_CLASS(Desk)
public:
    Desk() : Window(nullptr, "desk", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}

    void OnCopy() { ++copies; }
    void CopyState(CommandEnabler* enabler) {
        enabler->Enable(true);
        enabler->SetCheck(copies > 0 ? 1 : 0);
        enabler->SetText(copies > 0 ? "&Copy again\tF5" : "&Copy\tF5");
    }

    void Paint(Dc& dc, bool, RECT&) override {
        RECT all{};
        ::GetClientRect(Window::GetHandle(), &all);
        MenuPainter::FillSolidRect(dc, &all, GetSysColor(COLOR_MENU));
        struct Row {
            const char* text;
            UINT state;
            bool separator;
        } rows[] = {{"&Open\tCtrl+O", 0, false},
                    {"&Selected", ODS_SELECTED, false},
                    {"&Greyed", ODS_GRAYED, false},
                    {"Greyed, selected", ODS_GRAYED | ODS_SELECTED, false},
                    {"", 0, true},
                    {"&Checked", ODS_CHECKED, false},
                    {"Checked, selected", ODS_CHECKED | ODS_SELECTED, false}};
        Bitmap blue = picture(RGB(40, 90, 200));
        int top = 8;
        for (const Row& row : rows) {
            for (int look = 0; look < 2; ++look) {
                MenuEntry entry;
                entry.SetText(row.text);
                entry.SetType(row.separator ? MF_SEPARATOR : 0);
                if (look == 0)
                    entry.SetBitmap(blue);
                DRAWITEMSTRUCT draw{};
                draw.CtlType = ODT_MENU;
                draw.itemAction = ODA_DRAWENTIRE;
                draw.itemState = row.state;
                draw.hDC = dc.GetDc();
                draw.rcItem = {8 + look * 190, top, 8 + look * 190 + 180, top + 22};
                draw.itemData = reinterpret_cast<ULONG_PTR>(&entry);
                if (look == 0)
                    MenuPainter::DrawItem(&draw);
                else
                    MenuPainter::DrawCheckItem(&draw);
            }
            top += row.separator ? 10 : 24;
        }
    }

    int copies = 0;
};

TYX_DISPATCH_TOKEN(Desk)

void Desk::RegisterEvents() {
    static LinkVoid<Desk> copy(&Desk::OnCopy);
    static LinkCommandEnable<Desk> copyState(&Desk::CopyState);
    AddLink(EventKey(WM_COMMAND, kCopy, kCopy, 0), &copy);
    AddLink(EventKey(0x7FFF, kCopy, kCopy, 0), &copyState);
    Window::RegisterEvents();
}

void* Desk::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

struct DeskCreator : WindowCreator {
    Window* Create(const char*, Window*, int, DWORD, DWORD, int, int, int, int, HMENU, const void*) override {
        return new Desk;
    }
    WindowCreator* Clone() const override { return new DeskCreator; }
};

// The tool frame's client: a plain painted pane.
class Palette : public Window {
public:
    Palette() : Window(nullptr, "palette", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10) {}
    void Paint(Dc& dc, bool, RECT&) override {
        RECT all{};
        ::GetClientRect(Window::GetHandle(), &all);
        MenuPainter::FillSolidRect(dc, &all, RGB(250, 240, 200));
        RECT swatch{10, 10, 40, 40};
        for (COLORREF colour : {RGB(200, 40, 40), RGB(40, 160, 60), RGB(40, 90, 200)}) {
            MenuPainter::FillSolidRect(dc, &swatch, colour);
            OffsetRect(&swatch, 40, 0);
        }
    }
};

std::wstring itemText(HMENU menu, int position) {
    wchar_t text[64]{};
    GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
    return text;
}

RECT windowRect(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

void postStep(WPARAM step) { PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, step, 0); }

void CALLBACK captureLater(HWND window, UINT, UINT_PTR timer, DWORD) {
    KillTimer(window, timer);
    postStep(4);
}

TEST_F(ApplicationTest, FrameApplicationRunsOnPostedMessages) {
    Watchdog watchdog;
    FrameWindow* frame = nullptr;
    Desk* desk = nullptr;
    ToolFrameWindow* tool = nullptr;
    HWND own = nullptr;
    bool toolFollowsOwner = false;
    int copiesAfterKey = 0;
    UINT copyState = 0;
    std::wstring copyText;
    std::vector<std::wstring> mergedBar;
    std::vector<std::wstring> restoredBar;
    std::string picturePath = helioscribe::testing::executableDirectory() + "\\frames_end_to_end.bmp";
    bool pictureWritten = false;

    app().createMainWindow = [&] {
        frame = app().LoadFrameWindow(static_cast<Window*>(nullptr), new DeskCreator, MAKEINTRESOURCEA(40));
        ASSERT_NE(frame, nullptr);
        desk = dynamic_cast<Desk*>(frame->GetClient());
        own = frame->Window::GetHandle();
        SetWindowPos(own, nullptr, 20, 20, 420, 260, SWP_NOZORDER | SWP_NOACTIVATE);
        app().SetMainWindow(frame);
        postStep(0);
    };
    app().onAppMessage = [&](WPARAM step, LPARAM) {
        switch (step) {
        case 0: {
            SetForegroundWindow(own);
            tool = new ToolFrameWindow(frame, "Palette", new Palette, false, 0, 0, 460, 40, 160, 100);
            tool->Create();
            tool->ShowWindow(SW_SHOWNOACTIVATE);
            toolFollowsOwner = tool->SendMessage(FrameWindow::kWindowStateMessage, FrameWindow::kQueryState, 0) != 0;
            PostMessageW(desk->Window::GetHandle(), WM_KEYDOWN, VK_F5, 0);  // the accelerator
            postStep(1);
            break;
        }
        case 1: {
            copiesAfterKey = desk->copies;
            HMENU edit = GetSubMenu(GetMenu(own), 1);
            PostMessageW(own, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), MAKELPARAM(1, FALSE));
            postStep(2);
            break;
        }
        case 2: {
            HMENU edit = GetSubMenu(GetMenu(own), 1);
            copyState = GetMenuState(edit, 0, MF_BYPOSITION);
            copyText = itemText(edit, 0);
            HMENU tools = CreateMenu();
            HMENU toolsPopup = CreatePopupMenu();
            AppendMenuW(toolsPopup, MF_STRING, 500, L"&Palette");
            AppendMenuW(tools, MF_POPUP, reinterpret_cast<UINT_PTR>(toolsPopup), L"&Tools");
            MenuDescr child(tools, {0, 1, 0, 0, 0, 0}, &app());
            frame->MergeMenu(child);
            DestroyMenu(tools);
            for (int i = 0; i < GetMenuItemCount(GetMenu(own)); ++i)
                mergedBar.push_back(itemText(GetMenu(own), i));
            RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            RedrawWindow(tool->Window::GetHandle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            postStep(3);
            break;
        }
        case 3:
            // The display is given time to show what was painted. A window's
            // timer: the loop hands messages without a window to the
            // application's table.
            SetTimer(own, 1, 300, &captureLater);
            break;
        case 4: {
            RECT area = windowRect(own);
            RECT toolArea = windowRect(tool->Window::GetHandle());
            UnionRect(&area, &area, &toolArea);
            InflateRect(&area, 10, 10);
            pictureWritten = tyx::testing::ScreenShot(area).Save(picturePath);
            frame->RestoreMenu();
            for (int i = 0; i < GetMenuItemCount(GetMenu(own)); ++i)
                restoredBar.push_back(itemText(GetMenu(own), i));
            PostMessageW(own, WM_CLOSE, 0, 0);
            break;
        }
        }
    };
    EXPECT_EQ(app().Run(), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(toolFollowsOwner);
    EXPECT_EQ(copiesAfterKey, 1);
    EXPECT_FALSE(IsWindow(own));  // closed, the tool frame with it
    EXPECT_EQ(app().GetMainWindow(), nullptr);
    EXPECT_FALSE(copyState & MF_GRAYED);
    EXPECT_TRUE(copyState & MF_CHECKED);  // the accelerator's copy was counted
    EXPECT_EQ(copyText, L"&Copy again\tF5");
    EXPECT_EQ(mergedBar, (std::vector<std::wstring>{L"&File", L"&Tools"}));
    EXPECT_EQ(restoredBar, (std::vector<std::wstring>{L"&File", L"&Edit"}));
    EXPECT_TRUE(pictureWritten);
    std::ifstream picture(picturePath, std::ios::binary | std::ios::ate);
    EXPECT_GT(picture.tellg(), std::streamoff(10000));
}

} // namespace
