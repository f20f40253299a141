#pragma once
// A docking frame for the menu-bar tests: a shown frame window without
// caption (whose caption state the popups keep active) with a focusable pane, a dock manager attached to it whose top
// area hands keyboard messages to the bar, and the bar itself docked at the
// top, laid out across the frame. The frame claims every command, records the menu messages and
// commands it receives and counts the relayout requests; its
// pre-translation asks the manager, as a docking frame's does.
//
// The test menu (its ids name no picture of the framework library):
// 0 "&File" -> {"&Open" 1101, "E&xit" 1102}, 1 "&Edit" -> {"&Copy" 1201},
// 2 "&Help" 1301 (a command, no popup), 3 "&View" -> {"&Bars" 1401}.

#include "ApplicationFixture.h"
#include "DockFakes.h"
#include "PopupFixture.h"

#include "tyx/DockMenu.h"
#include "tyx/DockMenuMDI.h"

#include <memory>
#include <string>
#include <vector>

namespace tyx::testing {

class BarFrame : public FrameWindow {
    TYX_DISPATCH_CLASS(BarFrame)
public:
    BarFrame();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;
    std::vector<MenuMessage> Received(UINT message) const;
    // Every command is the frame's, enabled as it is.
    void ClaimCommand(CommandEnabler*) {}

    DockManager* manager = nullptr;
    Window* pane = nullptr;
    std::vector<MenuMessage> messages;
    int relayouts = 0;
};

// The top area: keyboard messages go to the bar's pre-translation, the
// active child's reports to the bar.
class BarArea : public FakeArea {
public:
    explicit BarArea(std::vector<std::string>* log) : FakeArea("top", log) {}
    bool PreTranslateMessage(const MSG* msg) override { return bar && bar->PreTranslateMessage(msg); }
    void ActiveChildChanged(Window* child, int state) override {
        if (bar)
            bar->ActiveChildChanged(child, state);
    }
    DockMenu* bar = nullptr;
};

HMENU makeBarMenu();

class DockMenuTest : public ApplicationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A bar over the menu, docked at the top of the frame and laid out
    // across it, at the frame's top-left corner.
    DockMenu* MakeBar(HMENU menu, int side = kDockTop);
    // The same for a bar made already.
    DockMenu* Dock(DockMenu* made, int side = kDockTop);
    // The bar laid out again across the frame's width.
    SIZE Relayout();
    // The entry's rectangle on the screen.
    RECT EntryOnScreen(int position) const;
    POINT EntryPoint(int position) const;
    // Dispatches messages (the popups' own loops run inside) until done
    // says so or the watchdog ends the loop.
    void PumpUntil(const std::function<bool()>& done);
    // The submenus whose popups opened, from the frame's WM_INITMENUPOPUP.
    std::vector<HMENU> OpenedMenus() const;

    std::vector<std::string> log;
    std::unique_ptr<BarFrame> frame;
    std::unique_ptr<DockManager> manager;
    BarArea area{&log};
    DockMenu* bar = nullptr;
};

} // namespace tyx::testing
