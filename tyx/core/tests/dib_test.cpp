// Packed DIBs: creation and its errors, the block layout of every depth, the
// pixel changes (row padding untouched), private copies and silent empty
// copies, resource Dibs through the application module (tables shorter than
// 2^bits, bit-field masks, headers that overrun their block), and the
// conversions to GDI bitmaps, read back pixel for pixel. The branches for
// screens shallower than the Dib run through the screen-depth seam, and the
// DrawDib calls of CreateDeviceBitmap through a recording function table.

#include "tyx/Application.h"
#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"

#include "DrawDibRecorder.h"
#include "GdiFixture.h"
#include "TraceFixture.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::InstalledLibrary;
using tyx::testing::Recorded;
using tyx::testing::recorded;
using tyx::testing::recordingFunctions;

namespace {

// The one Application of this program, over the resource DLL, so that Dibs
// by resource id come from its module.
class DibApplication : public ::testing::Environment {
public:
    void SetUp() override {
        // The module comes first because the Application is built on its instance handle. The
        // Application also receives the address of slot_, which therefore has to live as long as
        // it does.
        module_ = std::make_unique<Module>("tyx_test_resources.dll", true);
        application_ = std::make_unique<Application>("DibTests", module_->GetInstance(), "", SW_SHOWNORMAL, &slot_);
    }
    void TearDown() override {
        // Reverse order of SetUp: the Application goes while the module behind its instance handle
        // is still loaded.
        application_.reset();
        module_.reset();
    }

private:
    std::unique_ptr<Module> module_;
    std::unique_ptr<Application> application_;
    Application* slot_ = nullptr;
};

// The variable exists for its initializer, which registers the environment before the tests run.
// GoogleTest owns the object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DibApplication);

// Installs a screen depth for one scope.
class ScreenBits {
public:
    explicit ScreenBits(int bits) {
        // The hook is a lambda without captures, as a plain function pointer requires, so the
        // depth has to sit in a static shared by the instances. The destructor brings back the
        // previous function but no earlier depth, so use one instance at a time and do not nest
        // them.
        value() = bits;
        previous_ = setScreenBitsFunction([](HDC) { return value(); });
    }
    ~ScreenBits() { setScreenBitsFunction(previous_); }

private:
    static int& value() {
        static int bits = 0;
        return bits;
    }
    ScreenBitsFunction previous_;
};

// Returns a copy of the created Dib, so callers hold a private block and not the one Create
// allocated. A failed creation is recorded as a test failure and yields an empty Dib, since the
// fatal ASSERT macros cannot be used in a function that returns a value.
Dib make(int width, int height, int bitsPerPixel, bool bottomUp = true) {
    CountedRef<Dib> made = Dib::Create(width, height, bitsPerPixel, bottomUp);
    EXPECT_TRUE(made);
    return made ? *made : Dib();
}

// Here y counts rows in memory, so row 0 of a bottom-up Dib is the bottom of the picture. The
// column step is whole bytes: below 8 bits per pixel the division gives 0 and the result is the
// start of the row, whatever x is.
unsigned char* byteAt(const Dib& dib, int x, int y) {
    return static_cast<unsigned char*>(dib.GetBits()) + size_t(y) * dib.GetBytesPerRow() +
           size_t(x) * (dib.GetBitsPerPixel() / 8);
}

uint32_t pixel32(const Dib& dib, int x, int y) {
    uint32_t value;
    // Copying the bytes avoids alignment and aliasing trouble. On little-endian Windows the blue,
    // green, red, alpha bytes read as 0xAARRGGBB.
    std::memcpy(&value, byteAt(dib, x, y), 4);
    return value;
}

void setPixel32(Dib& dib, int x, int y, uint32_t value) { std::memcpy(byteAt(dib, x, y), &value, 4); }

// Every pixel of a bitmap as 0x00RRGGBB, top row first.
std::vector<uint32_t> pixelsOf(HBITMAP bitmap) {
    BITMAP description{};
    GetObjectW(bitmap, sizeof(description), &description);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = description.bmWidth;
    // A negative height asks GetDIBits for rows from the top down, whichever way the bitmap stores
    // them.
    info.bmiHeader.biHeight = -description.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Rows of 32-bit pixels are already multiples of four bytes, so width times height values hold
    // the picture with no padding.
    std::vector<uint32_t> pixels(size_t(description.bmWidth) * description.bmHeight);
    ScreenDc screen;
    EXPECT_EQ(GetDIBits(screen.GetDc(), bitmap, 0, UINT(description.bmHeight), pixels.data(), &info, DIB_RGB_COLORS),
              description.bmHeight);
    // The fourth byte carries no colour in this format, so it is cleared to let pixels from
    // different sources compare equal.
    for (uint32_t& value : pixels) value &= 0xFFFFFF;
    return pixels;
}

bool isDibSection(HBITMAP bitmap) {
    DIBSECTION section{};
    // GetObjectW returns the number of bytes it stored. Only a DIB section fills the whole
    // DIBSECTION; for a device bitmap it stores just the smaller BITMAP part.
    return GetObjectW(bitmap, sizeof(section), &section) == int(sizeof(section));
}

// The Dib drawn with StretchDIBits at its own size.
std::vector<uint32_t> stretched(const Dib& dib) {
    Canvas canvas(dib.GetWidth(), dib.GetHeight());
    // GDI's own drawing serves as the reference for the DrawDib results. The header pointer can
    // stand for a BITMAPINFO because the colour table, where there is one, follows the header in
    // the packed block.
    StretchDIBits(canvas.dc.GetDc(), 0, 0, dib.GetWidth(), dib.GetHeight(), 0, 0, dib.GetWidth(), dib.GetHeight(),
                  dib.GetBits(), reinterpret_cast<const BITMAPINFO*>(dib.GetHeader()), DIB_RGB_COLORS, SRCCOPY);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            COLORREF c = canvas.Pixel(x, y);
            // A COLORREF keeps red in the low byte, so the channels are put in the order of
            // pixelsOf: RGB(200, 100, 50) is 0x003264C8 and becomes 0xC86432.
            pixels.push_back(uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
        }
    return pixels;
}

// Channels within tolerance of each other: DrawDib is allowed its own
// rounding, not other colours.
void expectClose(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int tolerance) {
    // Keeps the loop from reading past the shorter vector. ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(actual[i] >> shift & 255), int(expected[i] >> shift & 255), tolerance)
                << "pixel " << i << " channel " << shift << ": " << std::hex << actual[i] << " vs " << expected[i];
}

} // namespace

TEST(Dib, CreateChecksWidthThenHeightThenDepth) {
    struct Case {
        // The last two rows break several rules at once to fix the order: -1 x -1 x 12 must report
        // the width, and 5 x -3 x 2 the height. They also show that negative sizes get the same
        // error as zero.
        int width, height, bitsPerPixel, code;
        const char* text;
    } cases[] = {
        {0, 5, 24, 32730, "Error: Width of a DIB is 0."},
        {5, 0, 24, 32729, "Error: Height of a DIB is 0."},
        {5, 5, 12, 32731, "Invalid number of bits per pixel in DIB."},
        {-1, -1, 12, 32730, "Error: Width of a DIB is 0."},
        {5, -3, 2, 32729, "Error: Height of a DIB is 0."},
    };
    for (const Case& c : cases) {
        // Handlers are tried in order, so the one for GdiBase::XGdi has to stand before the one
        // for XTyx, or a related GDI exception could be taken for the framework's.
        try {
            Dib::Create(c.width, c.height, c.bitsPerPixel, true);
            ADD_FAILURE() << "no exception for " << c.width << "x" << c.height << "x" << c.bitsPerPixel;
        } catch (const GdiBase::XGdi&) {
            ADD_FAILURE() << "a GDI exception, not the framework's";
        } catch (const XTyx& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_STREQ(e.Text(), c.text);
        }
    }
}

TEST(Dib, CreateLaysTheBlockOutForEachDepth) {
    struct Case {
        int bitsPerPixel;
        bool bottomUp;
        // Rows are rounded up to four bytes: three pixels take 6 bytes at 16 bits and are stored
        // in 8, and take 9 bytes at 24 bits and are stored in 12. One pixel row at 1, 4 or 8 bits
        // fits in 4.
        uint64_t bytesPerRow, colours;
    } cases[] = {
        {1, true, 4, 2},  {4, true, 4, 16},  {8, true, 4, 256},
        {16, true, 8, 0}, {24, false, 12, 0}, {32, false, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        CountedRef<Dib> dib = Dib::Create(3, 2, c.bitsPerPixel, c.bottomUp);
        ASSERT_TRUE(dib);
        BITMAPINFOHEADER* header = dib->GetHeader();
        // 108 bytes is the size of a BITMAPV4HEADER; the older BITMAPINFOHEADER has 40. The shared
        // leading fields are still read through the older type.
        EXPECT_EQ(header->biSize, 108u);
        EXPECT_TRUE(dib->HasV4Header());
        EXPECT_EQ(header->biWidth, 3);
        // The sign of the height holds the row order: negative means that the top row comes first
        // in memory.
        EXPECT_EQ(header->biHeight, c.bottomUp ? 2 : -2);
        EXPECT_EQ(dib->IsBottomUp(), c.bottomUp);
        EXPECT_EQ(header->biPlanes, 1);
        EXPECT_EQ(header->biCompression, DWORD(BI_RGB));
        EXPECT_EQ(dib->GetBytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(header->biSizeImage, 2 * c.bytesPerRow);
        EXPECT_EQ(dib->GetColorCount(), c.colours);
        EXPECT_EQ(header->biClrUsed, c.colours);
        EXPECT_EQ(dib->GetBitsPerPixel(), uint64_t(c.bitsPerPixel));
        // The pixels follow the header and the table of four-byte entries without a gap. At 8 bits
        // they start at 108 + 4 * 256 = 1132, and two rows of 4 bytes bring the block to 1140.
        EXPECT_EQ(static_cast<char*>(dib->GetBits()) - reinterpret_cast<char*>(header), 108 + 4 * int(c.colours));
        EXPECT_EQ(dib->GetContext()->Size(), 108 + 4 * c.colours + 2 * c.bytesPerRow);
        EXPECT_NE(dynamic_cast<GlobalDibContext*>(dib->GetContext().get()), nullptr);
        EXPECT_EQ(dib->GetStatus(), 0);
    }
    // A default Dib has no block to read, so its queries need fixed answers; for the row order
    // that answer is bottom-up.
    Dib empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsBottomUp());
    EXPECT_FALSE(empty.HasV4Header());
}

TEST(Dib, CreateRefusesSizesTheHeaderCannotHold) {
    // 65536 x 16384 x 4 bytes is 2^32: in 32 bits it wraps to an empty block.
    EXPECT_FALSE(Dib::Create(65536, 16384, 32, true));
    // In 64 bits this product is 2^64 - 2^34 + 4, just short of wrapping, so the refusal has to
    // come from the limits of the header and not from an overflow. The answer is an empty
    // reference, not the exception that zero sizes raise.
    EXPECT_FALSE(Dib::Create(INT_MAX, INT_MAX, 32, true));
    // Two rows are enough: one row of INT_MAX pixels at 24 bits already needs over six thousand
    // million bytes, more than a 32-bit size field can hold.
    EXPECT_FALSE(Dib::Create(INT_MAX, 2, 24, true));
}

TEST(Dib, V4FieldsOnlyWithAV4Header) {
    Dib dib = make(2, 2, 24);
    EXPECT_EQ(dib.GetColorSpaceType(), 0u);
    CIEXYZTRIPLE endpoints{};
    endpoints.ciexyzGreen.ciexyzY = 77;
    EXPECT_TRUE(dib.SetColorSpaceType(0x73524742));  // LCS_sRGB
    EXPECT_TRUE(dib.SetGammaRed(1));
    EXPECT_TRUE(dib.SetGammaGreen(2));
    EXPECT_TRUE(dib.SetGammaBlue(3));
    EXPECT_TRUE(dib.SetEndpoints(&endpoints));
    EXPECT_EQ(dib.GetColorSpaceType(), 0x73524742u);
    // Gives the three gammas a decimal digit each, 1 + 20 + 300 = 321, so exchanged channels
    // change the sum.
    EXPECT_EQ(dib.GetGammaRed() + 10 * dib.GetGammaGreen() + 100 * dib.GetGammaBlue(), 321u);
    EXPECT_EQ(dib.GetEndpoints()->ciexyzGreen.ciexyzY, 77);

    Dib plain(MAKEINTRESOURCEW(103));  // a 40-byte header
    ASSERT_FALSE(plain.IsEmpty());
    // With a 40-byte header the place of a V4 field belongs to whatever follows the header, here
    // pixel data. The setters must therefore refuse, and the getters answer null or 0.
    EXPECT_FALSE(plain.SetGammaRed(1));
    EXPECT_FALSE(plain.SetEndpoints(&endpoints));
    EXPECT_EQ(plain.GetEndpoints(), nullptr);
    EXPECT_EQ(plain.GetGammaRed(), 0u);
}

TEST(Dib, FillWritesPixelsAndLeavesRowPadding) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        Dib dib = make(3, 2, bits, false);
        size_t rowBytes = size_t(dib.GetBytesPerRow());
        auto* block = reinterpret_cast<unsigned char*>(dib.GetHeader());
        // The marker value shows which bytes Fill touches. At 24 bits a row has 9 pixel bytes and
        // 3 of padding that must keep 0xCD; at 32 bits there is no padding and the last loop does
        // not run.
        std::memset(dib.GetBits(), 0xCD, 2 * rowBytes);
        ASSERT_TRUE(dib.Fill(0x80030201));  // alpha 0x80, blue 3, green 2, red 1
        for (int y = 0; y < 2; ++y) {
            const unsigned char* row = byteAt(dib, 0, y);
            for (int x = 0; x < 3; ++x) {
                const unsigned char* p = row + x * (bits / 8);
                EXPECT_EQ(p[0], 3);
                EXPECT_EQ(p[1], 2);
                EXPECT_EQ(p[2], 1);
                if (bits == 32) {
                    EXPECT_EQ(p[3], 0x80);
                }
            }
            for (size_t pad = size_t(3 * (bits / 8)); pad < rowBytes; ++pad) EXPECT_EQ(row[pad], 0xCD) << pad;
        }
        // The low byte of biSize, 108, sits at the very start of the block, so a fill that began
        // at the header instead of the pixels would overwrite it.
        EXPECT_EQ(block[0], 108);  // the header stays
    }
    Dib eight = make(3, 2, 8);
    // At 8 bits a pixel is an index into the table, not a colour, and Fill refuses it.
    EXPECT_FALSE(eight.Fill(0));
    EXPECT_FALSE(Dib().Fill(0));
}

TEST(Dib, BlendCopiesOrCompositesSameShapes) {
    Dib target = make(2, 1, 32);
    Dib source = make(2, 1, 32);
    setPixel32(target, 0, 0, 0x11203040);
    setPixel32(target, 1, 0, 0x11203040);
    setPixel32(source, 0, 0, 0x00C0D0E0);  // alpha 0: colour kept, alpha 0
    setPixel32(source, 1, 0, 0xFFC0D0E0);  // alpha 255: copied
    // Source alpha decides the colour, but the result takes over that alpha as well: the first
    // target pixel keeps 0x203040 while its alpha falls from 0x11 to 0.
    ASSERT_TRUE(target.Blend(source));
    EXPECT_EQ(pixel32(target, 0, 0), 0x00203040u);
    EXPECT_EQ(pixel32(target, 1, 0), 0xFFC0D0E0u);

    setPixel32(source, 0, 0, 0x80FF0000);  // half red over 0x203040
    ASSERT_TRUE(target.Blend(source));
    // Repeats the float arithmetic, which truncates instead of rounding. With a about 0.502, red
    // is 128 + 15.9, stored as 143; green is 23.9, stored as 23; blue is 31.9, stored as 31. The
    // pixel is 0x808F171F.
    float a = 128 / 255.0f;
    EXPECT_EQ(pixel32(target, 0, 0), 0x80000000u | uint32_t(255 * a + 0x20 * (1 - a)) << 16 |
                                         uint32_t(0x30 * (1 - a)) << 8 | uint32_t(0x40 * (1 - a)));

    Dib rgb = make(2, 1, 24);
    Dib rgbSource = make(2, 1, 24);
    rgbSource.Fill(RGB(9, 8, 7));
    // Without an alpha channel the blend is a plain copy of the source pixels.
    EXPECT_TRUE(rgb.Blend(rgbSource));
    EXPECT_EQ(byteAt(rgb, 1, 0)[2], 9);

    struct Case {
        const char* what;
        Dib other;
    } refused[] = {
        {"24 over 32 bits", make(2, 1, 24)},
        {"other width", make(3, 1, 32)},
        {"other height", make(2, 2, 32)},
        {"top-down", make(2, 1, 32, false)},
        {"8 bits", make(2, 1, 8)},
        {"empty", Dib()},
    };
    // Both Dibs must agree in depth, width, height and row order. The top-down case has the same
    // size and depth as the target, so only the sign of its height can turn it away.
    for (const Case& c : refused) EXPECT_FALSE(target.Blend(c.other)) << c.what;
    // Blending a Dib with itself is refused, and so are two Dibs of equal shape at 8 bits, where
    // the bytes are indices.
    EXPECT_FALSE(target.Blend(target));
    EXPECT_FALSE(make(2, 1, 8).Blend(make(2, 1, 8)));
}

TEST(Dib, TintTurnsPureRedIntoGrey76) {
    Dib eight = make(1, 1, 8);
    Dib rgb = make(1, 1, 24);
    Dib rgba = make(1, 1, 32);
    // A table entry read as a number is 0xXXRRGGBB, so this is red. Fill below takes a COLORREF,
    // where the same red is 0x0000FF and the top byte 0x7F becomes the alpha.
    reinterpret_cast<uint32_t*>(eight.GetColorTable())[5] = 0x33FF0000;  // reserved byte 0x33
    rgb.Fill(RGB(255, 0, 0));
    rgba.Fill(0x7F0000FF);
    for (Dib* dib : {&eight, &rgb, &rgba}) EXPECT_TRUE(dib->Tint(nullptr, 0.7f));
    // An 8-bit Dib is tinted through its table. 76 is 0x4C, about 0.3 of 255; the reserved byte
    // 0x33 here and the alpha 0x7F below must survive.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(eight.GetColorTable())[5], 0x334C4C4Cu);
    EXPECT_EQ(byteAt(rgb, 0, 0)[0], 76);
    EXPECT_EQ(byteAt(rgb, 0, 0)[1], 76);
    EXPECT_EQ(byteAt(rgb, 0, 0)[2], 76);
    EXPECT_EQ(pixel32(rgba, 0, 0), 0x7F4C4C4Cu);

    // With a colour: red 255 mixed half with blue gives red 38, blue 165.
    COLORREF blue = RGB(0, 0, 255);
    rgb.Fill(RGB(255, 0, 0));
    EXPECT_TRUE(rgb.Tint(&blue, 0.5f));
    // The grey 76 gives 38 to each channel at one half; blue adds its own half, 127, which makes
    // 165.
    EXPECT_EQ(byteAt(rgb, 0, 0)[2], 38);
    EXPECT_EQ(byteAt(rgb, 0, 0)[1], 38);
    EXPECT_EQ(byteAt(rgb, 0, 0)[0], 165);

    // Tint works at 8, 24 and 32 bits. Other depths are refused, even 4 bits, which does have a
    // colour table.
    EXPECT_FALSE(make(1, 1, 16).Tint(nullptr, 0));
    EXPECT_FALSE(make(1, 1, 4).Tint(nullptr, 0));
    EXPECT_FALSE(Dib().Tint(nullptr, 0));
}

TEST(Dib, ColourTableChangesAndPalettes) {
    Dib rgb = make(2, 2, 24);
    EXPECT_FALSE(rgb.ReplaceColor(0, 1));
    EXPECT_FALSE(rgb.MapColors({{0, 1}}));
    EXPECT_EQ(rgb.CreatePalette(), nullptr);
    EXPECT_EQ(Dib().CreatePalette(), nullptr);

    Dib sixteen = make(2, 2, 16);
    std::memset(sixteen.GetBits(), 0x5A, size_t(sixteen.GetHeader()->biSizeImage));
    // A 16-bit Dib has no colour table either, but here the call answers true and does nothing.
    // The colour equals the bytes of the pixels, so a search through them would have changed the
    // byte checked next.
    EXPECT_TRUE(sixteen.ReplaceColor(0x5A5A5A5A, 0));
    EXPECT_EQ(byteAt(sixteen, 1, 1)[1], 0x5A);

    Dib mono = make(8, 1, 1);
    // The changes are made in place, so this pointer stays good through ReplaceColor and
    // MapColors.
    auto* table = reinterpret_cast<uint32_t*>(mono.GetColorTable());
    table[0] = 0x00000000;
    table[1] = 0x00FFFFFF;
    EXPECT_TRUE(mono.ReplaceColor(0x00FFFFFF, 0x00C0C0C0));
    EXPECT_EQ(table[1], 0x00C0C0C0u);
    // The second pair relies on the 0xC0C0C0 that ReplaceColor has just written. The third matches
    // no entry, which does not make the call fail.
    EXPECT_TRUE(mono.MapColors({{0x00000000, 0x00112233}, {0x00C0C0C0, 0x00FF0000}, {0x00ABCDEF, 1}}));
    EXPECT_EQ(table[0], 0x00112233u);
    EXPECT_EQ(table[1], 0x00FF0000u);

    HPALETTE palette = mono.CreatePalette();
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[3]{};
    // Asking for three entries and getting two shows that the palette is exactly as long as the
    // colour table.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 3, entries), 2u);
    // Table entries store blue first and PALETTEENTRY stores red first, so 0x00112233 has to
    // arrive as red 0x11 and blue 0x33.
    EXPECT_EQ(entries[0].peRed, 0x11);
    EXPECT_EQ(entries[0].peBlue, 0x33);
    EXPECT_EQ(entries[1].peRed, 0xFF);
    EXPECT_EQ(entries[1].peFlags, PC_NOCOLLAPSE);
    DeleteObject(palette);
}

TEST(Dib, CopiesArePrivateAndEmptyCopiesAreSilent) {
    helioscribe::testing::TyxMessageBoxRecorder boxes;
    Dib original = make(2, 1, 24);
    original.Fill(RGB(1, 2, 3));
    Dib copy(original);
    EXPECT_NE(copy.GetHeader(), original.GetHeader());
    // Create puts its block in a GlobalDibContext, whereas a copy owns a TrcDibContext of the same
    // size and content. Other tests tell copies from originals by this type.
    EXPECT_NE(dynamic_cast<TrcDibContext*>(copy.GetContext().get()), nullptr);
    EXPECT_EQ(copy.GetContext()->Size(), original.GetContext()->Size());
    EXPECT_EQ(std::memcmp(copy.GetHeader(), original.GetHeader(), size_t(original.GetContext()->Size())), 0);
    EXPECT_EQ(static_cast<char*>(copy.GetBits()) - reinterpret_cast<char*>(copy.GetHeader()), 108);
    copy.Fill(RGB(9, 9, 9));
    EXPECT_EQ(byteAt(original, 0, 0)[0], 3);

    const BITMAPINFOHEADER* before = copy.GetHeader();
    // Self-assignment must keep the block; releasing the old one first would leave nothing to copy
    // from.
    copy = copy;
    EXPECT_EQ(copy.GetHeader(), before);

    std::vector<std::string> traces = tyx::testing::tracesOf([&] {
        // Assigning an empty Dib is allowed: the target becomes empty and a warning goes to the
        // trace, with no message box. Only the first trace is compared, because the vector below
        // copies empty elements too.
        copy = Dib();
        std::vector<Dib> dibs(2);
        dibs.push_back(original);
        dibs.reserve(10);  // moves the elements by copy
    });
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetHeader(), nullptr);
    EXPECT_EQ(copy.GetBits(), nullptr);
    EXPECT_EQ(copy.GetBitsPerPixel(), 0u);
    EXPECT_FALSE(copy.Fill(0));
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces[0], "Dib : warning : assigned DIB is not valid!\n");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Dib, ResourceDibsThroughTheApplicationModule) {
    Dib plain(MAKEINTRESOURCEW(103));
    ASSERT_FALSE(plain.IsEmpty());
    EXPECT_NE(dynamic_cast<RcDibContext*>(plain.GetContext().get()), nullptr);
    EXPECT_EQ(plain.GetWidth(), 2);
    EXPECT_EQ(plain.GetBitsPerPixel(), 24u);
    EXPECT_EQ(static_cast<char*>(plain.GetBits()) - reinterpret_cast<char*>(plain.GetHeader()), 40);
    Dib same(MAKEINTRESOURCEW(103), currentApplication());
    // Two Dibs opened on one resource share its memory instead of copying it, so a change through
    // one of them would concern the other.
    EXPECT_EQ(same.GetHeader(), plain.GetHeader());

    struct Case {
        const wchar_t* id;
        uint64_t colours;
        // The pixels start after the 40-byte header and whatever follows it: two table entries of
        // 4 bytes give 48, three bit-field masks of 4 bytes give 52.
        ptrdiff_t bitsOffset;
        std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    } cases[] = {
        {MAKEINTRESOURCEW(105), 2, 48, {0xFF0000, 0x0000FF}},  // two-entry table
        {MAKEINTRESOURCEW(106), 0, 52, {0x00FF00, 0x0000FF}},  // masks skipped
        {L"DIBNAMED", 0, 40, {0xFFFFFF}},
    };
    for (const Case& c : cases) {
        Dib dib(c.id);
        ASSERT_FALSE(dib.IsEmpty());
        EXPECT_EQ(dib.GetColorCount(), c.colours);
        EXPECT_EQ(static_cast<char*>(dib.GetBits()) - reinterpret_cast<char*>(dib.GetHeader()), c.bitsOffset);
        HBITMAP bitmap = dib.CreateBitmap(false, nullptr);
        ASSERT_NE(bitmap, nullptr);
        std::vector<uint32_t> pixels = pixelsOf(bitmap);
        // A 5-bit channel can be widened as 0xF8 or 0xFF. Masking the low 3, 2 and 3 bits on both
        // sides makes the two equal, so only colour that 16 bits can hold is compared.
        for (uint32_t& value : pixels) value = value & 0xF8FCF8;  // 5-6-5 precision
        std::vector<uint32_t> expected = c.pixels;
        for (uint32_t& value : expected) value = value & 0xF8FCF8;
        EXPECT_EQ(pixels, expected);
        DeleteObject(bitmap);
    }

    // The tint of the short table changes its two entries and no pixel.
    Dib shortTable(MAKEINTRESOURCEW(105));
    // The tint goes to a copy, since the resource block is shared. Pure blue turns into grey 28
    // (0x1C), about 0.11 of 255.
    Dib tinted(shortTable);
    EXPECT_TRUE(tinted.Tint(nullptr, 0));
    EXPECT_EQ(reinterpret_cast<uint32_t*>(tinted.GetColorTable())[1], 0x001C1C1Cu);
    EXPECT_EQ(std::memcmp(tinted.GetBits(), shortTable.GetBits(), 4), 0);

    std::vector<std::string> traces = tyx::testing::tracesOf([] {
        EXPECT_TRUE(Dib(MAKEINTRESOURCEW(107)).IsEmpty());  // header larger than its block
    });
    EXPECT_EQ(traces, std::vector<std::string>{"Dib : warning : bitmap header does not fit its block\n"});
    // A resource that cannot serve as a Dib, or an unknown name, gives an empty object rather than
    // an exception, so callers have to ask IsEmpty.
    EXPECT_TRUE(Dib(MAKEINTRESOURCEW(104)).IsEmpty());
    EXPECT_TRUE(Dib(L"NO_SUCH_DIB").IsEmpty());
}

TEST(Dib, FromABitmapAsTheContextSeesIt) {
    Canvas canvas(3, 2, RGB(10, 20, 30));
    SetPixel(canvas.dc.GetDc(), 2, 0, RGB(200, 100, 50));
    // GetDIBits wants a bitmap that is not selected into a device context, so the canvas lets go
    // of it before its context is used for reading.
    canvas.dc.RestoreBitmap();
    Dib dib(canvas.dc.GetDc(), canvas.Handle());
    ASSERT_FALSE(dib.IsEmpty());
    EXPECT_NE(dynamic_cast<TrcDibContext*>(dib.GetContext().get()), nullptr);
    EXPECT_EQ(dib.GetHeader()->biSize, 40u);
    EXPECT_EQ(dib.GetBitsPerPixel(), 32u);
    // A 40-byte header and 3 * 2 pixels of 4 bytes, with no table or masks between them.
    EXPECT_EQ(dib.GetContext()->Size(), 40u + 24u);
    EXPECT_EQ(pixel32(dib, 2, 1) & 0xFFFFFF, 0xC86432u);  // bottom-up: row 1 is the top
    EXPECT_EQ(pixel32(dib, 0, 0) & 0xFFFFFF, 0x0A141Eu);
    EXPECT_TRUE(Dib(canvas.dc.GetDc(), nullptr).IsEmpty());
}

namespace {

// A 32-bit Dib with four alpha levels over one colour.
Dib translucent() {
    Dib dib = make(4, 1, 32);
    // The colours are stored at full strength, not multiplied by their alpha. The red pixel with
    // alpha 0 thus tells the two paths apart: it shows up when alpha is ignored and vanishes when
    // the Dib is composited.
    const uint32_t pixels[] = {0x00FF0000, 0x4000FF00, 0xC00000FF, 0xFF808080};
    for (int x = 0; x < 4; ++x) setPixel32(dib, x, 0, pixels[x]);
    return dib;
}

// The same Dib composited over background the way CreateBitmap does.
Dib compositedOver(const Dib& dib, COLORREF background) {
    // Copying gives the size, depth and row order that Blend insists on; Fill then replaces the
    // copied pixels with the background before the original is laid over it.
    Dib composite(dib);
    composite.Fill(background);
    composite.Blend(dib);
    return composite;
}

} // namespace

TEST(DibBitmap, DibSectionsWhereTheScreenIsDeepEnough) {
    Dib dib = translucent();
    for (int screen : {32, 16}) {
        ScreenBits bits(screen);
        HBITMAP section = dib.CreateBitmap(false, nullptr);  // a DIB section on any screen
        ASSERT_NE(section, nullptr);
        EXPECT_TRUE(isDibSection(section));
        // No compositing takes place here: the first pixel is plain red in spite of its alpha of
        // 0.
        EXPECT_EQ(pixelsOf(section), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x808080}));
        DeleteObject(section);
    }
    ScreenBits deep(32);
    HBITMAP matched = dib.CreateBitmap(true, nullptr);
    EXPECT_TRUE(isDibSection(matched));
    DeleteObject(matched);

    Dib mono = make(8, 2, 1);
    reinterpret_cast<uint32_t*>(mono.GetColorTable())[1] = 0xFFFFFF;
    reinterpret_cast<uint32_t*>(mono.GetColorTable())[0] = 0;
    // Two rows of eight 1-bit pixels take one byte each, padded to four, which makes 8 bytes.
    std::memset(mono.GetBits(), 0, 8);
    *byteAt(mono, 0, 0) = 0x80;  // bottom row, first pixel white
    HBITMAP monochrome = mono.CreateBitmap(false, nullptr);
    BITMAP description{};
    GetObjectW(monochrome, sizeof(description), &description);
    EXPECT_EQ(description.bmBitsPixel, 1);
    // A 1-bit Dib becomes an ordinary monochrome bitmap, not a DIB section, even though no match
    // with the screen was asked for.
    EXPECT_FALSE(isDibSection(monochrome));
    std::vector<uint32_t> pixels = pixelsOf(monochrome);
    // Index 8 is the first pixel of the second row, the bottom one, which a bottom-up Dib keeps at
    // memory row 0.
    EXPECT_EQ(pixels[8], 0xFFFFFFu);
    EXPECT_EQ(pixels[9], 0u);
    DeleteObject(monochrome);
    EXPECT_EQ(Dib().CreateBitmap(false, nullptr), nullptr);
}

TEST(DibBitmap, ShallowScreensGetDeviceBitmapsComposited) {
    ScreenBits shallow(16);
    Dib dib = translucent();
    COLORREF background = RGB(40, 80, 120);
    struct Case {
        const COLORREF* background;
        // Without a background colour the Dib is composited over the system's COLOR_3DFACE.
        COLORREF expected;
    } cases[] = {{nullptr, GetSysColor(COLOR_3DFACE)}, {&background, background}};
    for (const Case& c : cases) {
        HBITMAP bitmap = dib.CreateBitmap(true, c.background);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_FALSE(isDibSection(bitmap));
        std::vector<uint32_t> pixels = pixelsOf(bitmap);
        expectClose(pixels, stretched(compositedOver(dib, c.expected)), 8);
        EXPECT_NE(pixels[0], 0xFF0000u);  // alpha 0: the background, not the colour
        DeleteObject(bitmap);
    }

    Dib rgb = make(3, 2, 24);
    rgb.Fill(RGB(250, 20, 90));
    *byteAt(rgb, 1, 1) = 200;
    HBITMAP device = rgb.CreateBitmap(true, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(isDibSection(device));
    // At 24 bits there is no alpha, so the reference is the Dib itself. The one altered pixel
    // keeps the picture from being flat, so a misplaced row or column can show.
    expectClose(pixelsOf(device), stretched(rgb), 8);
    DeleteObject(device);
}

TEST(DibBitmap, DeviceBitmapsMatchStretchDIBits) {
    for (bool bottomUp : {true, false}) {
        Dib rgb = make(5, 3, 24, bottomUp);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                unsigned char* p = byteAt(rgb, x, y);
                // Blue grows by 40 per column, green by 100 per row and red falls by 30 per
                // column. No value wraps in a byte, and a mirrored or flipped result cannot pass
                // as the original.
                p[0] = uint8_t(40 * x);
                p[1] = uint8_t(100 * y);
                p[2] = uint8_t(255 - 30 * x);
            }
        // The two depths lead CreateDeviceBitmap through its halftone and its palette branch; the
        // picture has to come out the same.
        for (int screen : {32, 16}) {
            SCOPED_TRACE(::testing::Message() << "bottom-up " << bottomUp << ", screen " << screen);
            ScreenBits bits(screen);
            HBITMAP device = rgb.CreateDeviceBitmap();
            ASSERT_NE(device, nullptr);
            EXPECT_FALSE(isDibSection(device));
            expectClose(pixelsOf(device), stretched(rgb), 8);
            DeleteObject(device);
        }
    }
    EXPECT_EQ(Dib().CreateDeviceBitmap(), nullptr);
}

TEST(DibBitmap, DeviceBitmapFlagsFollowTheScreenDepth) {
    DrawDibLibrary recording(recordingFunctions());
    // CreateDeviceBitmap makes its own drawer, so the recording table has to be installed in place
    // of the process's library for this scope.
    InstalledLibrary installed(recording);
    Dib dib = make(6, 4, 24);
    struct Case {
        // A screen of 24 bits is treated like one of 32; at 16 and 8 bits the default palette is
        // set and realized in the background before drawing.
        int screen;
        UINT flags;
        bool palette;
    } cases[] = {
        {32, 0x1000, false},  // DDF_HALFTONE
        {24, 0x1000, false},
        {16, 0x200, true},  // DDF_BACKGROUNDPAL with the default palette
        {8, 0x200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // A fresh record for each depth, so one draw and one closed handle are counted per pass.
        recorded() = Recorded();
        ScreenBits bits(c.screen);
        HBITMAP bitmap = dib.CreateDeviceBitmap();
        ASSERT_NE(bitmap, nullptr);
        BITMAP description{};
        GetObjectW(bitmap, sizeof(description), &description);
        EXPECT_EQ(description.bmWidth, 6);
        EXPECT_EQ(description.bmHeight, 4);
        DeleteObject(bitmap);
        const Recorded& r = recorded();
        EXPECT_EQ(r.draws, 1);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.x + r.y + r.srcX + r.srcY, 0);
        // Packs both sizes into one number: 6 * 10 + 4 is 64, while exchanged sides would give 46.
        EXPECT_EQ(r.width * 10 + r.height, 64);
        EXPECT_EQ(r.srcWidth * 10 + r.srcHeight, 64);
        EXPECT_EQ(r.header, dib.GetHeader());
        EXPECT_EQ(r.bits, dib.GetBits());
        EXPECT_EQ(r.palette, c.palette ? GetStockObject(DEFAULT_PALETTE) : nullptr);
        EXPECT_EQ(r.realized, c.palette ? 1 : 0);
        EXPECT_EQ(r.realizedInBackground, c.palette ? TRUE : FALSE);
        EXPECT_EQ(r.closed.size(), 1u);  // the drawer is closed again
    }
}

TEST(DibBitmap, WithoutDrawDibNoDeviceBitmapAndModulesFallBack) {
    DrawDibLibrary missing("tyx_no_such_drawdib.dll");
    DrawDibFunctions failing = recordingFunctions();
    // Here the library opens normally and fails only at the draw, so the function must drop the
    // bitmap it was about to return. The missing library fails earlier, at the handle.
    failing.DrawDibDraw = [](HANDLE, HDC, int, int, int, int, BITMAPINFOHEADER*, void*, int, int, int, int,
                             UINT) -> BOOL { return FALSE; };
    DrawDibLibrary failingDraw(failing);
    Module module("tyx_test_resources.dll", true);
    for (const DrawDibLibrary* library : {&missing, &failingDraw}) {
        InstalledLibrary installed(*library);
        Dib dib = make(2, 2, 24);
        EXPECT_EQ(dib.CreateDeviceBitmap(), nullptr);
        // A shallow screen forces CreateBitmap onto the device bitmap path; on a deep one it could
        // return a DIB section without DrawDib.
        ScreenBits shallow(16);
        EXPECT_EQ(dib.CreateBitmap(true, nullptr), nullptr);

        // Through the DIB loader the module's plain loader answers: a DIB section.
        Bitmap bitmap(MAKEINTRESOURCEW(103), &module, true);
        EXPECT_TRUE(bitmap.IsDibSection());
        EXPECT_EQ(pixelsOf(bitmap.GetBitmap()), (std::vector<uint32_t>{0x00FF00, 0x000000, 0x0000FF, 0x000000}));
    }
}

TEST(DibBitmap, ModuleDibBitmapsAreDeviceBitmapsOfTheApplicationResource) {
    Module module("tyx_test_resources.dll", true);
    Bitmap bitmap(MAKEINTRESOURCEW(103), &module, true);
    EXPECT_FALSE(bitmap.IsDibSection());
    // Pixel for pixel what the plain loader's DIB section holds.
    HBITMAP plain = module.LoadBitmap(MAKEINTRESOURCEW(103));
    // Exact equality is possible, without the tolerance used elsewhere, because the channels of
    // this resource are only 0 or 255.
    EXPECT_EQ(pixelsOf(bitmap.GetBitmap()), pixelsOf(plain));
    DeleteObject(plain);
    // The same unusable resource is reported in two ways: the loader returns null, while the
    // Bitmap constructor turns that into an exception.
    EXPECT_EQ(module.LoadDibBitmap(MAKEINTRESOURCEW(104)), nullptr);
    EXPECT_THROW(Bitmap(MAKEINTRESOURCEW(104), &module, true), GdiBase::XGdi);
}
