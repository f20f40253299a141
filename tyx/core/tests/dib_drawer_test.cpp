// The DrawDib drawer: one binding of msvfw32 for the process with a handle
// per drawer, a missing library (null handle, every call 0), and the
// arguments that reach DrawDibDraw through a recording function table.

#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"

#include "DrawDibRecorder.h"
#include "GdiFixture.h"

#include <gtest/gtest.h>

using namespace tyx;
using tyx::testing::Recorded;
using tyx::testing::recorded;
using tyx::testing::recordingFunctions;

TEST(DibDrawer, OneProcessBindingAndAHandlePerDrawer) {
    const DrawDibLibrary* bound = nullptr;
    {
        DibDrawer first;
        DibDrawer second;
        EXPECT_NE(first.GetHandle(), nullptr);
        EXPECT_NE(second.GetHandle(), nullptr);
        EXPECT_NE(first.GetHandle(), second.GetHandle());
        // Keeping the address past the scope lets the later check prove that the binding outlives
        // both drawers: a third one must find the same object, not a fresh load.
        bound = &DrawDibLibrary::Process();
        EXPECT_NE(bound->GetModule(), nullptr);
        // GetModuleHandleW only finds modules that are already loaded, so equality shows that the
        // binding holds the real library.
        EXPECT_EQ(bound->GetModule(), GetModuleHandleW(L"msvfw32.dll"));
        EXPECT_NE(bound->GetFunctions().DrawDibStop, nullptr);  // all thirteen bound
    }
    DibDrawer third;
    EXPECT_EQ(&DrawDibLibrary::Process(), bound);

    // Each drawer opens its own handle and closes that one.
    recorded() = Recorded();
    DrawDibLibrary recording(recordingFunctions());
    {
        DibDrawer a(recording);
        DibDrawer b(recording);
        // Handles from the recording table count up from 1 after the reset, so b, opened second,
        // holds 2.
        EXPECT_EQ(b.GetHandle(), reinterpret_cast<HANDLE>(2));
    }
    EXPECT_EQ(recorded().opened, 2);
    // Locals are destroyed in reverse order: b closes handle 2 first, then a closes handle 1.
    EXPECT_EQ(recorded().closed, (std::vector<HANDLE>{reinterpret_cast<HANDLE>(2), reinterpret_cast<HANDLE>(1)}));
}

TEST(DibDrawer, WithoutTheLibraryEveryCallIsZero) {
    DrawDibLibrary missing("tyx_no_such_drawdib.dll");
    EXPECT_EQ(missing.GetModule(), nullptr);
    EXPECT_EQ(missing.GetFunctions().DrawDibOpen, nullptr);
    // A bare name is looked for in the system folder only, not beside the
    // program, where a planted copy would sit.
    EXPECT_EQ(DrawDibLibrary("tyx_test_resources.dll").GetModule(), nullptr);
    // A table complete except for DrawDibOpen reaches the same null handle by another way: the
    // other functions are there and could be called by mistake.
    DrawDibFunctions withoutOpen = recordingFunctions();
    withoutOpen.DrawDibOpen = nullptr;
    DrawDibLibrary openless(withoutOpen);

    tyx::testing::Canvas canvas(4, 4);
    CountedRef<Dib> dib = Dib::Create(4, 4, 24, true);
    RECT all{0, 0, 4, 4};
    // Clears what earlier tests left behind, so the zero counts after the loop speak for these two
    // drawers alone.
    recorded() = Recorded();
    for (const DrawDibLibrary* library : {&missing, &openless}) {
        DibDrawer drawer(*library);
        EXPECT_EQ(drawer.GetHandle(), nullptr);
        EXPECT_EQ(drawer.Draw(canvas.dc.GetDc(), all, *dib, all, kDrawDibHalftone), 0);
        EXPECT_EQ(drawer.SetPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))), 0);
        EXPECT_EQ(drawer.Realize(canvas.dc.GetDc(), TRUE), 0u);
    }
    // The openless table still has a recording DrawDibDraw, so zero draws proves that the drawer
    // stops at its null handle. The empty close list shows the same for destruction.
    EXPECT_EQ(recorded().draws, 0);
    EXPECT_TRUE(recorded().closed.empty());
}

TEST(DibDrawer, RectsReachDrawDibDrawAsOriginAndSize) {
    recorded() = Recorded();
    DrawDibLibrary recording(recordingFunctions());
    CountedRef<Dib> dib = Dib::Create(8, 8, 32, true);
    tyx::testing::Canvas canvas(2, 2);
    {
        DibDrawer drawer(recording);
        // Right and bottom are exclusive edges: 110 - 10 gives width 100 and 70 - 20 gives height
        // 50. The numbers all differ, so swapped arguments would show.
        RECT destination{10, 20, 110, 70};
        // The bottom edge 9 lies beyond the 8 rows of the Dib, yet height 7 (9 - 2) must arrive:
        // the drawer passes the rectangle on without clipping it.
        RECT source{1, 2, 5, 9};
        EXPECT_EQ(drawer.Draw(canvas.dc.GetDc(), destination, *dib, source, 0x1234), 7);  // DrawDibDraw's answer
        // A reference, not a copy, so the later Realize call is visible through it too.
        const Recorded& r = recorded();
        EXPECT_EQ(r.x, 10);
        EXPECT_EQ(r.y, 20);
        EXPECT_EQ(r.width, 100);
        EXPECT_EQ(r.height, 50);
        EXPECT_EQ(r.srcX, 1);
        EXPECT_EQ(r.srcY, 2);
        EXPECT_EQ(r.srcWidth, 4);
        EXPECT_EQ(r.srcHeight, 7);
        EXPECT_EQ(r.flags, 0x1234u);
        EXPECT_EQ(r.header, dib->GetHeader());
        EXPECT_EQ(r.bits, dib->GetBits());
        EXPECT_EQ(drawer.Realize(canvas.dc.GetDc(), FALSE), 3u);
        EXPECT_EQ(r.realizedInBackground, FALSE);
    }
}

TEST(DibDrawer, RealDrawingMatchesStretchDIBits) {
    CountedRef<Dib> dib = Dib::Create(2, 2, 24, true);
    // With one flat colour, row order and scaling cannot affect the result; only the placement and
    // the colour are tested.
    dib->Fill(RGB(200, 40, 10));
    tyx::testing::Canvas canvas(4, 4, RGB(0, 0, 0));
    DibDrawer drawer;
    // Covers columns and rows 1 and 2 and leaves a black border one pixel wide, which catches a
    // draw that is shifted or too large.
    RECT destination{1, 1, 3, 3};
    RECT source{0, 0, 2, 2};
    EXPECT_NE(drawer.Draw(canvas.dc.GetDc(), destination, *dib, source, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(canvas.Pixel(x, y), inside ? RGB(200, 40, 10) : RGB(0, 0, 0)) << x << "," << y;
        }
}
