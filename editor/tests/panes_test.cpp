// The main view's panes as windows, over the program's own dialog
// templates: the text-output pane appends in order with the edit's line
// breaks, keeps more than an edit's default limit, keeps a user's
// selection and empties; the task-list pane is made over its template with
// its list filling it.

#include "views/OutputDlg.h"
#include "views/ProgressDlg.h"

#include "ApplicationFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::wstring editText(const OutputDlg& pane) {
    HWND edit = pane.GetDlgItem(1062);
    std::wstring text(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    return text;
}

class Panes : public ::testing::Test {
protected:
    Panes() : host(nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300) { host.Create(); }
    tyx::Window host;
};

TEST_F(Panes, OutputAppendsInOrderWithTheEditsLineBreaksAndEmpties) {
    OutputDlg pane(&host);
    pane.AppendText("before the window");  // no window yet: nothing happens
    ASSERT_TRUE(pane.Create());
    pane.AppendText("merging 3 frames\n");
    pane.AppendText("aligned\r\ndone\r");
    pane.AppendText(nullptr);
    EXPECT_EQ(editText(pane), L"merging 3 frames\r\naligned\r\ndone");

    const std::string line(99, 'x');
    for (int i = 0; i < 400; ++i) pane.AppendText((line + "\n").c_str());
    EXPECT_EQ(editText(pane).size(), std::wstring(L"merging 3 frames\r\naligned\r\ndone").size() + 400 * 101);

    pane.Clear();
    EXPECT_EQ(editText(pane), L"");
    pane.Destroy();
}

// Selections past the 16 bits of EM_GETSEL's packed answer come back where
// they were; without one the caret stays at the end.
TEST_F(Panes, OutputKeepsTheUsersSelectionWhileTextArrives) {
    OutputDlg pane(&host);
    ASSERT_TRUE(pane.Create());
    EXPECT_TRUE(pane.IsEmpty());
    const std::string line(999, 'x');
    for (int i = 0; i < 70; ++i) pane.AppendText((line + "\n").c_str());
    EXPECT_FALSE(pane.IsEmpty());
    HWND edit = pane.GetDlgItem(1062);
    auto selection = [edit] {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };
    const struct {
        DWORD start, end;
    } cases[] = {{66000, 69000}, {10, 70000}, {5, 9}};
    for (const auto& c : cases) {
        SendMessageW(edit, EM_SETSEL, c.start, c.end);
        pane.AppendText("one more line\n");
        EXPECT_EQ(selection(), std::make_pair(c.start, c.end)) << c.start;
    }
    const DWORD length = DWORD(GetWindowTextLengthW(edit));
    SendMessageW(edit, EM_SETSEL, length, length);
    pane.AppendText("last");
    EXPECT_EQ(selection(), std::make_pair(length + 4, length + 4));
    pane.Destroy();
}

TEST_F(Panes, TaskListIsMadeOverItsTemplate) {
    ProgressDlg pane(&host);
    ASSERT_TRUE(pane.Create());
    EXPECT_TRUE(GetWindowLongPtrW(pane.GetHandle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetParent(pane.GetHandle()), host.GetHandle());
    ProgressListWindow* list = pane.GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetParent(list->GetHandle()), pane.GetHandle());
    EXPECT_EQ(GetDlgCtrlID(list->GetHandle()), 5009);
    RECT client = tyx::Window::GetClientRect(pane.GetHandle());
    RECT listed = tyx::Window::GetClientRect(list->GetHandle());
    EXPECT_EQ(listed.right, client.right) << "the list fills the pane";
    pane.Destroy();
}

} // namespace

