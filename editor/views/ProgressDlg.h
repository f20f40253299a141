#pragma once
// The dockable task-list pane (dialog 405): one owner-drawn list with a row
// for every running task, the task's text fitted to the row, a segmented
// progress bar and, for a task that can be cancelled, a small cancel
// button; a task once cancelled shows so in its text, without the button. The main frame adds, refreshes and removes the rows as the tasks
// report; the rows read their tasks back while they paint.
//
// The row graphics are built at run time from two pictures of the resource
// module: the row background (only its first column is read; a row is as
// high as the picture) and the cancel button. One set serves every list.
//
// Ownership: the main frame's docking keeps the pane; its owner deletes it.
// The list does not own the tasks. GUI thread only.

#include "views/PaneSize.h"

#include "hssdk/Progress.h"
#include "tyx/DockDialog.h"
#include "tyx/ListWindow.h"

#include <memory>
#include <string>

namespace tyx {
class Font;
}

// The row pictures of the task lists: the two source pictures and the
// three row bitmaps built from them (normal row, grey row, composition
// buffer), each selected into a memory context.
class ProgressListResources {
public:
    // The frame of the progress box inside a row.
    static constexpr int kMarginLeft = 9, kMarginTop = 25, kMarginRight = 32, kMarginBottom = 9;

    // Takes both pictures (either may be null: a plain light row 48 high,
    // a button of nothing).
    ProgressListResources(HBITMAP row, HBITMAP cancel);
    ~ProgressListResources();
    ProgressListResources(const ProgressListResources&) = delete;
    ProgressListResources& operator=(const ProgressListResources&) = delete;

    // The set every list uses: the one installed, else one made on first
    // use from bitmaps 119 and 120 of the current module.
    static std::shared_ptr<ProgressListResources> Shared();
    // Installs a set (null: made again on the next use); returns the one
    // it replaces.
    static std::shared_ptr<ProgressListResources> Install(std::shared_ptr<ProgressListResources> resources);

    // Builds the row bitmaps for a row width: the normal row repeats the
    // background's first column, the grey row its grey value, both get the
    // progress box's frame and a dotted separator at the bottom. Colours
    // are changed per channel, each stopping at 0 and 255.
    void BuildRowBitmaps(int width);

    int RowWidth() const { return rowWidth_; }
    int RowHeight() const { return rowHeight_; }
    SIZE CancelSize() const { return cancelSize_; }
    HDC NormalRow() const { return normal_.dc; }
    HDC GreyRow() const { return grey_.dc; }
    HDC Buffer() const { return buffer_.dc; }
    HDC CancelPicture() const { return cancel_.dc; }

    // The grey of a background colour: v = 0.5141364 r + 0.3238786 g +
    // 0.16036376 b, then (v - 5, v + 5, v + 5), each within 0 to 255.
    static COLORREF GreyOf(COLORREF colour);
    // colour with delta (0x00BBGGRR, each byte a step) added to or taken
    // from every channel, each stopping at 0 and 255.
    static COLORREF Lighter(COLORREF colour, COLORREF delta);
    static COLORREF Darker(COLORREF colour, COLORREF delta);

private:
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
        void Select(HDC screen, HBITMAP picture);
        void Release();
    };
    void FrameRow(HDC row, COLORREF raise);

    Surface row_, cancel_, normal_, grey_, buffer_;
    int rowWidth_ = 0;
    int rowHeight_ = 48;
    SIZE cancelSize_{};
};

// The list of the pane: one row per task (the rows' data are the tasks).
class ProgressListWindow : public tyx::ListWindow {
    TYX_DISPATCH_CLASS(ProgressListWindow)
public:
    ProgressListWindow(tyx::Window* parent, int id, DWORD style);
    ~ProgressListWindow() override;

    // A row for the task at the end.
    void AddTask(hssdk::Progress* task);
    // Repaints the task's row at once; nothing when it has none.
    void RefreshTask(hssdk::Progress* task);
    // False when the task has no row.
    bool RemoveTask(hssdk::Progress* task);

    // The cancel button of a row with rectangle row: bitmap 120's size, 21
    // pixels from the list's right edge, 26 below the row's top.
    RECT GetCancelButtonRect(const RECT& row) const;
    // The text cut from its end and ended in " ..." until its extent is
    // below limit (" ..." alone when nothing fits); as it is when it fits.
    static std::string FitText(const std::string& text, HDC dc, int limit);
    // What a row and the status bar show of a task: its text, marked once
    // the task is cancelled, while its work ends (string IDS_TASK_CANCELLING
    // of the current module).
    static std::string ShownText(hssdk::Progress* task);
    // The number of segments a progress fills in a box of width pixels:
    // one segment every 8 pixels (the last one may be cut), the progress
    // rounded to whole segments.
    static int FilledSegments(float progress, int width);

    const std::shared_ptr<ProgressListResources>& GetResources() const { return resources_; }
    bool IsTracking() const { return tracking_ != 0; }
    bool IsButtonPressed() const { return pressed_ != 0; }

    // --- ListWindow's operations -----------------------------------------------------
    bool PreTranslateMessage(MSG* msg) override;
    void OnMouseMove(POINT point) override;
    void OnMouseLeave() override;
    void PaintItem(int action, tyx::Dc& dc, RECT& rect, tyx::ListItem* item) override;
    void MeasureItem(tyx::ListItem* item) override;
    using tyx::ListWindow::MeasureItem;

    // --- Own bindings -------------------------------------------------------------------
    void OnLeftButtonDown(UINT keys, POINT point);
    void OnLeftButtonUp(UINT keys, POINT point);
    void OnListSize(UINT type, SIZE size);
    BOOL OnListEraseBackground(HDC dc);
    LRESULT OnSetFont(WPARAM font, LPARAM redraw);
    void OnListKillFocus(HWND receiving);
    void OnListSetFocus(HWND losing);

private:
    // Whether the point is on the cancel button of the row of a task that
    // can be cancelled and is not yet.
    bool OnButton(int row, POINT point) const;
    void DrawCancelButton(HDC dc, const RECT& button, bool pressed) const;
    void RepaintRow(int row);

    int tracking_ = 0;
    int pressed_ = 0;
    int trackedRow_ = -1;
    tyx::Font* font_ = nullptr;  // over the handle of WM_SETFONT, not owning it
    std::shared_ptr<ProgressListResources> resources_;
};

class ProgressDlg : public tyx::DockDialog {
    TYX_DISPATCH_CLASS(ProgressDlg)
public:
    // The pane over template 405 of the current module, made later by Create.
    explicit ProgressDlg(tyx::Window* parent);
    ~ProgressDlg() override;

    // The list; null before the window is made.
    ProgressListWindow* GetList() const { return list_; }
    const PaneSizes& GetSizes() const { return sizes_; }

    BOOL OnInitDialog(HWND focus) override;
    void CalcSize(const SIZE* available, SIZE* out, int mode) override;
    void GetSize(RECT* out) const override;
    void SetSize(const SIZE* size, bool show) override;

private:
    tyx::Font* font_;
    ProgressListWindow* list_ = nullptr;  // a child, deleted with the pane
    PaneSizes sizes_;
};
