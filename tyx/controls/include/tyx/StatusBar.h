#pragma once
// StatusBar: a self-painting status bar ("TYX:StatusBar") holding an
// ordered list of panes (StatusPane.h). It lays them out from left to right
// (panes marked kKeepLeft packed at the left, the others pushed to the right
// end, one optional stretching pane filling the gap), draws them into an
// off-screen bitmap and copies that to the screen in one BitBlt, draws a
// size grip at its right end while its parent can be resized, and enables
// the panes' commands at idle time through the application's main window.
// Its window text is the text of the pane with id 0.
//
// Ownership: the bar shares its panes (CountedRef) and owns its font, grip
// and buffer bitmaps and their contexts. Panes made with the bar that
// outlive it are told when it goes. GUI thread only.

#include "tyx/Control.h"
#include "tyx/CountedRef.h"
#include "tyx/StatusPane.h"

#include <vector>

namespace tyx {

class Bitmap;
class Font;
class MemoryDc;

class TYX_API StatusBar : public Control {
    TYX_DISPATCH_CLASS(StatusBar)
public:
    // The private message the bar sends its parent when its height may
    // have changed (after a system colour change): lay out the bars again.
    // WPARAM and LPARAM 0.
    enum : UINT { kRelayoutMessage = 0x7ED3 };
    // Style bit: a size grip at the right end.
    enum : DWORD { kGripStyle = 0x10 };
    enum : int { kMargin = 2, kGap = 2, kGripWidth = 16, kMinimumHeight = 17 };

    // What the layout needs of one pane.
    struct PaneMetrics {
        int width;
        UINT style;
    };

    // style gets WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS and WS_CLIPCHILDREN;
    // the height is at least 17.
    StatusBar(Window* parent, int id, int height, DWORD style, Application* application = nullptr);
    ~StatusBar() override;

    // --- Window's operations -------------------------------------------------------------
    const wchar_t* GetClassName() const override { return L"TYX:StatusBar"; }
    // The font and height, the grip (cleared for good when the parent has
    // no sizing frame or "tyx.no.size.grip" is set), the buffer; 20 by
    // height at 0, 0 until the frame places it.
    void SetupWindow() override;
    // At count 0: a StatusBarEnabler for every pane with a non-zero id to the
    // main window. False.
    bool OnIdle(long count) override;

    // --- Panes --------------------------------------------------------------------------------
    // Takes the pane. True.
    bool AddPane(StatusPane* pane);
    // Shares each pane. True.
    bool AddPanes(const std::vector<CountedRef<StatusPane>>& panes);
    // The first pane with the id; false, and nothing changed, when none has it.
    bool RemovePane(int id);
    // All or nothing: false, and nothing removed, when an id is missing.
    bool RemovePanes(int count, const int* ids);
    void RemoveAllPanes();
    StatusPane* GetPane(int id) const;
    StatusPane* GetPaneAt(size_t index) const;
    // The pane count when no pane has the id.
    size_t GetPaneIndex(int id) const;
    // -1 for an index out of range.
    int GetPaneId(int index) const;
    size_t GetPaneCount() const { return panes_.size(); }
    // The first pane with kStretch; -1 / null when none.
    int GetStretchPaneIndex() const;
    StatusPane* GetStretchPane() const;

    // --- Size and drawing ---------------------------------------------------------------
    int GetHeight() const { return height_; }
    // Any height (no minimum): the bar keeps its left and bottom edge and
    // its width.
    void SetHeight(int height);
    // Every pane into the buffer, then the whole bar invalidated.
    void RedrawAll();
    // One pane into the buffer, then invalidated or copied to the screen
    // at once.
    void RedrawPane(int id, bool invalidateOnly);
    void InvalidatePane(int id) { RedrawPane(id, true); }
    void Relayout();
    // Every layout, drawing and hit of a pane goes through it: a bar that
    // fits its panes otherwise overrides it.
    virtual void ComputePaneRects(std::vector<RECT>& rects, const RECT& client) const;
    void ApplyPaneRects(const std::vector<RECT>& rects, size_t first);
    // The layout of panes in client: margin 2, gap 2, 2 below the top and 1
    // above the bottom; the grip takes 16 pixels at the right and pushes a
    // last stretching pane back to client right - 32.
    static std::vector<RECT> LayoutPanes(const RECT& client, const std::vector<PaneMetrics>& panes, bool grip);
    // The grip style is set and the parent is not maximised.
    bool ShowsGrip() const;
    // The status font; null before the window is set up.
    Font* GetBarFont() const { return font_; }

    // --- Bindings -------------------------------------------------------------------------
    void OnPaint();
    BOOL OnEraseBackground(HDC dc);
    void OnSize(UINT type, SIZE size);
    UINT OnNcHitTest(POINT point);
    // A press on the grip goes to the parent as its bottom-right corner.
    LRESULT OnNcLButtonDown(WPARAM hitTest, LPARAM point);
    String OnGetText();
    LRESULT OnGetTextLength();
    int OnSetText(const char* text);
    void OnSysColorChange();

private:
    friend class StatusPane;

    void UpdateFont();
    void CreateGrip();
    void CreateBuffer();
    void DrawGrip(Dc& dc);
    RECT ClientRect() const;
    // Panes made with this bar; told when the bar goes.
    void Attach(StatusPane* pane);
    void Detach(StatusPane* pane);

    std::vector<CountedRef<StatusPane>> panes_;
    Font* font_ = nullptr;
    Bitmap* gripBitmap_ = nullptr;
    Bitmap* bufferBitmap_ = nullptr;
    MemoryDc* gripDc_ = nullptr;
    MemoryDc* bufferDc_ = nullptr;
    String text_;
    int margin_ = kMargin;
    int height_;
    std::vector<StatusPane*> attached_;
};

} // namespace tyx
