// The resource module as the editor meets it: loaded by name from the
// program's folder through the framework's Module, an image without code,
// and every string and picture the editor loads by number, in the size and
// depth that its drawing code relies on.

#include "hsres/Resources.h"

#include "tyx/Module.h"

#include "helioscribe/testing/BitmapResource.h"

#include <gtest/gtest.h>

#include <cstdint>

using helioscribe::testing::BitmapResource;
using tyx::Module;

namespace {

const char* kModule = "hsres.dll";

int channel(uint32_t colour, int shift) { return int(colour >> shift & 0xFF); }

} // namespace

TEST(Hsres, LoadsByNameAsAnImageWithoutCode) {
    Module module(kModule, true);
    auto base = reinterpret_cast<const uint8_t*>(module.GetInstance());
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // Nothing for the loader to run, nothing for it to bind.
    EXPECT_EQ(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size != 0) {
        auto first = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        EXPECT_EQ(first->Name, 0u) << "the module imports a library";
    }
    EXPECT_STREQ(module.LoadString(IDS_TASK_LIST_TITLE).CStr(), "Task list");
}

TEST(Hsres, HoldsEveryPictureInTheSizeAndDepthItsUserDrawsWith) {
    struct Case {
        int number, width, height, bits;
    } cases[] = {
        {IDB_TOOLBAR_OPEN, 24, 24, 8},        {IDB_TOOLBAR_SAVE, 24, 24, 8},
        {IDB_TOOLBAR_UNDO, 24, 24, 8},        {IDB_TOOLBAR_REDO, 24, 24, 8},
        {IDB_TOOLBAR_RESIZE, 24, 24, 8},      {IDB_TOOLBAR_ROTATE, 24, 24, 8},
        {IDB_TOOLBAR_ZOOM_IN, 24, 24, 8},     {IDB_TOOLBAR_ZOOM_OUT, 24, 24, 8},
        {IDB_TOOLBAR_ACTUAL_SIZE, 24, 24, 8}, {IDB_TOOLBAR_FIT, 24, 24, 8},
        // Both fit a 12 x 12 dock button with the painter's shadow.
        {IDB_DOCK_CLOSE, 9, 9, 24},           {IDB_TASK_CANCEL, 11, 11, 24},
        {IDB_TASK_ROW, 16, 48, 24},           {IDB_STRIP_IMAGE_SIZE, 16, 16, 32},
        {IDB_STRIP_CURSOR_POSITION, 16, 16, 32}, {IDB_STRIP_DYNAMIC_RANGE, 16, 16, 32},
        {IDB_STRIP_EXPOSURE, 16, 16, 32},
    };
    Module module(kModule, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Looked up in the module itself, not through the framework's fallback.
        BitmapResource picture = BitmapResource::find(module.GetInstance(), c.number);
        ASSERT_NE(picture.header, nullptr);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_EQ(picture.bits(), c.bits);
        EXPECT_EQ(picture.header->biCompression, DWORD(BI_RGB));

        HBITMAP loaded = module.LoadBitmap(MAKEINTRESOURCEW(c.number));
        ASSERT_NE(loaded, nullptr);
        BITMAP info{};
        GetObjectW(loaded, sizeof(info), &info);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(loaded);
    }
}

// The tool bar maps the table entries black, grey 0x808080, light grey
// 0xC0C0C0 and white to system colours: light grey is the background it
// turns into the button face, and a glyph drawn in any of the four would
// change with the colour scheme.
TEST(Hsres, ToolBarGlyphsStandOnTheMappedBackgroundAlone) {
    const uint32_t mapped[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
    Module module(kModule, true);
    for (int number = IDB_TOOLBAR_OPEN; number <= IDB_TOOLBAR_FIT; ++number) {
        SCOPED_TRACE(number);
        BitmapResource picture = BitmapResource::find(module.GetInstance(), number);
        ASSERT_NE(picture.header, nullptr);
        int glyph = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                uint32_t colour = picture.colour(x, y);
                bool border = x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1;
                if (border) {
                    EXPECT_EQ(colour, 0xC0C0C0u) << x << ", " << y;
                }
                if (colour == 0xC0C0C0) continue;
                ++glyph;
                for (uint32_t m : mapped) EXPECT_NE(colour, m) << x << ", " << y;
            }
        }
        EXPECT_GT(glyph, 24 * 24 / 5);
    }
}

// The task list paints its rows from the first column of the row picture and
// frames the progress box by adding to or subtracting from the colours as
// whole 32-bit values: at the box's top edge (row 25), its bottom edge
// (height - 9) and the dotted separator (height - 1) no channel may carry
// into its neighbour, in the picture's own colours nor in the grey row made
// from them. The cancel button, 26 rows down, stays above the separator with
// its shadow.
TEST(Hsres, TaskRowLeavesRoomForTheFrameColours) {
    Module module(kModule, true);
    BitmapResource row = BitmapResource::find(module.GetInstance(), IDB_TASK_ROW);
    BitmapResource cancel = BitmapResource::find(module.GetInstance(), IDB_TASK_CANCEL);
    ASSERT_NE(row.header, nullptr);
    ASSERT_NE(cancel.header, nullptr);
    int h = row.height();
    EXPECT_LT(26 + cancel.height() + 1, h - 1);

    auto grey = [&](int y) {
        uint32_t c = row.colour(0, y);
        int v = int(0.5141364 * channel(c, 16) + 0.3238786 * channel(c, 8) + 0.16036376 * channel(c, 0));
        return v;
    };
    for (int y = 0; y < h; ++y) {
        // RGB(v - 5, v + 5, v + 5) without wrapping.
        EXPECT_GE(grey(y), 5) << y;
        EXPECT_LE(grey(y), 250) << y;
    }
    for (int y : {25, h - 1}) {
        for (int shift : {0, 8, 16}) EXPECT_GE(channel(row.colour(0, y), shift), 0x30) << y;
        EXPECT_GE(grey(y) - 5, 0x30) << y;
    }
    uint32_t bottom = row.colour(0, h - 9);
    EXPECT_LE(channel(bottom, 16) + 0x25, 0xFF);
    EXPECT_LE(channel(bottom, 8) + 0x25, 0xFF);
    EXPECT_LE(channel(bottom, 0) + 0x22, 0xFF);
    EXPECT_LE(grey(h - 9) + 5 + 0x0F, 0xFF);
}

// The strip's pictures are composited over the button face and then drawn
// with their top-left pixel as the transparent colour.
TEST(Hsres, StripPicturesAreTransparentAtTheirTopLeft) {
    Module module(kModule, true);
    for (int number : {IDB_STRIP_IMAGE_SIZE, IDB_STRIP_CURSOR_POSITION, IDB_STRIP_DYNAMIC_RANGE, IDB_STRIP_EXPOSURE}) {
        BitmapResource picture = BitmapResource::find(module.GetInstance(), number);
        ASSERT_NE(picture.header, nullptr);
        EXPECT_EQ(picture.alpha(0, 0), 0) << number;
    }
}
