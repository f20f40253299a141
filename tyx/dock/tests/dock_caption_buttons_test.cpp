// The decoration geometry of docked wrappers as a table of sides and
// capabilities, and the caption buttons and gripper read back from the
// pixels they paint into a memory bitmap.

#include "ApplicationFixture.h"
#include "PaneFixtures.h"

#include "tyx/Dc.h"
#include "tyx/DockButton.h"
#include "tyx/Gdi.h"
#include "tyx/Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tyx;
using namespace tyx::testing::paneFlags;
using tyx::testing::ApplicationTest;
using tyx::testing::ScriptedDockable;

namespace {

using Geometry = DockWrapperGeometry;

// The full set makes a decoration that ignores its flag show up, because a row with fewer flags
// must give other numbers for the same side.
constexpr unsigned kAll = kGrip | kClose | kExpand | kFrameSizing;

// Win32 declares no equality for these structs. The operators sit in an unnamed namespace, where
// lookup from inside EXPECT_EQ does not find them, so the checks below compare within EXPECT_TRUE.
bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
bool operator==(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// One row of the table: side, flags and window are the input, and the other fields are the
// expected results. Fields are filled by position, so their order must match the rows.
struct GeometryCase {
    int side;
    unsigned flags;
    SIZE window;
    int extraWidth, extraHeight;
    POINT offset;
    int least;  // the strip dimension of the minimum size
    POINT close, expand, gripper;
    SIZE gripperSize;
    POINT sizeBar;
    SIZE sizeBarSize;
};

// Row 1 shows how the numbers hang together: buttons step 14 pixels down the strip, from 3 to 17,
// and the gripper starts at 31. The size bar takes the last 7 of the 80 rows and starts at 73. In
// the row with the grip alone the missing buttons take no room, so close, expand and gripper all
// start at (2, 3).
TEST(DockWrapperGeometryTest, EveryNumberFollowsSideAndCapabilities) {
    const GeometryCase cases[] = {
        {kDockTop, kAll, {100, 80}, 19, 13, {16, 3}, 16, {2, 3}, {2, 17}, {2, 31}, {7, 39}, {0, 73}, {100, 7}},
        {kDockBottom, kAll, {100, 80}, 19, 13, {16, 9}, 16, {2, 9}, {2, 23}, {2, 37}, {7, 38}, {0, 0}, {100, 7}},
        {kDockLeft, kAll, {80, 100}, 13, 19, {3, 16}, 16, {59, 2}, {45, 2}, {3, 2}, {39, 7}, {73, 0}, {7, 100}},
        {kDockRight, kAll, {80, 100}, 13, 19, {9, 16}, 16, {64, 2}, {50, 2}, {9, 2}, {37, 7}, {0, 0}, {7, 100}},
        {kDockTop, kGrip, {100, 37}, 14, 6, {11, 3}, 11, {2, 3}, {2, 3}, {2, 3}, {7, 30}, {0, 30}, {100, 7}},
        {kDockLeft, kGrip | kClose, {80, 100}, 6, 19, {3, 16}, 16, {65, 2}, {51, 2}, {3, 2}, {59, 7}, {73, 0}, {7, 100}},
        {kDockBottom, 0, {100, 80}, 6, 6, {3, 3}, 4, {2, 3}, {2, 3}, {2, 3}, {7, 73}, {0, 0}, {100, 7}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side << " flags 0x" << std::hex << c.flags);
        EXPECT_EQ(Geometry::ExtraWidth(c.flags, c.side), c.extraWidth);
        EXPECT_EQ(Geometry::ExtraHeight(c.flags, c.side), c.extraHeight);
        EXPECT_TRUE(Geometry::ClientOffset(c.side, c.flags) == c.offset);
        // At the top or bottom the strip is a column and its depth is a width; at the left or
        // right it is a height. The other dimension of the minimum size is not checked.
        SIZE least = Geometry::MinimumSize(c.side, c.flags, c.window.cy);
        EXPECT_EQ(DockControlInterface::IsHorizontalSide(c.side) ? least.cx : least.cy, c.least);
        EXPECT_TRUE(Geometry::CloseButtonOrigin(c.side, c.flags, c.window) == c.close);
        EXPECT_TRUE(Geometry::ExpandButtonOrigin(c.side, c.flags, c.window) == c.expand);
        EXPECT_TRUE(Geometry::GripperOrigin(c.side, c.flags) == c.gripper);
        EXPECT_TRUE(Geometry::GripperSize(c.side, c.flags, c.window) == c.gripperSize);
        // These two take no flags, so even the rows without kFrameSizing expect a bar of 7 pixels.
        EXPECT_TRUE(Geometry::SizeBarOrigin(c.side, c.window) == c.sizeBar);
        EXPECT_TRUE(Geometry::SizeBarSize(c.side, c.window) == c.sizeBarSize);
    }
    // Floating: one pixel each way, the dockable at the corner; the drag's
    // candidate sizes pass side sets.
    EXPECT_EQ(Geometry::ExtraWidth(kAll, kDockFloating), 1);
    EXPECT_EQ(Geometry::ExtraHeight(kAll, kDockFloating), 1);
    EXPECT_TRUE(Geometry::ClientOffset(kDockFloating, kAll) == (POINT{0, 0}));
    // The set 9 gives the width of a top or bottom dock with the same flags, and the set 6 that of
    // a left or right one.
    EXPECT_EQ(Geometry::ExtraWidth(kAll, 9), 19);
    EXPECT_EQ(Geometry::ExtraWidth(kAll, 6), 13);
    // Seven dots, 4 pixels apart from 3 on, start at 3, 7 and so on up to 27. An eighth would
    // start at 31, past the end of the 30 pixels.
    EXPECT_EQ(Geometry::DotCount(30), 7);
    EXPECT_EQ(Geometry::FirstDot(30), 3);
}

// A 24-bit memory bitmap the painters draw into, filled with a colour.
class Canvas {
public:
    // Sets up a memory DC with the bitmap selected, so painters run without a window. At 24 bits a
    // pixel reads back as exactly the colour that was written, which the equality checks rely on.
    Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes the rows run from the top down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        // The DC's first bitmap is kept because it has to go back in before the new one can be
        // deleted.
        previous_ = SelectObject(dc_, bitmap_);
        Fill(fill);
        // Later calls of Fill change the pixels but leave this background colour as it is.
        SetBkColor(dc_, fill);
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a DC.
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    void Fill(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    HDC Dc() const { return dc_; }
    // A point outside the bitmap reads as CLR_INVALID, which would satisfy any EXPECT_NE, so keep
    // coordinates within the size of the canvas.
    COLORREF At(int x, int y) const {
        GdiFlush();
        return GetPixel(dc_, x, y);
    }
    // Walks the full height, so border pixels at the top and bottom of the column count too.
    int CountInColumn(int x, COLORREF colour) const {
        int count = 0;
        for (int y = 0; y < height_; ++y)
            count += At(x, y) == colour;
        return count;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    // Set by CreateDIBSection. The memory belongs to the bitmap and goes with it, so it is not
    // freed separately.
    void* bits_ = nullptr;
};

// Builds by hand what WM_DRAWITEM would carry, so a button can paint without having a window. In
// the 12 x 12 rectangle a 9 x 9 picture at (1, 1) covers pixels 1 to 9 and still fits when moved
// by one, which leaves the edge pixels 0 and 11 to the frame.
DRAWITEMSTRUCT drawItem(HDC dc, bool pressed, HWND window = nullptr) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 32466;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = pressed ? ODS_SELECTED : 0;
    item.hwndItem = window;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 12, 12};
    return item;
}

// Fixed colours, independent of the system's colour scheme; a pixel that still reads kFace after a
// paint was left alone.
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kFace = RGB(192, 192, 192);

// A drawing object that records what it was asked to draw and draws nothing.
class RecordingUI : public TyxUI {
public:
    void Draw(TyxUIDrawRequest& request, int argument) override {
        ++calls;
        // Keeps the UIDrawInfo part of the request. Its pointers are copied as pointers, which
        // lets the test compare the rectangle by address.
        last = request;
        lastArgument = argument;
        // The handle is read during the call, so the test need not touch the request's dc object
        // afterwards.
        lastHdc = request.dc ? request.dc->GetDc() : nullptr;
    }
    int calls = 0;
    UIDrawInfo last{};
    // Starts at -1 so that the expected 0 can only come from a call.
    int lastArgument = -1;
    HDC lastHdc = nullptr;
};

class DockCaptionButtonTest : public ApplicationTest {};

TEST_F(DockCaptionButtonTest, CloseButtonPicturesAndTheRegisteredPainter) {
    // Ids below 1 take the library's cross and read back -1.
    for (int id : {0, -5}) {
        DockCloseButton button(nullptr, DockControlWrapper::kCloseId, nullptr, id);
        EXPECT_EQ(button.GetBitmapId(), -1) << id;
        ASSERT_NE(button.GetBitmap()->GetBitmap(), nullptr) << id;
        EXPECT_EQ(button.GetBitmap()->GetWidth(), 9);
        EXPECT_EQ(button.GetBitmap()->GetHeight(), 9);
    }
    ScriptedDockable pane(kClose);
    DockCloseButton builtIn(nullptr, DockControlWrapper::kCloseId, &pane, -1);
    DockCloseButton orphan(nullptr, DockControlWrapper::kCloseId, nullptr, -1);
    // Picture 120 of the program's own module (the library has none).
    DockCloseButton own(nullptr, 77, nullptr, 120, &app());
    EXPECT_EQ(own.GetBitmapId(), 120);
    ASSERT_NE(own.GetBitmap()->GetBitmap(), nullptr);
    EXPECT_EQ(own.GetBitmap()->GetWidth(), 9);
    // Shows that the picture above came from the module passed in and not from the library.
    EXPECT_EQ(HBITMAP(Module::LibraryModule()->LoadBitmap(MAKEINTRESOURCEW(120))), nullptr);

    // Built-in painting: the cross in black at (1, 1), one pixel further
    // right and down when pressed; grayed without a dockable.
    Canvas canvas(12, 12, kFace);
    DRAWITEMSTRUCT released = drawItem(canvas.Dc(), false);
    builtIn.DrawItem(&released);
    EXPECT_EQ(canvas.At(2, 2), kBlack);
    EXPECT_EQ(canvas.At(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.At(11, 11), kBlack);
    // Wiping the canvas keeps the released picture from satisfying the checks of the pressed one.
    canvas.Fill(kFace);
    DRAWITEMSTRUCT pressed = drawItem(canvas.Dc(), true);
    builtIn.DrawItem(&pressed);
    // The same picture pixel, (1, 1), is read at (2, 2) when released and at (3, 3) when pressed.
    // The edge colours at the two corners swap as well.
    EXPECT_EQ(canvas.At(3, 3), kBlack);
    EXPECT_NE(canvas.At(2, 2), kBlack);
    EXPECT_EQ(canvas.At(0, 0), kBlack);
    EXPECT_EQ(canvas.At(11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
    canvas.Fill(kFace);
    orphan.DrawItem(&released);
    EXPECT_NE(canvas.At(2, 2), kBlack);
    EXPECT_EQ(canvas.At(2, 2), GetSysColor(COLOR_BTNSHADOW));

    // Registered after the buttons exist: it alone paints, from the next paint on.
    RecordingUI painter;
    // The registry holds a pointer to this local, so it must be removed before the test returns.
    // The checks up to that point are EXPECTs, since a failing ASSERT would return early and skip
    // the removal.
    ASSERT_TRUE(UIRegistry::Instance()->Add("dock.close.button", &painter));
    // A colour that the built-in painting does not use, so both the cross and the frame would show
    // if they were still drawn.
    canvas.Fill(RGB(10, 20, 30));
    // The window handle is made up; it is passed through and compared, nothing more.
    DRAWITEMSTRUCT item = drawItem(canvas.Dc(), true, HWND(0x1234));
    builtIn.DrawItem(&item);
    EXPECT_EQ(painter.calls, 1);
    EXPECT_EQ(canvas.At(3, 3), RGB(10, 20, 30));
    EXPECT_EQ(canvas.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(painter.last.action, UINT(ODA_DRAWENTIRE));
    EXPECT_EQ(painter.last.state, UINT(ODS_SELECTED));
    EXPECT_EQ(painter.last.controlType, UINT(ODT_BUTTON));
    EXPECT_EQ(painter.last.controlId, 32466u);
    EXPECT_EQ(painter.last.window, HWND(0x1234));
    EXPECT_EQ(painter.last.rect, &item.rcItem);
    EXPECT_EQ(painter.lastHdc, canvas.Dc());
    EXPECT_EQ(painter.last.reserved, nullptr);
    EXPECT_EQ(painter.last.bitmap, nullptr);  // the built-in cross is not handed over
    EXPECT_EQ(painter.last.background, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(painter.lastArgument, 0);
    // A button with a picture of its own hands that picture over.
    own.DrawItem(&item);
    EXPECT_EQ(painter.calls, 2);
    EXPECT_EQ(painter.last.bitmap, own.GetBitmap());
    EXPECT_NE(painter.last.bitmap->GetBitmap(), nullptr);
    UIRegistry::Instance()->Remove("dock.close.button");
}

TEST_F(DockCaptionButtonTest, ExpandArrowFollowsSideStateAndPress) {
    // Tips of the arrows inside the 9 x 9 pictures.
    const POINT up{4, 2}, down{4, 6}, right{6, 4}, left{2, 4};
    // The second point is the tip of the opposite arrow. It must not be black, so an arrow
    // pointing the wrong way fails even if the two pictures overlap.
    struct Case {
        int side;
        int expanded;
        bool pressed;
        POINT tip, other;
    };
    // Arrows run along the x axis for top and bottom and along the y axis for left and right, and
    // the expanded state reverses them. The last row repeats the first one pressed.
    const Case cases[] = {
        {kDockTop, 1, false, left, right},   {kDockTop, 0, false, right, left},
        {kDockBottom, 1, false, left, right}, {kDockLeft, 1, false, up, down},
        {kDockRight, 0, false, down, up},     {kDockTop, 1, true, left, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side << " expanded " << c.expanded << " pressed " << c.pressed);
        ScriptedDockable pane(kExpand);
        pane.SetSide(c.side);
        pane.SetExpanded(c.expanded);
        DockExpandButton button(nullptr, DockControlWrapper::kExpandId, &pane);
        Canvas canvas(12, 12, kFace);
        DRAWITEMSTRUCT item = drawItem(canvas.Dc(), c.pressed);
        button.DrawItem(&item);
        // Pressing moves this arrow to the right only, unlike the cross, which also moves down.
        // The left tip (2, 4) is at (3, 5) when released and at (4, 5) when pressed.
        int d = c.pressed ? 2 : 1;
        EXPECT_EQ(canvas.At(d + c.tip.x, 1 + c.tip.y), kBlack);
        EXPECT_NE(canvas.At(d + c.other.x, 1 + c.other.y), kBlack);
    }
    // Without a dockable the button has no picture and paints its frame only.
    DockExpandButton lone(nullptr, DockControlWrapper::kExpandId, nullptr);
    EXPECT_EQ(lone.GetCurrentBitmap(), nullptr);
    Canvas canvas(12, 12, kFace);
    DRAWITEMSTRUCT item = drawItem(canvas.Dc(), false);
    lone.DrawItem(&item);
    EXPECT_EQ(canvas.At(11, 11), kBlack);
    // This is where the tip of a left arrow would be.
    EXPECT_EQ(canvas.At(1 + left.x, 1 + left.y), kFace);
}

TEST_F(DockCaptionButtonTest, GripperOfThirtyPixelsHasSevenDotsFromThreeIn) {
    ScriptedDockable pane(kGrip);
    pane.SetSide(kDockTop);
    DockControlWrapper wrapper(nullptr, &pane);
    // Height 37: a gripper of 37 - 7 = 30 pixels from (2, 3).
    Canvas canvas(20, 37, kFace);
    Dc dc(canvas.Dc());
    // The wrapper has no window here; the rectangle passed in stands for the window's size.
    wrapper.Draw(dc, RECT{0, 0, 20, 37});
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Shadow squares at x 5..6 from y 3 + 3 = 6, every 4 pixels: 7 dots of
    // two rows, and the bottom border's pixel.
    EXPECT_EQ(canvas.CountInColumn(5, shadow), 15);
    EXPECT_EQ(canvas.At(5, 6), shadow);
    // One pixel above the first dot, which pins down where the row of dots starts.
    EXPECT_EQ(canvas.At(5, 5), kFace);
    // The seventh dot starts at 6 + 6 * 4 = 30. An eighth would start at 34, which must still be
    // blank.
    EXPECT_EQ(canvas.At(5, 30), shadow);
    EXPECT_EQ(canvas.At(5, 34), kFace);
    // The highlight shows below and right of each shadow square.
    EXPECT_EQ(canvas.At(7, 8), light);
    // Border: highlight on top and left, shadow on right and bottom.
    EXPECT_EQ(canvas.At(0, 10), light);
    EXPECT_EQ(canvas.At(10, 0), light);
    EXPECT_EQ(canvas.At(19, 10), shadow);
    EXPECT_EQ(canvas.At(10, 36), shadow);
}

TEST_F(DockCaptionButtonTest, TheTitleOfAPaneDockedAtTheLeftOrRightStandsInItsStrip) {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    struct Case {
        int side;
        const char* title;
        bool drawn;
    } cases[] = {
        {kDockRight, "Task list", true},
        {kDockLeft, "Task list", true},
        {kDockRight, "", false},
        {kDockTop, "Task list", false},  // a column strip has no title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << c.side << " title \"" << c.title << "\"");
        ScriptedDockable pane(kGrip | kClose);
        pane.SetSide(c.side);
        pane.SetTitle(String(c.title));
        DockControlWrapper wrapper(nullptr, &pane);
        const SIZE window{160, 80};
        Canvas canvas(window.cx, window.cy, kFace);
        Dc dc(canvas.Dc());
        wrapper.Draw(dc, RECT{0, 0, window.cx, window.cy});
        // The same rows are scanned for each case, so the pane at the top is searched where a
        // title would stand if it were wrongly drawn.
        const RECT strip{0, 0, window.cx, Geometry::StripDepth(kGrip | kClose)};
        // Counts pixels of exactly the text colour and keeps the rightmost column that has one.
        // The cases without a title expect zero, so nothing else painted in these rows may use
        // that colour.
        int inked = 0, last = -1;
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.right; ++x)
                if (canvas.At(x, y) == text) {
                    ++inked;
                    last = std::max(last, x);
                }
        if (!c.drawn) {
            EXPECT_EQ(inked, 0);
            continue;
        }
        const RECT title = DockControlWrapper::TitleRect(c.side, kGrip | kClose, window);
        // A threshold and not an exact count, because the number of inked pixels depends on the
        // font and its smoothing.
        EXPECT_GT(inked, 20) << "no text in the strip";
        EXPECT_LT(last, title.right);
        EXPECT_GE(last, title.left);
        // The gripper's dots go on after the text.
        const POINT grip = Geometry::GripperOrigin(c.side, kGrip | kClose);
        int dots = 0;
        // Starts 6 pixels past the last ink to stay clear of the final letter. The dots' shadow
        // lies 3 and 4 pixels into the gripper's thickness, as in the test of thirty pixels, so a
        // row 4 below its origin crosses them.
        for (int x = last + 6; x < title.right; ++x) dots += canvas.At(x, grip.y + 4) == shadow;
        EXPECT_GT(dots, 0);
    }
}

} // namespace
