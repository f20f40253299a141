// Tool frames: their fixed styles and client, the window-state message
// (show without activating, enable, caption state, the query), the caption
// that follows the owner's activation instead of its own, the owner's
// caption kept active while its tool frame is, and tool frames enabled and
// disabled with their owner.
//
// What a caption shows is what default processing was last told with
// WM_NCACTIVATE. Windows stay hidden where the check allows: Wine waits for
// a window manager when a shown captioned window goes, and the test display
// has none.

#include "ApplicationFixture.h"

#include "tyx/ToolFrameWindow.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

constexpr UINT kWindowState = FrameWindow::kWindowStateMessage;

// Remembers the caption state default processing was last asked to show.
template <typename Frame>
class Captioned : public Frame {
public:
    using Frame::Frame;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCACTIVATE)
            caption = wParam ? 1 : 0;
        return Frame::DefWindowProc(message, wParam, lParam);
    }
    int caption = -1;  // never told
};

using OwnerFrame = Captioned<FrameWindow>;
using ToolFrame = Captioned<ToolFrameWindow>;

OwnerFrame* makeOwner(const char* title) {
    return new OwnerFrame(nullptr, title, nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
}

// Owned by owner, which deletes it.
ToolFrame* makeTool(Window* owner, Window* client = nullptr) {
    return new ToolFrame(owner, "tool", client, false, WS_CHILD, WS_EX_CLIENTEDGE, 20, 20, 150, 100);
}

TEST_F(ApplicationTest, ToolFramesHaveFixedStylesAndAClient) {
    std::unique_ptr<OwnerFrame> owner(makeOwner("owner"));
    owner->Create();
    auto* client = new Window(nullptr, "pane", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10);
    ToolFrame* tool = makeTool(owner.get(), client);
    EXPECT_EQ(tool->Attributes().style, DWORD(0x80CC0000));  // whatever was given
    EXPECT_EQ(tool->Attributes().exStyle, DWORD(WS_EX_TOOLWINDOW));
    EXPECT_TRUE(tool->GetFlags() & FrameWindow::kFollowsOwner);
    EXPECT_EQ(tool->GetClient(), client);
    ASSERT_TRUE(tool->Create());
    HWND own = tool->Window::GetHandle();
    EXPECT_EQ(GetWindow(own, GW_OWNER), owner->Window::GetHandle());
    EXPECT_EQ(::GetParent(client->Window::GetHandle()), own);
    EXPECT_EQ(tool->GetParentFrame(), owner.get());
    EXPECT_EQ(FrameWindow::GetTopLevelFrame(tool), owner.get());
}

TEST_F(ApplicationTest, WindowStateMessageSetsTheToolFrame) {
    std::unique_ptr<OwnerFrame> owner(makeOwner("owner"));
    owner->Create();
    ToolFrame* tool = makeTool(owner.get());
    tool->Create();
    HWND own = tool->Window::GetHandle();

    EXPECT_EQ(tool->SendMessage(kWindowState, FrameWindow::kQueryState, 0), 1);
    tool->SendMessage(kWindowState, FrameWindow::kInactiveState, 0);
    EXPECT_EQ(tool->caption, 0);
    tool->SendMessage(kWindowState, FrameWindow::kActiveState, 0);
    EXPECT_EQ(tool->caption, 1);
    EXPECT_TRUE(tool->GetFlags() & FrameWindow::kFollowsOwner);  // kept through the change
    tool->SendMessage(WM_NCACTIVATE, FALSE, 0);  // the system's own activation changes nothing
    EXPECT_EQ(tool->caption, 1);

    tool->SendMessage(kWindowState, FrameWindow::kDisabledState, 0);
    EXPECT_FALSE(IsWindowEnabled(own));
    tool->SendMessage(kWindowState, FrameWindow::kEnabledState, 0);
    EXPECT_TRUE(IsWindowEnabled(own));

    // Without the flag the system handles the caption again.
    tool->ClearFlags(FrameWindow::kFollowsOwner);
    EXPECT_EQ(tool->SendMessage(kWindowState, FrameWindow::kQueryState, 0), 0);
    tool->SendMessage(kWindowState, FrameWindow::kInactiveState, 0);
    EXPECT_EQ(tool->caption, 1);
    tool->SendMessage(WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(tool->caption, 0);

    // Shown without taking the activation.
    tool->SendMessage(kWindowState, FrameWindow::kShowState, 0);
    EXPECT_TRUE(IsWindowVisible(own));
    EXPECT_NE(GetActiveWindow(), own);
}

TEST_F(ApplicationTest, ToolFrameCaptionFollowsItsOwnersActivation) {
    std::unique_ptr<OwnerFrame> owner(makeOwner("owner"));
    owner->Create();
    HWND ownerHandle = owner->Window::GetHandle();
    SetForegroundWindow(ownerHandle);
    if (GetForegroundWindow() != ownerHandle)
        GTEST_SKIP() << "Wine did not make the owner the foreground window";

    // Made while its owner is in front: active without being activated.
    ToolFrame* tool = makeTool(owner.get());
    tool->Create();
    HWND toolHandle = tool->Window::GetHandle();
    EXPECT_NE(GetActiveWindow(), toolHandle);
    EXPECT_EQ(tool->caption, 1);

    // The tool frame active: the owner's caption stays active.
    SetActiveWindow(toolHandle);
    ASSERT_EQ(GetActiveWindow(), toolHandle);
    EXPECT_TRUE(owner->GetFlags() & FrameWindow::kKeepsActive);
    EXPECT_EQ(owner->caption, 1);
    EXPECT_EQ(tool->caption, 1);

    // Another family in front: both inactive.
    std::unique_ptr<OwnerFrame> stranger(makeOwner("stranger"));
    stranger->Create();
    SetActiveWindow(stranger->Window::GetHandle());
    EXPECT_FALSE(owner->GetFlags() & FrameWindow::kKeepsActive);
    EXPECT_EQ(owner->caption, 0);
    EXPECT_EQ(tool->caption, 0);

    // The owner back in front: both active again.
    SetActiveWindow(ownerHandle);
    EXPECT_EQ(owner->caption, 1);
    EXPECT_EQ(tool->caption, 1);

    // A tool frame that does not follow its owner is left to the system
    // from its creation on.
    ToolFrame* plain = makeTool(owner.get());
    plain->ClearFlags(FrameWindow::kFollowsOwner);
    plain->Create();
    EXPECT_EQ(plain->caption, -1);
}

TEST_F(ApplicationTest, ToolFramesAreEnabledAndDisabledWithTheirOwner) {
    std::unique_ptr<OwnerFrame> owner(makeOwner("owner"));
    owner->Create();
    ToolFrame* tool = makeTool(owner.get());
    tool->Create();
    EnableWindow(owner->Window::GetHandle(), FALSE);  // as a modal dialog does
    EXPECT_FALSE(IsWindowEnabled(tool->Window::GetHandle()));
    EnableWindow(owner->Window::GetHandle(), TRUE);
    EXPECT_TRUE(IsWindowEnabled(tool->Window::GetHandle()));
}

} // namespace
