// The "hssdk::DisplayBufferUtil" table on real GDI: display buffers are
// drawn into a memory device context that holds a top-down DIB section of
// the test's own, and the pixels are read back from there.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "helioscribe/image/DibImageBuffer.h"
#include "helioscribe/image/DisplayBufferUtilServices.h"
#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/GdiObject.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

const hssdk::DisplayBufferUtilServices& util() { return displayBufferUtilServices(); }
const hssdk::ImageBufferServices& buffers() { return imageBufferServices(); }

// Drops the top byte. GDI drawing gives no dependable alpha there, so drawn pixels are compared by
// colour alone.
constexpr uint32_t rgbMask = 0x00FFFFFF;

// One referenced display buffer handle; pixels are 0xAARRGGBB words.
class DisplayHandle {
public:
    // Takes the one reference that the destructor gives back. Creation can answer null, so tests
    // assert the handle before they use the buffer.
    DisplayHandle(int32_t width, int32_t height) : handle(buffers().addRef(util().create(width, height))) {}
    ~DisplayHandle() { buffers().release(handle); }
    DisplayHandle(const DisplayHandle&) = delete;
    DisplayHandle& operator=(const DisplayHandle&) = delete;

    int32_t width() const { return buffers().getWidth(handle); }
    int32_t height() const { return buffers().getHeight(handle); }

    // Image coordinates: row 0 at the top, stored last.
    uint32_t at(int32_t x, int32_t y) const {
        // Row 0 of a 3-row image is stored row 2. The pixel starts at 0 so that a failed read
        // returns a defined value; EXPECT is used because ASSERT needs a function returning void.
        uint32_t pixel = 0;
        EXPECT_TRUE(buffers().read(handle, x, height() - 1 - y, 1, 1, &pixel, 0));
        return pixel;
    }
    void set(int32_t x, int32_t y, uint32_t pixel) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(buffers().write(handle, x, height() - 1 - y, 1, 1, &pixel, 0));
    }
    void setAll(uint32_t pixel) {
        // Every pixel is the same, so the stored row order does not matter here. The cast makes
        // the product a size_t before it can overflow an int32_t.
        std::vector<uint32_t> all(size_t(width()) * height(), pixel);
        ASSERT_TRUE(buffers().write(handle, 0, 0, width(), height(), all.data(), 0));
    }
    // A colour of its own for every image position.
    static uint32_t patternAt(int32_t x, int32_t y) {
        // Position (1, 1) gives red 47, green 53 and blue 0x5A, that is 0xFF2F355A. Red and green
        // stay within their bytes up to x = 6 and y = 5; a larger buffer would spill into the next
        // byte and need smaller factors.
        return 0xFF000000u | uint32_t(x * 40 + 7) << 16 | uint32_t(y * 50 + 3) << 8 | 0x5A;
    }
    void fillPattern() {
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t x = 0; x < width(); ++x) set(x, y, patternAt(x, y));
    }

    void* handle;
};

// A memory device context holding a top-down 32-bit DIB section, so the
// pixel at (x, y) is word y * width + x.
class Canvas {
public:
    // Failures are not reported here; the members stay null, and ready() tells the test.
    Canvas(int32_t width, int32_t height) : width(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // The negative height makes the DIB section top-down. With a positive one, at() would read
        // the rows in reverse.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // The pixel memory belongs to the bitmap and goes away with it, so bits is never freed on
        // its own.
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        ReleaseDC(nullptr, screen);
        // The device context's first bitmap is kept because it has to be selected again before
        // ours can be deleted.
        if (dc && bitmap) previous = SelectObject(dc, bitmap);
        // Zeroed so that a pixel which no drawing touched reads as 0; the tests check the
        // surroundings of a drawn area this way.
        if (bits) std::memset(bits, 0, size_t(width) * height * 4);
    }
    ~Canvas() {
        // The order matters: GDI does not delete a bitmap that is still selected into a device
        // context.
        if (previous) SelectObject(dc, previous);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return dc && bits; }
    uint32_t at(int32_t x, int32_t y) const {
        // GDI may hold drawing calls back in a batch. They have to be finished before the memory
        // of a DIB section is read directly.
        GdiFlush();
        return bits[size_t(y) * width + x] & rgbMask;
    }

    int32_t width;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* bits = nullptr;
};

} // namespace

TEST(DisplayBufferUtilTest, CreatesDisplayBuffersOnImageBufferHandles) {
    EXPECT_EQ(&util(), sys::NamingService::instance()->lookup("hssdk::DisplayBufferUtil"));

    DisplayHandle display(640, 480);
    ASSERT_NE(nullptr, display.handle);
    // The one reference is the one DisplayHandle took.
    EXPECT_EQ(1, sys::countedHandleCount(static_cast<sys::CountedRefBlock*>(display.handle)));
    EXPECT_STREQ("system", buffers().getTypeName(display.handle));
    EXPECT_STREQ("display", buffers().getName(display.handle));
    EXPECT_EQ(3u, buffers().getPhotometric(display.handle));
    EXPECT_EQ(4u, buffers().getChannels(display.handle));
    EXPECT_EQ(8u, buffers().getBitsPerSample(display.handle));
    // 640 pixels of 4 channels at 8 bits: 640 * 4 = 2560 bytes.
    EXPECT_EQ(2560u, buffers().getBytesPerRow(display.handle));
    // The flag is read from the buffer object inside the counted block, not through the table.
    auto* buffer = static_cast<ImageBuffer*>(static_cast<sys::CountedRefBlock*>(display.handle)->object);
    EXPECT_EQ(0, buffer->getFlag());
    EXPECT_TRUE(util().isDisplayBuffer(display.handle));

    void* standard = buffers().addRef(buffers().create(64, 64, 3, 8, 1, 2, "s", nullptr, 0));
    ASSERT_NE(nullptr, standard);
    EXPECT_FALSE(util().isDisplayBuffer(standard));
    buffers().release(standard);
    EXPECT_FALSE(util().isDisplayBuffer(nullptr));

    // A width or height that is not positive gives null, so there is no handle to release.
    EXPECT_EQ(nullptr, util().create(0, 10));
    EXPECT_EQ(nullptr, util().create(10, -1));
}

// Every entry refuses null handles, buffers of other kinds and display
// buffers without a DIB section, and leaves their pixels alone.
TEST(DisplayBufferUtilTest, RefusesWhatIsNotADrawableDisplayBuffer) {
    DisplayHandle display(16, 16);
    ASSERT_NE(nullptr, display.handle);
    // Starts from zero so that any pixel changed by a refused call would show in the check after
    // the loop.
    display.setAll(0x00000000);
    Canvas canvas(16, 16);
    ASSERT_TRUE(canvas.ready());

    // Filled with 0x11 to reveal a stray write to the standard buffer; all of it is compared after
    // the loop. It is declared before the handle and outlives it.
    std::vector<uint8_t> memory(16 * 16 * 4, 0x11);
    void* standard = buffers().addRef(buffers().create(16, 16, 4, 8, 1, 2, "s", memory.data(), 0));
    ASSERT_NE(nullptr, standard);
    // Makes sure that this buffer really is of another kind; otherwise the loop would not test
    // that refusal.
    ASSERT_STRNE("system", buffers().getTypeName(standard));
    // A DIB buffer of width 0 counts as a display buffer but has nothing to draw on, so
    // isDisplayBuffer alone does not promise that drawing works. The reference taken here is
    // released at the end of the test.
    void* withoutPixels = sys::addRefCountedHandle(
        sys::createCountedHandle(new DibImageBuffer(0, 5, "empty"), sys::deleteObject<ImageBuffer>));
    ASSERT_NE(nullptr, withoutPixels);
    EXPECT_TRUE(util().isDisplayBuffer(withoutPixels));

    for (void* bad : {static_cast<void*>(nullptr), standard, withoutPixels}) {
        SCOPED_TRACE(bad == standard ? "standard" : bad ? "no DIB section" : "null");
        EXPECT_FALSE(util().draw(bad, nullptr, canvas.dc, nullptr));
        // The bad handle is tried as source and then as destination, each time against a good
        // buffer, so both sides of a copy have to be checked.
        EXPECT_FALSE(util().copy(bad, nullptr, display.handle, nullptr));
        EXPECT_FALSE(util().copy(display.handle, nullptr, bad, nullptr));
        EXPECT_FALSE(util().fill(bad, RGB(255, 0, 0)));
        EXPECT_FALSE(util().compositeOnChecker(bad, nullptr, 0, 0, 8, RGB(255, 255, 255), RGB(0, 0, 0), 1));
    }
    EXPECT_EQ(std::vector<uint8_t>(16 * 16 * 4, 0x11), memory);
    EXPECT_EQ(0u, display.at(0, 0));

    // No device context to draw into: none given, or a GDI handle of another
    // kind.
    EXPECT_FALSE(util().draw(display.handle, nullptr, nullptr, nullptr));
    // A brush is a valid GDI handle, so a null check is not enough to refuse it; the kind of
    // object has to be recognised.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_FALSE(util().draw(display.handle, nullptr, brush, nullptr));
    DeleteObject(brush);

    buffers().release(standard);
    sys::releaseCountedHandle(withoutPixels);
}

TEST(DisplayBufferUtilTest, DrawsImageRowsTopDownAndStretches) {
    DisplayHandle display(4, 3);
    ASSERT_NE(nullptr, display.handle);
    display.fillPattern();

    {
        SCOPED_TRACE("whole buffer 1:1 at the origin");
        Canvas canvas(8, 8);
        ASSERT_TRUE(canvas.ready());
        // Without rectangles the whole buffer is drawn unscaled at the origin. The 4 x 3 image
        // ends before column 4 and row 3, which the two checks below find untouched.
        ASSERT_TRUE(util().draw(display.handle, nullptr, canvas.dc, nullptr));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(DisplayHandle::patternAt(x, y) & rgbMask, canvas.at(x, y)) << x << "," << y;
        EXPECT_EQ(0u, canvas.at(4, 0));
        EXPECT_EQ(0u, canvas.at(0, 3));
    }
    {
        SCOPED_TRACE("stretched to twice the size");
        Canvas canvas(8, 8);
        ASSERT_TRUE(canvas.ready());
        // Right and bottom are exclusive: 8 x 6 is twice 4 x 3. Column 8 lies outside the 8-wide
        // canvas and is clipped, so the loop compares 7 columns. Canvas pixel (3, 1) is x = 2, y =
        // 0 and comes from image pixel (1, 0).
        const RECT to{1, 1, 9, 7};
        ASSERT_TRUE(util().draw(display.handle, nullptr, canvas.dc, &to));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(DisplayHandle::patternAt(x / 2, y / 2) & rgbMask, canvas.at(x + 1, y + 1)) << x << "," << y;
        EXPECT_EQ(0u, canvas.at(0, 0));
    }
    {
        // A part of the image lands where the destination says, taken from
        // the right image rows although the rows are stored bottom up.
        SCOPED_TRACE("part of the buffer at an offset");
        Canvas canvas(8, 8);
        ASSERT_TRUE(canvas.ready());
        // Columns 1 and 2 of image rows 0 and 1, which are stored rows 2 and 1. Counting the rows
        // from the wrong end would bring in image row 2.
        const RECT from{1, 0, 3, 2};
        const RECT to{5, 4, 7, 6};
        ASSERT_TRUE(util().draw(display.handle, &from, canvas.dc, &to));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                ASSERT_EQ(DisplayHandle::patternAt(x + 1, y) & rgbMask, canvas.at(x + 5, y + 4)) << x << "," << y;
        // The neighbours just left of and just below the 2 x 2 target must stay empty.
        EXPECT_EQ(0u, canvas.at(4, 4));
        EXPECT_EQ(0u, canvas.at(5, 6));
    }
}

// The editor hands out its GDI objects as handles of its own table; the
// device context is what that table's getHandle answers.
TEST(DisplayBufferUtilTest, DrawsIntoTheDeviceContextOfAHostGdiObject) {
    // Static because the table holds plain function pointers: a lambda converts to one only
    // without captures, and statics can be used without capturing them.
    static HDC hostDc = nullptr;
    static int objectToken = 0;
    static const hssdk::GdiObjectServices gdiTable = {
        [](void*) {},
        [](void*) {},
        [](void* object) -> void* { return object == &objectToken ? hostDc : nullptr; },
    };
    const hssdk::GdiObjectServices* saved = hssdk::gdiObjectServices;
    // The table is a global shared by the whole process, so the saved pointer is put back at the
    // end of the test.
    hssdk::gdiObjectServices = &gdiTable;

    DisplayHandle display(2, 2);
    ASSERT_NE(nullptr, display.handle);
    display.fillPattern();
    Canvas canvas(2, 2);
    ASSERT_TRUE(canvas.ready());
    // The lambda reads this when it is called, so it can be set after the table was built but has
    // to be set before draw.
    hostDc = canvas.dc;

    int otherObject = 0;
    // The table answers null for this address, so draw has no device context, refuses, and leaves
    // the canvas empty.
    EXPECT_FALSE(util().draw(display.handle, nullptr, &otherObject, nullptr));
    EXPECT_EQ(0u, canvas.at(1, 1));
    EXPECT_TRUE(util().draw(display.handle, nullptr, &objectToken, nullptr));
    EXPECT_EQ(DisplayHandle::patternAt(1, 1) & rgbMask, canvas.at(1, 1));

    hssdk::gdiObjectServices = saved;
}

TEST(DisplayBufferUtilTest, FillPaintsEveryPixelAndCopyDrawsIntoAnotherBuffer) {
    DisplayHandle target(6, 5);
    ASSERT_NE(nullptr, target.handle);
    target.setAll(0x00000000);
    // A COLORREF keeps red in its lowest byte while a pixel word keeps blue there, so RGB(255, 0,
    // 0) has to arrive as 0x00FF0000.
    ASSERT_TRUE(util().fill(target.handle, RGB(255, 0, 0)));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(0x00FF0000u, target.at(x, y) & rgbMask) << x << "," << y;

    DisplayHandle source(3, 2);
    ASSERT_NE(nullptr, source.handle);
    source.fillPattern();

    ASSERT_TRUE(util().copy(source.handle, nullptr, target.handle, nullptr));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // Without rectangles the 3 x 2 source lands unscaled at the top left; the rest keeps
            // the red of the fill.
            const uint32_t expected = x < 3 && y < 2 ? DisplayHandle::patternAt(x, y) & rgbMask : 0x00FF0000u;
            ASSERT_EQ(expected, target.at(x, y) & rgbMask) << x << "," << y;
        }

    // The bottom image row of the source into the bottom-right corner.
    ASSERT_TRUE(util().fill(target.handle, RGB(0, 0, 255)));
    // Image row 1 alone, drawn to columns 3 to 5 of row 4. The pixels left of it and above it must
    // keep the blue of the fill.
    const RECT from{0, 1, 3, 2};
    const RECT to{3, 4, 6, 5};
    ASSERT_TRUE(util().copy(source.handle, &from, target.handle, &to));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(DisplayHandle::patternAt(x, 1) & rgbMask, target.at(x + 3, 4) & rgbMask);
    EXPECT_EQ(0x000000FFu, target.at(2, 4) & rgbMask);
    EXPECT_EQ(0x000000FFu, target.at(3, 3) & rgbMask);
}

TEST(DisplayBufferUtilTest, CompositesTransparentPixelsOverTheChecker) {
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF grey = RGB(0xC0, 0xC1, 0xC2);  // distinct bytes catch a red-blue swap
    // The same grey in the byte order of a pixel word; as a COLORREF it is 0x00C2C1C0.
    const uint32_t greyPixel = 0x00C0C1C2;
    DisplayHandle display(16, 16);
    ASSERT_NE(nullptr, display.handle);

    struct Case {
        const char* label;
        int32_t offsetX, offsetY, mode;
        uint32_t pixel;
        // Image coordinates, so squares are counted from the top row although the rows are stored
        // bottom up.
        int32_t x, y;
        uint32_t expected;
    };
    // A square is white when (x + offsetX) / 8 + (y + offsetY) / 8 is even, in whole numbers, and
    // grey otherwise: pixel (9, 15) gives 1 + 1, white; column 4 with offset 4 gives 1, grey. In
    // the last case the colour already holds its alpha, so only the grey is scaled: 0x40 + 192 *
    // (255 - 128) / 255 = 64 + 95 = 0x9F. Mode 0 results are one lower in each colour byte but
    // stop at 0. Alpha stays as it was.
    const Case cases[] = {
        {"transparent, first square", 0, 0, 1, 0x00000000, 0, 0, 0x00FFFFFF},
        {"transparent, second column", 0, 0, 1, 0x00000000, 8, 0, greyPixel},
        {"transparent, second image row", 0, 0, 1, 0x00000000, 0, 8, greyPixel},
        {"transparent, diagonal square", 0, 0, 1, 0x00000000, 9, 15, 0x00FFFFFF},
        {"offset x swaps the first", 8, 0, 1, 0x00000000, 0, 0, greyPixel},
        {"offset x swaps the second", 8, 0, 1, 0x00000000, 8, 0, 0x00FFFFFF},
        {"offset x moves the columns", 4, 0, 1, 0x00000000, 4, 0, greyPixel},
        {"offset y moves the rows", 0, 4, 1, 0x00000000, 0, 4, greyPixel},
        {"opaque unchanged in mode 1", 0, 0, 1, 0xFF102030, 0, 0, 0xFF102030},
        {"opaque drops by one in mode 0", 0, 0, 0, 0xFF102000, 0, 0, 0xFF0F1F00},
        {"transparent in mode 0", 0, 0, 0, 0x00000000, 8, 0, 0x00BFC0C1},
        {"half covered, premultiplied", 0, 0, 1, 0x80404040, 8, 0, 0x809FA0A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Compositing writes into the buffer itself, so each case needs fresh pixels.
        display.setAll(c.pixel);
        ASSERT_TRUE(util().compositeOnChecker(display.handle, nullptr, c.offsetX, c.offsetY, 8, white, grey, c.mode));
        // Compared without the mask, because the alpha byte has to survive as well.
        EXPECT_EQ(c.expected, display.at(c.x, c.y));
    }

    // Only the area is blended; areas that hold no pixel are refused.
    display.setAll(0x00000000);
    // Clipped to the 16 x 16 buffer this leaves columns 0 to 2 and rows 2 to 15. The last two
    // checks look just past its right edge and just above its top.
    const RECT area{-4, 2, 3, 100};
    ASSERT_TRUE(util().compositeOnChecker(display.handle, &area, 0, 0, 8, white, grey, 1));
    EXPECT_EQ(0x00FFFFFFu, display.at(2, 2));
    EXPECT_EQ(greyPixel, display.at(0, 15));
    EXPECT_EQ(0u, display.at(3, 2));
    EXPECT_EQ(0u, display.at(0, 1));

    display.setAll(0x00000000);
    // An empty rectangle, one starting just past the last column, one ending just above row 0, and
    // one of zero width.
    const RECT refused[] = {{0, 0, 0, 0}, {16, 0, 20, 4}, {0, -5, 4, 0}, {5, 5, 5, 9}};
    for (const RECT& r : refused)
        EXPECT_FALSE(util().compositeOnChecker(display.handle, &r, 0, 0, 8, white, grey, 1))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The square size has to be above 0, since positions are divided into squares by it.
    for (int32_t size : {0, -8})
        EXPECT_FALSE(util().compositeOnChecker(display.handle, nullptr, 0, 0, size, white, grey, 1)) << size;
    // Shows that none of the six refused calls touched a pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(0u, display.at(x, y));
}
