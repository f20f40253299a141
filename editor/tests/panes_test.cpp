// The main view's panes as windows, over the program's own dialog
// templates: the text-output pane appends in order with the edit's line
// breaks, keeps more than an edit's default limit and empties; the
// task-list pane is made over its template.

#include "views/OutputDlg.h"

#include "ApplicationFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

TEST_F(Panes, TaskListIsMadeOverItsTemplate) {
    ProgressDlg pane(&host);
    ASSERT_TRUE(pane.Create());
    EXPECT_TRUE(GetWindowLongPtrW(pane.GetHandle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetParent(pane.GetHandle()), host.GetHandle());
    pane.Destroy();
}

} // namespace

