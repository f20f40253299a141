// The main view as the MDI client area of a frame: two clicks on its empty
// area within the double-click time ask the frame for the open dialog, a
// late second click starts over; "ImageTemplate" makes an image document
// with its frame and view inside it; the frame's dock manager gets the two
// panes, and text sent to the view lands in the output pane.

#include "views/HelioscribeView.h"

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"
#include "views/ClickPair.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

#include "ApplicationFixture.h"
#include "views/OutputDlg.h"

#include "tyx/DocManager.h"
#include "tyx/DockManager.h"
#include "tyx/MDIFrame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

DWORD clickTime = 0;
DWORD clickClock() { return clickTime; }

// The frame asked for the open dialog since the last call.
bool openDialogAsked(HWND frame) {
    MSG message;
    bool asked = false;
    while (PeekMessageW(&message, frame, AppFrameMessage::OpenDialog, AppFrameMessage::OpenDialog, PM_REMOVE))
        asked = true;
    return asked;
}

TEST(MainView, TwoClicksOnTheEmptyAreaInTimeAskTheFrameForTheOpenDialog) {
    const ClickPair::Clock previous = ClickPair::SetClock(&clickClock);
    auto* view = new HelioscribeView(nullptr, nullptr);
    tyx::MDIFrame frame("main", nullptr, view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300);
    ASSERT_TRUE(frame.Create());
    HWND area = view->tyx::Window::GetHandle();
    HWND own = frame.tyx::Window::GetHandle();
    ASSERT_EQ(GetParent(area), own);
    auto click = [area](DWORD at) {
        clickTime = at;
        SendMessageW(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    };
    const DWORD limit = GetDoubleClickTime();
    click(1000);
    EXPECT_FALSE(openDialogAsked(own));
    click(1000 + limit);
    EXPECT_TRUE(openDialogAsked(own));
    click(5000);
    click(5001 + limit);  // late: only forgets the first
    click(9000);          // starts a new pair
    EXPECT_FALSE(openDialogAsked(own));
    click(9001);
    EXPECT_TRUE(openDialogAsked(own));
    frame.Destroy();
    ClickPair::SetClock(previous);
}

TEST(MainView, ImageTemplateMakesADocumentInAFrameInsideTheView) {
    auto* view = new HelioscribeView(nullptr, nullptr);
    tyx::MDIFrame frame("main", nullptr, view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 500, 400);
    ASSERT_TRUE(frame.Create());
    // Documents belong to the application's manager.
    tyx::Application* application = tyx::testing::testApplication();
    auto* manager = new tyx::DocManager(application);
    delete application->SetDocManager(manager);
    HelioscribeApp::AddImageTemplate(*manager, view);

    const tyx::DispatchCast made = manager->NewDocument("ImageTemplate", 0, nullptr);
    auto* image = tyx::DispatchCast::To<ImageFrame>(made.frame);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(tyx::DispatchCast::To<ImageDoc>(made.document), nullptr);
    EXPECT_EQ(GetParent(image->tyx::Window::GetHandle()), view->tyx::Window::GetHandle());
    auto* imageView = tyx::DispatchCast::To<ImageView>(image->GetClient());
    ASSERT_NE(imageView, nullptr);
    EXPECT_EQ(imageView->GetDocument(), made.document);
    EXPECT_EQ(view->GetChildCount(), 1);
    // The last view closes and deletes its document (a new one is unsaved
    // and would be asked about first).
    tyx::DispatchCast::To<ImageDoc>(made.document)->SetModified(false);
    view->CloseAllChildren();
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    frame.Destroy();
    delete application->SetDocManager(nullptr);
}

std::wstring outputText(OutputDlg& pane) {
    HWND edit = pane.GetDlgItem(1062);
    std::wstring text(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    return text;
}

TEST(MainView, MakesItsPanesInTheFramesDockingAndWritesTextToTheOutputPane) {
    auto* view = new HelioscribeView(nullptr, nullptr);
    tyx::MDIFrame frame("main", nullptr, view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 500, 400);
    ASSERT_TRUE(frame.Create());
    HWND area = view->tyx::Window::GetHandle();

    SendMessageW(area, AppFrameMessage::CreatePanes, 0, 0);  // no manager: no panes
    EXPECT_EQ(view->GetOutputPane(), nullptr);
    EXPECT_EQ(view->GetTaskPane(), nullptr);

    tyx::DockManager docking(tyx::testing::testApplication(), tyx::kDockAllAreas);
    SendMessageW(area, AppFrameMessage::CreatePanes, 0, reinterpret_cast<LPARAM>(&docking));
    ASSERT_NE(view->GetOutputPane(), nullptr);
    ASSERT_NE(view->GetTaskPane(), nullptr);
    OutputDlg& output = *view->GetOutputPane();
    EXPECT_EQ(output.GetCommandId(), 402);
    EXPECT_EQ(output.tyx::DockControlInterface::GetFlags(), 0x3F7Fu);
    EXPECT_EQ(view->GetTaskPane()->GetCommandId(), 405);
    EXPECT_EQ(GetParent(output.tyx::Window::GetHandle()), frame.tyx::Window::GetHandle());
    MSG placed;
    EXPECT_TRUE(PeekMessageW(&placed, frame.tyx::Window::GetHandle(), AppFrameMessage::PlaceTaskPane,
                             AppFrameMessage::PlaceTaskPane, PM_REMOVE));

    char line[] = "sent on the GUI thread\n";  // wParam 0: the sender's own text
    SendMessageW(area, AppFrameMessage::OutputText, 0, reinterpret_cast<LPARAM>(line));
    char* copy = new char[sizeof "from a worker"];
    std::strcpy(copy, "from a worker");  // wParam 1: freed by the view
    SendMessageW(area, AppFrameMessage::OutputText, 1, reinterpret_cast<LPARAM>(copy));
    EXPECT_EQ(outputText(output), L"sent on the GUI thread\r\nfrom a worker");
    EXPECT_STREQ(line, "sent on the GUI thread\n");
    SendMessageW(area, AppFrameMessage::ClearOutput, 0, 0);
    EXPECT_EQ(outputText(output), L"");
    frame.Destroy();
}

} // namespace
