// WideString: what differs from String: numbers through "%d"/"%u", float
// parsing, UTF-8 input counted in characters, wide formats and BSTRs with
// NUL units.

#include "tyx/WideString.h"

#include "StringsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace tyx;

TEST(WideString, ConstructionCases) {
    // The limit of the UTF-8 cases counts characters and not bytes: 2 takes the three bytes of the
    // euro sign and the a, and leaves the b. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int.
    struct Case {
        const char* what;
        WideString value;
        std::wstring expected;
    } cases[] = {
        {"most negative int", WideString(-2147483647 - 1), L"-2147483648"},
        {"largest unsigned", WideString(4294967295u), L"4294967295"},
        {"largest unsigned short", WideString((unsigned short)65535), L"65535"},
        {"short", WideString(short(-5)), L"-5"},
        {"repeated character", WideString(L'x', 3), L"xxx"},
        {"UTF-8 limited to two characters", WideString("\xE2\x82\xAC" "ab", 2), L"\u20ACa"},
        {"UTF-8 outside the BMP", WideString("\xF0\x9F\x98\x80" "b"), L"\U0001F600b"},
        {"UTF-8 longer than the inline buffer", WideString(std::string(600, 'q').c_str()), std::wstring(600, L'q')},
        {"null UTF-8", WideString(static_cast<const char*>(nullptr)), L""},
        {"UTF-8 of length 0", WideString("abc", 0), L""},
        {"units with a NUL", WideString(L"a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    // Text and length are compared together, so a NUL in the middle counts; from the pointer alone
    // the string would end at the first unit.
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.value.CStr(), c.value.Length()), c.expected) << c.what;
    // Taking a part from beyond the end of a two-unit string throws instead of giving an empty
    // string.
    EXPECT_THROW(WideString(WideString(L"ab"), 3, 1), std::out_of_range);
}

TEST(WideString, FormatAndParse) {
    struct Case {
        // Wrapping the call lets every row pass its own number and types of arguments to the
        // variadic Format.
        std::function<WideString()> make;
        std::wstring expected;
    } cases[] = {
        {[] { return WideString::Format(L"%d x %d", 1024, 768); }, L"1024 x 768"},
        {[] { return WideString::Format(L"%s|%S", L"wide", "narrow"); }, L"wide|narrow"},
        {[] { return WideString::Format(L"%hs|%ls", "h", L"l"); }, L"h|l"},
        {[] { return WideString::Format(L"%.3s", L"abcdef"); }, L"abc"},
        {[] { return WideString::Format(L"%12345678901d", 1); }, L""},
        {[] { return WideString::Format(L"%E %s", 2.5, L"abc"); }, L""},  // refused: reads no argument
    };
    // In these wide formats %s takes wide text and %S narrow, while %hs and %ls say it outright.
    // The oversized width and the refused %E give an empty string, not partial text.
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.make().CStr()), c.expected);
    // 1e300 has 301 digits before the point; with the point and six decimals that makes 308.
    EXPECT_EQ(WideString::Format(L"%f", 1e300).Length(), 308u);

    EXPECT_EQ(WideString(L"42").ToInt(), 42);
    EXPECT_EQ(WideString(L"x").ToInt(), 0);
    EXPECT_EQ(WideString(L"-7").ToLong(), -7);
    EXPECT_EQ(WideString(L"0.1").ToDouble(), double(0.1f));  // float precision
    // An empty text is found at a start equal to the length, but not beyond it, as the next line
    // shows.
    EXPECT_EQ(WideString(L"abc").Find(L"", 3), 3u);
    EXPECT_EQ(WideString(L"ab").Find(L"", 3), WideString::npos);
    EXPECT_TRUE(WideString(L"   ").TrimRight(L' ').IsEmpty());
    EXPECT_STREQ(WideString(L"\u00C4b").ToUpper().CStr(), L"\u00C4B");

    // A BSTR carries its length, so the NUL inside survives; the caller frees it.
    BSTR bstr = WideString(L"a\0b", 3).ToBSTR();
    EXPECT_EQ(SysStringLen(bstr), 3u);
    SysFreeString(bstr);
}

TEST(WideString, LoadByInstance) {
    HINSTANCE strings = testStrings();
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(WideString::Load(19, strings).CStr(), L"\u20ACab");
    EXPECT_STREQ(WideString::Load(17, strings).CStr(), L"seventeen");
    // Identifiers that yield no text give an empty string and no exception.
    EXPECT_TRUE(WideString::Load(33, strings).IsEmpty());
    EXPECT_TRUE(WideString::Load(50, strings).IsEmpty());
    EXPECT_STREQ(WideString::LoadFormat(18, strings, 3, 4).CStr(), L"3 x 4");
    EXPECT_TRUE(WideString::LoadFormat(50, strings).IsEmpty());
}
