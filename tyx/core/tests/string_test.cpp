// String: formatting with its own size estimate, string-table loading by
// instance, numbers, trimming, search, parsing and the UTF-16 conversions.

#include "tyx/String.h"

#include "StringsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace tyx;

// Failures come in two forms. A conversion that can't be handled empties the whole result, even
// when known ones follow, as in "%y%d". A format that ends inside a conversion keeps the text
// before it, so "ab%-5" gives "ab".
TEST(String, Format) {
    struct Case {
        const char* what;
        std::function<String()> make;
        std::string expected;
    } cases[] = {
        {"two integers", [] { return String::Format("%d x %d", 1024, 768); }, "1024 x 768"},
        {"fixed precision", [] { return String::Format("%.2f", 2.5); }, "2.50"},
        {"doubled percent at the end", [] { return String::Format("100%%"); }, "100%"},
        {"string precision", [] { return String::Format("%.3s", "abcdef"); }, "abc"},
        {"string width", [] { return String::Format("%8s", "ab"); }, "      ab"},
        {"left-justified star width", [] { return String::Format("%-*d|", 5, 42); }, "42   |"},
        {"wide string in a narrow format", [] { return String::Format("%S", L"wide"); }, "wide"},
        {"characters and hex", [] { return String::Format("%c%c %X", 'a', 'b', 0xBEEFu); }, "ab BEEF"},
        {"the window-pointer message name", [] { return String::Format("getWindowPtr(%X)", 0x400000u); },
         "getWindowPtr(400000)"},
        {"eleven-digit width abandons", [] { return String::Format("x%12345678901dy", 1); }, ""},
        // Conversions the estimate does not know take arguments it cannot
        // count: the format is refused before any argument is read (the
        // string after them would be read from the number's bits).
        {"upper-case exponent", [] { return String::Format("%E %s", 2.5, "abc"); }, ""},
        {"hexadecimal float", [] { return String::Format("%a %s", 2.5, "abc"); }, ""},
        {"64-bit size prefix", [] { return String::Format("%I64d %s", int64_t(5), "abc"); }, ""},
        {"long long", [] { return String::Format("%lld %s", 5LL, "abc"); }, ""},
        {"char size prefix", [] { return String::Format("%hhd %s", 5, "abc"); }, ""},
        {"size_t", [] { return String::Format("%zu %s", size_t(5), "abc"); }, ""},
        {"unknown letter", [] { return String::Format("%y%d", 5); }, ""},
        {"cut off at the end", [] { return String::Format("ab%-5"); }, "ab"},
    };
    // Copying into a std::string happens while the temporary String still exists; its CStr()
    // pointer would dangle after the statement.
    for (const Case& c : cases) EXPECT_EQ(std::string(c.make().CStr()), c.expected) << c.what;

    // The longest fixed-point output of a double is reserved, not cut.
    std::string huge = String::Format("%f", 1e300).CStr();
    // 1e300 has 301 digits before the point, and %f adds the point and six decimals: 301 + 1 + 6 =
    // 308. Index 301 below is therefore the point itself.
    EXPECT_EQ(huge.size(), 308u);
    EXPECT_EQ(huge.substr(0, 19), "1000000000000000052");
    EXPECT_EQ(huge.substr(301), ".000000");
    // This is the lowest finite double, so no other value has more digits before the point.
    EXPECT_EQ(String::Format("%.2f", -1.7976931348623157e308).Length(), 313u);  // sign, 309 digits, point, 2
}

TEST(String, LoadByInstance) {
    HINSTANCE strings = testStrings();
    ASSERT_NE(strings, nullptr);
    // Windows stores string tables in blocks of 16: the block is id / 16 + 1 and the entry id %
    // 16. Id 33 is entry 1 of block 3, which exists because id 32 is its entry 0; id 50 would be
    // in block 4. 70000 exceeds the 16 bits of a resource id.
    struct Case {
        unsigned id;
        const char* expected;
    } cases[] = {
        {17, "seventeen"},             // entry 1 of block 2
        {18, "%d x %d"},               //
        {19, "\xE2\x82\xAC" "ab"},     // converted to UTF-8
        {33, ""},                      // empty entry in an existing block
        {50, ""},                      // no block
        {70000, ""},                   // not a string-table id
    };
    for (const Case& c : cases) EXPECT_STREQ(String::Load(c.id, strings).CStr(), c.expected) << c.id;
    // The ResourceId wrapper is needed because a bare unsigned is formatted as a number, as
    // String(4294967295u) shows further down.
    EXPECT_STREQ(String(String::ResourceId(32), strings).CStr(), "thirty-two");
    EXPECT_STREQ(String::LoadFormat(18, strings, 1024, 768).CStr(), "1024 x 768");
    EXPECT_TRUE(String::LoadFormat(50, strings).IsEmpty());  // reads no argument
}

TEST(String, ValuesAndEdits) {
    // Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
    // sign would have a wider type.
    EXPECT_STREQ(String(-2147483647 - 1).CStr(), "-2147483648");
    EXPECT_STREQ(String(4294967295u).CStr(), "4294967295");
    EXPECT_STREQ(String(short(-5)).CStr(), "-5");
    // A literal 0 could also convert to a null pointer; the int constructor is the exact match and
    // gives "0", not an empty string.
    EXPECT_STREQ(String(0).CStr(), "0");
    EXPECT_STREQ(String('x', 3).CStr(), "xxx");
    // The explicit length keeps the embedded zero byte, where reading up to the terminator would
    // give length 1.
    EXPECT_EQ(String("a\0b", 3).Length(), 3u);
    EXPECT_TRUE(String(static_cast<const char*>(nullptr), 5).IsEmpty());

    String abc("abc");
    // A start equal to the length is still valid and gives an empty string, and a count that is
    // too large is cut to what remains. Only a start beyond the length, such as 4 for "abc",
    // throws.
    EXPECT_TRUE(String(abc, 3, 10).IsEmpty());
    EXPECT_STREQ(String(abc, 1, 10).CStr(), "bc");
    EXPECT_THROW(String(abc, 4, 1), std::out_of_range);

    EXPECT_TRUE(String("   ").TrimRight(' ').IsEmpty());
    EXPECT_STREQ(String("abc").TrimLeft('x').CStr(), "abc");
    EXPECT_STREQ(String("aabaa").TrimLeft('a').CStr(), "baa");
    EXPECT_STREQ(String("aabaa").TrimRight('a').CStr(), "aab");
    // Only the ASCII letter changes: Ä stays as its two UTF-8 bytes.
    EXPECT_STREQ(String("\xC3\x84" "B").ToLower().CStr(), "\xC3\x84" "b");
    EXPECT_STREQ(String("abc").ToUpper().CStr(), "ABC");

    String appended("a");
    appended += String("b");
    // Appending null leaves the text as it is. The cast selects the const char* overload.
    appended += static_cast<const char*>(nullptr);
    appended += 'c';
    EXPECT_STREQ(appended.CStr(), "abc");
}

TEST(String, SearchAndParse) {
    struct Case {
        const char* text;
        const char* find;
        size_t from;
        size_t expected;
    } cases[] = {
        {"abc", "", 3, 3},
        {"ab", "", 3, String::npos},
        {"abcabc", "bc", 2, 4},
        {"abc", "x", 0, String::npos},
    };
    // An empty search text is found at any start up to the length: 3 works for "abc" but not for
    // "ab". In "abcabc" a start of 2 skips the match at 1 and finds the one at 4.
    for (const Case& c : cases) EXPECT_EQ(String(c.text).Find(c.find, c.from), c.expected) << c.text;
    EXPECT_EQ(String("abc").Find('c', 5), String::npos);
    EXPECT_EQ(String("abc").Find('c', 1), 2u);
    EXPECT_TRUE(String("abc").Contains(String()));
    EXPECT_TRUE(String("abc").Contains('b'));

    // Parsing takes the leading number and ignores what follows; text without leading digits gives
    // 0 rather than an error.
    EXPECT_EQ(String("12abc").ToInt(), 12);
    EXPECT_EQ(String("abc").ToInt(), 0);
    EXPECT_EQ(String("-7").ToLong(), -7);
    EXPECT_DOUBLE_EQ(String("0.25").ToDouble(), 0.25);
    EXPECT_TRUE(String("ab") < String("abc"));
    // The lead byte 0xC3 is 195 unsigned and sorts after 'a' (97); as a signed char it would be
    // -61 and sort before it.
    EXPECT_TRUE(String("a") < String("\xC3\x84"));  // unsigned bytes
}

TEST(String, Utf16Conversions) {
    EXPECT_STREQ(String(L"\u20AC").CStr(), "\xE2\x82\xAC");
    // On Windows this character is a surrogate pair, which has to become one four-byte sequence
    // rather than two separate three-byte ones.
    EXPECT_STREQ(String(L"a\U0001F600").CStr(), "a\xF0\x9F\x98\x80");
    EXPECT_TRUE(String(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    // A length of 0 means no characters at all, not "up to the terminator".
    EXPECT_TRUE(String(L"abc", 0).IsEmpty());
    EXPECT_STREQ(String(L"abcdef", 2).CStr(), "ab");
    String assigned;
    assigned = L"\u00E9";
    EXPECT_STREQ(assigned.CStr(), "\xC3\xA9");

    // The BSTR holds the UTF-16 reading of the UTF-8 bytes.
    BSTR bstr = String("\xE2\x82\xAC" "a").ToBSTR();
    // The length counts UTF-16 units: the four UTF-8 bytes become two.
    EXPECT_EQ(SysStringLen(bstr), 2u);
    EXPECT_EQ(std::wstring(bstr, 2), L"\u20ACa");
    SysFreeString(bstr);
    // The caller owns each BSTR, so the first is freed before the variable is reused. SysStringLen
    // and SysFreeString both accept null, so this check holds whether an empty String gives null
    // or an empty BSTR.
    bstr = String().ToBSTR();
    EXPECT_EQ(SysStringLen(bstr), 0u);
    SysFreeString(bstr);
}
