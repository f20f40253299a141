// Dialog templates of both layouts, hand-built: header sizes and fields, item
// sizes with creation data, predefined and unknown class ordinals, ordinal
// titles, copies, the '{' filter; dialog units to pixels.

#include "DialogTemplateBuilder.h"

#include "tyx/DialogTemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::DialogItemSpec;
using tyx::testing::DialogTemplateBuilder;

namespace {

// Builds templates in memory, reads them back through DialogTemplateParser and compares sizes,
// offsets and fields, running the template tests over both the classic and the extended layout.
// Sizes come first because the rest hangs on them: the header size leads to the first item, and
// each item's size to the next. The last two tests leave templates aside and check the arithmetic
// from dialog units to pixels, with base units measured on a real font. The tests share no state,
// and blocks that the parser allocates are freed here.
const char* layoutName(bool extended) { return extended ? "extended" : "classic"; }

std::vector<CountedRef<DialogItem>> itemsOf(const void* block) {
    std::vector<CountedRef<DialogItem>> items;
    DialogTemplateParser::ReadItems(block, items);
    return items;
}

} // namespace

TEST(DialogTemplate, HeaderOfBothLayouts) {
    // Strings count two bytes per character plus the terminator, so "Priv" takes 10. The font
    // block is 2 bytes in the classic layout (point size) and 6 in the extended one, which adds
    // weight, italic and charset. With a font the headers come to 50 and 62 bytes, without one to
    // 36 and 44.
    struct Case {
        bool extended;
        const wchar_t* face;
        size_t headerSize;  // fixed part, menu 2, class "Priv" 10, title "Ti" 6, font block, face 12
        // The classic layout has no such field, so the reader must give 0 and not take bytes of
        // the face name for it.
        uint16_t weight;
        uint16_t italicAndCharset;
    } cases[] = {
        {false, nullptr, 18 + 2 + 10 + 6, 0, 0},
        {false, L"Arial", 18 + 2 + 10 + 6 + 2 + 12, 0, 0},
        {true, nullptr, 26 + 2 + 10 + 6, 0, 0},
        {true, L"Arial", 26 + 2 + 10 + 6 + 6 + 12, 700, 0x0101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layoutName(c.extended)) + (c.face ? " with font" : ""));
        std::vector<uint8_t> block =
            DialogTemplateBuilder(c.extended, WS_POPUP | WS_CAPTION, L"Ti", L"Priv", c.face)
                .Add({WS_CHILD, 1, MAKEINTRESOURCEW(0x80), L"b"})
                .Build();
        EXPECT_EQ(DialogTemplateParser::IsExtended(block.data()), c.extended);
        EXPECT_EQ(DialogTemplateParser::GetHeaderSize(block.data()), c.headerSize);
        // The header size is exact, but items start on a multiple of 4: 50 becomes 52 and 62
        // becomes 64, while 36 and 44 stay.
        EXPECT_EQ(static_cast<const uint8_t*>(DialogTemplateParser::GetFirstItem(block.data())) - block.data(),
                  ptrdiff_t(DialogTemplateParser::AlignDword(c.headerSize)));

        DialogTemplateHeader header;
        DialogTemplateParser::ReadHeader(block.data(), header);
        EXPECT_EQ(header.version, c.extended ? 1u : 0u);
        EXPECT_EQ(header.helpId, c.extended ? 7u : 0u);
        // DS_SETFONT is what announces the font block; without the bit, the bytes after the title
        // already belong to the items.
        EXPECT_EQ(header.style, DWORD(WS_POPUP | WS_CAPTION | (c.face ? DS_SETFONT : 0)));
        EXPECT_EQ(header.exStyle, DialogTemplateBuilder::kExStyle);
        EXPECT_EQ(header.itemCount, 1);
        EXPECT_EQ(header.cx, 160);
        EXPECT_EQ(header.cy, 90);
        EXPECT_STREQ(header.className.CStr(), "#32770");  // not the private "Priv"
        EXPECT_STREQ(header.caption.CStr(), "Ti");
        EXPECT_EQ(header.pointSize, c.face ? 9 : 0);
        EXPECT_EQ(header.weight, c.weight);
        EXPECT_EQ(header.italicAndCharset, c.italicAndCharset);
        EXPECT_STREQ(header.faceName.CStr(), c.face ? "Arial" : "");
    }
}

// Six bytes of creation data end the first item 2 bytes short of a multiple
// of 4 (extended) or on one (classic, whose count includes its own WORD):
// the second item is read where the dialog manager finds it.
TEST(DialogTemplate, ItemsOfBothLayouts) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(layoutName(extended));
        std::vector<uint8_t> block = DialogTemplateBuilder(extended, WS_POPUP, L"", L"", L"Arial")
                                         .Add({WS_CHILD | BS_PUSHBUTTON, 10, MAKEINTRESOURCEW(0x80), L"Go", 6})
                                         .Add({WS_CHILD, 11, MAKEINTRESOURCEW(0x86), MAKEINTRESOURCEW(5)})
                                         .Add({WS_CHILD | WS_BORDER, 0x12345, L"Edit", L"x", 0, 1, 2, 30, 8})
                                         .Build();
        const void* first = DialogTemplateParser::GetFirstItem(block.data());
        size_t firstSize = DialogTemplateParser::GetItemSize(first, extended);
        // Fixed part, 4 for the class ordinal with its 0xFFFF mark, 6 for "Go", 2 for the count
        // and 6 of data: 42 extended, 36 classic. Adding the count's own WORD twice in the classic
        // layout would give 38 and put the next item at 40.
        EXPECT_EQ(firstSize, extended ? 24u + 4 + 6 + 2 + 6 : 18u + 4 + 6 + 2 + 6);
        EXPECT_EQ(static_cast<const uint8_t*>(DialogTemplateParser::GetNextItem(first, extended)) -
                      static_cast<const uint8_t*>(first),
                  ptrdiff_t(extended ? 44 : 36));

        std::vector<CountedRef<DialogItem>> items = itemsOf(block.data());
        ASSERT_EQ(items.size(), 3u);
        EXPECT_STREQ(items[0]->className.CStr(), "Button");
        EXPECT_STREQ(items[0]->title.CStr(), "Go");
        EXPECT_EQ(items[0]->id, 10);
        EXPECT_EQ(items[0]->style, DWORD(WS_CHILD | BS_PUSHBUTTON));
        EXPECT_STREQ(items[1]->className.CStr(), "");  // ordinal 0x86 is no predefined class
        EXPECT_STREQ(items[1]->title.CStr(), "");      // an ordinal title is no text
        EXPECT_EQ(items[1]->id, 11);
        EXPECT_STREQ(items[2]->className.CStr(), "Edit");
        EXPECT_STREQ(items[2]->title.CStr(), "x");
        EXPECT_EQ(items[2]->id, 0x2345);  // the low 16 bits of an extended id
        // Four different values, so that swapped fields cannot pass.
        EXPECT_EQ(items[2]->x, 1);
        EXPECT_EQ(items[2]->y, 2);
        EXPECT_EQ(items[2]->cx, 30);
        EXPECT_EQ(items[2]->cy, 8);

        void* copy = DialogTemplateParser::Copy(block.data());
        ASSERT_NE(copy, nullptr);
        // Copy gets a pointer and no length, and a template does not store its total size, so the
        // end has to be found by walking the items. Comparing the whole block shows that the last
        // one came along.
        EXPECT_EQ(std::memcmp(copy, block.data(), block.size()), 0);
        std::free(copy);
    }
}

TEST(DialogTemplate, StripItemsLeavesOutBraceClasses) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(layoutName(extended));
        // Creation data sits on a kept item (1) and on a dropped one (4), so both copying and
        // skipping have to account for it.
        std::vector<uint8_t> block = DialogTemplateBuilder(extended, WS_POPUP, L"strip")
                                         .Add({WS_CHILD, 1, L"Button", L"one", 6})
                                         .Add({WS_CHILD, 2, L"{8856F961-340A-11D0-A96B-00C04FD705A2}", L"two"})
                                         .Add({WS_CHILD, 3, MAKEINTRESOURCEW(0x82), L"three"})
                                         .Add({WS_CHILD, 4, L"{x}", L"four", 2})
                                         .Add({WS_CHILD, 5, L"Edit", L"five"})
                                         .Build();
        const std::vector<uint8_t> before = block;
        void* stripped = DialogTemplateParser::StripItems(block.data());
        ASSERT_NE(stripped, nullptr);
        ASSERT_NE(stripped, block.data());
        // The count in the new header must drop from 5 to 3, or a reader would run past the last
        // item.
        EXPECT_EQ(DialogTemplateParser::GetItemCount(stripped), 3);
        std::vector<int> ids;
        for (const CountedRef<DialogItem>& item : itemsOf(stripped))
            ids.push_back(item->id);
        EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
        // The filter works on a copy; the caller's block keeps its brace items.
        EXPECT_EQ(block, before);
        std::free(stripped);

        std::vector<uint8_t> plain = DialogTemplateBuilder(extended, WS_POPUP, L"plain")
                                         .Add({WS_CHILD, 1, L"Button", L"one"})
                                         .Build();
        // With nothing to leave out the input pointer itself comes back, so a caller must compare
        // the two before freeing the result.
        EXPECT_EQ(DialogTemplateParser::StripItems(plain.data()), plain.data());
    }
}

TEST(DialogUnits, ScaleByBaseUnits) {
    // Horizontal values scale by width/4 and vertical ones by height/8: 4*7/4=7, 8*16/8=16,
    // 40*7/4=70, 16*16/8=32.
    EXPECT_EQ(DialogUnits::Scale(SIZE{7, 16}, 4, 8, 40, 16), Rect(7, 16, 70, 32));
    EXPECT_EQ(DialogUnits::ScaleRect(SIZE{7, 16}, RECT{4, 8, 40, 16}), Rect(7, 16, 70, 32));
    // 3*6/4 is 4.5 and becomes 5, where plain integer division would give 4; 5*13/8 is 8.125 and
    // becomes 8, 7*13/8 is 11.375 and becomes 11.
    EXPECT_EQ(DialogUnits::Scale(SIZE{6, 13}, 3, 5, 10, 7), Rect(5, 8, 15, 11));  // MulDiv rounds
}

// The base width is the extent of the framework's 52-letter alphabet over
// 52, towards zero; the height the extent's height.
TEST(DialogUnits, BaseUnitsFromTheAlphabet) {
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, OUT_STRING_PRECIS, 0, 0, 0, L"Arial");
    ASSERT_NE(font, nullptr);
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    SIZE extent{};
    GetTextExtentPoint32A(screen, "abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &extent);
    // The font must be out of the screen context before that is released and before the font is
    // deleted at the end.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);

    SIZE base = DialogUnits::GetBaseUnits(font);
    EXPECT_EQ(base.cx, extent.cx / 52);
    EXPECT_EQ(base.cy, extent.cy);
    // Guards the comparisons above, which would also hold if both measurements had failed with
    // zero.
    EXPECT_GT(base.cx, 0);
    // Given only the face and the height, ToPixels has to arrive at the same base units as the
    // font created by hand above.
    EXPECT_EQ(DialogUnits::ToPixels("Arial", -13, 4, 8, 40, 16), DialogUnits::Scale(base, 4, 8, 40, 16));
    DeleteObject(font);
}
