// GDI wrappers: ownership and the GDI exception, the delete-failure report
// (also while another exception unwinds), pens, fonts, regions, bitmaps,
// brushes, icons and cursors.

#include "tyx/Gdi.h"
#include "tyx/Module.h"
#include "tyx/Window.h"

#include "GdiFixture.h"
#include "TraceFixture.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace tyx;
using tyx::testing::Canvas;

namespace {

// Builds the exception without throwing it, just to read its text. The text is copied into the
// returned string, as the temporary is gone when the function returns.
std::string textOf(int id, const void* handle) { return GdiBase::XGdi(id, handle).Text(); }

// Regions cover the same pixels (the platform may split them differently).
bool samePixels(const Region& a, const Region& b) {
    // The exclusive-or keeps the pixels that lie in one region but not in the other, so an empty
    // result means equal cover. CombineRgn needs an existing region as its target, which the
    // default constructor supplies. A failed call returns ERROR, not NULLREGION, and so counts as
    // different.
    Region difference;
    return CombineRgn(difference.GetRegion(), a.GetRegion(), b.GetRegion(), RGN_XOR) == NULLREGION;
}

} // namespace

TEST(GdiBase, OwnershipAndExceptionTexts) {
    HGDIOBJ stock = GetStockObject(BLACK_BRUSH);
    // The flag is not a plain yes or no: 2 is nonzero and still leaves the handle borrowed, while
    // 1 makes it owned.
    EXPECT_FALSE(GdiBase(stock, 2).IsOwned());
    EXPECT_TRUE(GdiBase(stock, 1).IsOwned());
    // Ownership and validity are separate: an empty wrapper counts as owned although it has no
    // handle.
    EXPECT_TRUE(GdiBase().IsOwned());
    EXPECT_FALSE(GdiBase().IsValid());

    EXPECT_NO_THROW(GdiBase::Check(stock, kStringGdiFailure));
    try {
        GdiBase::Check(nullptr, kStringGdiFailure);
        FAIL() << "no exception";
    } catch (const GdiBase::XGdi& e) {
        EXPECT_STREQ(e.Text(), "GDI failure.");
        // The string number selects the text but is not kept as the code, unlike in an XTyx made
        // from a number and a module.
        EXPECT_EQ(e.Code(), 0);
        // Clone loses the derived class and Copy keeps it, so code that still needs an XGdi has to
        // use Copy.
        std::unique_ptr<XTyx> clone(e.Clone());
        EXPECT_EQ(dynamic_cast<GdiBase::XGdi*>(clone.get()), nullptr);
        std::unique_ptr<GdiBase::XGdi> copy(GdiBase::XGdi::Copy(e));
        EXPECT_STREQ(copy->Text(), "GDI failure.");
    }

    struct Case {
        int id;
        // A handle is wider than the %X of the message: of 0x1234ABCD00C0FFEE the low 32 bits
        // 00C0FFEE remain, printed without leading zeros as C0FFEE.
        uintptr_t handle;
        const char* text;  // expected text, or its prefix when prefix is set
        bool prefix;
    } cases[] = {
        {kStringGdiDeleteFailure, 0x1234ABCD00C0FFEEull, "GDI object C0FFEE . Delete failure.", false},
        {kStringGdiDeleteFailure, 0, "GDI object 0 . Delete failure.", false},
        {kStringDibWidthZero, 0, "Error: Width of a DIB is 0.", false},
        {12345, 0, "Exception #12345 ", true},
    };
    for (const Case& c : cases) {
        std::string text = textOf(c.id, reinterpret_cast<const void*>(c.handle));
        if (c.prefix)
            EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        else
            EXPECT_EQ(text, c.text);
    }
}

// A window class may hold wrappers: destructors never throw.
struct PaintedWindow : Window {
    // Borrowed through the false flag, so of the two members just the brush has something to
    // delete.
    Font font{static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), false};
    Brush brush{RGB(1, 2, 3)};
};
// An exception that leaves a destructor during unwinding ends the program. PaintedWindow is in the
// list because its implicit destructor is non-throwing only if those of its base and members are.
static_assert(std::is_nothrow_destructible_v<Font> && std::is_nothrow_destructible_v<Brush> &&
              std::is_nothrow_destructible_v<Region> && std::is_nothrow_destructible_v<PaintedWindow>);

TEST(GdiObject, OneDeleteFailureTracedPerConstructionNeverThrown) {
    // Owned brushes whose handles are already gone, so their deletes fail
    // (all made before any is deleted, so no handle value is reused).
    Brush* first = new Brush(RGB(1, 2, 3));
    Brush* second = new Brush(RGB(1, 2, 3));
    Brush* third = new Brush(RGB(1, 2, 3));
    // Deletes the handles behind the wrappers' backs. The wrappers still hold the values and try
    // to delete them again.
    for (Brush* brush : {first, second, third}) DeleteObject(brush->GetHandle());
    // Built before the deletes, since the handle is read from the wrapper. It names the first
    // brush, because the failure of the second is expected to stay silent.
    std::string expected = "GdiObject : error : " + textOf(kStringGdiDeleteFailure, first->GetHandle()) + "\n";
    std::vector<std::string> traces = tyx::testing::tracesOf([&] {
        EXPECT_NO_THROW(delete first);
        EXPECT_NO_THROW(delete second);
    });
    EXPECT_EQ(traces, std::vector<std::string>{expected});
    // Constructing another owned brush arms the report again, so the failure of the third is
    // traced. The delete of that new brush succeeds and adds nothing.
    traces = tyx::testing::tracesOf([&] {
        { Brush rearm(RGB(0, 0, 0)); }
        EXPECT_NO_THROW(delete third);
    });
    EXPECT_EQ(traces.size(), 1u);

    // A window's wrapper member whose delete fails.
    auto* window = new PaintedWindow;
    // The brush member's construction has armed the report, so its failing delete gives one trace.
    DeleteObject(window->brush.GetHandle());
    traces = tyx::testing::tracesOf([&] { EXPECT_NO_THROW(delete window); });
    EXPECT_EQ(traces.size(), 1u);

    // Empty and borrowing wrappers release nothing.
    traces = tyx::testing::tracesOf([] {
        { Bitmap empty; }
        // The flag 0 borrows the stock brush, so its wrapper has nothing to release at the end of
        // the block.
        Brush stock(static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)), 0);
    });
    EXPECT_TRUE(traces.empty());
}

TEST(GdiObject, DeleteFailureWhileUnwindingIsTracedNotThrown) {
    // A drawing step that fails with the framework's exception while an
    // owned wrapper whose delete fails is in scope.
    struct Case {
        // The trace starts with this name: a brush reports as GdiObject, a region under its own
        // name.
        const char* className;
        std::function<void()> failingWrapperInScope;
    } cases[] = {
        {"GdiObject",
         [] {
             // The brush is constructed first and is therefore destroyed while the exception from
             // the next constructor unwinds. The width of 0 makes that constructor throw.
             Brush brush(RGB(1, 1, 1));
             DeleteObject(brush.GetHandle());
             Bitmap broken(0, 1, 8, 1, nullptr, nullptr);
         }},
        {"Region",
         [] {
             Region region(RECT{0, 0, 4, 4});
             DeleteObject(region.GetHandle());
             // A null handle makes Check throw an XGdi, which the handler below catches as its
             // base XTyx.
             GdiBase::Check(nullptr, kStringGdiFailure);
         }},
    };
    helioscribe::testing::TraceViewer& viewer = tyx::testing::traceViewer();
    for (const Case& c : cases) {
        // Drops the traces of the case before, so that the count of 1 below belongs to this case.
        viewer.Clear();
        bool caught = false;
        try {
            c.failingWrapperInScope();
        } catch (const XTyx&) {
            caught = true;
        }
        EXPECT_TRUE(caught) << c.className;
        // The trace is awaited before it is read. Both assertions end the test on failure, as
        // traces[0] needs an element.
        ASSERT_TRUE(viewer.WaitForWrites(1)) << c.className;
        std::vector<std::string> traces = viewer.Writes();
        ASSERT_EQ(traces.size(), 1u) << c.className;
        // Just the start is compared, since the handle in the text differs from run to run.
        EXPECT_EQ(traces[0].rfind(std::string(c.className) + " : error : GDI object ", 0), 0u) << traces[0];
    }
}

// A stock pen is used when colour, width and style all fit: black or white, width 1, solid. The
// last three rows each change one of these from the black row, and each gives a new, owned pen.
TEST(Pen, StockPensAreBorrowedEverythingElseIsNew) {
    struct Case {
        COLORREF colour;
        int width;
        int style;
        int stock;  // -1: a new pen
    } cases[] = {
        {RGB(0, 0, 0), 1, PS_SOLID, BLACK_PEN},  {RGB(255, 255, 255), 1, PS_SOLID, WHITE_PEN},
        {RGB(0, 0, 0), 2, PS_SOLID, -1},         {RGB(0, 0, 0), 1, PS_DASH, -1},
        {RGB(1, 0, 0), 1, PS_SOLID, -1},
    };
    for (const Case& c : cases) {
        {
            Pen pen(c.colour, c.width, c.style);
            if (c.stock >= 0) {
                EXPECT_EQ(pen.GetHandle(), GetStockObject(c.stock));
                EXPECT_FALSE(pen.IsOwned());
            } else {
                EXPECT_TRUE(pen.IsOwned());
                LOGPEN description{};
                GetObjectW(pen.GetPen(), sizeof(description), &description);
                EXPECT_EQ(description.lopnColor, c.colour);
                EXPECT_EQ(description.lopnStyle, UINT(c.style));
            }
        }
        // The wrapper has left its scope by now, and the stock handle must still be a pen.
        if (c.stock >= 0) {
            EXPECT_EQ(GetObjectType(GetStockObject(c.stock)), DWORD(OBJ_PEN));
        }
    }

    Pen original(RGB(10, 20, 30), 3, PS_SOLID);
    Pen copy(original);
    EXPECT_NE(copy.GetHandle(), original.GetHandle());
    // Both are zeroed before GetObjectW fills them, so the memcmp below does not read undefined
    // bytes.
    LOGPEN a{}, b{};
    GetObjectW(original.GetPen(), sizeof(a), &a);
    GetObjectW(copy.GetPen(), sizeof(b), &b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(Font, FaceNameFirstOrderAndNameLimit) {
    auto described = [](const Font& font) {
        LOGFONTW description{};
        GetObjectW(font.GetFont(), sizeof(description), &description);
        return description;
    };
    // With the face name first, pitch and family follow the weight and come before the italic
    // flag. In the other constructor they stand next to last, before the name. Most arguments are
    // plain numbers, so a mix-up would compile; the fields read back show where each value went.
    Font faceFirst("Arial", -12, 0, 0, 0, FW_BOLD, FF_SWISS | VARIABLE_PITCH, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0);
    LOGFONTW d = described(faceFirst);
    EXPECT_EQ(d.lfPitchAndFamily, FF_SWISS | VARIABLE_PITCH);
    EXPECT_EQ(d.lfItalic, 1);
    EXPECT_EQ(d.lfWeight, FW_BOLD);
    EXPECT_STREQ(d.lfFaceName, L"Arial");

    // The 1 is the second value after the weight and arrives as underline, not italic.
    Font fieldsFirst(-12, 0, 0, 0, FW_NORMAL, 0, 1, 0, DEFAULT_CHARSET, 0, 0, 0, FF_ROMAN, "Times");
    d = described(fieldsFirst);
    EXPECT_EQ(d.lfUnderline, 1);
    EXPECT_EQ(d.lfPitchAndFamily, FF_ROMAN);
    EXPECT_STREQ(d.lfFaceName, L"Times");

    // lfFaceName holds 32 characters with the terminating null, so 31 of the 40 remain.
    std::string forty(40, 'x');
    d = described(Font(forty.c_str(), -12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(std::wstring(d.lfFaceName), std::wstring(31, L'x'));
    // A null face name is accepted and becomes an empty one.
    d = described(Font(nullptr, -12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_STREQ(d.lfFaceName, L"");
}

TEST(Region, EmptyCombinationsAndCopy) {
    RECT box;
    // A default region has a real handle and covers nothing, so it can serve as the target of a
    // combination.
    Region empty;
    ASSERT_TRUE(empty.IsValid());
    EXPECT_EQ(GetRgnBox(empty.GetRegion(), &box), NULLREGION);

    Region region(RECT{0, 0, 10, 10});
    // The two boxes do not touch. The result is an empty region, not an invalid one.
    region &= RECT{20, 20, 30, 30};
    EXPECT_EQ(GetRgnBox(region.GetRegion(), &box), NULLREGION);

    // EllipseBounds tells the constructor to make an ellipse within these bounds, where a plain
    // RECT makes a rectangle.
    Region shape(EllipseBounds{{0, 0, 20, 10}});
    Region before(shape);
    EXPECT_NE(before.GetHandle(), shape.GetHandle());
    EXPECT_TRUE(samePixels(before, shape));
    // The first exclusive-or changes the shape but must leave the earlier copy alone, which shows
    // that they share no handle. The same operation again undoes it, so the two cover equal pixels
    // once more.
    shape ^= RECT{5, 5, 25, 25};
    EXPECT_FALSE(samePixels(before, shape));
    shape ^= RECT{5, 5, 25, 25};
    EXPECT_TRUE(samePixels(before, shape));
    shape |= RECT{40, 40, 50, 50};
    EXPECT_TRUE(PtInRegion(shape.GetRegion(), 45, 45));
}

TEST(Bitmap, DibArgumentErrorsInOrder) {
    struct Case {
        int width, height;
        uint8_t bitsPerPixel;
        const char* text;
    } cases[] = {
        {0, 0, 2, "Error: Width of a DIB is 0."},
        {10, -1, 2, "Error: Height of a DIB is 0."},
        {10, 10, 2, "Invalid number of bits per pixel in DIB."},
        {10, 10, 12, "Invalid number of bits per pixel in DIB."},
    };
    for (const Case& c : cases) {
        // The XGdi handler stands before the one for its base class, which would otherwise take
        // both. Bad arguments have to give a plain XTyx.
        try {
            Bitmap bitmap(c.width, c.height, c.bitsPerPixel, 1, nullptr, nullptr);
            ADD_FAILURE() << c.text;
        } catch (const GdiBase::XGdi&) {
            ADD_FAILURE() << "XGdi instead of XTyx: " << c.text;
        } catch (const XTyx& e) {
            EXPECT_STREQ(e.Text(), c.text);
        }
    }
}

TEST(Bitmap, DibSectionMonochromeAndScreenCopy) {
    // The flag 1 asks for a DIB section, here without initial bits or colours. The monochrome
    // bitmap further down passes 0 and gets a device-dependent one.
    Bitmap eight(5, 3, 8, 1, nullptr, nullptr);
    EXPECT_TRUE(eight.IsDibSection());
    EXPECT_EQ(eight.GetBitsPerPixel(), 8);
    {
        MemoryDc dc;
        dc.SelectBitmap(eight);
        RGBQUAD table[256];
        // Filled with 0x55 first, so that the zeros found below come from GetDIBColorTable: a new
        // 8-bit section without given colours has an all-black table.
        std::memset(table, 0x55, sizeof(table));
        ASSERT_EQ(GetDIBColorTable(dc.GetDc(), 0, 256, table), 256u);
        for (const RGBQUAD& entry : table) EXPECT_EQ(entry.rgbBlue | entry.rgbGreen | entry.rgbRed, 0);
    }

    // 0xA0 is 1010 in its upper four bits and 0x50 is 0101, so the rows alternate in opposite
    // phase. The second byte of each row is padding.
    const uint8_t rows[2][2] = {{0xA0, 0}, {0x50, 0}};  // word-aligned rows of 4 pixels
    Bitmap mono(4, 2, 1, 0, rows, nullptr);
    EXPECT_FALSE(mono.IsDibSection());
    EXPECT_EQ(mono.GetPlanes(), 1);
    EXPECT_EQ(mono.GetBitsPerPixel(), 1);
    // A monochrome bitmap keeps its depth of 1 when copied, while the copy of the colour bitmap
    // below has the screen's depth.
    Bitmap monoCopy(mono);
    EXPECT_EQ(monoCopy.GetBitsPerPixel(), 1);

    Canvas source(6, 4, RGB(0, 0, 255));
    SetPixel(source.dc.GetDc(), 1, 2, RGB(255, 0, 0));
    // GDI lets a bitmap be selected into one device context at a time, so it is taken out of the
    // canvas before it is wrapped and copied.
    source.dc.RestoreBitmap();
    Bitmap sourceBitmap(source.Handle(), 0);
    Bitmap copy(sourceBitmap);
    EXPECT_NE(copy.GetHandle(), sourceBitmap.GetHandle());
    EXPECT_FALSE(copy.IsDibSection());
    EXPECT_EQ(copy.GetSize().cx, 6);
    EXPECT_EQ(copy.GetSize().cy, 4);
    ScreenDc screen;
    EXPECT_EQ(copy.GetBitsPerPixel(), ::GetDeviceCaps(screen.GetDc(), BITSPIXEL));
    MemoryDc reader;
    reader.SelectBitmap(copy);
    // Reads every pixel. The red one lies at row 2 of 4, off centre, so a copy turned upside down
    // would show it in row 1 and fail.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(GetPixel(reader.GetDc(), x, y), x == 1 && y == 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
}

TEST(Bitmap, ModuleBitmapResource) {
    Module module("tyx_test_resources.dll", true);
    // The module is passed along with the resource number, so the bitmap comes from that library
    // and not from the test program.
    Bitmap bitmap(MAKEINTRESOURCEW(103), &module, false);
    EXPECT_TRUE(bitmap.IsDibSection());
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);
    MemoryDc dc;
    dc.SelectBitmap(bitmap);
    EXPECT_EQ(GetPixel(dc.GetDc(), 0, 1), RGB(0, 0, 255));  // bottom row first in the resource
    EXPECT_EQ(GetPixel(dc.GetDc(), 1, 1), RGB(0, 0, 0));
    dc.RestoreBitmap();

    // The same missing resource is reported in two ways: LoadBitmap returns null, while the Bitmap
    // constructor throws an XGdi.
    EXPECT_EQ(module.LoadBitmap(MAKEINTRESOURCEW(104)), nullptr);
    EXPECT_THROW(Bitmap(MAKEINTRESOURCEW(104), &module, false), GdiBase::XGdi);
}

TEST(Brush, ConstructorsMakeWhatTheySay) {
    Canvas canvas(4, 4);
    Brush solid(RGB(0, 128, 255));
    // FillRect leaves out the right and bottom edges, so 4 is needed to reach the pixel (3, 3)
    // checked below.
    RECT all{0, 0, 4, 4};
    FillRect(canvas.dc.GetDc(), &all, solid.GetBrush());
    EXPECT_EQ(canvas.Pixel(3, 3), RGB(0, 128, 255));

    // Zeroed before GetObjectW fills it, so two descriptions can be compared byte by byte.
    auto described = [](const Brush& brush) {
        LOGBRUSH description{};
        GetObjectW(brush.GetBrush(), sizeof(description), &description);
        return description;
    };
    Brush hatch(RGB(255, 0, 0), HS_CROSS);
    LOGBRUSH d = described(hatch);
    EXPECT_EQ(d.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(d.lbHatch, ULONG_PTR(HS_CROSS));
    EXPECT_EQ(d.lbColor, RGB(255, 0, 0));

    Brush copy(hatch);
    // A copy is a new GDI brush with an equal description, not a second wrapper around one handle.
    EXPECT_NE(copy.GetHandle(), hatch.GetHandle());
    LOGBRUSH c = described(copy);
    EXPECT_EQ(std::memcmp(&c, &d, sizeof(c)), 0);

    Bitmap pattern(8, 8, 1, 1, nullptr, nullptr);
    Brush patterned(pattern);
    EXPECT_EQ(described(patterned).lbStyle, UINT(BS_PATTERN));
    // For the copy of a pattern brush the style alone is compared, not the whole description as
    // for the hatched one.
    Brush patternCopy(patterned);
    EXPECT_EQ(described(patternCopy).lbStyle, UINT(BS_PATTERN));

    Brush fromDescription(LOGBRUSH{BS_SOLID, RGB(9, 8, 7), 0});
    EXPECT_EQ(described(fromDescription).lbColor, RGB(9, 8, 7));
}

TEST(IconAndCursor, SharedSystemHandlesCopiesAndMissingSources) {
    // Kept beyond the wrapper's scope, to see whether the wrapper's end destroys the system's
    // shared icon.
    HICON application;
    {
        Icon icon(nullptr, IDI_APPLICATION);
        EXPECT_FALSE(icon.IsOwned());
        application = icon.GetIcon();
    }
    ICONINFO info{};
    // The call succeeds only for an icon that still exists. It also creates two bitmaps that
    // belong to the caller, hence the two deletes.
    ASSERT_TRUE(GetIconInfo(application, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    HCURSOR arrow;
    {
        Cursor cursor(nullptr, IDC_ARROW);
        EXPECT_FALSE(cursor.IsOwned());
        arrow = cursor.GetCursor();
    }
    // Loading the shared cursor again has to return the same handle as before the wrapper went
    // away.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);

    Icon original(nullptr, IDI_APPLICATION);
    HICON copied;
    {
        // Copying a borrowed icon gives a new and owned one, which is destroyed at the end of this
        // block.
        Icon copy(nullptr, original);
        EXPECT_TRUE(copy.IsOwned());
        EXPECT_NE(copy.GetIcon(), original.GetIcon());
        copied = copy.GetIcon();
    }
    // The end of the copy must leave the original usable. Its two new bitmaps have to be deleted
    // again.
    EXPECT_TRUE(GetIconInfo(original.GetIcon(), &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    Cursor arrowCopy(nullptr, Cursor(nullptr, IDC_ARROW));
    EXPECT_TRUE(arrowCopy.IsOwned());
    // A failing call creates no bitmaps, so nothing is deleted after it.
    EXPECT_FALSE(GetIconInfo(copied, &info));  // the copy was destroyed

    helioscribe::testing::TempFolder folder;
    // This file exists but holds no icon, so it tests another failure than the missing file does.
    folder.write("notes.txt", "no icons here");
    std::string notes = folder.file("notes.txt");
    HINSTANCE program = GetModuleHandleW(nullptr);
    struct Case {
        const char* what;
        // The lambdas refer to program, notes and folder, which all live until the loop below has
        // run them.
        std::function<void()> make;
    } missing[] = {
        {"icon name", [&] { Icon icon(program, L"NO_SUCH_ICON"); }},
        {"cursor name", [&] { Cursor cursor(program, L"NO_SUCH_CURSOR"); }},
        {"file without icons", [&] { Icon icon(notes.c_str(), 0); }},
        {"missing file", [&] { Icon icon(folder.file("absent.exe").c_str(), 0); }},
    };
    for (const Case& c : missing) {
        try {
            c.make();
            ADD_FAILURE() << c.what;
        } catch (const GdiBase::XGdi& e) {
            // All four sources end in the same exception and text, so a caller cannot tell a
            // missing file from a missing resource by it.
            EXPECT_STREQ(e.Text(), "GDI failure.") << c.what;
        }
    }
}
