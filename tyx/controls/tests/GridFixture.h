#pragma once
// What the grid tests share: a pane on the host that records the dialog
// focus moves it is asked for, a grid of rows and columns with the texts
// "<row><column>" on it, a listener that writes every callback into one log
// as a line of text, and the keys a user types into the in-place editor,
// each posted and then handled before the next.

#include "ControlsFixture.h"

#include "../../core/tests/Seams.h"

#include "tyx/GridControl.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace tyx::testing {

using Log = std::vector<std::string>;

// Records each callback as "begin r c", "end r c <text>", "changed r c",
// "select r 0|1" or "column c", after its prefix.
class RecordingListener : public GridControlListener {
public:
    RecordingListener(Log& log, std::string prefix = "") : log_(log), prefix_(std::move(prefix)) {}
    void OnEditBegin(GridControl*, GridCellRef, int64_t row, int64_t column) override {
        Add("begin", {row, column});
    }
    void OnEditEnd(GridControl*, GridCellRef cell, int64_t row, int64_t column) override {
        Add("end", {row, column}, cell ? cell->text.CStr() : "(no cell)");
    }
    void OnCellChanged(GridControl*, GridCellRef, int64_t row, int64_t column) override {
        Add("changed", {row, column});
    }
    void OnRowSelected(GridControl*, int64_t row, bool selected) override { Add("select", {row, selected}); }
    void OnColumnClick(GridControl*, int64_t column) override { Add("column", {column}); }

private:
    void Add(const char* event, std::initializer_list<int64_t> numbers, const char* text = nullptr) {
        std::string line = prefix_;
        line += event;
        for (int64_t number : numbers) {
            line += ' ';
            line += std::to_string(number);
        }
        if (text) {
            line += ' ';
            line += text;
        }
        log_.push_back(line);
    }
    Log& log_;
    std::string prefix_;
};

// Orders rows by their cells' numbers, largest first, and counts its calls
// in the int that data points to, when it points to one.
inline int byNumberDescending(const GridCellRef* first, const GridCellRef* second, int64_t, void* data) {
    if (data)
        ++*static_cast<int*>(data);
    return std::stoi((*second)->text.CStr()) - std::stoi((*first)->text.CStr());
}

// Writes the WM_NEXTDLGCTL requests a window receives into the log.
class FocusMoveLog : public MessageListener {
public:
    explicit FocusMoveLog(Log& log) : log_(log) {}
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NEXTDLGCTL)
            log_.push_back(std::string("nextdlgctl ") + std::to_string(wParam) + ' ' + std::to_string(lParam));
    }

private:
    Log& log_;
};

class GridTest : public ControlsTest {
protected:
    enum : int { kGridId = 90 };

    // A grid of the rows and columns (60 pixels wide, titled "A", "B", ...)
    // on a pane of the host that logs its focus moves, with a recording
    // listener; the pane owns the grid.
    GridControl* MakeGrid(int rows, int columns, DWORD style = LVS_REPORT | LVS_EDITLABELS) {
        pane = new Window(host.get(), "pane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 400, 300);
        EXPECT_TRUE(pane->Create());
        pane->SetListener(new FocusMoveLog(log));
        auto* grid = new GridControl(pane, "", style | WS_BORDER, 0, 10, 10, 380, 200, kGridId);
        EXPECT_TRUE(grid->Create());
        for (int c = 0; c < columns; ++c)
            EXPECT_TRUE(grid->AddColumn(std::string(1, char('A' + c)).c_str(), 60));
        for (int r = 0; r < rows; ++r) {
            EXPECT_TRUE(grid->AppendRow(GridRowRef()));
            for (int c = 0; c < columns; ++c)
                grid->SetCellText(r, c, std::to_string(r * 10 + c + 100).substr(1).c_str());
        }
        grid->AddListener(CountedRef<GridControlListener>(new RecordingListener(log)));
        return grid;
    }

    // Handles what is queued, until nothing is.
    void Settle() {
        while (app().PumpMessages()) {
        }
    }

    static HWND EditorOf(GridControl& grid) {
        return reinterpret_cast<HWND>(SendMessageW(grid.GetHandle(), LVM_GETEDITCONTROL, 0, 0));
    }

    // Each key goes to the editor open at the time and is handled before
    // the next: digits and '.' are typed; '\r', '\t' and '\x1b' are Enter,
    // Tab and Esc; '^' is Shift+Tab; 'U' and 'D' press Up and Down.
    void Type(GridControl& grid, const std::string& keys) {
        for (char key : keys) {
            HWND editor = EditorOf(grid);
            ASSERT_NE(editor, nullptr) << "no editor for '" << key << "'";
            if (key == '^') {
                KeysDown shift({VK_SHIFT});
                PostMessageW(editor, WM_CHAR, VK_TAB, 1);
                Settle();
                continue;
            }
            if (key == 'U' || key == 'D')
                PostMessageW(editor, WM_KEYDOWN, key == 'U' ? VK_UP : VK_DOWN, 1);
            else
                PostMessageW(editor, WM_CHAR, WPARAM(static_cast<unsigned char>(key)), 1);
            Settle();
        }
    }

    Window* pane = nullptr;  // the host's child
    Log log;
};

} // namespace tyx::testing
