// UTF-8 <-> UTF-16 into caller buffers: character limits, the exact buffer
// boundary, characters outside the BMP, truncated sequences, and the
// fixed buffers' inline-versus-heap choice.

#include "tyx/Buffers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tyx;

namespace {

// "é" "ü" "ß": three two-byte characters.
const char kThreeTwoByte[] = "\xC3\xA9\xC3\xBC\xC3\x9F";
// U+1F600 (four bytes, two UTF-16 units) between a and b.
const char kAstral[] = "a\xF0\x9F\x98\x80" "b";

} // namespace

TEST(TextConversion, MultiByteToWideCases) {
    struct Case {
        const char* what;
        const char* text;
        UINT codePage;
        size_t maximum;
        const wchar_t* expected;  // null: no result
    } cases[] = {
        {"maximum 2 of three two-byte characters", kThreeTwoByte, CP_UTF8, 2, L"\u00E9\u00FC"},
        {"a character outside the BMP takes two units", kAstral, CP_UTF8, SIZE_MAX, L"a\U0001F600b"},
        {"maximum counts characters, not units", kAstral, CP_UTF8, 2, L"a\U0001F600"},
        {"other code pages count bytes", "abcdef", 1252, 3, L"abc"},
        {"empty text", "", CP_UTF8, SIZE_MAX, L""},
        {"null text", nullptr, CP_UTF8, SIZE_MAX, nullptr},
        {"UTF-7 refused", "abc", CP_UTF7, SIZE_MAX, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t length = 99;
        std::unique_ptr<wchar_t[]> result(multiByteToWide(c.text, c.codePage, nullptr, 0, &length, c.maximum));
        if (!c.expected) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::wstring(result.get()), c.expected);
        EXPECT_EQ(length, wcslen(c.expected));
    }
}

TEST(TextConversion, TruncatedSequenceNeverReadsPastTheNul) {
    // A four-byte lead cut short by the NUL, with bytes behind the NUL that
    // must not be read (the last character is taken whole only up to it).
    const char text[] = "a\xF0\x9F\0ZZ";
    for (size_t maximum : {size_t(2), SIZE_MAX}) {
        size_t length = 0;
        std::unique_ptr<wchar_t[]> result(multiByteToWide(text, CP_UTF8, nullptr, 0, &length, maximum));
        ASSERT_NE(result, nullptr);
        std::wstring converted(result.get(), length);
        EXPECT_EQ(converted[0], L'a');
        EXPECT_EQ(converted.find(L'Z'), std::wstring::npos);
        EXPECT_EQ(wcslen(result.get()), length);
    }
}

TEST(TextConversion, CallerBufferAtTheExactBoundary) {
    wchar_t exact[4];  // "abc" and its terminator
    wchar_t* result = multiByteToWide("abc", CP_UTF8, exact, 4, nullptr, SIZE_MAX);
    EXPECT_EQ(result, exact);
    EXPECT_STREQ(exact, L"abc");

    wchar_t shortBy1[3];
    std::unique_ptr<wchar_t[]> heap(multiByteToWide("abc", CP_UTF8, shortBy1, 3, nullptr, SIZE_MAX));
    EXPECT_NE(heap.get(), shortBy1);
    EXPECT_STREQ(heap.get(), L"abc");

    // Four units for "a😀b" and the terminator: the surrogate pair is counted.
    wchar_t astral[5];
    EXPECT_EQ(multiByteToWide(kAstral, CP_UTF8, astral, 5, nullptr, SIZE_MAX), astral);
    std::unique_ptr<wchar_t[]> astralHeap(multiByteToWide(kAstral, CP_UTF8, astral, 4, nullptr, SIZE_MAX));
    EXPECT_NE(astralHeap.get(), astral);
}

TEST(TextConversion, WideToMultiByteCases) {
    char buffer[4];
    EXPECT_EQ(wideToMultiByte(L"abcdef", CP_UTF8, buffer, 4, 3), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(wideToMultiByte(L"abc", CP_UTF8, buffer, 4, -1), buffer);
    std::unique_ptr<char[]> euro(wideToMultiByte(L"\u20AC", CP_UTF8, buffer, 3, -1));  // needs 4
    EXPECT_NE(euro.get(), buffer);
    EXPECT_STREQ(euro.get(), "\xE2\x82\xAC");
    EXPECT_EQ(wideToMultiByte(nullptr, CP_UTF8, buffer, 4, -1), nullptr);
    EXPECT_EQ(boundedLength("abcdef", 4), 4u);
    EXPECT_EQ(boundedLength("ab", 4), 2u);
}

TEST(FixedBuffers, InlineUpToTheBoundary) {
    struct Case {
        size_t units;
        bool inlineExpected;
    } cases[] = {{7, true}, {8, false}};  // WideBuffer<8>: seven units and the terminator fit
    for (const Case& c : cases) {
        std::string text(c.units, 'x');
        WideBuffer<8> wide(text.c_str(), CP_UTF8, SIZE_MAX);
        EXPECT_EQ(wide.IsInline(), c.inlineExpected) << c.units;
        EXPECT_EQ(wide.length, c.units);
        EXPECT_EQ(std::wstring(wide.text), std::wstring(c.units, L'x'));
    }

    WideBuffer<8> euro("\xE2\x82\xAC" "ab", CP_UTF8, 2);
    EXPECT_STREQ(euro.text, L"\u20ACa");
    EXPECT_EQ(euro.length, 2u);

    WideBuffer<8> none(nullptr, CP_UTF8, SIZE_MAX);
    EXPECT_EQ(none.text, nullptr);
    EXPECT_EQ(none.length, 0u);

    // 300 euro signs: 900 UTF-8 bytes, past the 512-byte inline array.
    std::wstring euros(300, L'\u20AC');
    NarrowBuffer<512> narrow(euros.c_str(), CP_UTF8, -1);
    EXPECT_FALSE(narrow.IsInline());
    EXPECT_EQ(strlen(narrow.text), 900u);
    NarrowBuffer<512> fits(std::wstring(511, L'a').c_str(), CP_UTF8, -1);
    EXPECT_TRUE(fits.IsInline());
    NarrowBuffer<512> nullText(nullptr, CP_UTF8, -1);
    EXPECT_EQ(nullText.text, nullptr);
}
