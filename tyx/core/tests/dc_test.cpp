// Device contexts and the GDI object tracker: what is selected is put back
// (checked with GetCurrentObject: Wine defers deleting a selected object and
// reports success), drawing checked pixel for pixel, and each context kind
// gives its handle back the way it got it.

#include "tyx/Dc.h"

#include "GdiFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::TestWindow;

namespace {

// Puts the context wrappers to work on real GDI handles: a test selects through a wrapper, then
// asks the system what the handle holds, so the wrapper's own bookkeeping is not taken at its
// word. The first group destroys objects that are still selected and counts registered contexts;
// the second covers remembered selections, text, lines and fills, partly by comparing pixels on a
// Canvas; the last looks at what a context leaves behind on its handle. Many checks depend on a
// destructor having run, so the inner braces and the order of declarations are part of the tests.
HGDIOBJ current(const Dc& dc, UINT kind) { return GetCurrentObject(dc.GetDc(), kind); }

} // namespace

// --- Tracker ------------------------------------------------------------------

TEST(Tracker, OwnedObjectDestroyedWhileSelectedIsPutBackFirst) {
    // Through the memory context's own slot and through the Dc selection.
    for (bool memorySlot : {true, false}) {
        // A fresh context for each pass, so a bitmap remembered by one way of selecting cannot
        // help the other.
        MemoryDc dc;
        HGDIOBJ initial = current(dc, OBJ_BITMAP);
        auto bitmap = std::make_unique<Bitmap>(4, 4, 32, 1, nullptr, nullptr);
        // Called on dc the name resolves to MemoryDc's member; the reference cast makes the lookup
        // start in Dc.
        if (memorySlot)
            dc.SelectBitmap(*bitmap);
        else
            static_cast<Dc&>(dc).SelectBitmap(*bitmap);
        ASSERT_EQ(current(dc, OBJ_BITMAP), bitmap->GetHandle());
        // Copied out because the wrapper is gone after reset, while the bare value is still needed
        // for the last check.
        HGDIOBJ handle = bitmap->GetHandle();
        EXPECT_NO_THROW(bitmap.reset());
        EXPECT_EQ(current(dc, OBJ_BITMAP), initial) << memorySlot;
        // GetObjectType gives 0 for a handle that is no longer an object, so the bitmap was really
        // deleted and not just taken out of the context.
        EXPECT_EQ(GetObjectType(handle), 0u);
    }

    // One brush sits in two contexts at once: its destruction has to visit both, not stop at the
    // first that holds it.
    Canvas one(2, 2), two(2, 2);
    HGDIOBJ initialBrush = current(one.dc, OBJ_BRUSH);
    ASSERT_EQ(current(two.dc, OBJ_BRUSH), initialBrush);
    auto brush = std::make_unique<Brush>(RGB(255, 0, 0));
    one.dc.SelectBrush(*brush);
    two.dc.SelectBrush(*brush);
    brush.reset();
    EXPECT_EQ(current(one.dc, OBJ_BRUSH), initialBrush);
    EXPECT_EQ(current(two.dc, OBJ_BRUSH), initialBrush);

    // A borrowing wrapper tells nobody.
    Bitmap owner(4, 4, 32, 1, nullptr, nullptr);
    // Declared after owner and so destroyed before it: the context does not outlive the bitmap it
    // holds.
    MemoryDc dc;
    {
        // The 0 makes the wrapper a borrower, so its end leaves the selection as it is and the
        // handle stays owner's.
        Bitmap borrowed(owner.GetBitmap(), 0);
        dc.SelectBitmap(borrowed);
    }
    EXPECT_EQ(current(dc, OBJ_BITMAP), owner.GetHandle());
    dc.RestoreBitmap();
}

TEST(Tracker, RegistrationIsASetAndFailedContextsLeaveNothing) {
    // Counts are compared with this starting value, not with zero, so contexts registered
    // elsewhere do not matter.
    size_t before = registeredDcCount();
    {
        Dc dc(static_cast<HDC>(nullptr));
        EXPECT_EQ(registeredDcCount(), before + 1);
        registerDc(&dc);
        EXPECT_EQ(registeredDcCount(), before + 1);
        // One call undoes two registrations, which a list with duplicates or a counter would not
        // do.
        unregisterDc(&dc);
        EXPECT_EQ(registeredDcCount(), before);
        // Registers the context again, so the destructor at the brace has an entry to remove.
        dc.Init();
        EXPECT_EQ(registeredDcCount(), before + 1);
    }
    EXPECT_EQ(registeredDcCount(), before);

    HWND invalid = reinterpret_cast<HWND>(uintptr_t(0x7ff0));
    try {
        ClientDc dc(invalid);
        ADD_FAILURE() << "no exception";
    } catch (const GdiBase::XGdi& e) {
        EXPECT_STREQ(e.Text(), "GDI failure.");
    }
    // ClientDc's destructor does not run when its constructor throws, so an entry made on the way
    // has to go during unwinding.
    EXPECT_EQ(registeredDcCount(), before);
}

// --- Dc -----------------------------------------------------------------------

namespace {

// Counts the restores that go through the virtual RestoreFont.
class FontCountingDc : public Dc {
public:
    explicit FontCountingDc(HDC dc) : Dc(dc) {}
    // Still forwards to Dc, because the test also checks that the old font really comes back.
    void RestoreFont() override {
        ++fontRestores;
        Dc::RestoreFont();
    }
    int fontRestores = 0;
};

} // namespace

TEST(Dc, SelectionsAreRememberedAndRestored) {
    Canvas canvas(2, 2);
    HGDIOBJ initialBrush = current(canvas.dc, OBJ_BRUSH);
    Brush a(RGB(1, 0, 0)), b(RGB(2, 0, 0));
    EXPECT_EQ(canvas.dc.SelectBrush(a), initialBrush);
    canvas.dc.SelectBrush(b);
    // Only the last displaced brush is remembered: selecting b displaced a, so a comes back and
    // not the initial brush.
    canvas.dc.RestoreBrush();
    EXPECT_EQ(current(canvas.dc, OBJ_BRUSH), a.GetHandle());
    // Goes past the wrapper to take a out of the context, since a is destroyed before canvas.
    SelectObject(canvas.dc.GetDc(), initialBrush);

    HGDIOBJ initialFont = current(canvas.dc, OBJ_FONT);
    HGDIOBJ initialPen = current(canvas.dc, OBJ_PEN);
    Font font("Arial", -10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Font other(font);
    Pen pen(RGB(9, 9, 9), 2, PS_SOLID);
    {
        FontCountingDc dc(canvas.dc.GetDc());
        dc.SelectFont(font);
        dc.SelectPen(pen);
        // The copy is not the object that was selected, so the call must refuse it and leave the
        // font slot alone.
        EXPECT_FALSE(dc.RestoreObject(&other));
        EXPECT_EQ(dc.fontRestores, 0);
        EXPECT_TRUE(dc.RestoreObject(&font));
        EXPECT_EQ(dc.fontRestores, 1);
        EXPECT_EQ(current(dc, OBJ_FONT), initialFont);
        // RestoreObject empties only the slot of the object it was given; the pen stays until the
        // destructor.
        EXPECT_EQ(current(dc, OBJ_PEN), pen.GetHandle());
    }
    // The borrowing context restored its pen and left the handle alive.
    EXPECT_EQ(current(canvas.dc, OBJ_PEN), initialPen);
    EXPECT_EQ(GetObjectType(canvas.dc.GetDc()), DWORD(OBJ_MEMDC));
}

TEST(Dc, TextLengthCountsCharacters) {
    const char* fourCyrillic = "\xD0\x96\xD0\x96\xD0\x96\xD0\x96";  // four two-byte characters
    const char* threeCyrillic = "\xD0\x96\xD0\x96\xD0\x96";
    Canvas full(80, 24), limited(80, 24), three(80, 24);
    full.dc.TextOut(2, 2, fourCyrillic, SIZE_MAX);
    // The limit of 3 means characters, 6 of the 8 bytes. Taken as bytes it would cut the second
    // character in half.
    limited.dc.TextOut(2, 2, fourCyrillic, 3);
    three.dc.TextOut(2, 2, String(threeCyrillic));
    EXPECT_EQ(limited.Pixels(), three.Pixels());
    // Without this, canvases on which nothing was drawn would pass the check above.
    EXPECT_NE(limited.Pixels(), full.Pixels());
    EXPECT_EQ(full.dc.GetTextExtent(fourCyrillic, 3).cx, full.dc.GetTextExtent(threeCyrillic, SIZE_MAX).cx);

    // Failures come back as results: TabbedTextOut still says true.
    Dc none(static_cast<HDC>(nullptr));
    SIZE extent{7, 7};
    EXPECT_TRUE(none.TabbedTextOut(POINT{0, 0}, "a\tb", SIZE_MAX, 0, nullptr, 0, extent));
    SIZE failed = none.GetTextExtent("abc", SIZE_MAX);
    EXPECT_EQ(failed.cx, 0);
    EXPECT_EQ(failed.cy, 0);
}

TEST(Dc, LinesKeepTheirOwnPosition) {
    // With no handle there is no GDI position to ask for, so the values below can only come from
    // the Dc itself; the failed LineTo must not move them.
    Dc none(static_cast<HDC>(nullptr));
    none.MoveTo(3, 4);
    EXPECT_FALSE(none.LineTo(10, 10));
    EXPECT_EQ(none.GetCurrentPosition().x, 3);
    EXPECT_EQ(none.GetCurrentPosition().y, 4);

    Canvas canvas(10, 10);
    Pen red(RGB(255, 0, 0), 1, PS_SOLID);
    canvas.dc.SelectPen(red);
    canvas.dc.MoveTo(1, 5);
    EXPECT_EQ(canvas.Pixel(1, 5), RGB(255, 255, 255));  // moving never draws
    EXPECT_TRUE(canvas.dc.LineTo(6, 5));
    EXPECT_EQ(canvas.dc.GetCurrentPosition().x, 6);
    // Continues from (6, 5), where LineTo ended: down to (6, 8), then left to (2, 8). Pixel (4, 6)
    // lies between the strokes and stays white.
    POINT more[] = {{6, 8}, {2, 8}};
    EXPECT_TRUE(canvas.dc.PolylineTo(more, 2));
    EXPECT_EQ(canvas.dc.GetCurrentPosition().x, 2);
    EXPECT_EQ(canvas.Pixel(3, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(6, 7), RGB(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(4, 8), RGB(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(4, 6), RGB(255, 255, 255));
}

TEST(Dc, FillFrameAndReplaceColorPaintExactly) {
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    Canvas canvas(20, 20);
    HGDIOBJ initialBrush = current(canvas.dc, OBJ_BRUSH);
    Brush brush(red);
    RECT frame{3, 4, 13, 12};
    // The border is 2 wide at the sides and 3 high at top and bottom, which leaves a hole from x
    // 3+2=5 to 13-2=11 and from y 4+3=7 to 12-3=9, right and bottom exclusive.
    canvas.dc.FillFrame(brush, frame, 2, 3);
    EXPECT_EQ(current(canvas.dc, OBJ_BRUSH), initialBrush);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inRect = x >= 3 && x < 13 && y >= 4 && y < 12;
            bool inside = x >= 5 && x < 11 && y >= 7 && y < 9;
            // ASSERT ends the test at the first wrong pixel instead of reporting up to 400 of
            // them.
            ASSERT_EQ(canvas.Pixel(x, y), inRect && !inside ? red : white) << x << "," << y;
        }

    // The area also takes in white pixels, column 2 and the hole's corner (5, 7). They must stay
    // white, as only red is exchanged.
    canvas.dc.ReplaceColor(RECT{2, 4, 6, 8}, red, blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inRect = x >= 3 && x < 13 && y >= 4 && y < 12;
            bool inside = x >= 5 && x < 11 && y >= 7 && y < 9;
            bool replaced = x >= 2 && x < 6 && y >= 4 && y < 8;
            COLORREF expected = inRect && !inside ? (replaced ? blue : red) : white;
            ASSERT_EQ(canvas.Pixel(x, y), expected) << x << "," << y;
        }
}

// --- Context kinds ---------------------------------------------------------------

TEST(Contexts, EachGivesItsHandleBackItsOwnWay) {
    HDC screenHandle;
    {
        ScreenDc screen;
        EXPECT_TRUE(screen.IsValid());
        EXPECT_EQ(screen.GetWindow(), nullptr);
        screenHandle = screen.GetDc();
        DesktopDc desktop;
        EXPECT_EQ(desktop.GetWindow(), GetDesktopWindow());
    }
    EXPECT_FALSE(ReleaseDC(nullptr, screenHandle)) << "already given back";

    // The second argument of CreatedDc decides who owns the handle: with 0 it survives the
    // wrapper, with 1 it is deleted.
    HDC kept = CreateCompatibleDC(nullptr);
    HDC deleted = CreateCompatibleDC(nullptr);
    { CreatedDc dc(kept, 0); }
    { CreatedDc dc(deleted, 1); }
    EXPECT_EQ(GetObjectType(kept), DWORD(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(deleted), 0u);

    // The memory context selects its first bitmap again when it goes.
    HGDIOBJ initial = GetCurrentObject(kept, OBJ_BITMAP);
    Bitmap first(4, 4, 32, 1, nullptr, nullptr), second(4, 4, 32, 1, nullptr, nullptr);
    {
        MemoryDc dc(kept, 0);
        dc.SelectBitmap(first);
        EXPECT_EQ(dc.SelectBitmap(second), first.GetHandle());
        dc.RestoreBitmap();  // the first bitmap was remembered as the displaced one
        EXPECT_EQ(GetCurrentObject(kept, OBJ_BITMAP), first.GetHandle());
        // Puts the initial bitmap in place first, so the next SelectBitmap displaces that one and
        // the destructor has it to put back.
        SelectObject(kept, initial);
        dc.SelectBitmap(second);
    }
    EXPECT_EQ(GetCurrentObject(kept, OBJ_BITMAP), initial);

    {
        MemoryDc dc(kept, 0);
        dc.SelectBitmap(first);
        dc.RestoreBitmap();
        // Selected behind the wrapper's back: a second restore that still remembered the initial
        // bitmap would push this one out.
        SelectObject(kept, second.GetHandle());
        dc.RestoreBitmap();  // nothing remembered any more
        EXPECT_EQ(GetCurrentObject(kept, OBJ_BITMAP), second.GetHandle());
        SelectObject(kept, initial);
    }
    DeleteDC(kept);

    Ic information("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_GT(information.GetDeviceCaps(BITSPIXEL), 0);
}

TEST(Contexts, WindowContextsRestoreBeforeTheyGiveBack) {
    TestWindow window;
    HDC own = GetDC(window.window);  // CS_OWNDC: one context for the window's life
    ReleaseDC(window.window, own);
    HGDIOBJ initialPen = GetCurrentObject(own, OBJ_PEN);
    HGDIOBJ initialFont = GetCurrentObject(own, OBJ_FONT);
    Pen pen(RGB(0, 255, 0), 3, PS_SOLID);
    Font font("Arial", -11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    {
        ClientDc dc(window.window);
        EXPECT_EQ(dc.GetDc(), own);
        dc.SelectPen(pen);
    }
    // An own context keeps its selections across ReleaseDC, so a pen left behind would show up
    // here.
    EXPECT_EQ(GetCurrentObject(own, OBJ_PEN), initialPen);

    int paints = 0;
    window.onPaint = [&](HWND hwnd) {
        ++paints;
        PaintDc dc(hwnd);
        EXPECT_EQ(dc.GetDc(), own);
        dc.SelectPen(pen);
        dc.SelectFont(font);
        EXPECT_EQ(GetCurrentObject(own, OBJ_FONT), font.GetHandle());
    };
    ShowWindow(window.window, SW_SHOWNOACTIVATE);
    InvalidateRect(window.window, nullptr, TRUE);
    // Sends WM_PAINT straight to the window, so onPaint has run by the time this returns and no
    // message loop is needed.
    UpdateWindow(window.window);
    EXPECT_GE(paints, 1);
    // An empty update region shows that the paint context validated the window; otherwise WM_PAINT
    // would keep coming.
    EXPECT_FALSE(GetUpdateRect(window.window, nullptr, FALSE));
    EXPECT_EQ(GetCurrentObject(own, OBJ_PEN), initialPen);
    EXPECT_EQ(GetCurrentObject(own, OBJ_FONT), initialFont);
}
