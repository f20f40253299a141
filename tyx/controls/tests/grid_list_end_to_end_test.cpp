// A form with an exposure grid and a task list, driven by posted messages
// only: a click opens the editor on a cell, typed keys fill it and move on
// over a cell that cannot be edited, Enter in the last cell hands the focus
// to the list, whose current item then follows a key and which scrolls
// with the wheel. Each step is posted when the grid reports the previous
// one, so the run follows the protocol and not the timing. The picture at
// the end is left beside the test as "grid_list_end_to_end.bmp".

#include "GridFixture.h"
#include "ListWindowFixture.h"

#include "tyx/Form.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tyx;
using tyx::testing::itemOf;
using tyx::testing::Log;
using tyx::testing::ControlsTest;
using tyx::testing::TestList;

namespace {

// Records like RecordingListener and runs the step given for an event.
class ScriptedListener : public tyx::testing::RecordingListener {
public:
    using RecordingListener::RecordingListener;
    std::function<void(int64_t, int64_t)> onBegin;
    std::function<void(int64_t, int64_t)> onEnd;
    void OnEditBegin(GridControl* grid, GridCellRef cell, int64_t row, int64_t column) override {
        RecordingListener::OnEditBegin(grid, cell, row, column);
        if (onBegin)
            onBegin(row, column);
    }
    void OnEditEnd(GridControl* grid, GridCellRef cell, int64_t row, int64_t column) override {
        RecordingListener::OnEditEnd(grid, cell, row, column);
        if (onEnd)
            onEnd(row, column);
    }
};

void postKeys(HWND window, const std::wstring& characters) {
    for (wchar_t c : characters)
        PostMessageW(window, WM_CHAR, c, 1);
}

} // namespace

TEST_F(ControlsTest, AGridAndAListInAFormAreDrivenByPostedMessages) {
    tyx::testing::Watchdog watchdog;
    Form form(host.get(), "", WS_CHILD, 0, 0, 0, 440, 320, -1);
    ASSERT_TRUE(form.Create());
    auto* grid = new GridControl(&form, "", LVS_REPORT | LVS_EDITLABELS | WS_TABSTOP | WS_BORDER, 0, 8, 8, 262, 110,
                                 301);
    ASSERT_TRUE(grid->Create());
    auto* list = new TestList(&form, 302);
    ASSERT_TRUE(list->Create());
    MoveWindow(list->GetHandle(), 280, 8, 150, 150, TRUE);

    const char* titles[] = {"Image", "Time", "f/", "ISO"};
    const char* rows[3][4] = {{"a.tif", "1/60", "8", "100"}, {"b.tif", "1/15", "8", "100"}, {"c.tif", "1/4", "8", "100"}};
    for (const char* title : titles)
        ASSERT_TRUE(grid->AddColumn(title, 64));
    for (int r = 0; r < 3; ++r) {
        ASSERT_TRUE(grid->AppendRow(GridRowRef()));
        for (int c = 0; c < 4; ++c) {
            grid->SetCellText(r, c, rows[r][c]);
            grid->GetCell(r, c)->tag = c == 0 ? NumFormatEdit::kAnyText : NumFormatEdit::kDecimal;
        }
    }
    grid->GetCell(2, 2)->value = true;  // the aperture of c.tif is fixed
    for (int i = 0; i < 12; ++i)
        list->AddItem(itemOf(24, 140, i + 1));
    list->SetCurrent(0);

    Log log;
    auto* listener = new ScriptedListener(log);
    grid->AddListener(CountedRef<GridControlListener>(listener));
    HWND focusAtCommit = nullptr;
    listener->onBegin = [&](int64_t row, int64_t column) {
        HWND editor = grid->GetEditor()->GetHandle();
        if (row == 2 && column == 1)
            postKeys(editor, L"2.5\t");
        else if (row == 2 && column == 3)
            postKeys(editor, L"x5\r");  // kept as typed: no decimal, to be marked
    };
    listener->onEnd = [&](int64_t row, int64_t column) {
        if (row == 2 && column == 3) {
            focusAtCommit = GetFocus();
            PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 1, 0);
        }
    };
    app().onAppMessage = [&](WPARAM step, LPARAM) {
        if (step == 1) {
            PostMessageW(list->GetHandle(), WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-WHEEL_DELTA))),
                         MAKELPARAM(300, 40));
            PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 2, 0);
        } else {
            PostQuitMessage(0);
        }
    };

    // The list view waits for the button to come up before it returns.
    RECT cell = grid->GetCellRect(2, 1);
    LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    PostMessageW(grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(grid->GetHandle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(app().MessageLoop(), 0u);

    EXPECT_EQ(log, (Log{"select 2 1", "begin 2 1", "end 2 1 2.5", "changed 2 1", "begin 2 3", "end 2 3 x5",
                        "changed 2 3"}));
    EXPECT_STREQ(grid->GetCell(2, 1)->text.CStr(), "2.5");
    EXPECT_STREQ(grid->GetCell(2, 2)->text.CStr(), "8");
    EXPECT_STREQ(grid->GetCell(2, 3)->text.CStr(), "x5");
    EXPECT_EQ(focusAtCommit, list->GetHandle());  // the commit came with the focus move
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_EQ(list->GetFirstVisible(), 3);
    EXPECT_EQ(GetFocus(), list->GetHandle());

    list->SelectItem(4);
    auto picture = tyx::testing::snapshot(host->GetHandle());
    tyx::testing::writeBmp(*picture, helioscribe::testing::executableDirectory() + "\\grid_list_end_to_end.bmp");
}
