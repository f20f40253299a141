// Tool tips: tools added, read, retitled and removed through the 72-byte
// records, and a dialog tool tip relaying, from the thread's message
// listeners, exactly the mouse moves, presses and releases of the owner's
// descendants.

#include "BarsFixture.h"

#include "tyx/ToolTip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tyx;
using tyx::testing::ControlsTest;

namespace {

using ToolTipTest = ControlsTest;

// The messages relayed to a tool tip, copied as they arrive.
class RelayLog : public MessageListener {
public:
    explicit RelayLog(std::vector<MSG>& relayed) : relayed_(relayed) {}
    void OnMessage(UINT message, WPARAM, LPARAM lParam) override {
        if (message == TTM_RELAYEVENT && lParam)
            relayed_.push_back(*reinterpret_cast<const MSG*>(lParam));
    }

private:
    std::vector<MSG>& relayed_;
};

TTTOOLINFOW windowTool(HWND owner, HWND tool, const wchar_t* text) {
    TTTOOLINFOW record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = ToolTip::kToolInfoSize;
    record.uFlags = TTF_IDISHWND;
    record.hwnd = owner;
    record.uId = reinterpret_cast<UINT_PTR>(tool);
    record.lpszText = const_cast<wchar_t*>(text);
    return record;
}

std::wstring tipText(ToolTip& tip, Window* owner, HWND tool) {
    wchar_t buffer[80] = L"untouched";
    TTTOOLINFOW record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = ToolTip::kToolInfoSize;
    record.lpszText = buffer;
    tip.GetText(owner, tool, &record);
    return buffer;
}

TEST_F(ToolTipTest, ToolsAreAddedReadRetitledAndRemoved) {
    auto* owner = new Window(host.get(), "owner", WS_CHILD | WS_VISIBLE, 0, 10, 10, 200, 100);
    ASSERT_TRUE(owner->Create());
    auto* control = new Window(owner, "control", WS_CHILD | WS_VISIBLE, 0, 20, 20, 60, 30);
    ASSERT_TRUE(control->Create());
    auto* tip = new ToolTip(host.get());
    ASSERT_TRUE(tip->Create());
    EXPECT_EQ(GetWindow(tip->GetHandle(), GW_OWNER), GetAncestor(host->GetHandle(), GA_ROOT));  // a pop-up: owned by the top level
    EXPECT_EQ(SendMessageW(tip->GetHandle(), TTM_GETTIPBKCOLOR, 0, 0), LRESULT(GetSysColor(COLOR_INFOBK)));
    EXPECT_EQ(SendMessageW(tip->GetHandle(), TTM_GETTIPTEXTCOLOR, 0, 0), LRESULT(GetSysColor(COLOR_INFOTEXT)));

    TTTOOLINFOW tool = windowTool(owner->GetHandle(), control->GetHandle(), const_cast<wchar_t*>(L"Exposure"));
    ASSERT_TRUE(tip->AddTool(&tool));
    EXPECT_EQ(SendMessageW(tip->GetHandle(), TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(tipText(*tip, owner, control->GetHandle()), L"Exposure");

    tip->UpdateTipText(owner, control->GetHandle(), "Gamma \xce\xb3");
    EXPECT_EQ(tipText(*tip, owner, control->GetHandle()), L"Gamma \u03b3");
    tip->UpdateTipText(owner, control->GetHandle(), nullptr);
    EXPECT_EQ(tipText(*tip, owner, control->GetHandle()), L"");

    TTTOOLINFOW found;
    std::memset(&found, 0xAB, sizeof found);
    EXPECT_FALSE(tip->HitTest(owner->GetHandle(), POINT{5, 5}, &found));
    EXPECT_EQ(found.cbSize, 0xABABABABu);  // untouched
    ASSERT_TRUE(tip->HitTest(control->GetHandle(), POINT{5, 5}, &found));
    EXPECT_EQ(found.cbSize, ToolTip::kToolInfoSize);
    EXPECT_EQ(found.uId, reinterpret_cast<UINT_PTR>(control->GetHandle()));

    tip->DelTool(control);
    EXPECT_EQ(SendMessageW(tip->GetHandle(), TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The owner's children and grandchildren are relayed, the owner itself and
// windows outside it are not; double clicks and other messages are not.
TEST_F(ToolTipTest, ADialogToolTipRelaysTheMouseOfTheOwnersDescendants) {
    auto* owner = new Window(host.get(), "owner", WS_CHILD | WS_VISIBLE, 0, 0, 0, 200, 100);
    ASSERT_TRUE(owner->Create());
    auto* child = new Window(owner, "child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 50);
    ASSERT_TRUE(child->Create());
    auto* grandchild = new Window(child, "grandchild", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, 20);
    ASSERT_TRUE(grandchild->Create());
    auto* outside = new Window(host.get(), "outside", WS_CHILD | WS_VISIBLE, 0, 210, 0, 50, 20);
    ASSERT_TRUE(outside->Create());

    auto* tip = new DialogToolTip(owner);
    EXPECT_EQ(DispatchCast::To<ToolTip>(tip), tip);
    MSG early{child->GetHandle(), WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    std::vector<MSG> relayed;
    EXPECT_EQ(tip->RelayMessage(HC_ACTION, PM_REMOVE, &early), 0);  // no window yet: nothing to relay to
    ASSERT_TRUE(tip->Create());
    tip->SetListener(new RelayLog(relayed));

    struct Case {
        Window* target;
        UINT message;
        bool relay;
    };
    const Case cases[] = {
        {child, WM_MOUSEMOVE, true},       {child, WM_LBUTTONDOWN, true},      {grandchild, WM_LBUTTONUP, true},
        {grandchild, WM_RBUTTONDOWN, true}, {child, WM_RBUTTONUP, true},       {child, WM_LBUTTONDBLCLK, false},
        {child, WM_RBUTTONDBLCLK, false},  {child, WM_KEYDOWN, false},        {owner, WM_LBUTTONDOWN, false},
        {outside, WM_LBUTTONDOWN, false},  {host.get(), WM_MOUSEMOVE, false},
    };
    std::vector<std::pair<HWND, UINT>> expected;
    for (const Case& c : cases) {
        PostMessageW(c.target->GetHandle(), c.message, 0, MAKELPARAM(3, 4));
        if (c.relay)
            expected.emplace_back(c.target->GetHandle(), c.message);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);

    std::vector<std::pair<HWND, UINT>> seen;
    for (const MSG& copy : relayed) {
        // The system's own mouse move, made when windows appear under the
        // pointer, may come among the posted ones; it is relayed as well.
        if (copy.message == WM_MOUSEMOVE && copy.lParam != MAKELPARAM(3, 4)) continue;
        seen.emplace_back(copy.hwnd, copy.message);
        EXPECT_EQ(copy.lParam, MAKELPARAM(3, 4));
        EXPECT_EQ(copy.time, 0u);
    }
    EXPECT_EQ(seen, expected);

    // Deleted, it leaves the thread's listeners: the next message finds no
    // tool tip to relay to.
    delete tip;
    PostMessageW(child->GetHandle(), WM_MOUSEMOVE, 0, 0);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

} // namespace
